// Speedometer: dial geometry, the painted face and the needle on speedDial.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "instruments/Speedometer.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

// Found by argument lookup, so they live beside TPoint.
static bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
static std::ostream& operator<<(std::ostream& os, const TPoint& p) { return os << "(" << p.X << ", " << p.Y << ")"; }

namespace {

constexpr uint32_t kSentinel = 0x00123456u;
constexpr uint32_t kFace = 0x00FFFFF0u;
constexpr uint32_t kBlack = 0x00000000u;
constexpr uint32_t kDarkRed = 0x00A00000u;
constexpr uint32_t kYellow = 0x00FFFF00u;
constexpr int kBoxX = 740, kBoxY = 530, kBoxW = 181, kBoxH = 105;

class Speedometer : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>();
    app->Initialize(std::make_unique<THeadlessBackend>());
    form = std::make_unique<TForm>(nullptr);
    form->SetClientSize(1119, 782);
    box = new TPaintBox(form.get());
    box->Name = "speedDial";
    box->SetParent(form.get());
    box->SetBounds(kBoxX, kBoxY, kBoxW, kBoxH);
    dial.Bind(box);
    dial.Create();
    TBitmap& surface = form->Surface();
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) surface.ScanLine(y)[x] = kSentinel;
  }
  void TearDown() override {
    dial.Free();
    form.reset();
    app.reset();
  }

  uint32_t Face(int x, int y) const { return dial.Face()->ScanLine(y)[x]; }
  uint32_t Screen(int x, int y) { return form->Surface().ScanLine(kBoxY + y)[kBoxX + x]; }
  std::vector<uint32_t> ScreenArea() {
    std::vector<uint32_t> all;
    for (int y = -1; y <= kBoxH; ++y)
      for (int x = -1; x <= kBoxW; ++x) all.push_back(Screen(x, y));
    return all;
  }

  std::unique_ptr<TApplication> app;
  std::unique_ptr<TForm> form;
  TPaintBox* box = nullptr;
  TSpeedometer dial;
  TWheelState wheel = LoadTimeWheelState();
};

TEST(DialGeometry, NeedleEnds) {
  struct Case {
    const char* why;
    float speed;
    TPoint end;
  };
  const Case cases[] = {
      {"0 points to the numeral 0, lower left", 0.0f, {25, 58}},
      {"2.5 points straight up", 2.5f, {90, 20}},
      {"5 points to the lower right", 5.0f, {155, 57}},
      {"the sign does not show", -2.5f, {90, 20}},
      {"7.5 has turned down to the right, past the scale", 7.5f, {155, 132}},
      {"15 has turned a full circle back to 0", 15.0f, {25, 58}},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedNeedleEnd(c.speed), c.end) << c.why;
}

TEST(DialGeometry, FirstAndLastTickPoints) {
  EXPECT_EQ(DialTickInner(0), (TPoint{25, 58}));
  EXPECT_EQ(DialTickOuter(0), (TPoint{21, 55}));
  EXPECT_EQ(DialTickInner(10), (TPoint{155, 57}));
  EXPECT_EQ(DialTickOuter(10), (TPoint{159, 55}));
  // The middle tick stands straight above the pivot.
  EXPECT_EQ(DialTickInner(5), (TPoint{90, 20}));
  EXPECT_EQ(DialTickOuter(5), (TPoint{90, 15}));
}

TEST(DialGeometry, NumeralCorners) {
  const TPoint corners[6] = {{12, 48}, {36, 18}, {69, 2}, {106, 2}, {139, 18}, {163, 47}};
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(DialNumeralCorner(n), corners[n]) << "numeral " << n;
}

TEST_F(Speedometer, FaceHasBackgroundHubTicksNumeralsAndCaptions) {
  EXPECT_EQ(Face(0, kBoxH - 1), kFace);
  EXPECT_EQ(Face(kBoxW - 1, kBoxH - 1), kFace);
  EXPECT_EQ(Face(60, 80), kFace);  // inside the arc, away from everything
  EXPECT_EQ(Face(90, 95), kBlack);  // the hub round the pivot
  EXPECT_EQ(Face(86, 95), kBlack);
  // Tick starts are drawn (the pen is 2 wide, so the exact outline is left to the canvas).
  for (int i = 0; i <= 10; ++i) {
    const TPoint p = DialTickInner(i);
    EXPECT_EQ(Face(p.X, p.Y), kBlack) << "tick " << i;
  }
  // Each numeral has black glyph pixels in its cell, right of and below its corner.
  for (int n = 0; n <= 5; ++n) {
    const TPoint c = DialNumeralCorner(n);
    int ink = 0;
    for (int y = c.Y; y < c.Y + 14 && y < kBoxH; ++y)
      for (int x = c.X; x < c.X + 10 && x < kBoxW; ++x) ink += Face(x, y) == kBlack;
    EXPECT_GT(ink, 4) << "numeral " << n;
  }
  int caption = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 45; ++x) caption += Face(x, y) == kDarkRed;
  EXPECT_GT(caption, 20);
  for (int y = 0; y < kBoxH; ++y)
    for (int x = 0; x < kBoxW; ++x) ASSERT_EQ(Face(x, y) >> 24, 0u) << x << "," << y;
}

TEST_F(Speedometer, NeedleStraightUpIsYellowOnADarkRedBorder) {
  dial.Show(2.5f);
  // From the pivot up to, but not including, the end point (90, 20).
  for (int y = 21; y <= 95; ++y) EXPECT_EQ(Screen(90, y), kYellow) << "row " << y;
  for (int y = 30; y <= 85; ++y) {
    EXPECT_EQ(Screen(89, y), kDarkRed) << "row " << y;
    EXPECT_EQ(Screen(91, y), kDarkRed) << "row " << y;
    EXPECT_EQ(Screen(87, y), Face(87, y)) << "row " << y;
    EXPECT_EQ(Screen(93, y), Face(93, y)) << "row " << y;
  }
  EXPECT_EQ(box->Canvas().PenPos().X, 90);
  EXPECT_EQ(box->Canvas().PenPos().Y, 20);
  EXPECT_EQ(box->Canvas().Pen.Color, 0x0000FFFFu);  // yellow as a canvas colour
  EXPECT_EQ(box->Canvas().Pen.Width, 1);
}

TEST_F(Speedometer, NeedleEndsWhereTheGeometrySays) {
  for (float speed : {0.0f, 1.0f, 2.5f, 3.7f, 5.0f, -2.5f}) {
    dial.Show(speed);
    const TPoint e = SpeedNeedleEnd(speed);
    EXPECT_EQ(box->Canvas().PenPos(), e) << "speed " << speed;
    EXPECT_EQ(Screen(90, 95), kYellow) << "speed " << speed;
    // Half way along the needle lies yellow (within a pixel of the ideal line).
    const int mx = (90 + e.X) / 2, my = (95 + e.Y) / 2;
    bool yellow = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) yellow = yellow || Screen(mx + dx, my + dy) == kYellow;
    EXPECT_TRUE(yellow) << "speed " << speed;
  }
}

TEST_F(Speedometer, OppositeSpeedsDrawTheSameNeedle) {
  dial.Show(2.5f);
  const std::vector<uint32_t> plus = ScreenArea();
  dial.Show(-2.5f);
  EXPECT_EQ(ScreenArea(), plus);
}

TEST_F(Speedometer, ShowingTwiceLeavesOneNeedle) {
  dial.Show(5.0f);
  const std::vector<uint32_t> alone = ScreenArea();
  dial.Show(0.0f);
  ASSERT_NE(ScreenArea(), alone);
  dial.Show(5.0f);
  EXPECT_EQ(ScreenArea(), alone);
  // No trace of the first needle: its middle shows the face again.
  EXPECT_EQ(Screen(57, 76), Face(57, 76));
}

TEST_F(Speedometer, EverythingStaysInsideThePaintBox) {
  // At 7.5 the needle points out of the bottom of the box.
  dial.Show(7.5f);
  for (int x = -1; x <= kBoxW; ++x) {
    EXPECT_EQ(Screen(x, -1), kSentinel) << x;
    EXPECT_EQ(Screen(x, kBoxH), kSentinel) << x;
  }
  for (int y = -1; y <= kBoxH; ++y) {
    EXPECT_EQ(Screen(-1, y), kSentinel) << y;
    EXPECT_EQ(Screen(kBoxW, y), kSentinel) << y;
  }
  // The needle reaches the bottom row, about 16 pixels right of the pivot.
  bool yellow = false;
  for (int x = 100; x < 112; ++x) yellow = yellow || Screen(x, kBoxH - 1) == kYellow;
  EXPECT_TRUE(yellow);
}

TEST_F(Speedometer, ScreenShowsTheFaceOutsideTheNeedle) {
  dial.Show(0.0f);
  for (int y = 0; y < kBoxH; ++y)
    for (int x = 100; x < kBoxW; ++x) ASSERT_EQ(Screen(x, y), Face(x, y)) << x << "," << y;
}

// Frame after frame only the face under the last needle is put back; the picture is
// still exactly the face with one needle, as painting the dial afresh gives it.
TEST_F(Speedometer, FramesPutBackOnlyTheFaceUnderTheLastNeedle) {
  const float speeds[] = {0.0f, 0.3f, 0.31f, 1.2f, 2.5f, 2.5f, -4.9f, 5.0f, 7.5f, 3.3f, 0.05f, 0.0f};
  dial.Show(speeds[0]);
  for (float speed : speeds) {
    dial.Show(speed);
    const std::vector<uint32_t> frame = ScreenArea();
    wheel.wheelSpeed = speed;
    dial.Paint(wheel);
    ASSERT_EQ(ScreenArea(), frame) << "speed " << speed;
  }
  wheel.wheelSpeed = 0.0f;
  // A pixel far from every needle is left alone from frame to frame (the face is not
  // looked through again) until the dial is painted.
  dial.Show(1.0f);
  form->Surface().ScanLine(kBoxY + 2)[kBoxX + kBoxW - 3] = kSentinel;
  dial.Show(4.0f);
  EXPECT_EQ(Screen(kBoxW - 3, 2), kSentinel);
  dial.Paint(wheel);
  EXPECT_EQ(Screen(kBoxW - 3, 2), Face(kBoxW - 3, 2));
}

TEST_F(Speedometer, PaintHandlerShowsTheWheelSpeed) {
  wheel.wheelSpeed = -5.0f;
  dial.Paint(wheel);
  EXPECT_EQ(box->Canvas().PenPos(), (TPoint{155, 57}));
  EXPECT_EQ(Screen(90, 95), kYellow);
  wheel.wheelSpeed = 0.0f;
}

}  // namespace
