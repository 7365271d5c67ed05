// Valve levers in the view: hotspots, the hover frame on machineView and toggling.
#include <gtest/gtest.h>

#include <vector>

#include "view_fixture.h"

using namespace view_fixture;

namespace {

// Moves and presses the mouse over the valve levers and compares the screen with the scene buffer.
// The hover frame is drawn on the screen only, so the buffer always serves as the clean picture to
// compare with. A press acts on the hotspot found by the last mouse move, so each click test moves
// first. Whether a change shows at once or with the next frame depends on the run state.
constexpr uint32_t kSentinel = 0x00123456u;
constexpr uint32_t kFrame = 0x000000FFu;

// The outline of hotspot i with a 2-pixel pen: columns Left-1 .. Left and Right-2 .. Right-1,
// rows Top-1 .. Top and Bottom-2 .. Bottom-1.
bool FrameShown(TViewWindow& w, int i) {
  // Hotspots count from 1, since 0 stands for no hotspot. Hotspot 2 spans 291 to 327 and 16 to 52,
  // so its sides are probed at row 34 and its top and bottom at column 309.
  const TValveRect& r = valveHotspots[i];
  const int midY = (r.Top + r.Bottom) / 2, midX = (r.Left + r.Right) / 2;
  return w.Screen(r.Left - 1, midY) == kFrame && w.Screen(r.Left, midY) == kFrame &&
         w.Screen(r.Right - 1, midY) == kFrame && w.Screen(midX, r.Top - 1) == kFrame &&
         w.Screen(midX, r.Bottom - 1) == kFrame;
}

// The strip on screen is exactly the clean scene.
bool StripClean(TViewWindow& w) {
  // Works because the highlight never enters the buffer: any leftover of a frame makes screen and
  // scene differ.
  for (int y = valveStripRect.Top; y < valveStripRect.Bottom; ++y)
    for (int x = valveStripRect.Left; x < valveStripRect.Right; ++x)
      if (w.Screen(x, y) != w.Scene(x, y)) return false;
  return true;
}

// All four edges are exclusive. The first hotspot has its edges at 241 and 277, so 242 to 276 hit
// it, and between the rows at 16 and 52 only 17 to 51 do.
TEST(ValveHotspots, EdgesAreOutside) {
  struct Case {
    int x, y;
    uint8_t index;
  };
  const Case cases[] = {
      {241, 30, 0}, {242, 30, 1}, {276, 30, 1}, {277, 30, 0}, {250, 16, 0}, {250, 17, 1}, {250, 51, 1},
      {250, 52, 0}, {242, 17, 1}, {300, 30, 2}, {327, 30, 0}, {342, 51, 3}, {377, 30, 0}, {284, 30, 0},
      {0, 0, 0},    {-5, 30, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ValveHotspotAt(c.x, c.y), c.index) << c.x << "," << c.y;
  // The strip holds every hotspot with the outline's width around it.
  EXPECT_EQ(valveStripRect.Left, 238);
  EXPECT_EQ(valveStripRect.Width(), 142);
  EXPECT_EQ(valveStripRect.Height(), 40);
  for (int i = 1; i <= 3; ++i) {
    // The pen reaches one pixel beyond the left edge but ends at Right - 1 on the other side, so
    // only the left comparison allows for an extra column.
    EXPECT_LT(valveStripRect.Left, valveHotspots[i].Left - 1);
    EXPECT_GT(valveStripRect.Right, valveHotspots[i].Right);
    EXPECT_LT(valveStripRect.Top, valveHotspots[i].Top);
    EXPECT_GT(valveStripRect.Bottom, valveHotspots[i].Bottom);
  }
}

TEST(ValveHover, WhileStoppedDrawsAtOnce) {
  TViewWindow window;
  window.DrawScene();
  window.MouseMove(300, 30);
  EXPECT_EQ(window.Hovered(), 2);
  EXPECT_TRUE(FrameShown(window, 2));
  EXPECT_FALSE(FrameShown(window, 1));
  // Nothing of it reaches the scene buffer.
  EXPECT_NE(window.Scene(290, 30), kFrame);
  // Moving within the hotspot draws nothing.
  window.FillScreen(kSentinel);
  // Still inside hotspot 2, so the hovered index does not change. The wiped screen would show the
  // frame's left side at (290, 34) if it were drawn again.
  window.MouseMove(310, 40);
  EXPECT_EQ(window.Screen(290, 34), kSentinel);
}

TEST(ValveHover, WhileRunningFromTheNextFrame) {
  TViewWindow window;
  window.wheel.runState = rsRunning;
  window.DrawScene();
  window.MouseMove(250, 30);
  // The index changes with the mouse move even during a run; only the drawing waits for the next
  // frame.
  EXPECT_EQ(window.Hovered(), 1);
  EXPECT_FALSE(FrameShown(window, 1));
  window.DrawScene();
  EXPECT_TRUE(FrameShown(window, 1));
  // Leaving erases it at once, also while running.
  window.MouseMove(250, 100);
  EXPECT_EQ(window.Hovered(), 0);
  EXPECT_TRUE(StripClean(window));
}

TEST(ValveHover, OtherStatesDrawAtOnce) {
  for (uint8_t state : {uint8_t(rsPaused), uint8_t(rsStopping)}) {
    // A new window for each state, so that the hover starts from none and the move really enters a
    // hotspot.
    TViewWindow window;
    window.wheel.runState = state;
    window.DrawScene();
    window.MouseMove(350, 40);
    EXPECT_TRUE(FrameShown(window, 3)) << int(state);
  }
}

TEST(ValveHover, MovingStraightToAnotherHotspot) {
  TViewWindow window;
  window.DrawScene();
  window.MouseMove(250, 30);
  ASSERT_TRUE(FrameShown(window, 1));
  window.MouseMove(300, 30);
  EXPECT_EQ(window.Hovered(), 2);
  EXPECT_TRUE(FrameShown(window, 2));
  EXPECT_EQ(window.Screen(240, 34), window.Scene(240, 34)) << "the old frame is gone";

  // Changing hotspots during a run splits the work: the old frame is erased at once, while the new
  // one waits for the next DrawScene. Until then the strip is clean although hotspot 3 is already
  // hovered.
  window.wheel.runState = rsRunning;
  window.MouseMove(350, 30);
  EXPECT_EQ(window.Hovered(), 3);
  EXPECT_TRUE(StripClean(window)) << "restored; the next frame draws the new one";
}

TEST(ValveHover, LeavingRestoresTheStrip) {
  TViewWindow window;
  window.DrawScene();
  window.MouseMove(300, 30);
  // Makes sure there is a frame to remove; otherwise the last check would pass without anything
  // being restored.
  ASSERT_FALSE(StripClean(window));
  window.MouseMove(400, 300);
  EXPECT_EQ(window.Hovered(), 0);
  EXPECT_TRUE(StripClean(window));
}

// A press flips bit index - 1 of the mask. Hotspot 3 flips 4, so 7 becomes 3, and three presses
// from 0 end at 4; an even number of presses restores the mask.
TEST(ValveClick, EveryPressOverAHotspotToggles) {
  struct Case {
    int x, y;
    uint8_t before;
    int presses;
    uint8_t after;
  };
  const Case cases[] = {
      {300, 30, 2, 1, 0},  // closes the middle valve
      {300, 30, 2, 2, 2},  // a double click leaves it as it was
      {250, 45, 2, 1, 3},  {350, 20, 7, 1, 3}, {350, 20, 0, 3, 4}, {250, 30, 5, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " mask " << int(c.before));
    TViewWindow window;
    window.wheel.valveMask = c.before;
    window.DrawScene();
    // MouseDown takes no position, so this move decides which valve the presses toggle.
    window.MouseMove(c.x, c.y);
    for (int i = 0; i < c.presses; ++i) window.MouseDown();
    EXPECT_EQ(window.wheel.valveMask, c.after);
  }
}

TEST(ValveClick, WhileStoppedRedrawsTheLever) {
  TViewWindow window;
  window.DrawScene();
  window.MouseMove(300, 30);
  // Closes the middle valve; the window redraws when no frame is about to.
  ASSERT_TRUE(window.MouseDown());
  window.DrawScene();
  // The flat lever alone covers (321, 40) and the upright one alone covers (295, 20), so each
  // probe tells which picture was drawn.
  EXPECT_EQ(window.Scene(321, 40), SpriteColour(spClosedhandle));
  EXPECT_EQ(window.Screen(321, 40), SpriteColour(spClosedhandle));
  EXPECT_TRUE(FrameShown(window, 2)) << "the frame stays over the new picture";
  // Pressed again without a mouse move, so the hover must have survived the redraw for the valve
  // to open.
  ASSERT_TRUE(window.MouseDown());
  window.DrawScene();
  EXPECT_EQ(window.Screen(295, 20), SpriteColour(spOpenhandle));
}

TEST(ValveClick, WhileRunningTheNextFrameShowsIt) {
  TViewWindow window;
  window.wheel.runState = rsRunning;
  window.DrawScene();
  window.MouseMove(300, 30);
  window.FillScreen(kSentinel);
  window.MouseDown();
  EXPECT_EQ(window.wheel.valveMask, 0);
  EXPECT_EQ(window.Screen(321, 40), kSentinel) << "not recomposed during a run";
  // The mask is already 0, but the buffer still holds the open lever, because only the next frame
  // composes from the new mask.
  EXPECT_EQ(window.Scene(295, 20), SpriteColour(spOpenhandle));
}

TEST(ValveClick, PressElsewhereChangesNothing) {
  TViewWindow window;
  window.DrawScene();
  window.MouseMove(100, 300);
  window.FillScreen(kSentinel);
  window.MouseDown();
  // 2 is the mask a new window starts with, the middle valve open. The two screen probes, one in
  // the strip and one in the corner, show that the press caused no drawing either.
  EXPECT_EQ(window.wheel.valveMask, 2);
  EXPECT_EQ(window.Screen(300, 30), kSentinel);
  EXPECT_EQ(window.Screen(0, 0), kSentinel);
}

TEST(ValveRepaint, ShowsTheFrameWithoutTheHighlight) {
  TViewWindow window;
  window.wheel.runState = rsPaused;
  window.DrawScene();
  window.MouseMove(300, 30);
  ASSERT_TRUE(FrameShown(window, 2));
  window.FillScreen(kSentinel);
  // Paint copies the scene buffer, which has no highlight, so the frame disappears from the screen
  // while the hovered index stays. The following DrawScene uses that index to draw it again
  // without a mouse move.
  window.view.Paint();
  EXPECT_TRUE(StripClean(window));
  EXPECT_EQ(window.Hovered(), 2) << "the hover survives the repaint";
  window.DrawScene();
  EXPECT_TRUE(FrameShown(window, 2)) << "and the next frame draws the frame again";
}

}  // namespace
