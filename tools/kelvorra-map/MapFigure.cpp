/*
 * Forms the drawing layer under the plots: a painter that writes to a bitmap, the mapping from
 * values to pixels, axis ranges with round ticks, and a scatter plot that shows how many points
 * coincide. A caller picks ranges and steps with NiceRange, keeps the ranges in a TPlot and calls
 * DrawAxes before it draws data, because DrawAxes fills the plot area with paper. The axes, titles
 * and points reach the surface only through TPainter, so they do not depend on the bitmap.
 */
#include "MapFigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "sim/NumberText.h"

// Keeps only a reference, so the picture must outlive the painter; whatever it showed before is
// lost.
TPicturePainter::TPicturePainter(TPicture& bmp, int width, int height) : bmp_(bmp) {
  bmp.SetSize(width, height);
  bmp.FillRect(0, 0, width, height, clWhite);
}

void TPicturePainter::FillRect(int left, int top, int right, int bottom, TColor colour) {
  bmp_.FillRect(left, top, right, bottom, colour);
}

void TPicturePainter::Frame(int left, int top, int right, int bottom, TColor colour) {
  bmp_.Frame(left, top, right, bottom, colour);
}

void TPicturePainter::Line(int x0, int y0, int x1, int y1, TColor colour, int width) {
  bmp_.Line(x0, y0, x1, y1, colour, width);
}

void TPicturePainter::Disc(double x, double y, double r, TColor colour, double opacity) {
  const int x0 = int(std::floor(x - r)), x1 = int(std::ceil(x + r)), y0 = int(std::floor(y - r)),
            y1 = int(std::ceil(y + r));
  // This method writes the pixel rows directly, and they hold red and blue in the opposite order
  // to TColor, so the ink is swapped once for both the solid and the blended case.
  const uint32_t ink = SwapRedBlue(colour);
  // Both loops are clipped to the bitmap, as a write through the row pointer beyond it would hit
  // other memory; a disc over the edge just loses its outer part.
  for (int py = std::max(0, y0); py <= y1 && py < bmp_.Height(); ++py) {
    uint32_t* row = bmp_.ScanLine(py);
    for (int px = std::max(0, x0); px <= x1 && px < bmp_.Width(); ++px) {
      // Measured from the pixel's centre, so a disc about (10, 10) treats pixels 9 and 10 alike,
      // each 0.5 away.
      const double dx = px + 0.5 - x, dy = py + 0.5 - y;
      if (dx * dx + dy * dy > r * r) continue;
      if (opacity >= 1) {
        row[px] = ink;
        continue;
      }
      uint32_t out = 0;
      for (int shift : {0, 8, 16}) {
        const double a = (row[px] >> shift) & 0xFF, b = (ink >> shift) & 0xFF;
        out |= uint32_t(std::lround(a + (b - a) * opacity)) << shift;
      }
      row[px] = out;
    }
  }
}

void TPicturePainter::Text(int x, int y, const std::string& s, int height, bool bold, TColor colour) {
  bmp_.Text(x, y, s, height, bold, colour);
}

int TPicturePainter::TextWidth(const std::string& s, int height, bool bold) {
  return TPicture::TextWidth(s, height, bold);
}

// The cell's height, as the canvas gives it for a font of a pixel height.
int TPicturePainter::TextHeight(int height) { return height; }

// The scale uses width - 1 so that x1 lands on the last pixel inside: left 80 and width 640 run
// from 80 to 719. The two ends of the range must differ.
int TPlot::X(double x) const { return left + int(std::lround((x - x0) / (x1 - x0) * (width - 1))); }
int TPlot::Y(double y) const { return top + height - 1 - int(std::lround((y - y0) / (y1 - y0) * (height - 1))); }

// Rounds span / most up to a round number: 18 in 6 parts gives raw 3 and p 1, and 5 is the first
// multiple to reach it. The span must be positive for the logarithm.
double TickStep(double span, int most) {
  const double raw = span / most;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  // The slack of 1e-9 keeps a raw step of 2 plus a rounding error at 2 instead of jumping to 5.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw * (1 - 1e-9)) return m * p;
  return 10 * p;
}

namespace {
std::string TickText(double v, double step) {
  // Step 0.05 gives two decimals, step 5 none. The small addend guards powers of ten, whose
  // logarithm may come out a hair low and would add a decimal.
  const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
  // A value within a millionth of a step from zero is printed as plain zero, so rounding residue
  // cannot show as minus zero.
  return FixedText(std::fabs(v) < step * 1e-6 ? 0.0 : v, decimals);
}
}  // namespace

void NiceRange(double lo, double hi, double& a, double& b, double& step) {
  // A single value of 3 becomes 2.5 to 3.5, which gives step 0.2 and a range from 2.4 to 3.6.
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  step = TickStep(hi - lo, 6);
  // The slack keeps an end that is already on a tick in place: 0.3 / 0.1 comes out just under 3,
  // and a bare floor would start the axis at 0.2.
  a = std::floor(lo / step + 1e-9) * step;
  b = std::ceil(hi / step - 1e-9) * step;
}

void DrawAxes(TPainter& c, const TPlot& p, double xStep, double yStep, const std::string& xName,
              const std::string& yName) {
  c.FillRect(p.left, p.top, p.left + p.width, p.top + p.height, kPaper);
  // Ticks at the multiples of the step inside each range.
  const double xFirst = std::ceil(p.x0 / xStep - 1e-9), yFirst = std::ceil(p.y0 / yStep - 1e-9);
  const int xn = int(std::floor(p.x1 / xStep + 1e-9) - xFirst), yn = int(std::floor(p.y1 / yStep + 1e-9) - yFirst);
  const int small = 12, large = 14;
  for (int i = 0; i <= xn; ++i) {
    const double v = (xFirst + i) * xStep;
    const int x = p.X(v);
    c.Line(x, p.top, x, p.top + p.height, kGrid, 1);
    c.Line(x, p.top + p.height, x, p.top + p.height + 5, clBlack, 1);
    const std::string s = TickText(v, xStep);
    c.Text(x - c.TextWidth(s, small, false) / 2, p.top + p.height + 7, s, small, false, clBlack);
  }
  for (int j = 0; j <= yn; ++j) {
    const double v = (yFirst + j) * yStep;
    const int y = p.Y(v);
    c.Line(p.left, y, p.left + p.width, y, kGrid, 1);
    c.Line(p.left - 6, y, p.left - 1, y, clBlack, 1);
    const std::string s = TickText(v, yStep);
    c.Text(p.left - 9 - c.TextWidth(s, small, false), y - c.TextHeight(small) / 2, s, small, false, clBlack);
  }
  c.Frame(p.left - 1, p.top - 1, p.left + p.width + 1, p.top + p.height + 1, clBlack);
  c.Text(p.left + p.width / 2 - c.TextWidth(xName, large, false) / 2, p.top + p.height + 26, xName, large, false,
         clBlack);
  c.Text(p.left - 60 > 8 ? p.left - 60 : 8, p.top - 20, yName, large, false, clBlack);
}

void DrawTitle(TPainter& c, int x, const std::string& title, const std::string& subtitle) {
  c.Text(x, 8, title, 18, true, clBlack);
  c.Text(x, 30, subtitle, 14, false, clBlack);
}

void Dot(TPainter& c, const TPlot& p, double x, double y, TColor colour) {
  const int px = p.X(x), py = p.Y(y);
  c.FillRect(px, py - 1, px + 2, py + 1, colour);
}

int Scatter(TPainter& c, const TPlot& p, const std::vector<std::pair<double, double>>& points, TColor colour,
            const std::vector<std::pair<double, double>>* others) {
  std::map<std::pair<int, int>, int> piles;
  for (const auto& [x, y] : points)
    if (std::isfinite(x) && std::isfinite(y)) ++piles[{p.X(x), p.Y(y)}];
  // With 120 points, a pile is labelled from 12 on and grows from 6 on; the minimum of 3 matters
  // for short series.
  const size_t most = std::max<size_t>(3, (points.size() + 9) / 10);
  // A cloud's chance coincidences stay dots; only a pile worth a twentieth of all grows (an
  // orbit of period 8 puts an eighth of its points on each of its dots).
  const size_t grows = std::max<size_t>(3, (points.size() + 19) / 20);
  // A count of 8 gives radius 6, and from 21 on the limit of 8 holds.
  auto radius = [&](int count) { return size_t(count) < grows ? 1.5 : std::min(8.0, 1.5 + 1.5 * std::log2(double(count))); };
  // Neighbouring pixels of one jittered pile are one pile: the largest takes in whatever
  // lies under its disc, so it is drawn and counted once.
  {
    // Counts are stored negated so that a plain sort puts the largest pile first; ties go by
    // pixel, which keeps the result repeatable.
    std::vector<std::pair<int, std::pair<int, int>>> order;
    for (const auto& [at, count] : piles) order.push_back({-count, at});
    std::sort(order.begin(), order.end());
    std::map<std::pair<int, int>, int> merged;
    std::vector<std::pair<int, int>> grown;  // at most twenty: each holds a twentieth of all
    for (const auto& [negative, at] : order) {
      bool taken = false;
      for (const std::pair<int, int>& g : grown) {
        // Taken from the merged count, so a pile reaches further as it absorbs others.
        const double r = std::max(2.0, radius(merged[g]));
        const double dx = g.first - at.first, dy = g.second - at.second;
        if (dx * dx + dy * dy <= r * r) {
          merged[g] += -negative;
          taken = true;
          break;
        }
      }
      if (taken) continue;
      merged[at] = -negative;
      // Only a pile that is large enough by itself may absorb others; smaller ones stay separate
      // dots.
      if (size_t(-negative) >= grows) grown.push_back(at);
    }
    piles.swap(merged);
  }
  for (const auto& [at, count] : piles) {
    // The small square covers columns x and x + 1 and rows y - 1 and y, so its middle is the
    // corner (x + 1, y), where the disc is centred too.
    if (size_t(count) < grows) c.FillRect(at.first, at.second - 1, at.first + 2, at.second + 1, colour);
    else c.Disc(at.first + 1, at.second, radius(count), colour, 1.0);
  }
  // What a label must not cover: every mark of this plot, its own and the other series'.
  std::vector<std::pair<std::pair<int, int>, double>> marks;
  for (const auto& [at, count] : piles) marks.push_back({at, radius(count)});
  if (others)
    for (const auto& [x, y] : *others)
      if (std::isfinite(x) && std::isfinite(y)) marks.push_back({{p.X(x), p.Y(y)}, 1.5});
  int labelled = 0;
  for (const auto& [at, count] : piles) {
    if (size_t(count) < most) continue;
    const std::string s = "x" + std::to_string(count);
    const int h = 12, w = c.TextWidth(s, h, false), th = c.TextHeight(h), r = int(radius(count));
    // Beside the pile, inside the plot, on the first side where it covers no mark.
    const std::pair<int, int> sides[4] = {{at.first + r + 4, at.second - th - 1},
                                          {at.first + r + 4, at.second + r + 2},
                                          {at.first - r - 4 - w, at.second - th - 1},
                                          {at.first - r - 4 - w, at.second + r + 2}};
    auto fits = [&](int tx, int ty) {
      if (tx < p.left + 2 || tx + w > p.left + p.width - 2 || ty < p.top + 2 || ty + th > p.top + p.height - 2)
        return false;
      // Marks are tested as squares of half-side mr, which is simpler than a circle and slightly
      // stricter at the corners.
      for (const auto& [m, mr] : marks)
        if (m.first + mr >= tx && m.first - mr <= tx + w && m.second + mr >= ty && m.second - mr <= ty + th) return false;
      return true;
    };
    // Stays in force when no side fits, so a pile over the threshold is labelled even then.
    std::pair<int, int> where = sides[0];
    for (const auto& side : sides)
      if (fits(side.first, side.second)) {
        where = side;
        break;
      }
    c.Text(where.first, where.second, s, h, false, colour);
    // Later labels keep off this one: its box as a mark of its half-diagonal.
    marks.push_back({{where.first + w / 2, where.second + th / 2}, std::hypot(w, th) / 2});
    ++labelled;
  }
  // Counts the labels drawn, not the piles.
  return labelled;
}

TColor Blend(TColor a, TColor b, double share) {
  TColor out = 0;
  for (int shift : {0, 8, 16}) {
    const double x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    // The share is clamped, so a channel cannot leave 0 to 255 and spill into its neighbour. From
    // 255 to 0 at share 0.75 the result is 64.
    out |= TColor(std::lround(x + (y - x) * std::clamp(share, 0.0, 1.0))) << shift;
  }
  return out;
}
