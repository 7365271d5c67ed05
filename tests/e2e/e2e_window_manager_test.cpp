// The windows under a window manager (evilwm), as on a desktop: where the lab opens on
// screens of every size and scale, and a main window the user resizes, its picture
// scaled to fit and its clicks mapped back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "platform/Resample.h"

namespace e2e {
std::ostream& operator<<(std::ostream& o, const Outer& r) {
  return o << "(" << r.left << ", " << r.top << ") .. (" << r.right << ", " << r.bottom << ")";
}
}  // namespace e2e

namespace {

using e2e::Outer;
using e2e::Session;
using e2e::SessionSetup;
using e2e::Shot;

constexpr int kClientW = 1119, kClientH = 782;
constexpr int kLabW = 1310, kLabH = 820;
constexpr uint32_t kFace = 0xF0F0F0;
constexpr int kStartX = 696, kStartY = 540;
struct Box {
  int x0, y0, x1, y1;
};
constexpr Box kClock = {888, 16, 888 + 121, 16 + 26};

bool Inside(const Outer& r, const Outer& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}
int64_t Covered(const Outer& a, const Outer& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? int64_t(w) * h : 0;
}

class UnderWindowManager : public ::testing::Test {
 protected:
  void Launch(const std::string& screen, const std::vector<std::string>& env = {},
              const std::vector<std::string>& args = {}) {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    SessionSetup setup;
    setup.screen = screen;
    setup.env = env;
    setup.args = args;
    setup.windowManager = true;
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), setup);
    ASSERT_TRUE(session->ok()) << session->error();
  }
  void TearDown() override {
    if (HasFailure() && session && session->ok()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      session->Take().SavePpm("e2e_wm_" + name + ".ppm");
    }
    session.reset();
  }
  bool WaitForSize(unsigned long window, int w, int h) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int cw = 0, ch = 0;
    do {
      session->ClientSize(window, &cw, &ch);
      if (cw == w && ch == h) {
        Session::Sleep(400);  // the picture laid out again and presented
        return true;
      }
      Session::Sleep(20);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  std::unique_ptr<Session> session;
};

struct PlaceCase {
  const char* why;
  const char* screen;
  std::vector<std::string> env;
  bool mainToCorner;  // the user moved the main window near the top-left first
  int scale;          // of the lab's client area
  bool room;          // a side of the main window has room for the lab
  bool labOption = false;  // opened by --lab as the program starts, not by L
  bool fitted = false;     // wider than the screen: scaled down to fit, its shape kept
};

// Every case: the lab wholly on the screen's work area; with room beside the main window
// it stands right of it, tops level, and covers none of it; without room it stands at an
// edge of the screen and covers less of the main window than centred over it.
TEST_F(UnderWindowManager, the_lab_opens_beside_the_main_window_and_on_the_screen) {
  const PlaceCase cases[] = {
      {"room on the right of a main window moved to the corner", "2560x1440x24", {}, true, 1, true},
      {"1920 x 1080, main centred: too narrow for both", "1920x1080x24", {}, false, 1, false},
      {"2880 x 1800 at GDK_SCALE=2: no side has room, the bottom stays on the screen", "2880x1800x24",
       {"GDK_SCALE=2"}, false, 2, false},
      {"1024 x 768: both windows scaled down to fit, the lab partly over the main one", "1024x768x24", {}, false, 1,
       false, false, true},
      {"--lab: opened with the main window, before its frame's events came in", "2560x1440x24", {}, false, 1, false,
       true},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.why);
    Launch(c.screen, c.env, c.labOption ? std::vector<std::string>{"--lab"} : std::vector<std::string>{});
    if (HasFatalFailure()) return;
    if (c.mainToCorner) {
      session->MoveTo(session->MainWindow(), 40, 40);
      Session::Sleep(200);
    }
    if (!c.labOption) session->Key("l", session->MainWindow());
    const unsigned long lab = session->FindWindow("Kelvorra lab", 5000);
    ASSERT_NE(lab, 0u) << "L opened no lab window";
    int w = 0, h = 0;
    session->ClientSize(lab, &w, &h);
    if (c.fitted) {
      EXPECT_LT(w, kLabW);
      EXPECT_NEAR(double(w) / h, double(kLabW) / kLabH, 0.02) << w << " x " << h;
    } else {
      EXPECT_EQ(w, kLabW * c.scale);
      EXPECT_EQ(h, kLabH * c.scale);
    }
    const Outer work = session->WorkArea();
    const Outer main = session->OuterRect(session->MainWindow());
    const Outer placed = session->OuterRect(lab);
    EXPECT_TRUE(Inside(placed, work)) << "lab " << placed << " off the work area " << work;
    if (c.room) {
      EXPECT_EQ(Covered(placed, main), 0) << "lab " << placed << ", main " << main;
      EXPECT_EQ(placed.left, main.right) << "lab " << placed << ", main " << main;
      EXPECT_EQ(placed.top, main.top) << "lab " << placed << ", main " << main;
    } else {
      // Centred over the main window, as it opened before, the lab would cover more.
      const int cw = placed.right - placed.left, ch = placed.bottom - placed.top;
      const int mx = (main.left + main.right) / 2, my = (main.top + main.bottom) / 2;
      const Outer centred{mx - cw / 2, my - ch / 2, mx - cw / 2 + cw, my - ch / 2 + ch};
      EXPECT_LT(Covered(placed, main), Covered(centred, main)) << "lab " << placed << ", main " << main;
      // Pushed against an edge of the screen, away from the main window's middle.
      EXPECT_TRUE(placed.right == work.right || placed.left == work.left || placed.bottom == work.bottom)
          << "lab " << placed;
    }
    session.reset();
  }
}

// Made smaller, the main window shows its whole picture scaled to the width, filtered as
// the small-screen fit is, between bands of the window's grey; back at its own size every
// pixel is as before; and a click on the scaled start button starts the wheel.
TEST_F(UnderWindowManager, a_resized_main_window_scales_its_picture_and_maps_clicks) {
  Launch("1920x1080x24");
  if (HasFatalFailure()) return;
  const unsigned long main = session->MainWindow();
  session->Move(2, 2);  // on no control: no tooltip over the picture
  Session::Sleep(300);
  const Shot own = session->Take();
  ASSERT_EQ(own.width, kClientW);
  ASSERT_EQ(own.height, kClientH);

  constexpr int kW = 800, kH = 700;
  session->Resize(main, kW, kH);
  ASSERT_TRUE(WaitForSize(main, kW, kH)) << "the window manager did not resize the window";
  const Shot small = session->Take();
  // The width decides (800 / 1119 < 700 / 782): 800 x 559, centred from row 70.
  const int imageH = kClientH * kW / kClientW, top = (kH - imageH) / 2;
  ASSERT_EQ(imageH, 559);
  EXPECT_EQ(small.Count(kFace, 0, 0, kW, top), kW * top) << "band above the picture";
  EXPECT_EQ(small.Count(kFace, 0, top + imageH, kW, kH), kW * (kH - top - imageH)) << "band below the picture";
  TResampler filter;
  filter.Configure(kClientW, kClientH, kW, imageH);
  std::vector<uint32_t> expected(size_t(kW) * imageH);
  filter.Render(own.pixels.data(), kClientW, expected.data(), kW, Rect(0, 0, kW, imageH));
  int off = 0;
  for (int y = 0; y < imageH; ++y)
    for (int x = 0; x < kW; ++x) off += small.At(x, top + y) != expected[size_t(y) * kW + size_t(x)];
  EXPECT_EQ(off, 0) << "pixels unlike the filtered picture";

  session->Resize(main, kClientW, kClientH);
  ASSERT_TRUE(WaitForSize(main, kClientW, kClientH));
  EXPECT_EQ(session->Take().Differences(own, 0, 0, kClientW, kClientH), 0) << "at its own size the picture changed";

  session->Resize(main, kW, kH);
  ASSERT_TRUE(WaitForSize(main, kW, kH));
  const double f = double(kW) / kClientW;
  const Box clock = {int(kClock.x0 * f) + 1, top + int(kClock.y0 * f) + 1, int(kClock.x1 * f) - 1,
                     top + int(kClock.y1 * f) - 1};
  const Shot before = session->Take();
  Session::Sleep(400);
  ASSERT_EQ(session->Take().Differences(before, clock.x0, clock.y0, clock.x1, clock.y1), 0) << "the clock runs unasked";
  session->Click(int((kStartX + 0.5) * f), top + int((kStartY + 0.5) * f));
  Session::Sleep(300);
  const Shot running = session->Take();
  Session::Sleep(400);
  EXPECT_GT(session->Take().Differences(running, clock.x0, clock.y0, clock.x1, clock.y1), 0)
      << "a click on the scaled start button did not start the wheel";
}

// The lab resizes too: made half as large again each way, its picture fills the window,
// filtered up from the picture it showed at its own size.
TEST_F(UnderWindowManager, a_resized_lab_fills_its_window_with_its_picture_scaled_up) {
  Launch("2560x1440x24");
  if (HasFatalFailure()) return;
  session->Move(2, 2);
  session->Key("l", session->MainWindow());
  const unsigned long lab = session->FindWindow("Kelvorra lab", 5000);
  ASSERT_NE(lab, 0u);
  Session::Sleep(300);
  const Shot own = session->Take(lab);
  ASSERT_EQ(own.width, kLabW);
  ASSERT_EQ(own.height, kLabH);
  constexpr int kW = kLabW * 3 / 2, kH = kLabH * 3 / 2;
  session->MoveTo(lab, 40, 40);  // room on the screen to grow: a picture is read only where it is shown
  session->Resize(lab, kW, kH);
  ASSERT_TRUE(WaitForSize(lab, kW, kH)) << "the window manager did not resize the lab";
  const Shot large = session->Take(lab);
  ASSERT_EQ(large.width, kW);
  ASSERT_EQ(large.height, kH);
  TResampler filter;
  filter.Configure(kLabW, kLabH, kW, kH);
  std::vector<uint32_t> expected(size_t(kW) * kH);
  filter.Render(own.pixels.data(), kLabW, expected.data(), kW, Rect(0, 0, kW, kH));
  int off = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) off += large.At(x, y) != expected[size_t(y) * kW + size_t(x)];
  EXPECT_EQ(off, 0) << "pixels unlike the filtered picture";
}

}  // namespace
