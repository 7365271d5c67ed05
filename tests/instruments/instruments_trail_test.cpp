// The trail plot both fading plots draw on: how a point fades into the paper under it,
// which trail stays on top, lines, the sweep and what presenting sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "instruments/TrailPlot.h"

namespace {

constexpr uint32_t kPaper = 0x00FFFFF0u, kGrid = 0x00FF8080u;
constexpr uint32_t kBlue = 0x000000FFu, kOrange = 0x00E07000u, kGreen = 0x00009A3Cu;

TTrailPlot::TStyle Style(TTrailPlot::TFade fade, bool presentSwept = false) {
  return TTrailPlot::TStyle{.fade = fade, .trail = {kBlue, kOrange, kGreen}, .presentSweptRows = presentSwept};
}

// 20 x 10 of paper with one grid column at x = 5, taken as it is drawn.
void Lay(TTrailPlot& t) {
  t.SetSize(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) t.Picture().ScanLine(y)[x] = x == 5 ? kGrid : kPaper;
  t.TakePaper();
}

uint32_t At(const TTrailPlot& t, int x, int y) { return t.Picture().ScanLine(y)[x]; }

// Channel by channel, age/31 of the way from the paper to the trail, cut towards the paper.
uint32_t Between(uint32_t paper, uint32_t trail, int age) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const double p = double((paper >> shift) & 0xFF), t = double((trail >> shift) & 0xFF);
    out |= uint32_t(p + std::trunc((t - p) * age / 31.0)) << shift;
  }
  return out;
}

TEST(TrailPlot, EachFadeLosesOneAgePerSweepAndEndsOnThePaperUnderIt) {
  struct Case {
    const char* why;
    TTrailPlot::TFade fade;
    int x;
  };
  const Case cases[] = {{"blend over paper", TTrailPlot::TFade::kBlend, 3},
                        {"blend over the grid", TTrailPlot::TFade::kBlend, 5},
                        {"pale over paper", TTrailPlot::TFade::kPale, 3},
                        {"pale over the grid", TTrailPlot::TFade::kPale, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TTrailPlot t(Style(c.fade));
    Lay(t);
    const uint32_t paper = At(t, c.x, 4);
    t.Point(c.x, 4, 0);
    EXPECT_EQ(At(t, c.x, 4), kBlue);
    for (int k = 1; k <= 31; ++k) {
      t.Sweep(10);
      const int age = 31 - k;
      ASSERT_EQ(t.Age(c.x, 4), age) << "sweep " << k;
      const uint32_t want = age == 0                               ? paper
                            : c.fade == TTrailPlot::TFade::kBlend ? Between(paper, kBlue, age)
                                                                  : kBlue + uint32_t(k) * 0x00080800u;
      ASSERT_EQ(At(t, c.x, 4), want) << "sweep " << k;
    }
    t.Sweep(10);
    EXPECT_EQ(At(t, c.x, 4), paper) << "paper stays paper";
  }
}

TEST(TrailPlot, TheFirstTrailStaysOnTopWhileFresh) {
  TTrailPlot t(Style(TTrailPlot::TFade::kBlend));
  Lay(t);
  t.Point(2, 2, 0);
  t.Point(2, 2, 1);
  EXPECT_EQ(At(t, 2, 2), kBlue) << "a fresh wheel point is not covered by the twin";
  t.Sweep(10);
  t.Point(2, 2, 1);
  EXPECT_EQ(At(t, 2, 2), kOrange) << "an aged one is";
  t.Point(2, 2, 0);
  EXPECT_EQ(At(t, 2, 2), kBlue) << "the wheel covers a fresh twin point";
}

// Of three trails a lower-numbered fresh point stays on top of a higher one, whichever
// comes first, and an aged one of any trail is covered.
TEST(TrailPlot, OfThreeTrailsTheLowerStaysOnTopWhileFresh) {
  const uint32_t colour[3] = {kBlue, kOrange, kGreen};
  for (int first = 0; first < 3; ++first)
    for (int second = 0; second < 3; ++second) {
      TTrailPlot t(Style(TTrailPlot::TFade::kBlend));
      Lay(t);
      t.Point(2, 2, uint8_t(first));
      t.Point(2, 2, uint8_t(second));
      EXPECT_EQ(At(t, 2, 2), colour[std::min(first, second)]) << first << " then " << second;
      t.Sweep(10);
      t.Point(2, 2, uint8_t(second));
      EXPECT_EQ(At(t, 2, 2), colour[second]) << "aged " << first << " under " << second;
    }
}

TEST(TrailPlot, LinesJoinTheirEndsAndPointsOutsideAreDropped) {
  TTrailPlot t(Style(TTrailPlot::TFade::kBlend));
  Lay(t);
  t.Line(1, 1, 13, 5, 0);
  int fresh = 0;
  for (int y = 0; y < 10; ++y) {
    int inRow = 0;
    for (int x = 0; x < 20; ++x) inRow += t.Age(x, y) == TTrailPlot::kFresh;
    fresh += inRow;
    EXPECT_EQ(inRow > 0, y >= 1 && y <= 5) << "row " << y;
  }
  EXPECT_EQ(fresh, 13) << "one point per column of the steeper axis";
  EXPECT_EQ(t.Age(1, 1), TTrailPlot::kFresh);
  EXPECT_EQ(t.Age(13, 5), TTrailPlot::kFresh);
  // Running off the picture draws the part inside and nothing else.
  TTrailPlot u(Style(TTrailPlot::TFade::kBlend));
  Lay(u);
  u.Line(-5, 3, 25, 3, 0);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(u.Age(x, 3), TTrailPlot::kFresh) << x;
  u.Point(20, 0, 0);
  u.Point(0, -1, 0);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(u.Age(x, 0), 0) << x;
}

TEST(TrailPlot, TheSweepGoesRoundAndTakingThePaperErasesTheTrail) {
  TTrailPlot t(Style(TTrailPlot::TFade::kBlend));
  Lay(t);
  t.Point(7, 6, 0);
  t.Sweep(6);
  EXPECT_EQ(t.SweepRow(), 6);
  EXPECT_EQ(t.Age(7, 6), TTrailPlot::kFresh) << "rows above it only";
  t.Sweep(1);
  EXPECT_EQ(t.Age(7, 6), TTrailPlot::kFresh - 1);
  t.Sweep(13);
  EXPECT_EQ(t.SweepRow(), 0) << "after the last row comes the first";
  EXPECT_EQ(t.Age(7, 6), TTrailPlot::kFresh - 2);
  t.TakePaper();
  EXPECT_EQ(t.Age(7, 6), 0);
  EXPECT_EQ(t.SweepRow(), 0);
}

// Presenting sends the rows written since the last present; a swept row that did not
// change is sent again only when the style asks for it.
TEST(TrailPlot, PresentingSendsTheChangedRows) {
  for (bool presentSwept : {false, true}) {
    SCOPED_TRACE(presentSwept);
    TTrailPlot t(Style(TTrailPlot::TFade::kPale, presentSwept));
    Lay(t);
    TBitmap screen;
    screen.SetSize(20, 10);
    t.Present(screen.Canvas(), true);
    ASSERT_EQ(screen.ScanLine(9)[19], kPaper);
    t.Point(4, 8, 0);
    screen.ScanLine(2)[0] = 0x00123456u;  // something else drew on row 2
    t.Sweep(3);                            // rows 0 .. 2, no trail there
    t.Present(screen.Canvas());
    EXPECT_EQ(screen.ScanLine(8)[4], kBlue);
    EXPECT_EQ(screen.ScanLine(2)[0], presentSwept ? kPaper : 0x00123456u);
  }
}

}  // namespace
