// Scene buffer: bitmaps made at start-up, the background layer, the pump housing, sprite
// transparency and the presented frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instruments/Speedometer.h"
#include "instruments/PhasePlot.h"
#include "view/Plumbing.h"
#include "view_fixture.h"

using namespace view_fixture;

namespace {

// Checks the bitmaps behind the picture, then what each layer leaves in the scene buffer, and last
// how the finished frame reaches the screen. Tests that look at one layer fill the buffer with
// this word first, so untouched and transparent pixels can be recognised. Tests of the presented
// frame fill the screen with it instead, which separates what was copied from what was only
// composed.
constexpr uint32_t kSentinel = 0x00123456u;
constexpr uint32_t kWater = 0x0000C0FFu;
constexpr uint32_t kBlack = 0x00000000u;

void FillBitmap(TBitmap& b, uint32_t word) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.ScanLine(y)[x] = word;
}

TEST(ViewBitmaps, CreatedWithTheirSizesAndTransparency) {
  TViewWindow window;
  struct Case {
    const char* name;
    TBitmap* bitmap;
    int w, h;
    bool transparentWhite;
  };
  // The pointers belong to the window's view and instruments and are only borrowed here. Two
  // bitmaps leave out white; the scene buffer and the dial face are opaque.
  const Case cases[] = {
      {"window.Buffer() takes machineView's size", window.Buffer(), 640, 760, false},
      {"window.view.Plumbing().PumpHousing()", window.view.Plumbing().PumpHousing(), 160, 200, true},
      {"window.instruments.dial.Face() takes speedDial's size", window.instruments.dial.Face(), 181, 105, false},
      {"window.view.Plumbing().StreamBitmap()", window.view.Plumbing().StreamBitmap(), 7, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.bitmap, nullptr);
    EXPECT_EQ(c.bitmap->Width(), c.w);
    EXPECT_EQ(c.bitmap->Height(), c.h);
    EXPECT_EQ(c.bitmap->PixelFormat, pf32bit);
    EXPECT_EQ(c.bitmap->Transparent, c.transparentWhite);
    if (c.transparentWhite) {
      EXPECT_EQ(c.bitmap->TransparentPixel(), 0x00FFFFFFu);
    }
  }
  EXPECT_NE(window.instruments.phase.Bitmap(), nullptr);
  // The dial face was painted: its corner is the face colour, not a fresh bitmap's white.
  EXPECT_EQ(window.instruments.dial.Face()->ScanLine(50)[170] & 0x00FFFFFFu, 0x00FFFFF0u);
}

TEST(ViewBitmaps, FreeingClearsEveryPointer) {
  TViewWindow window;
  // The bitmaps have two owners, the view and the instruments, so both must free theirs before all
  // the pointers below are null.
  window.view.FreeBitmaps();
  window.instruments.FreeBitmaps();
  EXPECT_EQ(window.Buffer(), nullptr);
  EXPECT_EQ(window.view.Plumbing().PumpHousing(), nullptr);
  EXPECT_EQ(window.instruments.dial.Face(), nullptr);
  EXPECT_EQ(window.view.Plumbing().StreamBitmap(), nullptr);
  EXPECT_EQ(window.instruments.phase.Bitmap(), nullptr);
  // Nothing to compose into: the frame is skipped instead of crashing.
  window.DrawScene();
}

TEST(ViewSprites, PrepareMarksTheFourteenListedOnly) {
  TViewWindow window;
  // The list is checked both ways: a listed sprite must become 32 bit, and one that is not listed
  // must stay 24 bit, so converting too many fails as well.
  const TSpriteId converted[] = {spGlass,  spVopen,  spVclosed, spTsplit,  spLefttop, spRightbottom, spRighttop,
                                 spInlet,  spHpipe1, spHpipe2,  spVpipe1,  spVpipe2,  spNozzle,      spBucket};
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    const TSpriteId id = TSpriteId(i);
    bool listed = false;
    for (TSpriteId c : converted) listed = listed || c == id;
    SCOPED_TRACE(spriteNames[i]);
    EXPECT_EQ(window.Picture(id).PixelFormat, listed ? pf32bit : pf24bit);
    // Every sprite leaves out the colour of its bottom-left pixel.
    EXPECT_TRUE(window.Picture(id).Transparent);
    EXPECT_EQ(window.Picture(id).TransparentMode, tmAuto);
  }
}

// A sprite leaves out only the exact colour of its bottom-left pixel. Near-white backgrounds such
// as #FCFCFD therefore do not take pure white with them, while a sprite whose background is itself
// white loses its white pixels.
TEST(ViewSprites, PureWhiteIsDrawnExceptFromTheHandles) {
  TViewWindow window;
  struct Case {
    TSpriteId id;
    int x, y;  // where DrawScene's layers put the sprite
    bool whiteDrawn;
  };
  const Case cases[] = {
      {spLightoff, 100, 640, true},  // #FCFCFD background: white is a highlight
      {spGlass, 545, 340, true},     // #FFFFFD background
      {spOpenhandle, 291, 16, false},  // white is the handle's background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(spriteNames[c.id]);
    // Plants one white pixel inside the sprite. For the lamp at (100, 640) it lands at scene (103,
    // 643), and its right neighbour at (104, 643) must keep the sprite's own colour.
    window.Picture(c.id).ScanLine(3)[3] = 0x00FFFFFFu;
    FillBitmap(*window.Buffer(), kSentinel);
    window.view.Scene().DrawSprite(window.Buffer()->Canvas(), c.id, c.x, c.y);
    EXPECT_EQ(window.Scene(c.x + 3, c.y + 3), c.whiteDrawn ? 0x00FFFFFFu : kSentinel);
    EXPECT_EQ(window.Scene(c.x + 4, c.y + 3), SpriteColour(c.id));
    // The bottom row is the background colour and is left out.
    const TSpriteSize s = SpriteSize(c.id);
    // Row s.h - 1 is the sprite's last one and holds the background colour, so the sentinel must
    // show through it.
    EXPECT_EQ(window.Scene(c.x, c.y + s.h - 1), kSentinel);
  }
}

TEST(ViewHousing, WhiteIsNeverDrawnFromIt) {
  TViewWindow window;
  FillBitmap(*window.Buffer(), kSentinel);
  window.view.Plumbing().DrawPumpHousing(window.view.Scene());
  int whites = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint32_t p = window.view.Plumbing().PumpHousing()->ScanLine(y)[x] & 0x00FFFFFFu;
      // The housing's top-left corner is at scene (40, 520), so its 160 columns end at 199;
      // columns 39 and 200 are the first ones outside.
      const uint32_t s = window.Scene(40 + x, 520 + y);
      if (p == 0x00FFFFFFu) {
        ++whites;
        ASSERT_EQ(s, kSentinel) << x << "," << y;
      } else {
        ASSERT_EQ(s, window.view.Plumbing().PumpHousing()->ScanLine(y)[x]) << x << "," << y;
      }
    }
  // Guards the loop above: a housing without any white would never reach the transparency check.
  EXPECT_GT(whites, 0);
  // Outside the housing nothing changed.
  EXPECT_EQ(window.Scene(39, 600), kSentinel);
  EXPECT_EQ(window.Scene(200, 600), kSentinel);
}

TEST(ViewHousing, DiscBodyAndText) {
  TViewWindow window;
  // Reads in the housing's own coordinates. Adding (40, 520) gives the scene position, so (80, 55)
  // is scene (120, 575), the axis of the pump's crank. The mask drops the unused high byte.
  auto at = [&window](int x, int y) { return window.view.Plumbing().PumpHousing()->ScanLine(y)[x] & 0x00FFFFFFu; };
  EXPECT_EQ(at(80, 55), 0x00008000u) << "disc filled with the body colour";
  EXPECT_EQ(at(80, 5), 0x00005000u) << "dark rim on top of the disc";
  EXPECT_EQ(at(80, 140), 0x00008000u) << "body";
  EXPECT_EQ(at(2, 100), 0x00FFFFFFu) << "outside the body stays transparent";
  EXPECT_EQ(at(157, 10), 0x00FFFFFFu);
  // The black copy of the text and the white copy one pixel up-left of it.
  int black = 0, white = 0;
  for (int y = 168; y < 190; ++y)
    for (int x = 30; x < 160; ++x) {
      black += at(x, y) == 0;
      // White is also the colour outside the body, so the white text is counted in a narrower
      // window than the black. The limits below are low because the exact number of pixels depends
      // on how the font is drawn.
      white += at(x, y) == 0x00FFFFFFu && x > 40 && x < 120 && y < 185;
    }
  EXPECT_GT(black, 40);
  EXPECT_GT(white, 5);
}

// A reservoir level and the first water row expected for it. The water stands 0.3 pixel high per
// unit above row 740: level 200 gives 60 rows and top 680, level 50 gives 15 rows and top 725.
struct ReservoirCase {
  const char* why;
  float level;
  int top;
};

TEST(ViewBackground, ReservoirRows) {
  TViewWindow window;
  const ReservoirCase cases[] = {
      {"all buckets empty", 200.0f, 680},
      {"all fifteen full", 50.0f, 725},
      {"half", 100.0f, 710},
  };
  for (const ReservoirCase& c : cases) {
    SCOPED_TRACE(c.why);
    window.wheel.reservoirLevel = c.level;
    window.DrawBackground();
    // Stays inside the basin's outline, whose three-pixel lines cover columns 239 to 241 and 519
    // to 521 and, at the bottom, rows 739 to 741. Row 738 is therefore the last one where water
    // shows.
    for (int x = 242; x <= 517; ++x) {
      ASSERT_EQ(window.Scene(x, c.top), kWater) << x;
      ASSERT_EQ(window.Scene(x, 738), kWater) << x;
      // Only "not water" is asked of the row above, since it may be paper or grid: with top 680,
      // row 679 belongs to the grid line at 680.
      ASSERT_NE(window.Scene(x, c.top - 1), kWater) << x;
    }
    // The basin's black outline, three pixels wide, over the water's edges.
    EXPECT_EQ(window.Scene(240, c.top + 2), kBlack);
    EXPECT_EQ(window.Scene(520, c.top + 2), kBlack);
    EXPECT_EQ(window.Scene(300, 740), kBlack);
    EXPECT_EQ(window.Scene(240, 662), kBlack) << "the basin rises above the water";
    EXPECT_NE(window.Scene(243, 662), kBlack);
  }
}

// The background (paper, grid every 40 px, reservoir water), drawn with the canvas line by line.
void ReferenceBackground(TBitmap& b, float level) {
  // The order of the steps matters: the water must cover the grid, and the black outline must
  // cover the water's edges.
  TCanvas& c = b.Canvas();
  c.Brush.Style = bsSolid;
  // Canvas colours keep red in the low byte, while the words in a scan line keep blue there, so
  // each colour is swapped: 0xFFFFF0 becomes 0xF0FFFF.
  c.Brush.Color = SwapRedBlue(0xFFFFF0);
  c.FillRect(Rect(0, 0, 640, 760));
  c.Pen.Color = SwapRedBlue(0xF0F0FF);
  c.Pen.Width = 3;
  for (int x = 0; x < 640; x += 40) {
    c.MoveTo(x, 0);
    c.LineTo(x, 760);
  }
  for (int y = 0; y < 760; y += 40) {
    c.MoveTo(0, y);
    c.LineTo(640, y);
  }
  c.Pen.Width = 1;
  // Rectangle draws its border with the pen, so the pen gets the water colour too; otherwise the
  // water would have a border in the grid colour.
  c.Pen.Color = SwapRedBlue(0x00C0FF);
  c.Brush.Color = SwapRedBlue(0x00C0FF);
  // Level 137.3 gives 41.19, rounded to 41, so the water starts at row 699. The right and bottom
  // edges are exclusive, so it fills columns 240 to 519 and rows down to 739.
  c.Rectangle(240, 740 - int(nearbyintl(0.3L * level)), 520, 740);
  c.Pen.Width = 3;
  c.Pen.Color = clBlack;
  c.MoveTo(240, 660);
  c.LineTo(240, 740);
  c.LineTo(520, 740);
  c.LineTo(520, 660);
}

TEST(ViewBackground, SameAsTheCanvasDrawsIt) {
  TViewWindow window;
  for (float level : {200.0f, 50.0f, 137.3f}) {
    SCOPED_TRACE(level);
    TBitmap reference;
    reference.SetSize(640, 760);
    ReferenceBackground(reference, level);
    window.wheel.reservoirLevel = level;
    // The sentinel makes any pixel that DrawBackground skips differ from the reference.
    FillBitmap(*window.Buffer(), kSentinel);
    window.DrawBackground();
    for (int y = 0; y < 760; ++y)
      for (int x = 0; x < 640; ++x) ASSERT_EQ(window.Scene(x, y), reference.ScanLine(y)[x]) << x << "," << y;
  }
  // The grid: line columns 39 .. 41 and the last vertical line at 600, rows 719 .. 721.
  EXPECT_EQ(window.Scene(41, 100), 0x00F0F0FFu);
  // A three-pixel line at 40 covers 39 to 41, so 42 is paper again. No line is drawn at x = 640 or
  // y = 760, which is why (635, 100) and (10, 759) are paper.
  EXPECT_EQ(window.Scene(42, 100), 0x00FFFFF0u);
  EXPECT_EQ(window.Scene(601, 100), 0x00F0F0FFu);
  EXPECT_EQ(window.Scene(635, 100), 0x00FFFFF0u);
  EXPECT_EQ(window.Scene(10, 721), 0x00F0F0FFu);
  EXPECT_EQ(window.Scene(10, 759), 0x00FFFFF0u);
}

TEST(ViewScene, PresentsTheComposedFrameOnTheMachineView) {
  TViewWindow window;
  SetMidRunState(window.wheel);
  window.FillScreen(kSentinel);
  window.DrawScene();
  // Samples every fifth column of every seventh row, enough to show a shifted or partial copy
  // without comparing each pixel.
  for (int y = 0; y < kSceneH; y += 7)
    for (int x = 0; x < kSceneW; x += 5) ASSERT_EQ(window.Screen(x, y), window.Scene(x, y)) << x << "," << y;
  // Only machineView (and the speedometer) were drawn on.
  EXPECT_EQ(window.Screen(-1, 100), kSentinel);
  EXPECT_EQ(window.Screen(kSceneW, 100), kSentinel);
  EXPECT_EQ(window.Screen(100, kSceneH), kSentinel);
  // The speedometer was refreshed: speedDial shows its face.
  EXPECT_EQ(window.form->Surface().ScanLine(530 + 50)[740 + 170], 0x00FFFFF0u);
}

// Each probe lies where two layers overlap and expects the colour of the later one, so swapping
// those two layers changes the result.
TEST(ViewScene, LayerOrder) {
  TViewWindow window;
  SetMidRunState(window.wheel);
  window.DrawScene();
  struct Case {
    const char* why;
    int x, y;
    uint32_t word;
  };
  const Case cases[] = {
      {"pump housing body over the background", 120, 712, 0x00008000u},
      {"lamp on the housing while filling", 110, 650, SpriteColour(spLighton)},
      {"suction pipe over the reservoir water", 330, 720, SpriteColour(spInlet)},
      {"manifold over the nozzles' flanges", 260, 28, SpriteColour(spTriplecon)},
      {"top line over the manifold's end", 370, 10, SpriteColour(spHpipe4)},
      {"open lever over the manifold", 295, 20, SpriteColour(spOpenhandle)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(window.Scene(c.x, c.y), c.word);
  }
  // The stream falls in front of the nozzle's tip: blue, or a hole showing the nozzle.
  const uint32_t tip = window.Scene(300, 63);
  EXPECT_TRUE(tip == 0x000000FFu || tip == SpriteColour(spNozzle)) << std::hex << tip;
}

TEST(ViewScene, RepaintShowsTheLastFrame) {
  TViewWindow window;
  SetMidRunState(window.wheel);
  window.wheel.runState = rsPaused;
  window.DrawScene();
  // The frame is copied before the state changes, so the comparison does not depend on the buffer
  // staying as it was.
  std::vector<uint32_t> frame;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) frame.push_back(window.Scene(x, y));
  // The state moves on, but nothing composes.
  window.wheel.wheelAngle = 2.0f;
  window.wheel.valveMask = 0;
  // Wipes the screen, so the frame found there afterwards must come from Paint and not from the
  // earlier DrawScene.
  window.FillScreen(kSentinel);
  window.view.Paint();
  size_t i = 0;
  for (int y = 0; y < kSceneH; ++y)
    for (int x = 0; x < kSceneW; ++x) ASSERT_EQ(window.Screen(x, y), frame[i++]) << x << "," << y;
}

}  // namespace
