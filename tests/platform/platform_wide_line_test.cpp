// Wide pens drawn as row spans in integers, against the capsule rule worked out row by
// row in floating point (the way wide lines were drawn before): the same pixels for
// every direction, width, clip and the wheel's own spokes and rims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace {

constexpr uint32_t kBack = 0x00123456, kInk = 0x00ABCDEF;

struct RowSpan {
  long long lo = 1, hi = 0;  // empty while lo > hi
};

// Every pixel centre within w/2 of the segment, even widths half a pixel up and left,
// clipped to [cl, cr) x [ct, cb): the capsule in doubles with a tolerance of 1e-9.
std::vector<RowSpan> CapsuleRows(double ix0, double iy0, double ix1, double iy1, int w, long long cl, long long ct,
                                 long long cr, long long cb) {
  std::vector<RowSpan> rows(size_t(cb - ct));
  const double off = w % 2 == 0 ? -0.5 : 0.0;
  const double x0 = ix0 + off, y0 = iy0 + off, x1 = ix1 + off, y1 = iy1 + off;
  const double r = w / 2.0, dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy, rl = r * std::sqrt(len2);
  constexpr double eps = 1e-9, inf = std::numeric_limits<double>::infinity();
  const long long ya = std::max<long long>(ct, (long long)std::ceil(std::min(y0, y1) - r - eps));
  const long long yb = std::min<long long>(cb - 1, (long long)std::floor(std::max(y0, y1) + r + eps));
  for (long long y = ya; y <= yb; ++y) {
    const double Y = double(y);
    double lo = inf, hi = -inf;
    for (int k = 0; k < 2; ++k) {
      const double cx = k ? x1 : x0, d = Y - (k ? y1 : y0);
      if (std::fabs(d) <= r) {
        const double h = std::sqrt(r * r - d * d);
        lo = std::min(lo, cx - h);
        hi = std::max(hi, cx + h);
      }
    }
    if (len2 > 0) {
      const double c1 = (Y - y0) * dy - x0 * dx, c2 = -x0 * dy - (Y - y0) * dx;
      double xmin = -inf, xmax = inf;
      if (dx != 0) {
        xmin = ((dx >= 0 ? 0 : len2) - c1) / dx;
        xmax = ((dx >= 0 ? len2 : 0) - c1) / dx;
      } else if (c1 < 0 || c1 > len2) {
        xmin = inf;
      }
      if (dy != 0) {
        xmin = std::max(xmin, ((dy >= 0 ? -rl : rl) - c2) / dy);
        xmax = std::min(xmax, ((dy >= 0 ? rl : -rl) - c2) / dy);
      } else if (c2 < -rl || c2 > rl) {
        xmin = inf;
      }
      if (xmin <= xmax) {
        lo = std::min(lo, xmin);
        hi = std::max(hi, xmax);
      }
    }
    if (lo > hi) continue;
    RowSpan& s = rows[size_t(y - ct)];
    s.lo = std::max<long long>((long long)std::ceil(lo - eps), cl);
    s.hi = std::min<long long>((long long)std::floor(hi + eps), cr - 1);
  }
  return rows;
}

// Draws the line on a bitmap of the background colour through a canvas clipped to
// clip, compares every pixel near the line with the capsule and puts the background back.
// Returns the first difference, empty when none.
std::string Compare(TBitmap& b, int x0, int y0, int x1, int y1, int w, const TRect& clip) {
  TCanvas& c = b.Canvas();
  const TCanvasTarget whole = c.Target();
  TCanvasTarget t = whole;
  t.clip = Intersect(whole.clip, clip);
  c.SetTarget(t);
  c.Pen.Width = w;
  c.Pen.Color = SwapRedBlue(kInk);
  c.MoveTo(x0, y0);
  c.LineTo(x1, y1);
  c.SetTarget(whole);
  const std::vector<RowSpan> want = CapsuleRows(x0, y0, x1, y1, w, t.clip.Left, t.clip.Top, t.clip.Right, t.clip.Bottom);
  // The pen reaches w/2 beyond the end points; a few pixels more are looked at too.
  const int m = w + 2;
  const TRect near = Intersect(Rect(0, 0, b.Width(), b.Height()),
                               Rect(std::min(x0, x1) - m, std::min(y0, y1) - m, std::max(x0, x1) + m + 1,
                                    std::max(y0, y1) + m + 1));
  std::string diff;
  for (int y = near.Top; y < near.Bottom; ++y) {
    uint32_t* row = b.ScanLine(y);
    const bool inClip = y >= t.clip.Top && y < t.clip.Bottom;
    const RowSpan s = inClip ? want[size_t(y - t.clip.Top)] : RowSpan{};
    for (int x = near.Left; x < near.Right; ++x) {
      const uint32_t expect = x >= s.lo && x <= s.hi ? kInk : kBack;
      if (row[x] != expect && diff.empty())
        diff = "line (" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" + std::to_string(x1) + "," +
               std::to_string(y1) + ") width " + std::to_string(w) + ": pixel (" + std::to_string(x) + "," +
               std::to_string(y) + ")" + (expect == kInk ? " missing" : " extra");
      row[x] = kBack;
    }
  }
  return diff;
}

TBitmap& Background(int w, int h) {
  static TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::fill(b.ScanLine(y), b.ScanLine(y) + w, kBack);
  return b;
}

// Every direction and length up to 24 pixels from a fixed start, every width up to 15:
// the steep, the shallow, the axis-parallel, the 45-degree and the exact Pythagorean
// lengths whose edges pass through pixel centres.
TEST(WideLineSpans, every_short_line_covers_the_capsule_pixel_for_pixel) {
  TBitmap& b = Background(64, 64);
  const TRect all = Rect(0, 0, 64, 64);
  for (int w : {2, 3, 4, 5, 6, 7, 8, 11, 15})
    for (int dy = -24; dy <= 24; ++dy)
      for (int dx = -24; dx <= 24; ++dx) {
        const std::string d = Compare(b, 32, 31, 32 + dx, 31 + dy, w, all);
        ASSERT_EQ(d, "");
      }
}

// Long lines across a bitmap, up to the longest drawn as spans and past it, at angles
// a degree apart and a few in between.
TEST(WideLineSpans, long_lines_at_many_angles) {
  TBitmap& b = Background(1200, 1200);
  const TRect all = Rect(0, 0, 1200, 1200);
  for (int w : {3, 5, 8})
    for (int length : {300, 1023, 1100})
      for (double deg = 0; deg < 360; deg += 17.3) {
        const double a = deg * M_PI / 180;
        const int x1 = 600 + int(std::lround(length / 2.0 * std::cos(a)));
        const int y1 = 600 + int(std::lround(length / 2.0 * std::sin(a)));
        const int x0 = 600 - (x1 - 600), y0 = 600 - (y1 - 600);
        ASSERT_EQ(Compare(b, x0, y0, x1, y1, w, all), "");
      }
}

// A clip cutting the line anywhere, the first rows drawn deep inside it, and end points
// far outside the bitmap.
TEST(WideLineSpans, clipped_lines_keep_the_pixels_of_the_whole_line) {
  TBitmap& b = Background(80, 60);
  struct Case {
    int x0, y0, x1, y1, w;
    TRect clip;
  } cases[] = {
      {-300, -200, 380, 260, 5, Rect(10, 7, 61, 43)},  {380, -200, -300, 260, 5, Rect(0, 0, 80, 60)},
      {40, -900, 43, 900, 6, Rect(20, 10, 70, 50)},     {-900, 30, 900, 33, 4, Rect(3, 25, 77, 40)},
      {5, 5, 75, 55, 7, Rect(40, 30, 41, 31)},          {70, 2, 9, 58, 9, Rect(0, 20, 80, 21)},
      {0, 0, 0, 0, 5, Rect(0, 0, 80, 60)},              {79, 59, 79, 59, 6, Rect(0, 0, 80, 60)},
      {-2, 30, 82, 30, 5, Rect(0, 0, 80, 60)},          {40, -2, 40, 62, 3, Rect(0, 0, 80, 60)},
  };
  for (const Case& c : cases) ASSERT_EQ(Compare(b, c.x0, c.y0, c.x1, c.y1, c.w, c.clip), "");
}

// The machine view's wheel: fifteen spokes from the axle and the rim's chords, back and
// front, at 600 angles of a fifteenth of a turn, after which the wheel looks the same.
TEST(WideLineSpans, the_wheels_spokes_and_rims_at_600_angles) {
  TBitmap& b = Background(640, 760);
  const TRect all = Rect(0, 0, 640, 760);
  for (int step = 0; step < 600; ++step) {
    int hx[15], hy[15];
    for (int k = 0; k < 15; ++k) {
      const double a = step * (2 * M_PI / 15 / 600) + k * (2 * M_PI / 15);
      hx[k] = 300 + int(std::lround(200 * std::sin(a)));
      hy[k] = 280 - int(std::lround(200 * std::cos(a)));
    }
    for (int k = 0; k < 15; ++k) {
      ASSERT_EQ(Compare(b, 300, 280, hx[k], hy[k], 5, all), "");
      for (int drop : {0, 15}) ASSERT_EQ(Compare(b, hx[k], hy[k] + drop, hx[(k + 1) % 15], hy[(k + 1) % 15] + drop, 5, all), "");
    }
  }
}

}  // namespace
