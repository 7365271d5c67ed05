/*
 * Turns a lab record into CSV text and writes a whole export: the pictures, the run and its
 * reversal histograms. ExportRun builds the name suffixes, has names and descriptors reserved for
 * them, and hands both to WriteReservedExport, which takes them in that same order. There each
 * descriptor passes to a TReplacingFile, is filled by the PNG or CSV writer and committed before
 * the next begins. If one step fails, the remaining descriptors are closed and the export's files
 * are removed, so an export is complete or absent.
 */
#include "lab/Export.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "io/CsvRow.h"
#include "io/PngWrite.h"
#include "io/ReplacingFile.h"
#include "platform/Graphics.h"
#include "sim/NumberText.h"

// The flag has to match the rows: WriteRunCsv adds four fields to each row, filled or empty,
// exactly when it asked for the four ideal names here.
std::string RunCsvHeader(bool ideal) {
  return std::string(kWheelColumnsHeader) + ",com_x,twin_wheelAngle,twin_wheelSpeed,twin_com_x,separation" +
         (ideal ? ",ideal_wheelAngle,ideal_wheelSpeed,ideal_com_x,ideal_separation\n" : "\n");
}

std::string ReversalCsvHeader() { return "histogram,from,to,unit,count\n"; }

namespace {

void AppendFloat(std::string& row, float v) {
  char s[kNumberTextMax + 1];
  row.append(s, PutFloatColumn(s, v));
}

// 17 significant digits are enough to bring a finite double back to the same bits.
void AppendDouble(std::string& row, double v) {
  char s[kNumberTextMax + 1];
  row += ',';
  row.append(s, size_t(PutGeneral(s, v, 17) - s));
}

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) unlink(p.c_str());
}

}  // namespace

// Commit is reached only when the rows were written; otherwise the destructor of file discards the
// temporary file and leaves an existing one at path untouched.
bool WriteRunCsv(const TLabRecord& record, const std::string& path, std::string* error) {
  TReplacingFile file;
  if (!file.Open(path, error)) return false;
  return WriteRunCsv(record, file, error) && file.Commit(error);
}

bool WriteRunCsv(const TLabRecord& record, TReplacingFile& file, std::string* error) {
  std::string rows;
  if (const uint32_t dropped = record.RunFramesDropped(); dropped > 0) {
    // Only the latest frames are kept: say so before the column names, where a reader
    // skipping comment lines passes over it.
    rows = "# frames 1 to " + std::to_string(dropped) + " of this run are not kept: the lab keeps its last " +
           std::to_string(kRunFramesKept) + " frames\n";
  }
  const int n = record.RunFrameCount();
  // The ideal companion's columns only when it ran in a kept frame.
  bool ideal = false;
  // Settled before the first row, because the header goes out first and cannot gain columns later.
  // The search stops at the first frame that has a companion.
  for (int i = 0; i < n && !ideal; ++i) ideal = record.IdealFrameAt(i) != nullptr;
  rows += RunCsvHeader(ideal);
  // With no frames the loop below never writes, so the header goes out here; otherwise it leaves
  // with the first batch of rows.
  if (n == 0 && !file.Write(rows.data(), rows.size(), error)) return false;
  for (int i = 0; i < n; ++i) {
    const TRunFrame& f = record.RunFrameAt(i);
    char wheel[kWheelColumnsMax];
    rows.append(wheel, PutWheelColumns(wheel, f));
    AppendFloat(rows, f.comX);
    if (f.twin) {
      AppendFloat(rows, f.twinAngle);
      AppendFloat(rows, f.twinSpeed);
      AppendFloat(rows, f.twinComX);
      AppendFloat(rows, float(PhaseSeparation(f.twinAngle, f.twinSpeed, f.wheelAngle, f.wheelSpeed)));
    } else {
      // Four empty fields stand for the twin's angle, speed, centre of mass and separation, so
      // later columns keep their places.
      rows += ",,,,";
    }
    if (const TIdealFrame* g = record.IdealFrameAt(i)) {
      AppendDouble(rows, g->angle);
      AppendDouble(rows, g->speed);
      AppendDouble(rows, g->comX);
      AppendDouble(rows, g->separation);
    } else if (ideal) {
      rows += ",,,,";
    }
    rows += '\n';
    // Rows gather to a little over 64 KiB between writes; the last frame flushes what is left.
    if (rows.size() > (1u << 16) || i + 1 == n) {
      if (!file.Write(rows.data(), rows.size(), error)) return false;
      rows.clear();
    }
  }
  return true;
}

bool WriteReversalCsv(const TLabRecord& record, TReplacingFile& file, std::string* error) {
  const TReversalHistograms h = record.Histograms();
  std::string rows = ReversalCsvHeader();
  // Intervals are whole frames of 10 ms: their edges are exact with two decimals.
  auto seconds = [](uint64_t frames) { return FixedText(double(frames) / 100.0, 2); };
  // Bin k covers k * width up to (k + 1) * width: with a width of 25 frames, bin 3 runs from 0.75
  // to 1.00 s. The cast widens the product to 64 bits.
  for (size_t k = 0; k < h.intervals.counts.size(); ++k) {
    const uint64_t from = k * uint64_t(h.intervals.width);
    rows += "interval," + seconds(from) + "," + seconds(from + h.intervals.width) + ",s," +
            std::to_string(h.intervals.counts[k]) + "\n";
  }
  for (size_t k = 0; k < h.turns.counts.size(); ++k) {
    const uint64_t from = k * uint64_t(h.turns.width);
    rows += "turns," + std::to_string(from) + "," + std::to_string(from + h.turns.width) + ",turns," +
            std::to_string(h.turns.counts[k]) + "\n";
  }
  return file.Write(rows.data(), rows.size(), error);
}

TExportResult ExportRun(const std::vector<std::pair<std::string, const TBitmap*>>& pictures, const TLabRecord& record,
                        std::time_t when, const std::string& folder) {
  TExportResult r;
  r.folder = folder.empty() ? ExportFolder() : folder;
  std::vector<std::string> suffixes;
  // The order is a contract: WriteReservedExport tells a picture from a CSV only by its position.
  for (const auto& p : pictures) suffixes.push_back("-" + p.first + ".png");
  suffixes.push_back("-run.csv");
  suffixes.push_back("-reversals.csv");
  std::vector<std::string> paths;
  std::vector<int> fds;
  if (!ReserveExportNames(r.folder, when, suffixes, &paths, &r.error, &fds)) return r;
  return WriteReservedExport(pictures, record, paths, fds, r.folder);
}

TExportResult WriteReservedExport(const std::vector<std::pair<std::string, const TBitmap*>>& pictures,
                                  const TLabRecord& record, const std::vector<std::string>& paths,
                                  const std::vector<int>& fds, const std::string& folder) {
  TExportResult r;
  r.folder = folder;
  // Each file is written through the descriptor that created it: whatever is put at its
  // name meanwhile (a link to someone's file) is never opened.
  size_t next = 0;
  // Descriptors before next already belong to a TReplacingFile, so only those from next on are
  // closed here. The names all go, committed files included.
  auto fail = [&] {
    for (size_t i = next; i < fds.size(); ++i) close(fds[i]);
    RemoveAll(paths);
    return r;
  };
  try {
    while (next < fds.size()) {
      TReplacingFile file;
      // Adopt closes the descriptor on failure too, so it is counted as taken before fail() runs
      // and is not closed twice.
      if (!file.Adopt(fds[next], paths[next], &r.error)) {
        ++next;
        return fail();
      }
      ++next;
      // next is already one past the current file: with two pictures, 1 and 2 are pictures, 3 the
      // run and 4 the reversals.
      const bool written = next <= pictures.size()     ? WritePng(PixelsOf(*pictures[next - 1].second), file, &r.error)
                           : next == pictures.size() + 1 ? WriteRunCsv(record, file, &r.error)
                                                         : WriteReversalCsv(record, file, &r.error);
      if (!written || !file.Commit(&r.error)) return fail();
    }
  } catch (const std::bad_alloc&) {
    r.error = "not enough memory for the export";
    return fail();
  }
  r.files = paths;
  r.ok = true;
  return r;
}
