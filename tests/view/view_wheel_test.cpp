// Wheel layer: hanging points, the water surface table, drops and water columns.
#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.h"

using namespace view_fixture;

namespace {

// Fills both bitmaps before the clipping comparison. It differs from the water colour, so a pixel
// drawn on one side and not on the other shows as a mismatch.
constexpr uint32_t kSentinel = 0x00123456u;
constexpr uint32_t kWaterBlue = 0x000000FFu;

TEST(WheelHangingPoints, AtAngleZero) {
  TViewWindow window;
  // Points on a circle of radius 200 around (300, 280), 24 degrees apart, clockwise from the top.
  // Bucket 1 is at 300 + 200 sin 24 = 381.3 and 280 - 200 cos 24 = 97.3, hence (381, 97).
  const int expected[BUCKET_COUNT][2] = {{300, 80},  {381, 97},  {449, 146}, {490, 218}, {499, 301},
                                         {473, 380}, {418, 442}, {342, 476}, {258, 476}, {182, 442},
                                         {127, 380}, {101, 301}, {110, 218}, {151, 146}, {219, 97}};
  window.DrawWheel(0.0f);
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    SCOPED_TRACE(k);
    const TBucketPlace& p = window.view.Wheel().Place(k);
    EXPECT_EQ(p.x, expected[k][0]);
    EXPECT_EQ(p.y, expected[k][1]);
    // The product is formed in long double and rounded to float once, then sine and cosine are
    // taken of that float. The comparisons are exact, so rounding in another order could fail in
    // the last bit.
    const float b = float(k * (long double)BUCKET_SPACING);
    EXPECT_EQ(p.sinAngle, float(sinl(b)));
    EXPECT_EQ(p.cosAngle, float(cosl(b)));
  }
}

TEST(WheelHangingPoints, OneDegreeAfterStartUp) {
  TViewWindow window;
  window.DrawWheel(DEG_TO_RAD);
  EXPECT_EQ(window.view.Wheel().Place(0).x, 303);  // 200 sin 1 degree = 3.49
  EXPECT_EQ(window.view.Wheel().Place(0).y, 80);
}

TEST(WheelDrawing, SpokesHubAndAxle) {
  TViewWindow window;
  window.DrawBackground();
  window.DrawWheel(0.0f);
  struct Case {
    const char* why;
    int x, y;
    uint32_t word;
  };
  // Samples sit on computed points: the line from the axle (300, 280) to bucket 4 at (499, 301)
  // passes y = 290.5 at x = 400, and (340, 88) is midway between hanging points 0 and 1.
  const Case cases[] = {
      {"orange spoke of bucket 0 points straight up", 300, 200, 0x00FF6000u},
      {"spoke of bucket 4, to the right", 400, 290, 0x00800000u},
      {"hub disc", 300, 263, 0x00600000u},
      {"axle", 300, 280, 0x00000000u},
      {"back rim between buckets 0 and 1", 340, 88, 0x00800000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(window.Scene(c.x, c.y), c.word);
  }
  // The front rim crosses every bucket 15 pixels below its hanging point.
  EXPECT_EQ(window.Scene(300, 95), 0x00A00000u);
  EXPECT_EQ(window.Scene(300, 110), SpriteColour(spBucket));
}

TEST(WheelSurfaceTable, Entries) {
  const TWheelLayer layer;
  const uint8_t* table = layer.SurfaceTable();
  struct Range {
    int from, to;
    uint8_t entry;
  };
  // The ranges cover columns 1 to 39 without a gap. An entry is added to a row number, so a larger
  // one lies lower: the surface sags three pixels from edge to middle.
  const Range ranges[] = {{1, 2, 2}, {3, 5, 3}, {6, 11, 4}, {12, 28, 5}, {29, 34, 4}, {35, 37, 3}, {38, 39, 2}};
  for (const Range& r : ranges)
    for (int a = r.from; a <= r.to; ++a) EXPECT_EQ(table[a], r.entry) << "column " << a;
  for (int a = 1; a <= 39; ++a) EXPECT_EQ(table[a], table[40 - a]) << "symmetric, column " << a;
}

TEST(WheelWater, ColumnIsSixPixelsPerLitreRoundedToEven) {
  struct Case {
    float water;
    int column;
  };
  // 0.25 and 0.75 litres are 1.5 and 4.5 pixels exactly: ties go to the even neighbour.
  const Case cases[] = {{0.0f, 0}, {0.08f, 0}, {0.09f, 1}, {0.25f, 2}, {0.75f, 4}, {1.0f, 6},
                        {3.0f, 18}, {9.99f, 60}, {10.0f, 60}};
  for (const Case& c : cases) EXPECT_EQ(WaterColumn(c.water), c.column) << c.water;
}

TEST(WheelDrops, CountPerBucket) {
  struct Case {
    const char* why;
    uint8_t height;
    float leak;
    int drops;
  };
  // The cases fit q = height x leak + 14 rounded half to even, then q / 15 in whole numbers, at
  // most 3. Height 15 at leak 1 gives 29 and one drop, height 16 gives 30 and two; 14.5 rounds to
  // 14 and gives none.
  const Case cases[] = {
      {"empty bucket", 0, 5.0f, 0},
      {"no leak", 60, 0.0f, 0},
      {"q = 20", 6, 1.0f, 1},
      {"q = 44", 60, 0.5f, 2},
      {"q = 74 gives 4, capped", 60, 1.0f, 3},
      {"height x leak exactly 0.5 rounds to even 14", 1, 0.5f, 0},
      {"just over 0.5", 1, 0.6f, 1},
      {"q = 29", 15, 1.0f, 1},
      {"q = 30", 16, 1.0f, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(BucketDropCount(c.height, c.leak), c.drops) << c.why;
}

TEST(WheelDrops, DrawnUnderTheBucket) {
  TViewWindow window;
  struct Case {
    uint8_t height;
    float leak;
    int drops;
  };
  const Case cases[] = {{0, 5.0f, 0}, {6, 1.0f, 1}, {60, 0.5f, 2}, {60, 1.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drops);
    window.wheel.buckets[0].water = WaterOfColumn(c.height);
    window.wheel.leakRate = c.leak;
    window.DrawBackground();
    window.DrawWheel(0.0f);  // bucket 0 hangs at (300, 80)
    for (int m = 1; m <= 4; ++m) {
      // Samples rows 157, 169, 181 and 193. The fourth is tested although no case expects four
      // drops, so that one drawn beyond the cap is caught.
      const uint32_t mid = window.Scene(300, 80 + 60 + 12 * m + 5);
      if (m <= c.drops)
        EXPECT_EQ(mid, SpriteColour(spDrop1)) << "drop " << m;
      else
        EXPECT_NE(mid, SpriteColour(spDrop1)) << "drop " << m;
    }
    // The drops are centred: 10 columns, 295 .. 304.
    if (c.drops > 0) {
      EXPECT_EQ(window.Scene(295, 157), SpriteColour(spDrop1));
      EXPECT_EQ(window.Scene(304, 157), SpriteColour(spDrop1));
      EXPECT_NE(window.Scene(305, 157), SpriteColour(spDrop1));
    }
  }
}

// Rows of water in column x of a bitmap, as a half-open range; -1 if none or not one run.
std::pair<int, int> WaterRun(const TBitmap& b, int x) {
  int first = -1, last = -1;
  for (int y = 0; y < b.Height(); ++y)
    if (b.ScanLine(y)[x] == kWaterBlue) {
      if (first < 0) first = y;
      else if (last != y - 1) return {-1, -1};
      last = y;
    }
  return {first, first < 0 ? -1 : last + 1};
}

TEST(WheelWater, ColumnRows) {
  TViewWindow window;
  for (uint8_t h : {1, 6, 33, 60}) {
    SCOPED_TRACE(int(h));
    // The window is reused for all heights, so every bucket is emptied before bucket 7 is filled.
    for (TBucket& b : window.wheel.buckets) b.water = 0;
    window.wheel.buckets[7].water = WaterOfColumn(h);
    window.DrawBackground();
    window.DrawWheel(0.0f);  // bucket 7 hangs at (342, 476); its front rim runs at 491
    const int x = 342, y = 476;
    EXPECT_EQ(WaterRun(*window.Buffer(), x - 20).first, -1) << "water is 39 columns wide";
    EXPECT_EQ(WaterRun(*window.Buffer(), x + 20).first, -1);
    for (int a = 1; a <= 39; ++a) {
      // With h = 6 the middle column, entry 5, runs from 476 + 65 - 6 + 5 = 540 up to but not
      // including 546. The loop also tests rows 539 and 546, so a column one pixel too long fails.
      const int top = y + 65 - h + window.view.Wheel().SurfaceTable()[a], bottom = y + 65 + window.view.Wheel().SurfaceTable()[a];
      for (int row = top - 1; row <= bottom; ++row) {
        // Matters for h = 60, whose columns start at rows 483 to 486; at h = 33 the highest start
        // is row 510, already below the rim.
        if (row >= 480 && row <= 498) continue;  // where the front rim crosses
        const bool water = row >= top && row < bottom;
        ASSERT_EQ(window.Scene(x - 20 + a, row) == kWaterBlue, water) << "column " << a << " row " << row;
      }
    }
    if (h > 33) continue;  // higher columns are split by the front rim
    // Lowest in the middle, the same at both ends: 66 to 69 below the hanging point.
    EXPECT_EQ(WaterRun(*window.Buffer(), x).second, y + 70);
    EXPECT_EQ(WaterRun(*window.Buffer(), x - 19).second, y + 67);
    EXPECT_EQ(WaterRun(*window.Buffer(), x + 19).second, y + 67);
  }
}

TEST(WheelWater, OneHighIsACurvedLine) {
  TViewWindow window;
  window.wheel.buckets[7].water = WaterOfColumn(1);
  window.DrawBackground();
  window.DrawWheel(0.0f);
  // The edge column has entry 2, so its single row is 65 - 1 + 2 = 66 below the hanging point; the
  // middle, entry 5, is at 69.
  EXPECT_EQ(WaterRun(*window.Buffer(), 342 - 19), std::make_pair(476 + 66, 476 + 67));
  EXPECT_EQ(WaterRun(*window.Buffer(), 342), std::make_pair(476 + 69, 476 + 70));
}

TEST(WheelWater, SameAsCanvasLinesAlsoWhereClipped) {
  TViewWindow window;
  struct Case {
    int x, y;
    uint8_t h;
  };
  // After two unclipped cases, one for each side: x = 5 starts at column -14, x = 630 ends at 649,
  // y = 720 reaches past row 759, and y = -40 with h = 60 starts at row -33 or lower.
  const Case cases[] = {{300, 300, 60}, {300, 300, 1}, {5, 200, 40}, {630, 200, 40}, {320, 720, 50}, {320, -40, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " h " << int(c.h));
    TBitmap reference;
    reference.SetSize(640, 760);
    for (int y = 0; y < 760; ++y)
      for (int x = 0; x < 640; ++x) reference.ScanLine(y)[x] = window.Buffer()->ScanLine(y)[x] = kSentinel;
    TCanvas& rc = reference.Canvas();
    // Pen colours keep red in the low byte and pixels keep blue there, so the pixel value is
    // swapped to make the canvas write kWaterBlue.
    rc.Pen.Color = SwapRedBlue(0x0000FF);
    rc.Pen.Width = 1;
    for (int a = 1; a <= 39; ++a) {
      rc.MoveTo(c.x - 20 + a, c.y + 65 - c.h + window.view.Wheel().SurfaceTable()[a]);
      rc.LineTo(c.x - 20 + a, c.y + 65 + window.view.Wheel().SurfaceTable()[a]);
    }
    window.view.Wheel().DrawBucketWater(window.view.Scene(), c.x, c.y, c.h);
    for (int y = 0; y < 760; ++y)
      for (int x = 0; x < 640; ++x) ASSERT_EQ(window.Scene(x, y), reference.ScanLine(y)[x]) << x << "," << y;
  }
}

TEST(WheelWater, EmptyBucketShowsNone) {
  TViewWindow window;
  window.DrawBackground();
  window.DrawWheel(0.0f);
  // Scans the whole scene, which also shows that nothing else drawn here has the exact water
  // colour the other tests search for.
  for (int y = 0; y < 760; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_NE(window.Scene(x, y), kWaterBlue) << x << "," << y;
}

}  // namespace
