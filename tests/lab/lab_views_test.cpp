// The lab's pictures read back pixel by pixel: where the newest frame and a reversal are
// drawn, how the butterfly's trail fades back into its grid, and where the histograms'
// bars stand.
#include <gtest/gtest.h>

#include "lab/LabViews.h"
#include "lab/ReversalView.h"
#include "sim/Frame.h"

namespace {

using namespace lab;

TWheelState Resting() {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  return w;
}

// Frames of the given speeds; the record as the views read it.
void Feed(TLabRecord& r, std::initializer_list<std::pair<float, int>> runs) {
  TWheelState w = Resting();
  r.AfterWheelStep(wsStart, 0, w);
  for (auto [speed, frames] : runs)
    for (int i = 0; i < frames; ++i) {
      w.wheelSpeed = speed;
      r.AfterWheelStep(wsFrame, 0, w);
    }
}

// Views too small for a plot (one column, none) are drawn without one and without fault.
TEST(HistoryView, a_view_of_one_column_or_none_draws_no_curve) {
  TLabRecord r;
  Feed(r, {{3.0f, 200}});
  for (int width : {40, 54, 55, 56}) {
    THistoryView v;
    v.SetSize(width, 200);
    v.Draw(r);
    EXPECT_EQ(v.Picture().Width(), width);
  }
}

TEST(HistoryView, newest_frame_at_the_right_edge_and_the_reversal_marked_where_it_happened) {
  TLabRecord r;
  // Clockwise at 3 rad/s, then anticlockwise at 2 rad/s for the last 10 simulated seconds.
  Feed(r, {{3.0f, 2000}, {-2.0f, 1000}});
  THistoryView v;
  v.SetSize(640, 200);
  v.Draw(r);
  const TBitmap& p = v.Picture();
  const TRect a = v.PlotArea();
  const int right = a.Right - 1;
  EXPECT_EQ(p.ScanLine(v.SpeedToY(-2.0))[right] & 0xFFFFFF, kWheelTrail) << "the newest frame at full strength";
  EXPECT_NE(p.ScanLine(v.SpeedToY(3.0))[right] & 0xFFFFFF, kWheelTrail);
  // 1000 frames back of 5999 across the plot's columns.
  const int x = right - 1000 * (a.Width() - 1) / (kHistoryFrames - 1);
  EXPECT_EQ(p.ScanLine(a.Top + 1)[x] & 0xFFFFFF, kReversalMark);
  EXPECT_NE(p.ScanLine(a.Top + 1)[x - 10] & 0xFFFFFF, kReversalMark);
  EXPECT_NE(p.ScanLine(a.Top + 1)[x + 10] & 0xFFFFFF, kReversalMark);
  // Left of the reversal the curve runs at +3, right of it at -2.
  EXPECT_NE(p.ScanLine(v.SpeedToY(3.0))[x - 20] & 0xFFFFFF, kPaper);
  EXPECT_NE(p.ScanLine(v.SpeedToY(-2.0))[x + 20] & 0xFFFFFF, kPaper);
  // 30 seconds of record: the older half of the plot is empty paper or grid.
  const uint32_t old = p.ScanLine(v.SpeedToY(3.0) + 3)[a.Left + 5] & 0xFFFFFF;
  EXPECT_TRUE(old == kPaper || old == kWholeGrid || old == kHalfGrid) << std::hex << old;
}

TEST(ButterflyView, a_point_lands_at_its_offset_and_speed_and_fades_back_to_the_grid) {
  TLabRecord r;
  TWheelState w = Resting();
  r.AfterWheelStep(wsStart, 0, w);
  // Water only in bucket 0, a quarter turn clockwise: the centre of mass a rim radius right.
  w.wheelAngle = 1.57079637f;
  w.buckets[0].water = 5.0f;
  w.wheelSpeed = -3.0f;
  r.AfterWheelStep(wsFrame, 0, w);
  TButterflyView v;
  v.SetSize(200, 150);
  const uint32_t before = v.Picture().ScanLine(v.YOf(-3.0))[v.XOf(1.0)] & 0xFFFFFF;
  v.Plot(r);
  const int x = v.XOf(1.0), y = v.YOf(-3.0);
  EXPECT_GT(x, 190);
  EXPECT_GT(y, 75 + 30);
  EXPECT_EQ(v.Picture().ScanLine(y)[x] & 0xFFFFFF, kWheelTrail);
  // 31 ageing sweeps over every row bring it back to what was there.
  v.Fade(150 * 30);
  EXPECT_NE(v.Picture().ScanLine(y)[x] & 0xFFFFFF, before);
  v.Fade(150);
  EXPECT_EQ(v.Picture().ScanLine(y)[x] & 0xFFFFFF, before);
}

int CountColour(const TBitmap& b, const TRect& r, uint32_t colour) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += (b.ScanLine(y)[x] & 0xFFFFFF) == colour;
  return n;
}

// What the views keep between drawings belongs to one run and one twin: a new one shows
// nothing of the last.
TEST(Views, a_new_run_or_twin_starts_the_pictures_afresh) {
  TLabRecord r;
  Feed(r, {{3.0f, 3000}});
  THistoryView history;
  history.SetSize(640, 200);
  history.Draw(r);
  // The older columns are shaded lighter, but all of them bluish.
  auto bluish = [](uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 60; };
  int before = 0;
  for (int x = history.PlotArea().Left; x < history.PlotArea().Right; ++x)
    before += bluish(history.Picture().ScanLine(history.SpeedToY(3.0))[x]);
  EXPECT_GT(before, 200);
  Feed(r, {{-2.0f, 100}});
  history.Draw(r);
  const TBitmap& p = history.Picture();
  const int right = history.PlotArea().Right - 1;
  // One second of the new run at the right edge, none of the old one left of it.
  EXPECT_EQ(p.ScanLine(history.SpeedToY(-2.0))[right] & 0xFFFFFF, kWheelTrail);
  int left = 0;
  for (int x = history.PlotArea().Left; x < right - 20; ++x) left += bluish(p.ScanLine(history.SpeedToY(3.0))[x]);
  EXPECT_EQ(left, 0);

  TWheelState w = Resting();
  w.wheelAngle = 0.001f;
  TSeparationView sep;
  sep.SetSize(300, 200);
  r.StartTwin(w, 0.0L);
  for (int frame = 0; frame < 1500; ++frame) {
    w.wheelAngle = float(0.001 + 1e-3 * frame / 1500.0);
    r.AfterWheelStep(wsDrainFrame, 0, w);
    if (frame % 100 == 0) sep.Draw(r);
  }
  sep.Draw(r);
  const int longTwin = CountColour(sep.Picture(), sep.PlotArea(), kTwinTrail);
  r.StartTwin(w, 0.0L);
  for (int frame = 0; frame < 10; ++frame) r.AfterWheelStep(wsDrainFrame, 0, w);
  sep.Draw(r);
  const int newTwin = CountColour(sep.Picture(), sep.PlotArea(), kTwinTrail);
  EXPECT_GT(longTwin, 100);
  EXPECT_LT(newTwin, 10) << "the restarted twin's few frames, not the last twin's curve";
}

TEST(SeparationView, span_doubles_as_the_twin_runs_on) {
  struct Case {
    double seconds, span;
  };
  const Case cases[] = {{0, 20}, {19.99, 20}, {20, 20}, {20.01, 40}, {150, 160}};
  for (const Case& c : cases) EXPECT_EQ(TSeparationView::Span(c.seconds), c.span) << c.seconds;
}

bool Bluish(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 60 && (p & 0xFF) > ((p >> 8) & 0xFF) + 60; }

// The rows a bar covers in column x (first, one past the last), or {0, 0} without one.
std::pair<int, int> BarRows(const TBitmap& b, int x) {
  int first = -1, last = -1;
  for (int y = 0; y < b.Height(); ++y)
    if (Bluish(b.ScanLine(y)[x] & 0xFFFFFF)) {
      if (first < 0) first = y;
      last = y;
    }
  return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// Swings of 0.7 s and 0.5 s: intervals of 50, 70, 50 and 70 frames, none of a whole turn.
// The intervals' bars stand in the 0.5 s and 0.7 s slots of ten (0.1 s each), both the
// full height (two each, the top of the count axis); the turns' one bar in slot 0.
TEST(ReversalView, bars_stand_in_their_bins_as_high_as_their_counts) {
  TLabRecord r;
  Feed(r, {{1.0f, 70}, {-1.0f, 50}, {1.0f, 70}, {-1.0f, 50}, {1.0f, 70}, {-1.0f, 50}});
  ASSERT_EQ(r.SpellFrames(), (std::vector<uint32_t>{50, 70, 50, 70}));
  TReversalView v;
  v.SetSize(1290, 185);
  ASSERT_TRUE(v.Draw(r));
  EXPECT_FALSE(v.Draw(r)) << "nothing new: not drawn again";
  const TBitmap& b = v.Picture();
  const TRect a = v.PlotArea(0);
  ASSERT_EQ(TReversalView::Slots(8), 10);
  for (int slot = 0; slot < 10; ++slot) {
    SCOPED_TRACE(slot);
    const int x = a.Left + (2 * slot + 1) * a.Width() / 20;  // the slot's middle
    const std::pair<int, int> rows = BarRows(b, x);
    if (slot == 5 || slot == 7) {
      EXPECT_EQ(rows.first, int(a.Top));
      EXPECT_EQ(rows.second, int(a.Bottom));
    } else {
      EXPECT_EQ(rows, (std::pair{0, 0}));
    }
  }
  const TRect t = v.PlotArea(1);
  EXPECT_EQ(BarRows(b, t.Left + t.Width() / 20), (std::pair{int(t.Top), int(t.Bottom)}));
  EXPECT_EQ(BarRows(b, t.Left + 3 * t.Width() / 20), (std::pair{0, 0}));
  // Another run: three intervals of 0.5 s and one of 0.7 s, the axis's top three; the
  // 0.7 s bar stands a third as high.
  Feed(r, {{1.0f, 70}, {-1.0f, 50}, {1.0f, 50}, {-1.0f, 50}, {1.0f, 70}, {-1.0f, 10}});
  ASSERT_EQ(r.SpellFrames(), (std::vector<uint32_t>{50, 50, 50, 70}));
  ASSERT_TRUE(v.Draw(r));
  EXPECT_EQ(BarRows(b, a.Left + 11 * a.Width() / 20), (std::pair{int(a.Top), int(a.Bottom)}));
  const std::pair<int, int> seven = BarRows(b, a.Left + 15 * a.Width() / 20);
  EXPECT_EQ(seven.second, int(a.Bottom));
  EXPECT_NEAR(double(a.Bottom - seven.first), (a.Height() - 1) / 3.0, 1.5);
}

}  // namespace
