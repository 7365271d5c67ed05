// Plumbing layers: check valves, levers, streams, the pump engine and the lamp.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/SysUtils.h"
#include "view/Plumbing.h"
#include "view_fixture.h"

using namespace view_fixture;

namespace {

// Draws plumbing layers one at a time into the scene buffer and reads single pixels back. Where a
// test paints the buffer with this word first, a pixel that still holds it was not drawn, which
// tells holes, closed valves and sprite edges from drawn parts. The density and geometry functions
// are checked on plain numbers, and the last test composes the whole scene to check what the lamp
// layer is given.
constexpr uint32_t kSentinel = 0x00123456u;
constexpr uint32_t kStreamBlue = 0x000000FFu;
constexpr float kHalfPi = 1.57079632679489661923f;

void FillScene(TViewWindow& window, uint32_t word) {
  for (int y = 0; y < window.Buffer()->Height(); ++y)
    for (int x = 0; x < window.Buffer()->Width(); ++x) window.Buffer()->ScanLine(y)[x] = word;
}

// The second valve set holds from 1.8 to 4.9, both ends included, and the bounds must be compared
// as floats. 1.8f lies slightly below the double 1.8 and 4.9f slightly above the double 4.9, so
// double bounds would put both "exactly" cases on the wrong side.
TEST(CheckValves, PicturesSwitchWithTheCrank) {
  TViewWindow window;
  struct Case {
    const char* why;
    float angle;
    bool second;
  };
  const Case cases[] = {
      {"top dead centre", 0.0f, false},
      {"just below 1.8", std::nextafter(1.8f, 0.0f), false},
      {"exactly 1.8", 1.8f, true},
      {"bottom dead centre", 3.14159265f, true},
      {"exactly 4.9", 4.9f, true},
      {"just above 4.9", std::nextafter(4.9f, 10.0f), false},
      {"full turn", TWO_PI, false},
  };
  // A pixel of each valve no later sprite covers: lower left, lower right, upper left, upper right.
  const int probe[4][2] = {{312, 600}, {455, 600}, {312, 520}, {455, 530}};
  // Open valves in the first set, in probe order: lower left and upper right. The second set is
  // the exact opposite, so the != below flips each entry: at 1.8 the lower left valve gives true
  // != true, which is closed.
  const bool openInFirst[4] = {true, false, false, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SecondValveSet(c.angle), c.second);
    window.wheel.pumpAngle = c.angle;
    // Refilled for each case, so a valve that is not drawn shows the sentinel and not the picture
    // left by the case before.
    FillScene(window, kSentinel);
    window.view.Plumbing().DrawPlumbing(window.view.Scene(), window.wheel);
    for (int v = 0; v < 4; ++v) {
      const bool open = openInFirst[v] != c.second;
      EXPECT_EQ(window.Scene(probe[v][0], probe[v][1]), SpriteColour(open ? spVopen : spVclosed)) << "valve " << v;
    }
  }
}

TEST(Plumbing, SpritesInTheirPlaces) {
  TViewWindow window;
  FillScene(window, kSentinel);
  window.view.Plumbing().DrawPlumbing(window.view.Scene(), window.wheel);
  struct Case {
    TSpriteId id;
    int x, y;  // a pixel only this sprite covers
  };
  const Case cases[] = {
      {spPump, 380, 560},       {spTsplit, 430, 495},   {spLefttop, 322, 457},  {spRightbottom, 580, 470},
      {spRighttop, 556, 40},     {spGlass, 550, 345},    {spInlet, 322, 700},    {spInlet, 440, 700},
      {spHpipe1, 360, 470},     {spHpipe2, 500, 470},   {spVpipe1, 565, 100},   {spVpipe2, 565, 300},
      {spNozzle, 300, 50},      {spLongnozzle, 250, 60}, {spLongnozzle, 350, 60}, {spTriplecon, 230, 20},
      {spHpipe4, 450, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(window.Scene(c.x, c.y), SpriteColour(c.id)) << spriteNames[c.id];
  // Never drawn by any layer.
  for (int y = 0; y < 760; ++y)
    for (int x = 0; x < 640; ++x) {
      // Finds these two sprites by their colour anywhere in the 640 x 760 scene, so no position
      // has to be assumed for them.
      const uint32_t p = window.Scene(x, y);
      ASSERT_TRUE(p != SpriteColour(spLeftbottom) && p != SpriteColour(spHpipe3)) << x << "," << y;
    }
}

// Runs through all eight masks of the three valves; bit i belongs to valveHandleX[i]. Mask 5, for
// example, expects upright levers at 0 and 2 and a flat one at 1.
TEST(ValveHandles, FollowTheMask) {
  TViewWindow window;
  for (uint8_t mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(int(mask));
    window.wheel.valveMask = mask;
    FillScene(window, kSentinel);
    window.view.Plumbing().DrawValveHandles(window.view.Scene(), window.wheel);
    for (int i = 0; i < 3; ++i) {
      const int hx = valveHandleX[i];
      const bool open = mask & (1 << i);
      // Upright lever at (hx, 16), 16 x 36; flat lever at (hx, 36), 36 x 16.
      EXPECT_EQ(window.Scene(hx + 5, 20), open ? SpriteColour(spOpenhandle) : kSentinel);
      // The levers overlap, so each probe uses a part that only one of them covers: row 20 is
      // above the flat lever, and column hx + 30 is right of the upright one.
      EXPECT_EQ(window.Scene(hx + 30, 40), open ? kSentinel : SpriteColour(spClosedhandle));
    }
  }
}

TEST(Streams, Density) {
  struct Case {
    float fill;
    uint8_t density;
  };
  // Every case fits 10 + 4 * fill rounded to the nearest whole number: 20.9 gives 93.6 and so 94,
  // 0.1 gives 10.4 and so 10, 0.2 gives 10.8 and so 11. Without inflow the density is still 10, so
  // it can't serve as the sign that nothing flows.
  const Case cases[] = {{0.0f, 10}, {1.0f, 14}, {10.0f, 50}, {20.0f, 90}, {20.9f, 94}, {0.1f, 10}, {0.2f, 11}};
  for (const Case& c : cases) EXPECT_EQ(StreamDensity(c.fill), c.density) << c.fill;
}

TEST(Streams, PatternFollowsTheDraws) {
  TViewWindow window;
  for (uint8_t density : {10, 50, 94}) {
    SCOPED_TRACE(int(density));
    window.view.Plumbing().StreamRandom().seed = 0x5EED0000u + density;
    window.view.Plumbing().FillStreamPattern(density);
    // A second generator with the same seed replays the draws. The comparison holds only if the
    // pattern takes exactly one draw per pixel, row by row from the left; one extra or missing
    // draw shifts everything after it.
    TRandom draws{0x5EED0000u + density};
    int blue = 0;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 7; ++c) {
        // The comparison is strict: a draw equal to the density is still blue. At density 50, a
        // draw of 50 paints and 51 leaves a hole.
        const bool hole = draws.Next(100) > density;
        const uint32_t p = window.view.Plumbing().StreamBitmap()->ScanLine(r)[c];
        ASSERT_EQ(p, hole ? 0x00FFFFFFu : kStreamBlue) << r << "," << c;
        blue += !hole;
      }
    EXPECT_GT(blue, 0);
  }
}

TEST(Streams, ReseededEveryFrame) {
  TViewWindow window;
  window.wheel.fillRate = 5.0f;  // about 30 % blue: two equal patterns in a row would be a fault
  // Copies the pixels out, because the next call to DrawInletStreams writes its pattern into the
  // same bitmap.
  auto pattern = [&window] {
    std::vector<uint32_t> p;
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 7; ++c) p.push_back(window.view.Plumbing().StreamBitmap()->ScanLine(r)[c]);
    return p;
  };
  window.view.Plumbing().DrawInletStreams(window.view.Scene(), window.wheel);
  const auto first = pattern();
  window.view.Plumbing().DrawInletStreams(window.view.Scene(), window.wheel);
  EXPECT_NE(pattern(), first);
}

TEST(Streams, DrawnOnlyFromOpenValvesWhileFilling) {
  TViewWindow window;
  struct Case {
    const char* why;
    uint8_t mask;
    float fill;
  };
  const Case cases[] = {
      {"all closed", 0, 20.9f}, {"no inflow", 7, 0.0f}, {"middle", 2, 3.0f}, {"all", 7, 20.9f}, {"left and right", 5, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    window.wheel.valveMask = c.mask;
    window.wheel.fillRate = c.fill;
    FillScene(window, kSentinel);
    window.view.Plumbing().DrawInletStreams(window.view.Scene(), window.wheel);
    for (int i = 0; i < 3; ++i) {
      // Both conditions are needed: an open valve without inflow draws nothing, and neither does
      // inflow at a closed valve.
      const bool drawn = c.fill > 0 && (c.mask & (1 << i));
      const TPoint p = valveStreamPos[i];
      int blue = 0;
      // Scans one pixel beyond the 7 x 30 stream on each side, so a stream that is shifted or too
      // large fails as well.
      for (int y = p.Y - 1; y <= p.Y + 30; ++y)
        for (int x = p.X - 1; x <= p.X + 7; ++x) {
          const uint32_t s = window.Scene(x, y);
          const bool inside = x >= p.X && x < p.X + 7 && y >= p.Y && y < p.Y + 30;
          // The stream's white holes are never drawn.
          if (!inside || !drawn)
            ASSERT_EQ(s, kSentinel) << x << "," << y;
          else
            ASSERT_TRUE(s == kSentinel || s == kStreamBlue) << x << "," << y;
          blue += s == kStreamBlue;
        }
      if (drawn) {
        // Holes keep the sentinel, so without this count a stream that was never drawn would pass
        // the pixel checks.
        EXPECT_GT(blue, 0) << "valve " << i;
      }
    }
  }
}

TEST(PumpEngine, Geometry) {
  struct Case {
    const char* why;
    float angle;
    TPoint pin;
    int crosshead, piston;
    TPoint spokes[4];
  };
  // The numbers follow from a crank of radius 40 about (120, 575), its pin at (120 + 40 sin a, 575
  // - 40 cos a), and a rod of length 120. At angle 0 the crosshead is at 120 + sqrt(120² - 40²) =
  // 233.1, so 233; at pi/2 it is at 160 + 120 = 280. The piston sits 140 further right in each
  // case.
  const Case cases[] = {
      {"0", 0.0f, {120, 535}, 233, 373, {{120, 535}, {160, 575}, {120, 615}, {80, 575}}},
      {"pi/2: piston at its rightmost", kHalfPi, {160, 575}, 280, 420, {{160, 575}, {120, 615}, {80, 575}, {120, 535}}},
      {"3 pi/2: piston at its leftmost", 3 * kHalfPi, {80, 575}, 200, 340, {{80, 575}, {120, 535}, {160, 575}, {120, 615}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TPumpEngineGeometry g = PumpEngineGeometry(c.angle);
    EXPECT_EQ(g.crankPin.X, c.pin.X);
    EXPECT_EQ(g.crankPin.Y, c.pin.Y);
    EXPECT_EQ(g.crossheadX, c.crosshead);
    EXPECT_EQ(g.pistonX, c.piston);
    // Spoke 0 ends at the crank pin and each following spoke is a quarter turn further on, so the
    // four cases list the same points in rotated order.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(g.spokeEnd[i].X, c.spokes[i].X) << "spoke " << i;
      EXPECT_EQ(g.spokeEnd[i].Y, c.spokes[i].Y) << "spoke " << i;
    }
  }
}

TEST(PumpEngine, PistonAndPinsDrawn) {
  TViewWindow window;
  for (float angle : {0.0f, kHalfPi, 3 * kHalfPi}) {
    SCOPED_TRACE(angle);
    const TPumpEngineGeometry g = PumpEngineGeometry(angle);
    FillScene(window, kSentinel);
    window.view.Plumbing().DrawPumpEngine(window.view.Scene(), angle);
    // The piston covers columns p to p + 9 and rows 563 to 586. Its light edges are the top and
    // bottom rows only, which is why row 570 is expected dark across the full width.
    const int p = g.pistonX;
    for (int x = p; x < p + 10; ++x) {
      EXPECT_EQ(window.Scene(x, 563), 0x00E0E0E0u) << x;
      EXPECT_EQ(window.Scene(x, 570), 0x00600000u) << x;
      EXPECT_EQ(window.Scene(x, 586), 0x00E0E0E0u) << x;
      EXPECT_EQ(window.Scene(x, 587), kSentinel) << x;
      EXPECT_EQ(window.Scene(x, 562), kSentinel) << x;
    }
    EXPECT_EQ(window.Scene(p - 1, 565), kSentinel);
    EXPECT_EQ(window.Scene(p + 10, 565), kSentinel);
    EXPECT_EQ(window.Scene(p + 10, 575), kSentinel) << "the rod ends under the piston";
    // Black pins with a light outline.
    EXPECT_EQ(window.Scene(g.crossheadX - 3, 575), 0x00000000u);
    EXPECT_EQ(window.Scene(g.crossheadX, 575 - 7), 0x00F0F0F0u);
    EXPECT_EQ(window.Scene(g.crankPin.X, g.crankPin.Y + 6), 0x00F0F0F0u);
    // Rails: grey, with light edges, clear of the axis.
    EXPECT_EQ(window.Scene(185, 565), 0x00606060u);
    // Column 185 lies between the crank pin's furthest reach, 160, and the crosshead's leftmost
    // position, 200, so neither pin covers the rails there at any of these angles.
    EXPECT_EQ(window.Scene(185, 563), 0x00D0D0D0u);
    EXPECT_EQ(window.Scene(185, 587), 0x00D0D0D0u);
  }
}

TEST(Lamp, FollowsTheArgument) {
  TViewWindow window;
  for (bool on : {false, true}) {
    FillScene(window, kSentinel);
    window.view.Plumbing().DrawLamp(window.view.Scene(), on);
    EXPECT_EQ(window.Scene(120, 660), SpriteColour(on ? spLighton : spLightoff));
    // Columns 99 and 140 are the first ones outside the lamp, which fixes its width at 40 pixels
    // from x = 100.
    EXPECT_EQ(window.Scene(99, 660), kSentinel);
    EXPECT_EQ(window.Scene(140, 660), kSentinel);
  }
}

TEST(Lamp, SceneLampFollowsInflow) {
  TViewWindow window;
  // 0.05 is a small inflow on purpose: the lamp must light for anything above zero, even where the
  // stream density still rounds to 10, as it does with no inflow.
  for (float fill : {0.0f, 0.05f}) {
    window.wheel.fillRate = fill;
    window.DrawScene();
    EXPECT_EQ(window.Scene(120, 660), SpriteColour(fill > 0 ? spLighton : spLightoff));
  }
}

}  // namespace
