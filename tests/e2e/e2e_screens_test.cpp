// Screens smaller than the window and full screen, on a real 1024 x 768 X screen: the
// window scaled down to fit, full screen filling it, and clicks still landing where the
// picture shows the button.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "e2e/Harness.h"

namespace {

using e2e::Session;
using e2e::Shot;

constexpr int kClientW = 1119, kClientH = 782;
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr uint32_t kFace = 0xF0F0F0;
constexpr uint32_t kReservoirWater = 0x00C0FF;

struct Box {
  int x0, y0, x1, y1;
};
// Client coordinates, as in the window tests.
constexpr Box kLamp = {108, 648, 148, 688};
constexpr Box kWheel = {68, 118, 568, 508};
constexpr Box kReservoirInside = {256, 696, 322, 736};  // left of the pump pipes
constexpr int kStartX = 696, kStartY = 540;

// The picture of the client area as the window shows it: scaled by the window's size
// over the client's, from an offset.
struct Picture {
  double sx = 1, sy = 1;
  int ox = 0, oy = 0;
  Box Of(const Box& b) const {
    return {ox + int(std::ceil(b.x0 * sx)), oy + int(std::ceil(b.y0 * sy)), ox + int(b.x1 * sx), oy + int(b.y1 * sy)};
  }
  int X(int x) const { return ox + int((x + 0.5) * sx); }
  int Y(int y) const { return oy + int((y + 0.5) * sy); }
};

class Screens : public ::testing::Test {
 protected:
  void Open(const std::vector<std::string>& args) {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), args, "1024x768x24");
    ASSERT_TRUE(session->ok()) << session->error();
  }
  void TearDown() override {
    if (HasFailure() && session && session->ok()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      session->Take().SavePpm("e2e_" + name + ".ppm");
    }
  }
  bool WaitForSize(int w, int h, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int cw = 0, ch = 0;
    session->ClientSize(&cw, &ch);
    while ((cw != w || ch != h) && std::chrono::steady_clock::now() < end) {
      Session::Sleep(50);
      session->ClientSize(&cw, &ch);
    }
    return cw == w && ch == h;
  }
  int Differences(const Shot& a, const Shot& b, const Box& r) { return a.Differences(b, r.x0, r.y0, r.x1, r.y1); }
  int Area(const Box& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

  // Stopped, nothing moves; a click on start lights the lamp and sets the wheel turning.
  void StartByClick(const Picture& p) {
    session->Move(p.X(300), p.Y(20));
    Session::Sleep(300);
    const Shot before = session->Take();
    Session::Sleep(300);
    ASSERT_EQ(Differences(before, session->Take(), p.Of(kWheel)), 0) << "the wheel moves before the start";
    session->Click(p.X(kStartX), p.Y(kStartY));
    session->Move(p.X(300), p.Y(20));
    Session::Sleep(1500);
    const Shot a = session->Take();
    Session::Sleep(500);
    const Shot b = session->Take();
    EXPECT_GT(Differences(before, a, p.Of(kLamp)), Area(p.Of(kLamp)) / 8) << "the lamp is not lit";
    EXPECT_GT(Differences(a, b, p.Of(kWheel)), 0) << "the wheel and its water stand still";
  }

  std::unique_ptr<Session> session;
};

TEST_F(Screens, a_small_screen_shows_the_whole_window_scaled_down_and_start_starts_the_wheel) {
  Open({"--fill", "15"});
  int x = 0, y = 0, w = 0, h = 0;
  session->ClientPlace(&x, &y);
  session->ClientSize(&w, &h);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + w, kScreenW) << "the window runs off the right of the screen";
  EXPECT_LE(y + h, kScreenH) << "the window runs off the bottom of the screen";
  EXPECT_LT(w, kClientW);
  EXPECT_NEAR(double(w) / h, double(kClientW) / kClientH, 0.01) << "scaled out of proportion";
  const Picture p{double(w) / kClientW, double(h) / kClientH, 0, 0};
  // Flat areas keep their colour through the filter: the reservoir near the bottom is there.
  const Shot s = session->Take();
  const Box reservoir = p.Of(kReservoirInside);
  EXPECT_EQ(s.Count(kReservoirWater, reservoir.x0, reservoir.y0, reservoir.x1, reservoir.y1), Area(reservoir));
  StartByClick(p);
}

TEST_F(Screens, full_screen_fills_the_screen_centred_and_escape_and_f11_switch_it) {
  Open({"--fullscreen", "--fill", "15"});
  int x = -1, y = -1, w = 0, h = 0;
  session->ClientPlace(&x, &y);
  session->ClientSize(&w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  ASSERT_EQ(w, kScreenW);
  ASSERT_EQ(h, kScreenH);
  // The width decides: 1024 / 1119, the picture centred between bands of the face colour.
  const double f = double(kScreenW) / kClientW;
  const int pictureH = int(kClientH * f);
  const int band = (kScreenH - pictureH) / 2;
  ASSERT_GT(band, 10);
  const Shot s = session->Take();
  EXPECT_EQ(s.Count(kFace, 0, 0, kScreenW, band), kScreenW * band) << "the band above";
  EXPECT_EQ(s.Count(kFace, 0, kScreenH - band, kScreenW, kScreenH), kScreenW * band) << "the band below";
  const Picture p{f, f, 0, band};
  const Box reservoir = p.Of(kReservoirInside);
  EXPECT_EQ(s.Count(kReservoirWater, reservoir.x0, reservoir.y0, reservoir.x1, reservoir.y1), Area(reservoir));
  StartByClick(p);

  session->Key("Escape");
  EXPECT_TRUE(WaitForSize(1016, int(kClientH * 1016.0 / kClientW), 2000)) << "Escape does not leave full screen";
  session->ClientSize(&w, &h);
  session->Move(w / 2, h / 2);
  session->Key("F11");
  EXPECT_TRUE(WaitForSize(kScreenW, kScreenH, 2000)) << "F11 does not go to full screen";
}

}  // namespace
