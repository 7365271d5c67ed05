// Phase plot: tagging, plotting, the fading sweep and presenting, read as exact pixel words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "instruments/PhasePlot.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace {

// Drives the phase plot through its public calls and compares the resulting pixel words, ages and
// papers exactly. The fixture binds the plot to a 440 by 440 paint box on a headless form, draws
// the grid once and keeps that picture as the reference for an empty plot. The tests then run the
// same path a frame takes: points are plotted into the bitmap, rows are faded one at a time, and
// the result is presented to the form's surface. Bitmap, trail and sweep position are shared by
// these steps, so a test that needs a clean start redraws the background first.
constexpr uint32_t kSentinel = 0x00123456u;

class PhasePlot : public ::testing::Test {
 protected:
  // Order matters: the application needs its backend before a form is made, and the box needs its
  // bounds before Create, which sizes the bitmap from them. The snapshot comes last, once the grid
  // is drawn and nothing is plotted.
  void SetUp() override {
    app = std::make_unique<TApplication>();
    app->Initialize(std::make_unique<THeadlessBackend>());
    form = std::make_unique<TForm>(nullptr);
    form->SetClientSize(1119, 782);
    box = new TPaintBox(form.get());
    box->Name = "phasePlotView";
    box->SetParent(form.get());
    box->SetBounds(664, 72, 440, 440);
    plot.Bind(box);
    plot.Create();
    plot.DrawBackground();
    fresh = Snapshot();
  }
  // Torn down in reverse: the plot lets go of its bitmap while the box it is bound to still
  // exists, then the form that owns the box goes, then the application.
  void TearDown() override {
    plot.Free();
    form.reset();
    app.reset();
  }

  // Valid only while the plot has a bitmap; after Free it would go through a null pointer.
  uint32_t At(int x, int y) const { return plot.Bitmap()->ScanLine(y)[x]; }
  uint8_t Age(int x, int y) const { return plot.Trail()->Age(x, y); }
  uint32_t Paper(int x, int y) const { return plot.Trail()->Paper(x, y); }
  // Plots the point that lands on (x, y), found from its polar offset; false when none
  // of the nearby angles lands there.
  bool PlotOnto(int x, int y) {
    // Turns the pixel back into plot input: angle 0 points up and grows clockwise, with 40 pixels
    // to one unit of speed. For (250, 220), dx is 30 and dy is 0, giving angle pi/2 and speed
    // 0.75.
    const double dx = x - 220, dy = 220 - y;
    const double angle = std::atan2(dx, dy), speed = std::hypot(dx, dy) / 40.0;
    // Rounding from double to float can push the point into a neighbouring pixel, so slightly
    // turned angles are tried as well.
    for (double nudge : {0.0, 1e-3, -1e-3, 2e-3, -2e-3}) {
      plot.Plot(float(angle + nudge), float(speed));
      if (Age(x, y) == TTrailPlot::kFresh) return true;
      // Removes the stray point of a miss, and with it any trail the caller had drawn. The caller
      // also has to start with (x, y) not fresh, or a miss would count as a hit.
      plot.DrawBackground();
    }
    return false;
  }
  std::vector<uint32_t> Snapshot() const {
    std::vector<uint32_t> all;
    for (int y = 0; y < plot.Bitmap()->Height(); ++y)
      all.insert(all.end(), plot.Bitmap()->ScanLine(y), plot.Bitmap()->ScanLine(y) + plot.Bitmap()->Width());
    return all;
  }
  // Pixels that differ from `before`, as (x, y).
  std::vector<TPoint> Changed(const std::vector<uint32_t>& before) const {
    // Turns an index back into a position with a fixed width of 440, so it holds only for a bitmap
    // exactly that wide.
    std::vector<TPoint> out;
    const std::vector<uint32_t> now = Snapshot();
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != before[i]) out.push_back(TPoint{int(i % 440), int(i / 440)});
    return out;
  }
  // One full pass: 440 calls visit each row once and leave the sweep on the row where it began.
  void Sweep() {
    for (int k = 0; k < 440; ++k) plot.FadeRow();
  }

  std::unique_ptr<TApplication> app;
  std::unique_ptr<TForm> form;
  TPaintBox* box = nullptr;
  TPhasePlot plot;
  std::vector<uint32_t> fresh;
};

constexpr uint32_t kWhole = 0x00FF8080u, kHalf = 0x00FFC0C0u, kBackground = 0x00FFFFF0u;

// The middle byte stays put: 0x123456 becomes 0x563412. A set top byte such as 0xAB is dropped, so
// swapping twice restores a value only if its top byte was clear.
TEST(SwapRedBlue, ExchangesLowAndThirdByteAndClearsTop) {
  EXPECT_EQ(SwapRedBlue(0x00FF8080u), 0x008080FFu);
  EXPECT_EQ(SwapRedBlue(0x00123456u), 0x00563412u);
  EXPECT_EQ(SwapRedBlue(0xAB123456u), 0x00563412u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x00A0B0C0u)), 0x00A0B0C0u);
}

TEST_F(PhasePlot, BitmapTakesPaintBoxSize) {
  EXPECT_EQ(plot.Bitmap()->Width(), 440);
  EXPECT_EQ(plot.Bitmap()->Height(), 440);
}

// Plotting and fading work in fixed 440 by 440 coordinates, so a bitmap that shrank with a 200 by
// 100 box would be indexed past its end.
TEST_F(PhasePlot, BitmapIsNeverSmallerThanThePlotGeometry) {
  box->SetBounds(664, 72, 200, 100);
  plot.Create();
  EXPECT_GE(plot.Bitmap()->Width(), 440);
  EXPECT_GE(plot.Bitmap()->Height(), 440);
}

// The match is exact: 0x00FF8081 differs from the whole-unit colour by one bit and still counts as
// background.
TEST(PhasePaper, GridColoursStayAndEverythingElseReturnsAsBackground) {
  struct Case {
    uint32_t drawn, paper;
  };
  const Case cases[] = {{kWhole, kWhole},           {kHalf, kHalf},             {kBackground, kBackground},
                        {0x00E0A0A0u, kBackground}, {0x000000FFu, kBackground}, {0x00FF8081u, kBackground}};
  for (const Case& c : cases) EXPECT_EQ(PhasePaperUnder(c.drawn), c.paper) << std::hex << c.drawn;
}

TEST_F(PhasePlot, BackgroundGivesEveryPixelThePaperOfItsColourAndAgeZero) {
  // Counts only pixels that hold exactly one of the three grid colours; smoothed glyph edges are
  // left out. The checks after the loops make sure each colour really occurs, so the comparison is
  // not passed by a blank picture.
  int perPaper[3] = {0, 0, 0};
  for (int y = 0; y < 440; ++y) {
    for (int x = 0; x < 440; ++x) {
      const uint32_t colour = At(x, y);
      const uint32_t expected = colour == kWhole || colour == kHalf ? colour : kBackground;
      ASSERT_EQ(Paper(x, y), expected) << "at " << x << "," << y << " value " << std::hex << colour;
      ASSERT_EQ(Age(x, y), 0u) << "at " << x << "," << y;
      if (colour == expected) ++perPaper[colour == kWhole ? 0 : colour == kHalf ? 1 : 2];
    }
  }
  EXPECT_GT(perPaper[0], 0);
  EXPECT_GT(perPaper[1], 0);
  EXPECT_GT(perPaper[2], 0);
  EXPECT_EQ(At(0, 0), kBackground);
  EXPECT_EQ(At(439, 439), kBackground);
}

TEST_F(PhasePlot, HorizontalDiameterIsWholeUnitColour) {
  // Spoke 0 runs along row 220 from column 20; column 250 lies between the centre and label "1".
  EXPECT_EQ(At(21, 220), kWhole);
  EXPECT_EQ(At(250, 220), kWhole);
  EXPECT_EQ(At(220, 220), kWhole);
  EXPECT_EQ(At(10, 220), kBackground);  // beyond the outer ring
}

TEST_F(PhasePlot, RingsAlternateHalfUnitAndWholeUnitColours) {
  // Looked for half way between two spokes (7.5 degrees), allowing for the rasterisation.
  for (int i = 1; i <= 10; ++i) {
    // Rings are 20 pixels, or half a unit, apart, so the even ones fall on whole units. Ring 5 has
    // radius 100 and is sought near (319, 207) in the half-unit colour.
    const uint32_t want = (i % 2 != 0) ? kHalf : kWhole;
    const double a = 7.5 * M_PI / 180.0;
    const int cx = int(std::lround(220 + 20.0 * i * std::cos(a)));
    const int cy = int(std::lround(220 - 20.0 * i * std::sin(a)));
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx) found = At(cx + dx, cy + dy) == want;
    EXPECT_TRUE(found) << "ring " << i << " near " << cx << "," << cy;
  }
}

TEST_F(PhasePlot, LabelsAreDrawnInWholeUnitColour) {
  struct Label {
    int x, y, w, h;
  };
  // "m/sec" at (400, 205), the digits 1..5 at (220 + 40n, 220); glyphs fall inside their cells.
  const Label labels[] = {{400, 205, 40, 16}, {260, 221, 10, 16}, {300, 221, 10, 16},
                          {340, 221, 10, 16}, {380, 221, 10, 16}, {420, 221, 10, 16}};
  for (const Label& l : labels) {
    int glyphPixels = 0;
    for (int y = l.y; y < l.y + l.h; ++y)
      for (int x = l.x; x < l.x + l.w && x < 440; ++x) glyphPixels += At(x, y) == kWhole;
    EXPECT_GT(glyphPixels, 4) << "label at " << l.x << "," << l.y;
  }
}

// The position is read only when plotted is true; dropped points carry 0, 0 as filler.
struct PlotCase {
  const char* why;
  float angle;
  float speed;
  bool plotted;
  int x, y;
};

TEST_F(PhasePlot, PointsLandWhereTheirRoundedOffsetsSayOrAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Offsets are speed times 40, rounded, and must stay within 219 of the centre: 5.48 gives 219.2
  // and lands on row 1, while 5.49 gives 219.6, rounds to 220 and is dropped. The 16-bit case is
  // 1643.4 * 40 = 65736, which is 65536 + 200; cut to 16 bits it would come back as 200 and
  // wrongly land inside.
  const PlotCase cases[] = {
      {"speed 0 is the centre", 0.0f, 0.0f, true, 220, 220},
      {"5.5 up gives dy 220", 0.0f, 5.5f, false, 0, 0},
      {"5.49 up rounds 219.6 to 220", 0.0f, 5.49f, false, 0, 0},
      {"5.48 up rounds to 219, row 1", 0.0f, 5.48f, true, 220, 1},
      {"5.48 down lands on the last row", float(M_PI), 5.48f, true, 220, 439},
      {"5.48 to the left lands on column 1", float(-M_PI / 2), 5.48f, true, 1, 220},
      {"5.48 to the right, column 439", float(M_PI / 2), 5.48f, true, 439, 220},
      {"7 at 45 degrees lies outside the outer ring", float(M_PI / 4), 7.0f, true, 418, 22},
      {"angle pi/2 points right", float(M_PI / 2), 1.0f, true, 260, 220},
      {"negative speed plots its magnitude", 0.0f, -2.0f, true, 220, 140},
      {"7 at 45 degrees to the lower left", float(5 * M_PI / 4), 7.0f, true, 22, 418},
      {"angle beyond two pi wraps by the sine", float(2 * M_PI + M_PI / 2), 1.0f, true, 260, 220},
      {"huge speed never wraps back into the square", 0.3f, 1.0e6f, false, 0, 0},
      {"speed of 16-bit wrap size is dropped", 0.0f, 1638.4f + 5.0f, false, 0, 0},
      {"infinite speed is dropped", 0.0f, std::numeric_limits<float>::infinity(), false, 0, 0},
      {"NaN speed is dropped", 0.0f, nan, false, 0, 0},
      {"NaN angle is dropped", nan, 1.0f, false, 0, 0},
  };
  for (const PlotCase& c : cases) {
    plot.DrawBackground();
    const std::vector<uint32_t> before = Snapshot();
    plot.Plot(c.angle, c.speed);
    const std::vector<TPoint> changed = Changed(before);
    if (!c.plotted) {
      EXPECT_TRUE(changed.empty()) << c.why;
      continue;
    }
    // Exactly one pixel may change, so a point that also touched a neighbour fails here.
    ASSERT_EQ(changed.size(), 1u) << c.why;
    EXPECT_EQ(changed[0].X, c.x) << c.why;
    EXPECT_EQ(changed[0].Y, c.y) << c.why;
    EXPECT_EQ(At(c.x, c.y), 0x000000FFu) << c.why;
    EXPECT_EQ(Age(c.x, c.y), 31) << c.why;
  }
}

// The sign is ignored rather than mirrored through the centre, so -2 at angle 0 still lands above
// it.
TEST_F(PhasePlot, OppositeSpeedsPlotTheSamePixel) {
  for (float angle : {0.0f, 0.7f, 2.0f, 4.5f}) {
    plot.DrawBackground();
    plot.Plot(angle, 2.0f);
    const std::vector<uint32_t> plus = Snapshot();
    plot.DrawBackground();
    plot.Plot(angle, -2.0f);
    EXPECT_EQ(Snapshot(), plus) << "angle " << angle;
  }
}

TEST_F(PhasePlot, PlottingKeepsThePaperRestartsAgeAndColour) {
  // (250, 220) is on the horizontal diameter.
  plot.Plot(float(M_PI / 2), 0.75f);
  EXPECT_EQ(At(250, 220), 0x000000FFu);
  EXPECT_EQ(Age(250, 220), 31);
  // Age it a few sweeps, then plot again: fresh blue with age 31.
  for (int s = 0; s < 5; ++s) Sweep();
  // Five visits add 5 * 0x08 = 0x28 to red and to green, and take the age from 31 to 26.
  EXPECT_EQ(At(250, 220), 0x002828FFu);
  EXPECT_EQ(Age(250, 220), 26);
  plot.Plot(float(M_PI / 2), 0.75f);
  EXPECT_EQ(At(250, 220), 0x000000FFu);
  EXPECT_EQ(Age(250, 220), 31);
  EXPECT_EQ(Paper(250, 220), kWhole);
}

TEST_F(PhasePlot, PointPalesEightPerSweepVisitAndReturnsToItsGridColourOnThe31st) {
  struct Spot {
    const char* what;
    int x, y;
  };
  // The innermost ring (half unit) crosses row 219, just above the diameter, near column 200.
  int halfX = 200;
  while (halfX < 220 && At(halfX, 219) != kHalf) ++halfX;
  // Stops the test if no ring pixel was met, since the diameter spot would otherwise be checked
  // under the wrong name.
  ASSERT_LT(halfX, 220);
  // Background outside the outer ring, a half-unit ring pixel, one on the horizontal diameter.
  const Spot spots[] = {{"background", 22, 418}, {"half-unit ring", halfX, 219}, {"diameter", 250, 220}};
  for (const Spot& s : spots) {
    plot.DrawBackground();
    plot.SetNextFadeRow(0);
    // Read before plotting, because afterwards the pixel holds blue and only the trail still knows
    // the grid colour.
    const uint32_t grid = At(s.x, s.y);
    ASSERT_TRUE(PlotOnto(s.x, s.y)) << s.what;
    for (uint32_t k = 1; k <= 30; ++k) {
      Sweep();
      EXPECT_EQ(Age(s.x, s.y), 31 - k) << s.what << " visit " << k;
      EXPECT_EQ(At(s.x, s.y), 0x0000FFu + 0x080800u * k) << s.what << " visit " << k;
      EXPECT_EQ(Paper(s.x, s.y), grid) << s.what << " visit " << k;
    }
    // The palest blue: 30 * 0x08 = 0xF0. The next visit puts the paper back instead of adding
    // another step.
    EXPECT_EQ(At(s.x, s.y), 0xF0F0FFu) << s.what;
    Sweep();
    EXPECT_EQ(At(s.x, s.y), grid) << s.what;
  }
}

TEST_F(PhasePlot, WholeTrailFadesBackToTheExactEmptyGrid) {
  // A spiral from the centre out to 5.3, crossing rings, spokes and labels.
  for (int i = 0; i < 2000; ++i) plot.Plot(0.013f * i, 0.5f + 0.0024f * i);
  ASSERT_NE(Snapshot(), fresh);
  // Recorded before the sweeps, as afterwards the ages no longer tell which pixels the trail
  // covered.
  std::vector<bool> plotted;
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 440; ++x) plotted.push_back(Age(x, y) != 0);
  // No row is faded while the spiral is drawn, so each point still has its full age of 31 and 31
  // visits bring all of them to zero.
  for (int s = 0; s < 31; ++s) Sweep();
  const std::vector<uint32_t> after = Snapshot();
  for (size_t i = 0; i < fresh.size(); ++i) {
    // Unclassed pixels (smoothed glyph edges) under the trail come back as background.
    const bool grid = fresh[i] == kWhole || fresh[i] == kHalf || fresh[i] == kBackground;
    const uint32_t want = (plotted[i] && !grid) ? kBackground : fresh[i];
    ASSERT_EQ(after[i], want) << "at " << i % 440 << "," << i / 440 << " fresh " << std::hex << fresh[i];
  }
}

TEST_F(PhasePlot, SweepAgesOnlyTheRowItIsOnThenWrapsAt440) {
  plot.Plot(0.0f, 5.0f);  // row 20
  plot.SetNextFadeRow(0);
  // Speed 5 is 200 pixels up, hence row 20. Twenty calls fade rows 0 to 19 and leave it alone; the
  // next call is the one that ages it.
  for (int k = 0; k < 20; ++k) {
    plot.FadeRow();
    EXPECT_EQ(plot.NextFadeRow(), k + 1);
  }
  EXPECT_EQ(Age(220, 20), 31);
  plot.FadeRow();
  EXPECT_EQ(Age(220, 20), 30);
  EXPECT_EQ(At(220, 20), 0x000808FFu);
  while (plot.NextFadeRow() != 439) plot.FadeRow();
  plot.FadeRow();
  EXPECT_EQ(plot.NextFadeRow(), 0);
  plot.FadeRow();
  EXPECT_EQ(plot.NextFadeRow(), 1);
}

TEST_F(PhasePlot, ClearingWipesTheTrailAndRestartsTheSweep) {
  for (int i = 0; i < 500; ++i) plot.Plot(0.05f * i, 0.01f * i);
  for (int k = 0; k < 300; ++k) plot.FadeRow();
  ASSERT_EQ(plot.NextFadeRow(), 300);
  plot.DrawBackground();
  plot.Refresh();
  EXPECT_EQ(plot.NextFadeRow(), 0);
  EXPECT_EQ(Snapshot(), fresh);
}

TEST_F(PhasePlot, PresentingCopiesColourOnlyInsideThePaintBox) {
  // Filled with a value that is no plot colour, so any pixel written outside the box shows up. The
  // box covers columns 664 to 1103 and rows 72 to 511.
  TBitmap& surface = form->Surface();
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) surface.ScanLine(y)[x] = kSentinel;
  plot.Plot(float(M_PI / 2), 0.75f);
  plot.Present();
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 440; ++x)
      ASSERT_EQ(surface.ScanLine(72 + y)[664 + x], At(x, y) & 0x00FFFFFFu) << x << "," << y;
  EXPECT_EQ(surface.ScanLine(72 + 220)[664 + 250], 0x000000FFu);
  // The ring just outside the box is untouched.
  for (int x = 663; x <= 1104; ++x) {
    EXPECT_EQ(surface.ScanLine(71)[x], kSentinel) << x;
    EXPECT_EQ(surface.ScanLine(512)[x], kSentinel) << x;
  }
  for (int y = 71; y <= 512; ++y) {
    EXPECT_EQ(surface.ScanLine(y)[663], kSentinel) << y;
    EXPECT_EQ(surface.ScanLine(y)[1104], kSentinel) << y;
  }
}

// Presenting sends only the rows written since the last present; the screen must still
// match the plot's colours everywhere after many frames of points, fading and a clear.
TEST_F(PhasePlot, ScreenFollowsThePlotFrameAfterFrame) {
  // Puts the whole picture on the surface first, since later presents carry only changed rows.
  plot.Refresh();
  TBitmap& surface = form->Surface();
  // A failed ASSERT leaves only this lambda, so the frames after it still run.
  auto expectScreenIsPlot = [&](int frame) {
    for (int y = 0; y < 440; ++y)
      for (int x = 0; x < 440; ++x)
        ASSERT_EQ(surface.ScanLine(72 + y)[664 + x], At(x, y) & 0x00FFFFFFu) << "frame " << frame << " at " << x << "," << y;
  };
  float angle = 0.3f, speed = 0.5f;
  for (int frame = 0; frame < 1200; ++frame) {
    for (int step = 0; step < 10; ++step) {
      angle += 0.004f;
      speed = 2.5f + 2.4f * std::sin(angle * 3.1f);
      plot.Plot(angle, speed);
    }
    plot.Present();
    if (frame % 150 == 0) expectScreenIsPlot(frame);
    // Fading, and the clear at frame 700, come after the present and the check, so their rows
    // reach the screen only with the next present. Frame 750 is the first check after the clear.
    plot.FadeRow();
    if (frame == 700) plot.DrawBackground();  // the clear button between frames
  }
  plot.Present();
  expectScreenIsPlot(1200);
}

TEST_F(PhasePlot, PresentingKeepsTheSweepWhereItIsAndRefreshingRestartsIt) {
  for (int k = 0; k < 7; ++k) plot.FadeRow();
  plot.Present();
  EXPECT_EQ(plot.NextFadeRow(), 7);
  plot.Refresh();
  EXPECT_EQ(plot.NextFadeRow(), 0);
  EXPECT_EQ(form->Surface().ScanLine(72)[664], 0x00FFFFF0u);
}

// TearDown calls Free once more after this test, so releasing an already released plot has to be
// harmless too.
TEST_F(PhasePlot, OperationsWithoutABitmapDoNothing) {
  plot.Free();
  EXPECT_EQ(plot.Bitmap(), nullptr);
  plot.Plot(0.0f, 1.0f);
  plot.FadeRow();
  plot.DrawBackground();
  plot.Present();
  plot.Refresh();
  EXPECT_EQ(plot.NextFadeRow(), 0);
}

}  // namespace
