// Where the lab opens beside the main window: a table of screens and main-window places,
// each with the place a person would pick and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "platform/WindowPlacement.h"

namespace {

// Outer sizes under a window manager with a 20-pixel title bar and 1-pixel borders.
constexpr int kMainW = 1121, kMainH = 803;  // 1119 x 782 client
constexpr int kLabW = 902, kLabH = 641;     // 900 x 620 client
constexpr int kMain2W = 2240, kMain2H = 1585, kLab2W = 1802, kLab2H = 1261;  // both at scale 2

struct PlaceCase {
  const char* why;
  TRect work;
  TRect main;
  int w, h;
  TPoint expected;
};

TRect At(int x, int y, int w, int h) { return Rect(x, y, x + w, y + h); }

int64_t Covered(const TRect& a, const TRect& b) {
  const TRect i = Intersect(a, b);
  return int64_t(i.Width()) * i.Height();
}

const PlaceCase kCases[] = {
    {"room on the right: tops aligned", At(0, 0, 2560, 1440), At(0, 0, kMainW, kMainH), kLabW, kLabH, {kMainW, 0}},
    {"right of a main window further down, its top kept", At(0, 0, 2560, 1440), At(100, 300, kMainW, kMainH), kLabW,
     kLabH, {100 + kMainW, 300}},
    {"no room right, room left", At(0, 0, 2560, 1440), At(2560 - kMainW, 40, kMainW, kMainH), kLabW, kLabH,
     {2560 - kMainW - kLabW, 40}},
    {"a portrait screen: below, left edges aligned", At(0, 0, 1200, 1600), At(30, 0, kMainW, kMainH), kLabW, kLabH,
     {30, kMainH}},
    {"low on the screen: pushed up to stay on it", At(0, 0, 2560, 1440), At(0, 1000, kMainW, 400), kLabW, kLabH,
     {kMainW, 1440 - kLabH}},
    {"a panel at the top of the work area holds the window below it", At(0, 32, 2560, 1440), At(0, 0, kMainW, kMainH),
     kLabW, kLabH, {kMainW, 32}},
    {"a second screen to the right: placed on the main window's screen", At(1920, 0, 2560, 1440),
     At(1920, 0, kMainW, kMainH), kLabW, kLabH, {1920 + kMainW, 0}},
    {"1920 x 1080, main centred: no room anywhere, right edge of the screen covers least",
     At(0, 0, 1920, 1080), At(399, 138, kMainW, kMainH), kLabW, kLabH, {1920 - kLabW, 138}},
    {"1920 x 1080, main centred by rounding a pixel right: still the right", At(0, 0, 1920, 1080),
     At(400, 138, kMainW, kMainH), kLabW, kLabH, {1920 - kLabW, 138}},
    {"1920 x 1080, main moved far right: left edge of the screen covers least", At(0, 0, 1920, 1080),
     At(1920 - kMainW, 0, kMainW, kMainH), kLabW, kLabH, {0, 0}},
    {"2880 x 1800 at scale 2, main centred: right edge, bottom on the screen", At(0, 0, 2880, 1800),
     At(320, 107, kMain2W, kMain2H), kLab2W, kLab2H, {2880 - kLab2W, 107}},
    {"2880 x 1800 at scale 2, main at the top left: below covers less than the sides", At(0, 0, 2880, 1800),
     At(0, 0, kMain2W, 1000), kLab2W, kLab2H, {0, 1800 - kLab2H}},
    {"a screen smaller than the window: top-left corner on it", At(0, 0, 800, 600), At(0, 0, 700, 500), kLabW, kLabH,
     {0, 0}},
    {"main partly above the screen: the new window's top on it", At(0, 0, 2560, 1440), At(0, -200, kMainW, kMainH),
     kLabW, kLabH, {kMainW, 0}},
    {"unknown screen: right, unbounded", TRect{}, At(1500, 0, kMainW, kMainH), kLabW, kLabH, {1500 + kMainW, 0}},
};

TEST(WindowPlacement, opens_beside_the_main_window_where_the_screen_has_room) {
  for (const PlaceCase& c : kCases) {
    const TPoint p = PlaceBeside(c.work, c.main, c.w, c.h);
    EXPECT_EQ(p.X, c.expected.X) << c.why;
    EXPECT_EQ(p.Y, c.expected.Y) << c.why;
  }
}

// Whatever the main window's place on a coarse grid over and around the screen, the new
// window lies wholly in the work area, and clear of the main window whenever a side has
// room for it.
TEST(WindowPlacement, never_off_the_screen_and_clear_of_the_main_window_when_a_side_has_room) {
  const TRect work = At(0, 0, 1920, 1080);
  for (int mx = -300; mx <= 1920; mx += 37) {
    for (int my = -100; my <= 1080; my += 41) {
      const TRect main = At(mx, my, kMainW, kMainH);
      const TPoint p = PlaceBeside(work, main, kLabW, kLabH);
      const TRect placed = At(p.X, p.Y, kLabW, kLabH);
      ASSERT_EQ(Intersect(placed, work).Width(), kLabW) << "main at " << mx << ", " << my;
      ASSERT_EQ(Intersect(placed, work).Height(), kLabH) << "main at " << mx << ", " << my;
      const bool roomRight = main.Right + kLabW <= work.Right;
      const bool roomLeft = main.Left - kLabW >= work.Left;
      const bool roomBelow = main.Bottom + kLabH <= work.Bottom;
      if (roomRight || roomLeft || roomBelow) {
        ASSERT_EQ(Covered(placed, main), 0) << "main at " << mx << ", " << my;
      }
    }
  }
}

}  // namespace
