/*
 * Turns measured sweep points into a CSV table, joins the tables of several shards back into one
 * sweep, and paints the grid of classes as a picture. The joining side accepts just the text the
 * formatting side produces, so a change to a row, the header or the sweep line changes what can be
 * merged. Merging and painting number grid points alike: the index divided by the y count is the
 * step along x, the remainder the step along y.
 */
#include "MapOutput.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MapFigure.h"
#include "MapSweep.h"
#include "sim/NumberText.h"
#include "io/ReplacingFile.h"


namespace {
// These 17 names follow the order in which FormatRow writes its values; with the two axis names in
// front they make the 19 of kMapColumns, and MergeShards picks fields by that position.
const char* const kMeasuredColumns =
    "class,reversals,rest_share,net_turns,period,period_s,mean_interval_s,cv,fsle_per_s,fsle_low,fsle_high,"
    "fsle_used,k01,mean_abs_speed,line_share,settled_s,transient\n";
}  // namespace

const int kMapColumns = 19;

std::string MapHeader(const TMapOptions& sweep) {
  return std::string(KnobName(sweep.xKnob)) + "," + KnobName(sweep.yKnob) + "," + kMeasuredColumns;
}

std::string FormatRow(const TPointResult& r) {
  const TPointStats& s = r.stats;
  const auto g = [](double v) { return "," + GeneralText(v); };
  return Tenths(KnobOf(r, r.xKnob)) + "," + Tenths(KnobOf(r, r.yKnob)) + "," +
         RegimeName(static_cast<TRegime>(r.regime)) + "," + std::to_string(s.reversals) + g(s.restShare) +
         g(s.netTurns) + "," + std::to_string(s.period) + g(s.periodSeconds) + g(s.meanInterval) + g(s.cv) +
         g(s.fsle) + g(s.fsleLow) + g(s.fsleHigh) + g(s.fsleUsed) + g(s.k01) + g(s.meanSpeed) + g(s.lineShare) +
         g(r.settledSeconds) + "," + TransientName(r.transient) + "\n";
}

std::string FormatTable(const TMapOptions& sweep, const std::vector<std::string>& rows) {
  // MergeShards strips the two characters of "# " and expects the rest to parse and to come out of
  // SweepCommand unchanged.
  std::string out = "# " + SweepCommand(sweep) + "\n" + MapHeader(sweep);
  for (const std::string& r : rows) out += r;
  return out;
}

namespace {
std::vector<std::string> Fields(const std::string& line) {
  // Begins with one empty field, so n commas give n + 1 fields: "a,,b" gives three and an empty
  // line gives one. Quotes have no special meaning.
  std::vector<std::string> f(1);
  for (char c : line) {
    if (c == ',') f.emplace_back();
    else f.back() += c;
  }
  return f;
}

// A count as %u writes it: digits without a leading zero, within 32 bits.
bool IsCount(const std::string& s) {
  // The largest value, 4294967295, has ten digits, so the length limit also keeps strtoull far
  // from overflow; 4294967296 passes here and fails the comparison below.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::strtoull(s.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
}

// A finite value exactly as %.9g writes it, so a row read back is a row this tool wrote.
bool IsWrittenNumber(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  double v = 0;
  // Comparing the text refuses other spellings of the same value: "0.50" reads as 0.5, which is
  // written back as "0.5". nan fails isfinite, so the caller lets it through by name where it is
  // allowed.
  return ReadNumberText(s, v) && std::isfinite(v) && GeneralText(v) == s;
}

// Lines of our tables are short; a longer one is not ours and is not read to its end.
constexpr size_t kLongestLine = 1024;

enum class TLineRead { ok, end, unterminated, tooLong, failed };

TLineRead ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  for (int c; (c = getc_unlocked(f)) != EOF;) {
    if (c == '\n') return TLineRead::ok;
    if (line.size() >= kLongestLine) return TLineRead::tooLong;
    line += char(c);
  }
  // EOF stands for both a read error and the end of the file, so the stream's error flag is asked
  // first; bytes left in line then mean the last newline is missing.
  if (std::ferror(f)) return TLineRead::failed;
  return line.empty() ? TLineRead::end : TLineRead::unterminated;
}

// How long a FIFO may keep a merge waiting for its first bytes.
constexpr int kFifoWaitMs = 30000;

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

// Takes the files one by one: opens each, checks its sweep line against the first file's, then
// puts each checked row at its grid index, so shards may be given in any order. The first problem
// ends the merge with false, and merged may by then be partly filled.
bool MergeShards(const std::vector<std::string>& files, TMergedSweep& merged, std::string* error) {
  auto fail = [&](const std::string& file, const std::string& why) {
    if (error) *error = QuotedName(file) + ": " + why;
    return false;
  };
  std::vector<bool> shardSeen;
  bool first = true;
  for (const std::string& file : files) {
    // Opened without waiting for a writer; a FIFO or pipe (a shell's <(...)) is given a
    // while for its first bytes, then read as they come. Nothing blocks for ever.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(file, std::string("cannot read: ") + std::strerror(errno));
    struct stat opened{};
    if (fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode)) {
      pollfd p{fd, POLLIN, 0};
      int ready;
      while ((ready = poll(&p, 1, kFifoWaitMs)) < 0 && errno == EINTR) {
      }
      if (ready == 0) {
        close(fd);
        return fail(file, "nothing came through this FIFO in " + std::to_string(kFifoWaitMs / 1000) +
                              " s (has it a writer?)");
      }
    }
    // O_NONBLOCK was needed for the opening alone; left on, a read from a FIFO whose writer is
    // slow would fail with EAGAIN instead of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<std::FILE, TFileCloser> in(fdopen(fd, "rb"));
    // Once fdopen succeeds the stream owns fd and closes it on every return; when it fails, fd
    // must be closed by hand.
    if (!in) {
      close(fd);
      return fail(file, std::string("cannot read: ") + std::strerror(errno));
    }
    struct stat st{};
    if (fstat(fileno(in.get()), &st) == 0 && S_ISDIR(st.st_mode)) return fail(file, "is a directory, not a table");
    std::string line;
    size_t lineNo = 0;
    // The next line, or why there is none; "" when the file ended cleanly.
    auto next = [&](std::string& why) {
      ++lineNo;
      const std::string where = "line " + std::to_string(lineNo);
      switch (ReadLine(in.get(), line)) {
        case TLineRead::ok:
          if (!line.empty() && line.back() == '\r')
            why = where + " ends in CR LF; kelvorra-map tables end their lines in LF alone";
          else
            return true;
          break;
        case TLineRead::end: why.clear(); break;
        case TLineRead::unterminated: why = where + " does not end in a newline (the file is cut short)"; break;
        case TLineRead::tooLong: why = where + " is longer than any line of a kelvorra-map table"; break;
        case TLineRead::failed: why = std::string("reading failed: ") + std::strerror(errno); break;
      }
      return false;
    };
    std::string why;
    if (!next(why))
      return fail(file, !why.empty()               ? why
                        : S_ISFIFO(st.st_mode) ? "its writer wrote nothing, not a kelvorra-map table"
                                               : "empty file, not a kelvorra-map table");
    if (line.rfind("# ", 0) != 0) return fail(file, "not a kelvorra-map table (no sweep line)");
    const TMapArgsResult args = ParseMapLine(line.substr(2));
    if (args.ok && (args.options.mode == TMapMode::bifurcation || args.options.mode == TMapMode::returnMap))
      return fail(file, "is a bifurcation diagram or return map; merge joins the shards of a map sweep");
    // Parsing alone is not enough: the line must also equal what SweepCommand writes for the
    // parsed options, so an altered spelling is refused even if it parses.
    if (!args.ok || args.options.mode != TMapMode::sweep || args.options.help ||
        SweepCommand(args.options) != line.substr(2))
      return fail(file, "its sweep line is damaged");
    const TMapOptions& o = args.options;
    if (first) {
      merged.sweep = o;
      merged.sweep.shardIndex = 0;
      merged.sweep.shardCount = 1;
      merged.sweep.threads = 0;
      merged.sweep.csvPath.clear();
      merged.sweep.pngPath.clear();
      // The size of shardSeen keeps the first table's shard count, as merged.sweep now says 1;
      // later tables are compared with it.
      shardSeen.assign(size_t(o.shardCount), false);
      merged.rows.assign(size_t(o.PointCount()), {});
      merged.regimes.assign(size_t(o.PointCount()), -1);
      first = false;
    } else if (!o.SameSweep(merged.sweep) || size_t(o.shardCount) != shardSeen.size()) {
      return fail(file, "belongs to a different sweep");
    }
    if (shardSeen[size_t(o.shardIndex)]) return fail(file, "shard " + std::to_string(o.shardIndex) + " is given twice");
    shardSeen[size_t(o.shardIndex)] = true;
    if (!next(why)) return fail(file, why.empty() ? "its header row is missing" : why);
    if (line + "\n" != MapHeader(o)) return fail(file, "its header row is not kelvorra-map's for this sweep");
    const TAxis& xs = o.Knob(o.xKnob);
    const TAxis& ys = o.Knob(o.yKnob);
    // Shards interleave: shard 1 of 3 over 10 points holds 1, 4 and 7. After its last row index is
    // 10, so a further row is refused inside the loop and a file ending sooner is caught after it.
    int index = o.shardIndex;
    while (next(why)) {
      const std::string where = "line " + std::to_string(lineNo);
      if (index >= o.PointCount()) return fail(file, where + ": more rows than the shard has points");
      const std::vector<std::string> f = Fields(line);
      if (f.size() != size_t(kMapColumns)) return fail(file, where + ": not " + std::to_string(kMapColumns) + " columns");
      const int regime = RegimeFromName(f[2].c_str());
      // With 21 values on y, index 45 must carry x step 2 and y step 3, so a lost or swapped row
      // shows at once.
      if (f[0] != Tenths(xs.At(index / ys.Count())) || f[1] != Tenths(ys.At(index % ys.Count())))
        return fail(file, where + ": not the grid point expected there");
      if (regime < 0) return fail(file, where + ": \"" + f[2].substr(0, 40) + "\" is not a class");
      if (!IsCount(f[3])) return fail(file, where + ": the reversal count is not a whole number below 2^32");
      if (!IsCount(f[6])) return fail(file, where + ": the period is not a whole number below 2^32");
      // Measured values are numbers as %.9g writes them; those a run may lack (the period's
      // time, the swings' mean and spread, the exponent, the line share) are nan when it lacks them.
      for (size_t k : {4, 5, 13, 15})
        if (!IsWrittenNumber(f[k])) return fail(file, where + ": a value is not a number as kelvorra-map writes it");
      if (TransientFromName(f[18].c_str()) < 0) return fail(file, where + ": \"" + f[18].substr(0, 40) + "\" is not a transient");
      for (size_t k : {7, 8, 9, 10, 11, 12, 14, 16, 17})
        if (f[k] != "nan" && !IsWrittenNumber(f[k]))
          return fail(file, where + ": a value is neither nan nor a number as kelvorra-map writes it");
      merged.rows[size_t(index)] = line + "\n";
      merged.regimes[size_t(index)] = regime;
      index += o.shardCount;
    }
    // A false return from next leaves why empty only at a clean end, so a damaged line is reported
    // before the row count is judged.
    if (!why.empty()) return fail(file, why);
    if (index < o.PointCount()) return fail(file, "ends before the shard's last point");
  }
  for (size_t s = 0; s < shardSeen.size(); ++s)
    if (!shardSeen[s])
      return fail(files.back(), "shard " + std::to_string(s) + " of " + std::to_string(shardSeen.size()) + " is missing");
  return true;
}

namespace {
const char* ValveText(int mask) {
  static const char* const names[8] = {"none", "left", "middle", "left and middle", "right", "left and right",
                                       "middle and right", "all"};
  // Bit 0 is left, bit 1 middle and bit 2 right, so 5 gives "left and right"; the mask keeps the
  // index inside the table.
  return names[mask & 7];
}

}  // namespace

std::string FixedKnobText(int knob, int tenths) {
  return std::string(KnobName(knob)) + " " + Tenths(tenths) + (knob == kbFriction ? " N m/(rad/s)^2" : " l/s");
}

namespace {
// Every k-th of n labels so that neighbours are at least gap pixels apart.
int LabelEvery(int n, int cell, int gap) {
  // With 10-pixel cells and a gap of 36 this gives 4, as 3 * 10 is still too close. It stops at n,
  // which leaves the first label alone.
  int k = 1;
  while (k < n && k * cell < gap) ++k;
  return k;
}
}  // namespace

namespace {
constexpr int kMapLeft = 70, kMapTop = 72;
int CellSize(const TMapOptions& o) {
  // The longer axis is fitted to 560 pixels: 21 values give 26-pixel cells, 5 are held to 40, and
  // 300 are raised to 3, making the map larger than 560. An axis must have a value, since the
  // count divides.
  return std::clamp(560 / std::max(o.Knob(o.xKnob).Count(), o.Knob(o.yKnob).Count()), 3, 40);
}
}  // namespace

TBox MapCellRect(const TMapOptions& o, int index) {
  const int cell = CellSize(o), ny = o.Knob(o.yKnob).Count();
  // The y step is flipped because picture rows count downwards. On a 21 by 21 grid with 26-pixel
  // cells, index 45 lands at x = 70 + 2 * 26 = 122 and y = 72 + 17 * 26 = 514.
  const int x = kMapLeft + index / ny * cell, y = kMapTop + (ny - 1 - index % ny) * cell;
  return TBox{x, y, x + cell, y + cell};
}

void PaintMap(TPainter& c, const TMapOptions& o, const std::vector<int>& regimes) {
  const TAxis& xs = o.Knob(o.xKnob);
  const TAxis& ys = o.Knob(o.yKnob);
  const int nx = xs.Count(), ny = ys.Count();
  const int cell = CellSize(o);
  const int left = kMapLeft, top = kMapTop;
  const int mapW = nx * cell, mapH = ny * cell;
  DrawTitle(c, left, std::string("Kelvorra regime map over ") + KnobName(o.xKnob) + " and " + KnobName(o.yKnob),
            FixedKnobText(o.FixedKnob(), o.Knob(o.FixedKnob()).lo) + ", valves " + ValveText(o.valveMask) + ", after " +
                std::to_string(o.transientSeconds) + " s, measured " + std::to_string(o.seconds) + " s" +
                ModelSubtitle(o.model));

  // y grows upwards, x to the right.
  for (int i = 0; i < nx * ny; ++i) {
    const TBox r = MapCellRect(o, i);
    c.FillRect(r.Left, r.Top, r.Right, r.Bottom, RegimeColor(i < static_cast<int>(regimes.size()) ? regimes[size_t(i)] : -1));
  }
  c.Frame(left - 1, top - 1, left + mapW + 1, top + mapH + 1, clBlack);

  const int small = 12, large = 14;
  const int kx = LabelEvery(nx, cell, 36), ky = LabelEvery(ny, cell, 16);
  for (int i = 0; i < nx; i += kx) {
    const int x = left + i * cell + cell / 2;
    c.Line(x, top + mapH, x, top + mapH + 5, clBlack, 1);
    const std::string s = Tenths(xs.At(i));
    c.Text(x - c.TextWidth(s, small, false) / 2, top + mapH + 7, s, small, false, clBlack);
  }
  for (int j = 0; j < ny; j += ky) {
    // The same flip as in MapCellRect, moved to the cell's middle; the two must change together or
    // the labels part from their rows.
    const int y = top + (ny - 1 - j) * cell + cell / 2;
    c.Line(left - 6, y, left - 1, y, clBlack, 1);
    const std::string s = Tenths(ys.At(j));
    c.Text(left - 9 - c.TextWidth(s, small, false), y - c.TextHeight(small) / 2, s, small, false, clBlack);
  }
  const std::string xName = KnobLabel(o.xKnob);
  c.Text(left + mapW / 2 - c.TextWidth(xName, large, false) / 2, top + mapH + 26, xName, large, false, clBlack);
  c.Text(8, top - 20, KnobLabel(o.yKnob), large, false, clBlack);

  const int lx = left + mapW + 24;
  for (int r = 0; r < kRegimeCount; ++r) {
    const int y = top + r * 26;
    c.FillRect(lx, y, lx + 18, y + 18, RegimeColor(r));
    c.Frame(lx, y, lx + 18, y + 18, clBlack);
    c.Text(lx + 26, y + 9 - c.TextHeight(large) / 2, RegimeName(static_cast<TRegime>(r)), large, false, clBlack);
  }
}

void MapPictureSize(const TMapOptions& o, int& width, int& height) {
  const int cell = CellSize(o), legendWidth = 190;
  // A 21 by 21 grid gives 70 + 546 + 190 = 806 wide and 72 + 546 + 64 = 682 high. The margins must
  // hold what PaintMap draws beside and below the cells.
  width = std::max(kMapLeft + o.Knob(o.xKnob).Count() * cell + legendWidth, 560);
  height = kMapTop + o.Knob(o.yKnob).Count() * cell + 64;
}

void DrawMap(TPicture& bmp, const TMapOptions& o, const std::vector<int>& regimes) {
  int width = 0, height = 0;
  MapPictureSize(o, width, height);
  TPicturePainter c(bmp, width, height);
  PaintMap(c, o, regimes);
}
