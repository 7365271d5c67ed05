// Canvas rules, checked pixel by pixel on small bitmaps filled with a sentinel colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Fonts.h"
#include "platform/Graphics.h"

namespace {

// Tests find drawn pixels by looking for words that differ from this one, so a shape drawn in this
// very value would count as not drawn at all.
constexpr uint32_t kSentinel = 0x00123456;  // a pixel word no test draws with
using PixelSet = std::set<std::pair<int, int>>;

// Writes straight into the rows instead of calling FillRect, so the starting state does not depend
// on the code under test, on the brush or on a clip. It changes pixels only: pen, brush and pen
// position stay as they are when a test calls it again between cases.
void FillWords(TBitmap& b, uint32_t word) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.ScanLine(y)[x] = word;
}

// Every pixel that no longer holds the sentinel.
PixelSet Painted(const TBitmap& b, uint32_t sentinel = kSentinel) {
  PixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[x] != sentinel) s.insert({x, y});
  return s;
}

// A failed comparison of two strings prints the coordinates themselves. The set is sorted by x and
// then by y, so equal sets give equal text whatever order the pixels came in: (3,4) added before
// (2,9) still gives "(2,9)(3,4)".
std::string Show(const PixelSet& s) {
  std::string out;
  for (auto& p : s) out += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  return out;
}

// Starts each test with a 24 x 24 bitmap full of the sentinel and draws through that bitmap's own
// canvas. gtest builds a new fixture object for each test, so pen, brush and font settings carry
// over only inside one test, for example from one loop pass to the next.
class Canvas : public ::testing::Test {
 protected:
  void SetUp() override { Reset(24, 24); }
  // Refilling after SetSize is necessary: a resize keeps the old pixels and adds white ones, and
  // Painted would count both as drawn.
  void Reset(int w, int h) {
    bmp.SetSize(w, h);
    FillWords(bmp, kSentinel);
  }
  // Returns the raw pixel word with red in bits 16 to 23, not a colour. The coordinates must lie
  // inside the bitmap, because the row is indexed directly; GetPixel is the call that accepts
  // points outside.
  uint32_t At(int x, int y) const { return bmp.ScanLine(y)[x]; }
  TCanvas& C() { return bmp.Canvas(); }
  TBitmap bmp;
};

// ------------------------------------------------------------------ colours, pixels

TEST_F(Canvas, colour_with_red_low_becomes_pixel_word_with_red_in_bits_16_to_23) {
  // The three bytes differ on purpose of the check: if both SetPixel and GetPixel left out the
  // swap of red and blue, the round trip would still succeed, but the raw word would be
  // 0x00332211.
  C().SetPixel(3, 4, RGBColor(0x11, 0x22, 0x33));
  EXPECT_EQ(At(3, 4), 0x00112233u);
  EXPECT_EQ(C().GetPixel(3, 4), RGBColor(0x11, 0x22, 0x33));
  C().Brush.Color = clRed;
  C().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(At(0, 0), 0x00FF0000u);
  C().Pen.Color = clBlue;
  C().MoveTo(0, 2);
  C().LineTo(2, 2);
  EXPECT_EQ(At(0, 2), 0x000000FFu);
}

TEST_F(Canvas, pixel_access_outside_the_bitmap_is_ignored_and_reads_black) {
  // The first four points miss the bitmap by one pixel on one side each, 24 being both Width and
  // Height. The last one uses the extremes of int.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {24, 0}, {0, 24}, {INT_MIN, INT_MAX}})
    C().SetPixel(x, y, clRed);
  EXPECT_TRUE(Painted(bmp).empty());
  EXPECT_EQ(C().GetPixel(-1, 5), clBlack);
  EXPECT_EQ(C().GetPixel(24, 5), clBlack);
}

// ------------------------------------------------------------------ lines

struct LineCase {
  const char* what;
  int x0, y0, x1, y1;
  std::vector<std::pair<int, int>> pixels;  // exactly what the one-pixel pen covers
};

TEST_F(Canvas, one_pixel_line_draws_start_and_leaves_out_end_point) {
  // Horizontal, vertical, shallow and steep lines come in both directions, because leaving out the
  // end point makes the result depend on the direction: 2 to 7 covers columns 2 to 6, while 7 to 2
  // covers columns 7 to 3.
  const std::vector<LineCase> cases = {
      {"horizontal right", 2, 5, 7, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"horizontal left", 7, 5, 2, 5, {{7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}}},
      {"vertical down", 4, 1, 4, 5, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {"vertical up", 4, 5, 4, 1, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
      {"diagonal down right", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"diagonal up left", 5, 5, 1, 1, {{5, 5}, {4, 4}, {3, 3}, {2, 2}}},
      {"diagonal up right", 1, 5, 4, 2, {{1, 5}, {2, 4}, {3, 3}}},
      // offsets round(i * 2 / 7): 0 0 1 1 1 1 2
      {"shallow", 1, 2, 8, 4, {{1, 2}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 4}}},
      {"shallow backwards", 8, 4, 1, 2, {{8, 4}, {7, 4}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 2}}},
      {"steep", 3, 1, 5, 8, {{3, 1}, {3, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 7}}},
      {"steep backwards", 5, 8, 3, 1, {{5, 8}, {5, 7}, {4, 6}, {4, 5}, {4, 4}, {4, 3}, {3, 2}}},
      {"single step", 9, 9, 10, 9, {{9, 9}}},
      {"zero length", 9, 9, 9, 9, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    FillWords(bmp, kSentinel);
    C().Pen.Color = clBlack;
    C().Pen.Width = 1;
    C().MoveTo(c.x0, c.y0);
    C().LineTo(c.x1, c.y1);
    const PixelSet want(c.pixels.begin(), c.pixels.end());
    EXPECT_EQ(Show(Painted(bmp)), Show(want));
    for (auto& p : c.pixels) EXPECT_EQ(At(p.first, p.second), 0x00000000u);
    // The pen moves to the end point although that pixel is not drawn. The next LineTo starts
    // there and draws it, which is how joined lines close their corners.
    EXPECT_EQ(C().PenPos().X, c.x1);
    EXPECT_EQ(C().PenPos().Y, c.y1);
  }
}

TEST_F(Canvas, polyline_joins_without_gaps_or_doubled_corners) {
  // The basin outline: each corner is drawn once, by the segment that starts there.
  C().MoveTo(2, 2);
  C().LineTo(2, 6);
  C().LineTo(8, 6);
  C().LineTo(8, 2);
  PixelSet want;
  for (int y = 2; y <= 6; ++y) want.insert({2, y});
  for (int x = 2; x <= 8; ++x) want.insert({x, 6});
  // Starts at row 3, not 2: (8, 2) is the end point of the last segment, and no further segment
  // starts there to draw it.
  for (int y = 3; y <= 6; ++y) want.insert({8, y});
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
}

TEST_F(Canvas, clipped_line_keeps_the_pixels_of_the_unclipped_line) {
  // Reference: the same line drawn whole on a bitmap big enough to hold it.
  TBitmap big;
  big.SetSize(200, 200);
  FillWords(big, kSentinel);
  big.Canvas().MoveTo(0, 0);
  big.Canvas().LineTo(173, 61);
  // Now through a window that starts in the middle of the line.
  bmp.Canvas().SetTarget(TCanvasTarget{&bmp, -100, -30, Rect(0, 0, 24, 24)});
  // With the origin at (-100, -30), the window shows columns 100 to 123 and rows 30 to 53 of the
  // line's own coordinates. At x = 100 the line is at y = 100 * 61 / 173, about 35.3, so it enters
  // at bitmap pixel (0, 5). Restarting the rounding at the window's edge instead of at the line's
  // start could shift the steps.
  C().MoveTo(0, 0);
  C().LineTo(173, 61);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(At(x, y), big.ScanLine(y + 30)[x + 100]) << x << "," << y;
  EXPECT_FALSE(Painted(bmp).empty());
}

TEST_F(Canvas, line_with_huge_end_points_draws_only_its_visible_part) {
  // The two ends lie 4,000,000,000 apart on each axis, more than a 32-bit int can hold, so the
  // differences need a wider type. Both axes change equally, which puts the visible part on the
  // pixels (0, 0) to (23, 23).
  C().MoveTo(-2000000000, -2000000000);
  C().LineTo(2000000000, 2000000000);
  PixelSet want;
  for (int i = 0; i < 24; ++i) want.insert({i, i});
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
  FillWords(bmp, kSentinel);
  C().MoveTo(INT_MIN, 5);
  C().LineTo(INT_MAX, 5);
  // A horizontal line through the whole width gives one pixel for each of the 24 columns, even
  // though its length is 2^32 - 1.
  EXPECT_EQ(Painted(bmp).size(), 24u);
}

TEST_F(Canvas, wide_pen_is_centred_on_the_line_with_round_ends) {
  Reset(30, 20);
  C().Pen.Width = 3;
  C().Pen.Color = clBlack;
  C().MoveTo(8, 10);
  C().LineTo(20, 10);
  const PixelSet p = Painted(bmp);
  for (int x = 8; x <= 20; ++x)
    for (int y = 9; y <= 11; ++y) EXPECT_TRUE(p.count({x, y})) << x << "," << y;
  for (int x = 0; x < 30; ++x) {
    EXPECT_FALSE(p.count({x, 8})) << x;
    EXPECT_FALSE(p.count({x, 12})) << x;
  }
  // Round caps reach one pixel beyond each end on the centre row only.
  EXPECT_TRUE(p.count({7, 10}));
  EXPECT_TRUE(p.count({21, 10}));
  // The pen's radius is 1.5. Pixel (7, 10) is 1 away from the start point and so inside, while (6,
  // 10) is 2 away and outside.
  EXPECT_FALSE(p.count({6, 10}));
  EXPECT_FALSE(p.count({22, 10}));
  EXPECT_FALSE(p.count({6, 9}));
}

TEST_F(Canvas, wide_vertical_line_covers_exactly_pen_width_columns) {
  for (int w : {2, 3, 4, 5}) {
    SCOPED_TRACE(w);
    FillWords(bmp, kSentinel);
    C().Pen.Width = w;
    C().MoveTo(12, 4);
    C().LineTo(12, 18);
    // Columns are gathered on row 10 only. It is 6 rows from the start and 8 from the end, so the
    // round ends have no influence on the count.
    std::set<int> cols;
    for (auto& q : Painted(bmp))
      if (q.second == 10) cols.insert(q.first);
    ASSERT_EQ(cols.size(), size_t(w));
    // With w different columns already found, a span of exactly w means that there is no gap
    // between them. Width 3 gives columns 11 to 13, and width 4 gives 10 to 13.
    EXPECT_EQ(*cols.rbegin() - *cols.begin() + 1, w);
    // centred: for odd widths symmetric about the line, even widths one column to the left
    EXPECT_EQ(*cols.begin(), 12 - w / 2);
  }
}

TEST_F(Canvas, wide_diagonal_line_has_no_holes) {
  Reset(40, 40);
  C().Pen.Width = 5;
  C().MoveTo(5, 7);
  C().LineTo(33, 30);
  // Every pixel whose centre is within 2 of the segment must be painted.
  const PixelSet p = Painted(bmp);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // t tells where the pixel's projection falls on the segment, 0 at the start and 1 at the
      // end; 28 and 23 are 33 - 5 and 30 - 7. The point at t, less the pixel, gives the distance
      // vector (ex, ey).
      const double dx = 28, dy = 23, t = ((x - 5) * dx + (y - 7) * dy) / (dx * dx + dy * dy);
      // Pixels beyond either end belong to the round caps, which this test leaves alone.
      if (t < 0 || t > 1) continue;
      const double ex = 5 + t * dx - x, ey = 7 + t * dy - y;
      const double d2 = ex * ex + ey * ey;
      // The true radius is 2.5. Pixels up to 2 away must be painted and those more than 2.6 away
      // must not be; between the two limits either result is accepted.
      if (d2 <= 2.0 * 2.0) {
        EXPECT_TRUE(p.count({x, y})) << x << "," << y;
      } else if (d2 > 2.6 * 2.6) {
        EXPECT_FALSE(p.count({x, y})) << x << "," << y;
      }
    }
}

// Every width and direction against the definition: the pixels whose centres lie within
// w/2 of the segment (even widths moved half a pixel up and left). Centres within 1e-6 of
// the edge may go either way.
TEST_F(Canvas, wide_lines_cover_exactly_the_capsule_of_the_pen) {
  struct TSeg {
    int x0, y0, x1, y1;
  };
  // The fixed cases include both directions, a single point (20, 20) and a line with both ends
  // outside the 60 x 60 bitmap, from (-20, 10) to (45, 70).
  std::vector<TSeg> segs = {{10, 30, 50, 30}, {50, 30, 10, 30}, {30, 5, 30, 55}, {30, 55, 30, 5},
                            {8, 8, 52, 52},   {52, 8, 8, 52},   {20, 20, 20, 20}, {5, 40, 58, 33},
                            {33, 58, 40, 2},  {-20, 10, 45, 70}};
  // A fixed seed makes the same segments on every run, so a failure can be repeated. The
  // multiplication wraps modulo 2^32, which is well defined for unsigned values.
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low 8 bits are dropped because the low bits of such a generator repeat after a short
    // period.
    return int((seed >> 8) % uint32_t(n));
  };
  // Values inside braces are evaluated from left to right, so the order in which the four
  // coordinates take their numbers is fixed.
  for (int i = 0; i < 30; ++i) segs.push_back({next(60), next(60), next(60), next(60)});
  Reset(60, 60);
  for (int w = 2; w <= 7; ++w)
    for (const TSeg& g : segs) {
      FillWords(bmp, kSentinel);
      C().Pen.Width = w;
      C().MoveTo(g.x0, g.y0);
      C().LineTo(g.x1, g.y1);
      const PixelSet p = Painted(bmp);
      // An even pen has no middle column, so its centre line moves by -0.5. For w = 4 on a
      // vertical line at x = 12, the centre is 11.5 and the radius 2, which covers columns 10 to
      // 13.
      const double off = w % 2 == 0 ? -0.5 : 0.0, r = w / 2.0;
      const double ax = g.x0 + off, ay = g.y0 + off, dx = g.x1 - g.x0, dy = g.y1 - g.y0;
      const double len2 = dx * dx + dy * dy;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
          // Clamping t to 0..1 picks the nearest point of the segment, which gives the round ends.
          // A segment of zero length would divide by zero, so t is 0 there and the shape becomes a
          // disc around the point.
          const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
          const double ex = ax + t * dx - x, ey = ay + t * dy - y;
          const double d = std::sqrt(ex * ex + ey * ey);
          if (std::fabs(d - r) < 1e-6) continue;
          // ASSERT stops at the first wrong pixel. With EXPECT, one faulty line could report up to
          // 3600 pixels, and 240 lines are drawn here.
          ASSERT_EQ(p.count({x, y}) == 1, d < r) << "width " << w << " from " << g.x0 << "," << g.y0 << " to "
                                                 << g.x1 << "," << g.y1 << " at " << x << "," << y;
        }
    }
}

// ------------------------------------------------------------------ rectangles

TEST_F(Canvas, fill_rect_covers_left_to_right_minus_1_and_top_to_bottom_minus_1) {
  C().Brush.Color = clRed;
  C().FillRect(Rect(3, 4, 9, 7));
  PixelSet want;
  for (int y = 4; y < 7; ++y)
    for (int x = 3; x < 9; ++x) want.insert({x, y});
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
  EXPECT_EQ(At(3, 4), 0x00FF0000u);
}

TEST_F(Canvas, fill_rect_ignores_clear_brush_style_and_inverted_rects) {
  C().Brush.Color = clBlue;
  C().Brush.Style = bsClear;
  C().FillRect(Rect(1, 1, 3, 3));
  // bsClear does not stop FillRect: Rect(1, 1, 3, 3) still receives its 2 x 2 pixels. Rectangle,
  // Ellipse and TextOut do follow the style, as the tests on them show.
  EXPECT_EQ(Painted(bmp).size(), 4u);
  FillWords(bmp, kSentinel);
  C().Brush.Style = bsSolid;
  // One rectangle has its left edge beyond its right, the next its top below its bottom. They
  // count as empty; the edges are not swapped to make them valid.
  C().FillRect(Rect(9, 1, 3, 3));
  C().FillRect(Rect(1, 9, 3, 3));
  EXPECT_TRUE(Painted(bmp).empty());
}

TEST_F(Canvas, rectangle_covers_x1_to_x2_minus_1_with_pen_outline_and_brush_inside) {
  C().Pen.Color = clBlack;
  C().Brush.Color = clRed;
  C().Rectangle(3, 4, 10, 9);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool inside = x >= 3 && x < 10 && y >= 4 && y < 9;
      // The outline uses the last column and row inside the box, 10 - 1 = 9 and 9 - 1 = 8. That
      // leaves columns 4 to 8 and rows 5 to 7 for the brush.
      const bool edge = inside && (x == 3 || x == 9 || y == 4 || y == 8);
      const uint32_t want = !inside ? kSentinel : edge ? 0x00000000u : 0x00FF0000u;
      EXPECT_EQ(At(x, y), want) << x << "," << y;
    }
}

TEST_F(Canvas, rectangle_with_clear_brush_leaves_the_inside) {
  C().Brush.Style = bsClear;
  C().Rectangle(Rect(2, 2, 6, 6));
  PixelSet want;
  // Corners are inserted more than once, but the set keeps one of each: 16 pixels of the box less
  // the 2 x 2 inside make 12.
  for (int i = 2; i < 6; ++i) want.insert({{i, 2}, {i, 5}, {2, i}, {5, i}});
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
}

TEST_F(Canvas, rectangle_wide_pen_is_centred_on_the_edge) {
  C().Pen.Width = 3;
  C().Brush.Style = bsClear;
  C().Rectangle(5, 5, 15, 15);
  // Band of three pixels around the one-pixel outline (columns 5 and 14).
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // A pen of width 3 adds one pixel on each side of the outline: columns 4 to 6 on the left
      // and 13 to 15 on the right. What remains between them is the hole, 7 to 12.
      const bool outer = x >= 4 && x <= 15 && y >= 4 && y <= 15;
      const bool hole = x >= 7 && x <= 12 && y >= 7 && y <= 12;
      EXPECT_EQ(At(x, y) != kSentinel, outer && !hole) << x << "," << y;
    }
}

// ------------------------------------------------------------------ ellipses

PixelSet OfColour(const TBitmap& b, uint32_t word) {
  PixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[x] == word) s.insert({x, y});
  return s;
}

TEST_F(Canvas, ellipse_lies_inside_its_box_and_touches_all_four_sides) {
  struct Box {
    int x1, y1, x2, y2;
  };
  Reset(40, 40);
  // Besides ordinary boxes there is one a single column wide and one only two rows high, which
  // leave no room for an inside, a square with an odd side of 11 and a small one of 4.
  for (Box b : {Box{2, 3, 30, 20}, Box{5, 5, 6, 30}, Box{1, 1, 39, 3}, Box{10, 10, 21, 21}, Box{4, 4, 8, 8}}) {
    SCOPED_TRACE(std::to_string(b.x1) + "," + std::to_string(b.y1) + "-" + std::to_string(b.x2) + "," +
                 std::to_string(b.y2));
    FillWords(bmp, kSentinel);
    C().Brush.Style = bsSolid;
    C().Ellipse(b.x1, b.y1, b.x2, b.y2);
    const PixelSet p = Painted(bmp);
    // The starting values lie outside the 40 x 40 bitmap, so the first painted pixel replaces
    // them, and an ellipse that draws nothing fails the checks below.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (auto& q : p) {
      minX = std::min(minX, q.first);
      maxX = std::max(maxX, q.first);
      minY = std::min(minY, q.second);
      maxY = std::max(maxY, q.second);
    }
    EXPECT_EQ(minX, b.x1);
    EXPECT_EQ(maxX, b.x2 - 1);
    EXPECT_EQ(minY, b.y1);
    EXPECT_EQ(maxY, b.y2 - 1);
    // mirror symmetric about the box centre
    for (auto& q : p) {
      // The last column is x2 - 1, so x mirrors to x1 + x2 - 1 - x: in the box from 2 to 30,
      // column 2 mirrors to 29. Rows work the same way.
      EXPECT_TRUE(p.count({b.x1 + b.x2 - 1 - q.first, q.second}));
      EXPECT_TRUE(p.count({q.first, b.y1 + b.y2 - 1 - q.second}));
    }
  }
}

TEST_F(Canvas, ellipse_with_clear_brush_is_a_closed_outline_only) {
  Reset(40, 40);
  C().Pen.Color = clBlack;
  C().Brush.Style = bsClear;
  C().Ellipse(5, 8, 35, 30);
  const PixelSet p = Painted(bmp);
  EXPECT_EQ(At(20, 19), kSentinel);  // centre untouched
  // Each painted pixel must be pure black, so neither the brush nor a blended colour has touched
  // the bitmap.
  EXPECT_EQ(OfColour(bmp, 0).size(), p.size());
  // Closed and thin: every outline pixel has two or three 8-neighbours on the outline.
  for (auto& q : p) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && p.count({q.first + dx, q.second + dy})) ++n;
    EXPECT_GE(n, 2) << q.first << "," << q.second;
    EXPECT_LE(n, 3) << q.first << "," << q.second;
  }
}

TEST_F(Canvas, ellipse_fills_inside_the_outline_with_the_brush) {
  Reset(40, 40);
  C().Pen.Color = clBlack;
  C().Brush.Color = clRed;
  C().Ellipse(5, 8, 35, 30);
  EXPECT_EQ(At(20, 19), 0x00FF0000u);
  EXPECT_EQ(At(5, 19), 0x00000000u);   // leftmost pixel of the middle row: outline
  EXPECT_EQ(At(6, 19), 0x00FF0000u);   // just inside
  EXPECT_EQ(At(34, 19), 0x00000000u);  // rightmost
  EXPECT_EQ(At(20, 8), 0x00000000u);   // top
  EXPECT_EQ(At(20, 29), 0x00000000u);  // bottom
  EXPECT_EQ(At(4, 19), kSentinel);
  EXPECT_EQ(At(35, 19), kSentinel);
}

TEST_F(Canvas, ellipse_wide_pen_is_a_ring_of_pen_width) {
  Reset(90, 90);
  for (int w : {1, 2, 3, 6, 10}) {
    SCOPED_TRACE(w);
    FillWords(bmp, kSentinel);
    C().Pen.Color = clBlack;
    C().Pen.Width = w;
    C().Brush.Color = clRed;
    C().Ellipse(15, 15, 75, 75);
    // Along the middle row: a pen run of w pixels on each side, brush between.
    int left = 0, right = 0, firstPen = -1;
    for (int x = 0; x < 90; ++x)
      if (At(x, 44) == 0) {
        if (firstPen < 0) firstPen = x;
        (x < 45 ? left : right)++;
      }
    EXPECT_EQ(left, w);
    EXPECT_EQ(right, w);
    // An odd width has a middle column that sits on the outline: w = 3 starts at 15 - 1 = 14 and
    // covers 14 to 16. For an even width the spare column has to go to one side, and this test
    // does not say which.
    if (w % 2 == 1) {
      EXPECT_EQ(firstPen, 15 - (w - 1) / 2);
    }
    EXPECT_EQ(At(45, 45), 0x00FF0000u);
  }
}

// ------------------------------------------------------------------ text

bool FontsAvailable() { return !kelvorra_fonts::ResolvedFile(TFont{}).empty(); }

class Text : public Canvas {
 protected:
  void SetUp() override {
    Reset(120, 40);
    // A fatal failure in SetUp keeps gtest from running the test body, so a machine without fonts
    // reports this message instead of many wrong pixels.
    ASSERT_TRUE(FontsAvailable()) << "no scalable font found: install fonts-liberation2";
    C().Font.Name = "Arial";
    C().Font.Height = 16;
    C().Font.Bold = true;
    C().Font.Color = clBlack;
  }
};

TEST_F(Text, clear_brush_text_leaves_the_background_between_glyphs) {
  C().Brush.Color = clRed;
  C().Brush.Style = bsClear;
  C().TextOut(10, 10, "HiMg");
  const int w = C().TextWidth("HiMg");
  const PixelSet p = Painted(bmp);
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(OfColour(bmp, 0x00FF0000u).empty());  // no brush anywhere
  EXPECT_FALSE(OfColour(bmp, 0x00000000u).empty());  // fully covered glyph pixels are the font colour
  // The gap inside the cell next to the left of 'H' keeps the sentinel.
  EXPECT_EQ(At(10, 10), kSentinel);
  // The cell covers columns 10 to 9 + w and rows 10 to 25. The limits allow one pixel more on each
  // side for smoothed glyph edges.
  for (auto& q : p) {
    EXPECT_GE(q.first, 9);
    EXPECT_LE(q.first, 10 + w);
    EXPECT_GE(q.second, 9);
    EXPECT_LE(q.second, 10 + 16);
  }
}

TEST_F(Text, solid_brush_text_fills_its_cell_first) {
  C().Brush.Color = clYellow;
  C().Brush.Style = bsSolid;
  C().TextOut(10, 10, "Hi");
  const int w = C().TextWidth("Hi");
  ASSERT_GT(w, 0);
  EXPECT_EQ(C().TextHeight("Hi"), 16);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool cell = x >= 10 && x < 10 + w && y >= 10 && y < 26;
      if (cell) {
        // Inside the cell each pixel must have changed, by brush or by glyph. The one-pixel ring
        // around the cell is tested by neither branch, so a smoothed edge may reach into it.
        EXPECT_NE(At(x, y), kSentinel) << x << "," << y;
      } else if (x < 9 || x > 10 + w || y < 9 || y > 26) {
        EXPECT_EQ(At(x, y), kSentinel) << x << "," << y;
      }
    }
  EXPECT_EQ(At(10, 10), SwapRedBlue(clYellow));
  // TextOut leaves the pen at the right end of the text, TextWidth pixels from where it began.
  EXPECT_EQ(C().PenPos().X, 10 + w);
}

TEST_F(Text, smoothed_glyph_edges_keep_the_top_byte_zero) {
  FillWords(bmp, 0xC0FFFFF0u);  // class bits set, as a tagged phase plot carries
  C().Brush.Style = bsClear;
  C().Font.Color = RGBColor(0xFF, 0x80, 0x80);
  C().TextOut(4, 4, "m/sec 12345");
  int changed = 0, partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t v = At(x, y);
      if (v == 0xC0FFFFF0u) continue;
      ++changed;
      EXPECT_EQ(v >> 24, 0u) << x << "," << y;
      // Counts changed pixels that are not the full font colour, meaning those blended with the
      // background. Their top byte must be zero although the background under them has 0xC0 there.
      if (v != 0x00FF8080u) ++partial;
    }
  EXPECT_GT(changed, 0);
  EXPECT_GT(partial, 0);  // antialiased edges exist and were blended
}

TEST_F(Text, widths_follow_the_face_metrics) {
  const int one = C().TextWidth("M");
  EXPECT_GT(one, 4);
  EXPECT_EQ(C().TextWidth(""), 0);
  // Holds when each letter adds the same whole number of pixels. Rounding only the total could
  // break it: an advance of 13.3 would give 27 for two letters but 53 for four.
  EXPECT_EQ(C().TextWidth("MMMM"), C().TextWidth("MM") * 2);
  C().Font.Height = 32;
  // Twice the height should give about twice the width. The check asks only for more than one and
  // a half times, which leaves room for rounding.
  EXPECT_GT(C().TextWidth("M"), one + one / 2);
  // "Courier New" finds a monospace face: narrow and wide letters advance alike.
  C().Font.Name = "Courier New";
  EXPECT_EQ(C().TextWidth("iiii"), C().TextWidth("MMMM"));
  C().Font.Name = "Arial";
  EXPECT_LT(C().TextWidth("iiii"), C().TextWidth("MMMM"));
}

TEST_F(Text, known_names_find_their_metric_twins) {
  for (const char* name : {"Arial", "arial", "MS Sans Serif", "Courier New"}) {
    TFont f;
    f.Name = name;
    EXPECT_FALSE(kelvorra_fonts::ResolvedFile(f).empty()) << name;
  }
  TFont arial;
  arial.Name = "arial";
  TFont bold = arial;
  bold.Bold = true;
  // Bold must come from a face file of its own, not from the regular file.
  EXPECT_NE(kelvorra_fonts::ResolvedFile(arial), kelvorra_fonts::ResolvedFile(bold));
}

TEST_F(Text, unusable_heights_and_far_positions_draw_nothing) {
  C().Brush.Style = bsClear;
  for (int h : {0, 100000, -100000}) {
    C().Font.Height = h;
    C().TextOut(5, 5, "Hi");
  }
  // From here the height is usable again, so only the position can be the reason that nothing
  // appears. At the two extremes of int, adding a width or an origin must not overflow back into
  // view.
  C().Font.Height = 16;
  C().TextOut(INT_MAX, 5, "Hi");
  C().TextOut(INT_MIN, INT_MIN, "Hi");
  C().TextOut(-500, 5, "Hi");
  EXPECT_TRUE(Painted(bmp).empty());
}

TEST_F(Text, negative_height_is_the_character_height) {
  // A 16 px character height needs a taller cell than a 16 px cell height, and its
  // glyphs are larger.
  C().Font.Name = "Arial";
  C().Font.Height = 16;
  const int cellW = C().TextWidth("Wheel");
  C().Font.Height = -16;
  EXPECT_GT(C().TextHeight("Wheel"), 16);
  EXPECT_LT(C().TextHeight("Wheel"), 22);
  EXPECT_GT(C().TextWidth("Wheel"), cellW);
}

TEST_F(Text, glyphs_stay_in_the_cell_rows) {
  // Ascender at the top of the cell, descender at its bottom: "Hg" stays in y .. y+15.
  C().Brush.Style = bsClear;
  // The first two bytes are the UTF-8 form of a single letter. The escape for the second byte ends
  // there because 'g' is not a hexadecimal digit; a letter from a to f in its place would be read
  // as part of the escape.
  C().TextOut(2, 12, "\xC3\x89g|");  // E with acute, descender, bar
  for (auto& q : Painted(bmp)) {
    EXPECT_GE(q.second, 12 - 1);
    EXPECT_LE(q.second, 12 + 16);
  }
}

// ------------------------------------------------------------------ Draw

// 4 x 3 sprite; bottom-left pixel is the near-white background of the sprites.
void MakeSprite(TBitmap& s) {
  s.SetSize(4, 3);
  // Six of the twelve pixels hold the bottom-left colour FFFFFD in their low 24 bits, one of them
  // with 01 in the top byte. That one tests that the top byte is ignored in the comparison, and
  // 8000FF00 tests that it is still copied.
  const uint32_t rows[3][4] = {{0x00FFFFFD, 0x00FFFFFF, 0x00FF0000, 0x01FFFFFD},
                               {0x00FFFFFD, 0x8000FF00, 0x00FFFFFE, 0x00FFFFFD},
                               {0x00FFFFFD, 0x00FFFFFD, 0x000000FF, 0x00FFFFFF}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) s.ScanLine(y)[x] = rows[y][x];
}

TEST_F(Canvas, draw_auto_transparency_leaves_out_bottom_left_colour_only) {
  TBitmap s;
  MakeSprite(s);
  s.Transparent = true;
  s.TransparentMode = tmAuto;
  EXPECT_EQ(s.TransparentPixel(), 0x00FFFFFDu);
  C().Draw(5, 6, s);
  // Pure white is drawn; #FFFFFD is left out whatever the top byte.
  PixelSet want = {{6, 6}, {7, 6}, {6, 7}, {7, 7}, {7, 8}, {8, 8}};
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
  EXPECT_EQ(At(6, 6), 0x00FFFFFFu);
  EXPECT_EQ(At(6, 7), 0x8000FF00u);  // whole words are copied
  EXPECT_EQ(At(8, 8), 0x00FFFFFFu);
}

TEST_F(Canvas, draw_fixed_white_transparency_leaves_out_white_and_keeps_near_white) {
  TBitmap s;
  MakeSprite(s);
  s.Transparent = true;
  s.TransparentMode = tmFixed;
  s.TransparentColor = clWhite;
  C().Draw(0, 0, s);
  EXPECT_EQ(At(1, 0), kSentinel);
  EXPECT_EQ(At(3, 2), kSentinel);
  EXPECT_EQ(At(0, 0), 0x00FFFFFDu);
  EXPECT_EQ(At(2, 1), 0x00FFFFFEu);
  // Only the two pure white pixels are left out, 12 - 2 = 10. The bottom-left colour has no
  // special meaning in tmFixed mode.
  EXPECT_EQ(Painted(bmp).size(), 10u);
}

TEST_F(Canvas, draw_without_transparency_copies_every_pixel) {
  TBitmap s;
  MakeSprite(s);
  C().Draw(20, 21, s);  // also clipped at the right and bottom edges
  // Transparent is not set, so the six pixels in the bottom-left colour are copied too: 4 x 3 =
  // 12.
  EXPECT_EQ(Painted(bmp).size(), 12u);
  EXPECT_EQ(At(23, 23), 0x00FFFFFFu);
  FillWords(bmp, kSentinel);
  C().Draw(-2, -1, s);  // clipped at the left and top edges
  EXPECT_EQ(Show(Painted(bmp)), Show(PixelSet{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Two columns and one row are cut off, so bitmap pixel (0, 0) shows the sprite's pixel at column
  // 2, row 1.
  EXPECT_EQ(At(0, 0), 0x00FFFFFEu);
}

// A sprite is drawn many times, through the record of its opaque runs kept with it.
// Every Draw must still give exactly the transparent copy of what the sprite holds now,
// however it was changed in between, wherever it lands, and whichever picture the record
// was made from before.
void FillSprite(TBitmap& s, int w, int h, uint32_t seed) {
  s.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits of the seed decide: 6 of their 16 values give the transparent colour.
      // Otherwise the upper 24 bits become the pixel, with a zero top byte. The same size and seed
      // give the same picture.
      s.ScanLine(y)[x] = (seed >> 28) < 6 ? 0x00FFFFFDu : (seed >> 8);  // holes and runs
    }
  // The bottom-left pixel sets the colour that tmAuto leaves out, so it has to hold the hole
  // colour whatever the generator put there.
  s.ScanLine(h - 1)[0] = 0x00FFFFFDu;
  s.Transparent = true;
}

TEST_F(Canvas, repeated_draws_follow_every_change_of_the_sprite) {
  TBitmap s;
  FillSprite(s, 23, 9, 77);
  // One record serves all draws in this test, also when the bitmap behind it changes, so Draw
  // itself has to notice when the record no longer fits.
  TOpaqueRuns runs;
  // The lambdas capture this pointer by reference. Pointing it at another bitmap later makes them
  // draw that one through the same record.
  const TBitmap* drawn = &s;
  const auto expectDraw = [&](int x, int y, const char* after) {
    FillWords(bmp, kSentinel);
    C().Draw(x, y, *drawn, runs);
    const TBitmap& looked = *drawn;  // read only: reading through a writable row counts as a change
    const uint32_t key = looked.TransparentPixel();
    for (int py = 0; py < bmp.Height(); ++py)
      for (int px = 0; px < bmp.Width(); ++px) {
        const int sx = px - x, sy = py - y;
        uint32_t want = kSentinel;
        // The expected picture is worked out pixel by pixel from the sprite, without the record.
        // The comparison with the key uses the low 24 bits, but the word expected is the whole
        // one.
        if (sx >= 0 && sx < looked.Width() && sy >= 0 && sy < looked.Height() &&
            (looked.ScanLine(sy)[sx] & 0x00FFFFFFu) != key)
          want = looked.ScanLine(sy)[sx];
        ASSERT_EQ(At(px, py), want) << after << ": drawn at " << x << "," << y << ", pixel " << px << "," << py;
      }
  };
  // For the 23 x 9 sprite on the 24 x 24 bitmap, these places cut it at the right, left and top,
  // or put it wholly outside at (30, 20). At (-22, -8) only its last pixel is left, at (0, 0).
  const TPoint places[] = {{3, 4}, {-7, 2}, {30, 20}, {5, -4}, {-22, -8}, {10, 10}};
  const auto drawEverywhere = [&](const char* after) {
    // Three rounds over six places make 18 draws after each change. The first one meets a record
    // from before the change, and the later ones test that using it again does no harm.
    for (int round = 0; round < 3; ++round)
      for (const TPoint& p : places) expectDraw(p.X, p.Y, after);
  };
  drawEverywhere("first draws");
  s.Canvas().SetPixel(4, 4, clRed);
  drawEverywhere("a pixel set through its canvas");
  s.Canvas().Pen.Width = 3;
  s.Canvas().Pen.Color = SwapRedBlue(0xFFFFFD);  // the transparent colour: a hole across it
  s.Canvas().MoveTo(0, 2);
  s.Canvas().LineTo(22, 6);
  drawEverywhere("a hole drawn through its canvas");
  // These writes bypass the canvas, so the only sign of them is that a writable row was asked for.
  s.ScanLine(1)[1] = 0x00FFFFFDu;
  s.ScanLine(7)[22] = 0x00ABCDEFu;
  drawEverywhere("pixels written through its rows");
  // No pixel changes here, but a different set of them becomes opaque. Watching the pixels alone
  // would leave the record out of date.
  s.TransparentMode = tmFixed;
  s.TransparentColor = clRed;
  drawEverywhere("another transparent colour");
  s.SetSize(30, 12);
  drawEverywhere("a new size");
  TBitmap other;
  MakeSprite(other);
  s.Assign(other);
  // Assign copies the transparency settings as well, and the source has Transparent unset, so it
  // must be set again afterwards.
  s.Transparent = true;
  s.TransparentMode = tmAuto;
  drawEverywhere("another picture assigned");
  drawn = &other;
  other.Transparent = true;
  drawEverywhere("another bitmap drawn through the same record");
  // A bitmap made in the place of one the record was made from, with as many changes.
  {
    // The optional keeps its bitmap inside its own storage, so emplace builds the second bitmap at
    // the address of the first. Both go through the same steps and differ only in the seed, 77 and
    // then 91.
    std::optional<TBitmap> gone(std::in_place);
    FillSprite(*gone, 23, 9, 77);
    drawn = &*gone;
    drawEverywhere("a bitmap about to go");
    const uint64_t changes = gone->Changes();
    gone.reset();
    gone.emplace();
    FillSprite(*gone, 23, 9, 91);
    // Makes sure that the hard case is really set up: same address, same size and same number of
    // changes. If the counts differed, the draws below could pass without testing it.
    ASSERT_EQ(gone->Changes(), changes);
    drawn = &*gone;
    drawEverywhere("a new bitmap where the old one was");
  }
}

// ------------------------------------------------------------------ CopyRect

TEST_F(Canvas, copy_rect_copies_whole_words_and_uses_the_smaller_size) {
  TBitmap src;
  src.SetSize(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) src.ScanLine(y)[x] = 0xAB000000u | uint32_t(y * 16 + x);
  C().CopyRect(Rect(2, 3, 6, 9), src.Canvas(), Rect(1, 1, 4, 4));  // 4x6 vs 3x3 -> 3x3
  PixelSet want;
  for (int y = 3; y < 6; ++y)
    for (int x = 2; x < 5; ++x) want.insert({x, y});
  EXPECT_EQ(Show(Painted(bmp)), Show(want));
  // The low byte holds the source position as y * 16 + x, so 0x11 came from (1, 1). The last
  // copied pixel, 0x33, came from (3, 3).
  EXPECT_EQ(At(2, 3), 0xAB000011u);
  EXPECT_EQ(At(4, 5), 0xAB000033u);
}

TEST_F(Canvas, copy_rect_clips_source_and_destination) {
  TBitmap src;
  src.SetSize(10, 10);
  FillWords(src, 0x00ABCDEFu);
  C().CopyRect(Rect(20, 20, 30, 30), src.Canvas(), Rect(5, 5, 15, 15));
  // destination clipped to 4x4, source clipped to 5x5: 4x4 pixels
  EXPECT_EQ(Painted(bmp).size(), 16u);
  FillWords(bmp, kSentinel);
  C().CopyRect(Rect(0, 0, 10, 10), src.Canvas(), Rect(-3, -2, 7, 8));
  // source rows -2..-1 and columns -3..-1 do not exist: destination keeps its pixels there
  EXPECT_EQ(At(2, 1), kSentinel);
  EXPECT_EQ(At(3, 2), 0x00ABCDEFu);
  EXPECT_EQ(At(9, 9), 0x00ABCDEFu);
  // Source pixel (0, 0) lands on (3, 2), because the source rectangle starts 3 columns and 2 rows
  // before it. Columns 3 to 9 and rows 2 to 9 remain, 7 x 8.
  EXPECT_EQ(Painted(bmp).size(), 7u * 8u);
  FillWords(bmp, kSentinel);
  // Three copies that must do nothing: an inverted destination, an inverted source, and a source
  // far outside the bitmap at the upper limit of int.
  C().CopyRect(Rect(5, 5, 2, 2), src.Canvas(), Rect(0, 0, 3, 3));
  C().CopyRect(Rect(0, 0, 3, 3), src.Canvas(), Rect(3, 3, 0, 0));
  C().CopyRect(Rect(0, 0, 3, 3), src.Canvas(), Rect(INT_MAX - 1, 0, INT_MAX, 3));
  EXPECT_TRUE(Painted(bmp).empty());
}

TEST_F(Canvas, copy_rect_within_one_bitmap_handles_overlap) {
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) bmp.ScanLine(y)[x] = uint32_t(y * 100 + x);
  // Rows move down by 2, so copying from the top would write row 2 over row 4 before row 4 had
  // been copied to row 6. The move up-left below needs the opposite order.
  C().CopyRect(Rect(3, 4, 13, 14), C(), Rect(2, 2, 12, 12));  // move down-right by (1, 2)
  for (int y = 4; y < 14; ++y)
    for (int x = 3; x < 13; ++x) ASSERT_EQ(At(x, y), uint32_t((y - 2) * 100 + (x - 1))) << x << "," << y;
  // The pixel at (1, 1) lies outside the first copy's destination, so it still holds 101 when it
  // is moved to (0, 0).
  C().CopyRect(Rect(0, 0, 10, 10), C(), Rect(1, 1, 11, 11));  // move up-left
  EXPECT_EQ(At(0, 0), uint32_t(1 * 100 + 1));
}

// ------------------------------------------------------------------ clipping

// Every operation, drawn through a control-like view (offset origin, small clip), with
// coordinates that reach over every edge or lie far outside: nothing outside changes.
TEST_F(Canvas, every_operation_is_clipped_to_the_target) {
  TBitmap sprite;
  MakeSprite(sprite);
  TBitmap src;
  src.SetSize(30, 30);
  FillWords(src, 0x00ABCDEFu);
  struct Op {
    const char* what;
    bool reachesInside;  // whether part of the shape lies in the window
    std::function<void(TCanvas&)> run;
  };
  // The flag guards both ways: a shape that reaches the window must leave a mark there, so drawing
  // nothing does not pass for good clipping.
  const std::vector<Op> ops = {
      {"fill", true, [](TCanvas& c) { c.FillRect(Rect(-100, -100, 100, 100)); }},
      {"fill huge", true, [](TCanvas& c) { c.FillRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)); }},
      {"rectangle", true, [](TCanvas& c) { c.Rectangle(-3, -3, 12, 12); }},
      {"rectangle huge", true, [](TCanvas& c) { c.Pen.Width = 7; c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }},
      {"ellipse", true, [](TCanvas& c) { c.Pen.Width = 4; c.Ellipse(-6, -6, 14, 14); }},
      {"ellipse huge", true, [](TCanvas& c) { c.Ellipse(-2000000000, -5, 2000000000, 5); }},
      {"line", true, [](TCanvas& c) { c.MoveTo(-50, 3); c.LineTo(50, 4); }},
      {"wide line", true, [](TCanvas& c) { c.Pen.Width = 9; c.MoveTo(-50, -40); c.LineTo(60, 50); }},
      {"wide line huge", true, [](TCanvas& c) { c.Pen.Width = 5; c.MoveTo(INT_MIN, INT_MIN); c.LineTo(INT_MAX, INT_MAX); }},
      {"pixel", true, [](TCanvas& c) { for (int i = -2; i < 10; ++i) c.SetPixel(i, i, clRed); }},
      {"draw", true, [&](TCanvas& c) { c.Draw(-2, -2, sprite); c.Draw(6, 5, sprite); }},
      {"draw far", false, [&](TCanvas& c) { c.Draw(INT_MAX, INT_MAX, sprite); c.Draw(INT_MIN, INT_MIN, sprite); }},
      {"copy", true, [&](TCanvas& c) { c.CopyRect(Rect(-10, -10, 20, 20), src.Canvas(), Rect(0, 0, 30, 30)); }},
      {"text", true, [](TCanvas& c) { c.Font.Height = 30; c.TextOut(-4, -8, "WWWW"); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    FillWords(bmp, kSentinel);
    // A new canvas for each operation keeps settings such as a pen width of 7 from reaching the
    // next one.
    TCanvas view;
    // The clip is given in bitmap coordinates, while the operations count from the origin. Their
    // (0, 0) is bitmap pixel (5, 6), so they see columns 0 to 7 and rows 0 to 5.
    view.SetTarget(TCanvasTarget{&bmp, 5, 6, Rect(5, 6, 13, 12)});  // 8 x 6 window at (5, 6)
    view.Brush.Color = clRed;
    view.Pen.Color = clBlack;
    op.run(view);
    const PixelSet p = Painted(bmp);
    EXPECT_EQ(!p.empty(), op.reachesInside);
    for (auto& q : p) {
      EXPECT_GE(q.first, 5);
      EXPECT_LT(q.first, 13);
      EXPECT_GE(q.second, 6);
      EXPECT_LT(q.second, 12);
    }
  }
}

TEST_F(Canvas, canvas_without_bitmap_or_with_empty_clip_draws_nothing) {
  TCanvas none;
  none.FillRect(Rect(0, 0, 5, 5));
  none.MoveTo(0, 0);
  none.LineTo(5, 5);
  none.TextOut(0, 0, "x");
  EXPECT_EQ(none.GetPixel(0, 0), clBlack);
  TCanvas empty;
  // The clip is 6 rows high but has the same left and right edge, so it holds no pixel.
  empty.SetTarget(TCanvasTarget{&bmp, 0, 0, Rect(4, 4, 4, 10)});
  empty.FillRect(Rect(0, 0, 24, 24));
  empty.Ellipse(0, 0, 24, 24);
  EXPECT_TRUE(Painted(bmp).empty());
}

// ------------------------------------------------------------------ TDamage

TEST(Damage, drawing_reports_the_touched_rectangle_clipped_to_the_bitmap) {
  TBitmap b;
  TDamage d;
  b.SetSize(50, 40);
  b.SetDamage(&d);
  b.Canvas().FillRect(Rect(40, 30, 70, 90));
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Rects()[0].Left, 40);
  EXPECT_EQ(d.Rects()[0].Top, 30);
  EXPECT_EQ(d.Rects()[0].Right, 50);
  EXPECT_EQ(d.Rects()[0].Bottom, 40);
  // Rectangles pile up until Clear, so each step empties the list before it looks at its own
  // drawing.
  d.Clear();
  b.Canvas().MoveTo(2, 3);
  b.Canvas().LineTo(7, 3);
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Rects()[0].Left, 2);
  EXPECT_EQ(d.Rects()[0].Right, 7);  // the end point is not drawn, so not damaged
  EXPECT_EQ(d.Rects()[0].Bottom, 4);
  d.Clear();
  b.Canvas().FillRect(Rect(60, 0, 70, 10));  // wholly outside
  b.Canvas().Brush.Style = bsClear;
  b.Canvas().Rectangle(-10, -10, -5, -5);
  EXPECT_TRUE(d.Empty());
}

TEST(Damage, overlapping_rectangles_merge_and_disjoint_ones_stay_apart) {
  TDamage d;
  d.SetBounds(Rect(0, 0, 100, 100));
  d.Add(Rect(0, 0, 10, 10));
  d.Add(Rect(50, 50, 60, 60));
  EXPECT_EQ(d.Rects().size(), 2u);
  d.Add(Rect(5, 5, 55, 20));  // overlaps the first; their union then reaches the second
  // Before this call the list holds (0, 0, 55, 20) and (50, 50, 60, 60). The new rectangle
  // overlaps both, and merging the three gives (0, 0, 60, 60).
  d.Add(Rect(54, 15, 56, 52));
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Rects()[0].Right, 60);
  EXPECT_EQ(d.Rects()[0].Bottom, 60);
  d.Clear();
  // Bands that only touch stay apart: each keeps its own width.
  d.Add(Rect(10, 0, 30, 16));
  d.Add(Rect(0, 16, 90, 32));
  d.Add(Rect(30, 0, 40, 16));
  EXPECT_EQ(d.Rects().size(), 3u);
  // Merging has to go on until nothing overlaps: this small rectangle touches all three bands, and
  // their union is (0, 0, 90, 32).
  d.Add(Rect(20, 15, 35, 17));  // overlaps all three
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_TRUE(d.Rects()[0].Left == 0 && d.Rects()[0].Top == 0 && d.Rects()[0].Right == 90 &&
              d.Rects()[0].Bottom == 32);
  d.Clear();
  const int many = int(TDamage::kMaxRects) + 24;
  // Squares of one pixel, 50 to a row with a gap of one between them, so none overlap and only the
  // limit can force a merge. Number 51 sits at (2, 2). The grid stays inside the 100 x 100 bounds
  // while there are at most 2500 squares.
  for (int i = 0; i < many; ++i) d.Add(Rect(i % 50 * 2, i / 50 * 2, i % 50 * 2 + 1, i / 50 * 2 + 1));
  EXPECT_LE(d.Rects().size(), TDamage::kMaxRects);
  int covered = 0;
  for (int i = 0; i < many; ++i)
    for (const TRect& r : d.Rects())
      if (r.Contains(i % 50 * 2, i / 50 * 2)) {
        // The break counts each square once, even if several rectangles contain it.
        ++covered;
        break;
      }
  EXPECT_EQ(covered, many);  // collapsing never loses an area
  d.AddAll();
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Rects()[0].Right, 100);
  d.Clear();
  // Bounds cut this to (0, 90, 10, 100) before it is stored.
  d.Add(Rect(-50, 90, 10, 200));
  ASSERT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Rects()[0].Left, 0);
  EXPECT_EQ(d.Rects()[0].Bottom, 100);
}

// ------------------------------------------------------------------ TBitmap

TEST(Bitmap, resizing_keeps_pixels_inside_both_sizes_and_adds_white) {
  TBitmap b;
  b.SetSize(3, 2);
  b.ScanLine(0)[0] = 1;
  b.ScanLine(1)[2] = 2;
  // A new width changes where each row starts, so the rows have to be moved one by one. The word
  // at row 1, column 2 must keep its row and column, not its place in memory.
  b.SetWidth(5);
  EXPECT_EQ(b.ScanLine(0)[0], 1u);
  EXPECT_EQ(b.ScanLine(1)[2], 2u);
  EXPECT_EQ(b.ScanLine(1)[4], 0x00FFFFFFu);
  b.SetHeight(1);
  EXPECT_EQ(b.Height(), 1);
  b.SetHeight(3);
  // Row 1 held the word 2 before the height went down to 1. Growing again must give white, not
  // bring the old pixels back.
  EXPECT_EQ(b.ScanLine(1)[2], 0x00FFFFFFu);
  EXPECT_EQ(b.RowPitch(), 5);
  b.SetSize(-4, -1);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  b.Canvas().FillRect(Rect(0, 0, 5, 5));  // nothing to draw on, no crash
  // The canvas follows the new size.
  b.SetSize(4, 4);
  b.Canvas().Brush.Color = clRed;
  b.Canvas().FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(b.ScanLine(3)[3], 0x00FF0000u);
}

TEST(Bitmap, assign_copies_pixels_size_format_and_transparency) {
  TBitmap a, b;
  MakeSprite(a);
  a.Transparent = true;
  a.TransparentMode = tmFixed;
  a.TransparentColor = clRed;
  a.PixelFormat = pf24bit;
  // The target starts larger than the source, so Assign has to shrink it as well as copy.
  b.SetSize(9, 9);
  b.Assign(a);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.ScanLine(1)[1], 0x8000FF00u);
  EXPECT_TRUE(b.Transparent);
  EXPECT_EQ(b.TransparentMode, tmFixed);
  EXPECT_EQ(b.TransparentPixel(), 0x00FF0000u);
  EXPECT_EQ(b.PixelFormat, pf24bit);
  // Writing to the copy tests that it owns its pixels: the same pixel in the source must stay
  // white.
  b.Canvas().SetPixel(3, 2, clBlack);  // b's canvas draws on b, not on a
  EXPECT_EQ(b.ScanLine(2)[3], 0u);
  EXPECT_EQ(a.ScanLine(2)[3], 0x00FFFFFFu);
}

}  // namespace
