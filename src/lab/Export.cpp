#include "lab/Export.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "PngWrite.h"
#include "ReplacingFile.h"

const char* const kRunCsvHeader =
    "frame,sim_ms,wheelAngle,wheelSpeed,pumpAngle,fillRate,reservoirLevel,"
    "water0,water1,water2,water3,water4,water5,water6,water7,water8,water9,water10,water11,water12,"
    "water13,water14,com_x,twin_wheelAngle,twin_wheelSpeed,twin_com_x,separation\n";

namespace {

void AppendFloat(std::string& row, float v) {
  char s[32];
  const int n = std::snprintf(s, sizeof s, ",%.9g", static_cast<double>(v));
  row.append(s, size_t(n));
}

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) unlink(p.c_str());
}

}  // namespace

bool ReserveExportNames(const std::string& folder, std::time_t when, const std::vector<std::string>& suffixes,
                        std::vector<std::string>* paths, std::string* error) {
  const std::string base = folder + "/kelvorra-" + ExportStamp(when) + "-";
  for (int n = 1; n <= 9999; ++n) {
    std::vector<std::string> made;
    bool taken = false;
    for (const std::string& suffix : suffixes) {
      const std::string path = base + std::to_string(n) + suffix;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        const int err = errno;
        RemoveAll(made);
        if (err == EEXIST) {
          taken = true;
          break;
        }
        if (error) *error = "cannot create " + QuotedName(path) + ": " + std::strerror(err);
        return false;
      }
      close(fd);
      made.push_back(path);
    }
    if (!taken) {
      *paths = made;
      return true;
    }
  }
  if (error) *error = "no free name for an export in " + QuotedName(folder);
  return false;
}

bool WriteRunCsv(const TLabRecord& record, const std::string& path, std::string* error) {
  TReplacingFile file;
  if (!file.Open(path, error)) return false;
  std::string rows;
  if (const uint32_t dropped = record.RunFramesDropped(); dropped > 0) {
    // Only the latest frames are kept: say so before the column names, where a reader
    // skipping comment lines passes over it.
    rows = "# frames 1 to " + std::to_string(dropped) + " of this run are not kept: the lab keeps its last " +
           std::to_string(kRunFramesKept) + " frames\n";
  }
  rows += kRunCsvHeader;
  const int n = record.RunFrameCount();
  if (n == 0 && !file.Write(rows.data(), rows.size(), error)) return false;
  for (int i = 0; i < n; ++i) {
    const TRunFrame& f = record.RunFrameAt(i);
    rows += std::to_string(f.frame);
    rows += ',';
    rows += std::to_string(f.simTimeMs);
    AppendFloat(rows, f.wheelAngle);
    AppendFloat(rows, f.wheelSpeed);
    AppendFloat(rows, f.pumpAngle);
    AppendFloat(rows, f.fillRate);
    AppendFloat(rows, f.reservoirLevel);
    for (float w : f.water) AppendFloat(rows, w);
    AppendFloat(rows, f.comX);
    if (f.twin) {
      AppendFloat(rows, f.twinAngle);
      AppendFloat(rows, f.twinSpeed);
      AppendFloat(rows, f.twinComX);
      AppendFloat(rows, float(Separation(f.twinAngle, f.twinSpeed, f.wheelAngle, f.wheelSpeed)));
    } else {
      rows += ",,,,";
    }
    rows += '\n';
    if (rows.size() > (1u << 16) || i + 1 == n) {
      if (!file.Write(rows.data(), rows.size(), error)) return false;
      rows.clear();
    }
  }
  return file.Commit(error);
}

TExportResult ExportRun(const std::vector<std::pair<std::string, const TBitmap*>>& pictures, const TLabRecord& record,
                        std::time_t when, const std::string& folder) {
  TExportResult r;
  r.folder = folder.empty() ? ExportFolder() : folder;
  std::vector<std::string> suffixes;
  for (const auto& p : pictures) suffixes.push_back("-" + p.first + ".png");
  suffixes.push_back("-run.csv");
  std::vector<std::string> paths;
  if (!ReserveExportNames(r.folder, when, suffixes, &paths, &r.error)) return r;
  // Each file is written under a temporary name and renamed over its reserved, empty
  // self, so it appears whole.
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (!WritePngFile(*pictures[i].second, paths[i], &r.error)) {
      RemoveAll(paths);
      return r;
    }
  }
  if (!WriteRunCsv(record, paths.back(), &r.error)) {
    RemoveAll(paths);
    return r;
  }
  r.files = paths;
  r.ok = true;
  return r;
}
