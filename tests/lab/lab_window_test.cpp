// The lab window on the headless backend, with the real main window: opening and
// closing it, its pictures at a chaotic setting, the twin, and Ctrl+S.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "PrivateHome.h"
#include "lab/LabWindow.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace fs = std::filesystem;

namespace {

bool Bluish(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 60 && (p & 0xFF) > ((p >> 8) & 0xFF) + 60; }
bool Orangeish(uint32_t p) { return ((p >> 16) & 0xFF) > (p & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 30; }
bool Greenish(uint32_t p) { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 40; }

class LabWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<THeadlessBackend>();
    backend = b.get();
    backend->advancePerRead = 1000;  // the timer's calibration needs a moving clock
    app = std::make_unique<TApplication>();
    app->Initialize(std::move(b));
    app->CreateForm<TMainWindow>();
    KeepWheelAtClose();
    app->ProcessMessages();
    backend->advancePerRead = 0;
  }
  void TearDown() override {
    app->Shutdown();
    EXPECT_EQ(LabWindow(), nullptr) << "the lab form went with the application's forms";
    app.reset();
  }
  void Key(TKeyCode k, TShiftState s = 0, TWindowId w = 0) {
    backend->PushKeyDown(k, s, false, -1, w);
    backend->PushKeyUp(k, s, -1, w);
    app->ProcessMessages();
  }
  // A run at fill 15, leak 0.5, as the window's start command begins it, then frames
  // as the running loop makes them, each ended by the event dispatch.
  void StartChaotic() {
    TheWheel().fillRateSet = RateFromKnobs(15, 0);
    TheWheel().leakRate = RateFromKnobs(0, 5);
    ApplyStart(TheWheel());
    MainWindow()->session.run.Window().AfterWheelStep(wsStart, 0);
    EnterRunLoop(TheWheel());
    MainWindow()->session.run.Window().AfterWheelStep(wsEnterRunLoop, 0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      MainWindow()->session.run.RunningFrame();
      app->ProcessMessages();
    }
  }
  // Pixels of a lab picture, as the lab window's surface shows them (rows y0 .. y1 - 1
  // of it, all when y1 is 0).
  int CountIn(TPaintBox* box, bool (*test)(uint32_t), int x0, int x1, int y0 = 0, int y1 = 0) {
    TBitmap& s = LabWindow()->Surface();
    int n = 0;
    for (int y = box->Top() + y0; y < box->Top() + (y1 ? y1 : box->Height()); ++y)
      for (int x = box->Left() + x0; x < box->Left() + x1; ++x) n += test(s.ScanLine(y)[x] & 0xFFFFFF);
    return n;
  }
  std::unique_ptr<TApplication> app;
  THeadlessBackend* backend = nullptr;
};

TEST_F(LabWindowTest, key_L_opens_a_window_of_its_own_and_closing_it_leaves_the_main_one) {
  ASSERT_FALSE(LabShowing());
  Key(vkL);
  ASSERT_TRUE(LabShowing());
  const TWindowId lab = LabWindow()->Window();
  ASSERT_NE(lab, MainWindow()->Window());
  EXPECT_EQ(backend->Window(lab).options.title.rfind("Kelvorra", 0), 0u) << backend->Window(lab).options.title;
  EXPECT_TRUE(backend->Window(lab).shown);
  EXPECT_EQ(backend->Window(lab).options.clientWidth, LabWindow()->ClientWidth());

  backend->PushClose(-1, lab);
  app->ProcessMessages();
  EXPECT_FALSE(LabShowing());
  EXPECT_FALSE(app->Terminated);
  EXPECT_TRUE(MainWindow()->Showing());

  // L from the lab itself closes it too; L again opens it again.
  Key(vkL);
  ASSERT_TRUE(LabShowing());
  Key(vkL, 0, LabWindow()->Window());
  EXPECT_FALSE(LabShowing());
  Key(vkL);
  EXPECT_TRUE(LabShowing());
}

TEST_F(LabWindowTest, closing_the_main_window_while_running_closes_both) {
  Key(vkL);
  StartChaotic();
  Frames(50);
  const TWindowId lab = LabWindow()->Window();
  backend->PushClose(-1, 0);
  app->ProcessMessages();
  EXPECT_TRUE(app->Terminated);
  EXPECT_TRUE(TheWheel().stopRequest) << "the running loop is told to end";
  EXPECT_FALSE(backend->Window(lab).shown);
  EXPECT_FALSE(backend->Window(0).shown);
}

TEST_F(LabWindowTest, at_a_chaotic_setting_history_scrolls_and_butterfly_has_two_lobes) {
  Key(vkL);
  StartChaotic();
  Frames(9000);
  ASSERT_GT(MainWindow()->session.lab.Reversals().count, 0u) << "fill 15 and leak 0.5 reverse within 90 s";
  // The butterfly's trail on both sides of the axle.
  const int half = LabWindow()->butterflyView->Width() / 2;
  const int left = CountIn(LabWindow()->butterflyView, Bluish, 0, half - 4);
  const int right = CountIn(LabWindow()->butterflyView, Bluish, half + 4, 2 * half);
  EXPECT_GT(left, 200);
  EXPECT_GT(right, 200);
  // Above and below the zero line too: it turns both ways.
  const TBitmap& h = LabWindow()->history.Picture();
  const TRect a = LabWindow()->history.PlotArea();
  const int zero = LabWindow()->history.SpeedToY(0);
  int up = 0, down = 0;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x)
      if (Bluish(h.ScanLine(y)[x])) (y < zero - 2 ? up : y > zero + 2 ? down : up) += 1;
  EXPECT_GT(up, 100);
  EXPECT_GT(down, 100);
  // It scrolls: the newest column changes as frames go on.
  std::vector<uint32_t> before(h.ScanLine(0), h.ScanLine(0) + 0);
  TBitmap snapshot;
  snapshot.Assign(h);
  Frames(200);
  int changed = 0;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x) changed += snapshot.ScanLine(y)[x] != h.ScanLine(y)[x];
  EXPECT_GT(changed, 500);
}

TEST_F(LabWindowTest, key_T_starts_a_twin_that_parts_and_shows_in_a_second_colour) {
  Key(vkL);
  StartChaotic();
  Frames(500);
  EXPECT_EQ(CountIn(LabWindow()->butterflyView, Orangeish, 0, LabWindow()->butterflyView->Width()), 0);
  Key(vkT);
  ASSERT_TRUE(MainWindow()->session.lab.TwinActive());
  EXPECT_EQ(MainWindow()->session.lab.TwinOffset(), 1e-6L);
  Frames(6000);
  EXPECT_GE(MainWindow()->session.lab.PartedAt(), 0.0);
  EXPECT_GT(MainWindow()->session.lab.LogSeparation().back(), MainWindow()->session.lab.LogSeparation().front() + 5);
  EXPECT_GT(CountIn(LabWindow()->butterflyView, Orangeish, 0, LabWindow()->butterflyView->Width()), 50);
  EXPECT_GT(CountIn(LabWindow()->separationView, Orangeish, 0, LabWindow()->separationView->Width()), 50);
  // The main window's + is not the lab's; the lab's + sets the next twin's offset.
  Key(vkOemPlus);
  EXPECT_EQ(MainWindow()->session.twinOffset, 1e-6L);
  Key(vkOemPlus, 0, LabWindow()->Window());
  Key(vkT, 0, LabWindow()->Window());
  EXPECT_EQ(MainWindow()->session.lab.TwinOffset(), 1e-5L) << "a decade up, as the literal reads";
  EXPECT_EQ(MainWindow()->session.lab.LogSeparation().size(), 1u);
}

// The ideal companion, started by its button, draws a green trace in the history, the
// butterfly and the separation plot (counted above their legends, so the curves, not the
// labels); I ends it and takes every green pixel away, legends included.
TEST_F(LabWindowTest, the_ideal_button_shows_the_ideal_companion_in_green_and_I_takes_it_away) {
  Key(vkL);
  StartChaotic();
  Frames(300);
  TLabWindow* lab = LabWindow();
  TPaintBox* views[] = {lab->historyView, lab->butterflyView, lab->separationView};
  for (TPaintBox* v : views) EXPECT_EQ(CountIn(v, Greenish, 0, v->Width()), 0) << v->Name;
  TLabel* b = lab->idealBtn;
  ASSERT_TRUE(b->Visible());
  for (TBackendEvent::Kind kind : {TBackendEvent::MouseDown, TBackendEvent::MouseUp}) {
    TBackendEvent e;
    e.kind = kind;
    e.window = lab->Window();
    e.x = b->Left() + b->Width() / 2;
    e.y = b->Top() + b->Height() / 2;
    backend->Push(e);
  }
  app->ProcessMessages();
  ASSERT_TRUE(MainWindow()->session.lab.IdealActive());
  EXPECT_EQ(MainWindow()->session.lab.Ideal().x[1], double(TheWheel().wheelSpeed)) << "from the wheel's state";
  auto corner = [&](TLabel* l) { return lab->Surface().ScanLine(l->Top() + 2)[l->Left() + 2] & 0xFFFFFF; };
  EXPECT_NE(corner(b), corner(lab->twinBtn)) << "the button shows it runs";
  Frames(2000);
  for (TPaintBox* v : views) EXPECT_GT(CountIn(v, Greenish, 0, v->Width(), 0, v->Height() - 40), 50) << v->Name;
  Key(vkI, 0, lab->Window());
  EXPECT_FALSE(MainWindow()->session.lab.IdealActive());
  EXPECT_EQ(corner(b), corner(lab->twinBtn));
  Frames(100);
  for (TPaintBox* v : views) EXPECT_EQ(CountIn(v, Greenish, 0, v->Width()), 0) << v->Name;
}

// Offsets below the float angle's resolution somewhere on the wheel are not offered: - stops
// at kLeastTwinOffset, and a smaller one set from outside is raised to it.
TEST_F(LabWindowTest, minus_stops_at_the_least_offset_that_moves_the_float_angle) {
  Key(vkL);
  for (int i = 0; i < 4; ++i) Key(vkOemMinus, 0, LabWindow()->Window());
  EXPECT_EQ(MainWindow()->session.twinOffset, kLeastTwinOffset);
  SetLabTwinOffset(MainWindow()->session, 1e-9L);
  EXPECT_EQ(MainWindow()->session.twinOffset, kLeastTwinOffset);
  StartChaotic();
  Frames(100);
  Key(vkT, 0, LabWindow()->Window());
  ASSERT_TRUE(MainWindow()->session.lab.TwinActive());
  EXPECT_NE(MainWindow()->session.lab.Twin().wheelAngle, TheWheel().wheelAngle) << "a twin that is not the wheel";
  EXPECT_NE(MainWindow()->session.lab.FloatOffset(), 0.0);
}

TEST_F(LabWindowTest, the_twin_button_starts_a_twin_as_T_does) {
  Key(vkL);
  StartChaotic();
  Frames(100);
  ASSERT_FALSE(MainWindow()->session.lab.TwinActive());
  TLabel* b = LabWindow()->twinBtn;
  for (TBackendEvent::Kind kind : {TBackendEvent::MouseDown, TBackendEvent::MouseUp}) {
    TBackendEvent e;
    e.kind = kind;
    e.window = LabWindow()->Window();
    e.x = b->Left() + b->Width() / 2;
    e.y = b->Top() + b->Height() / 2;
    backend->Push(e);
  }
  app->ProcessMessages();
  ASSERT_TRUE(MainWindow()->session.lab.TwinActive());
  EXPECT_EQ(MainWindow()->session.lab.Twin().wheelSpeed, TheWheel().wheelSpeed);
  EXPECT_NE(MainWindow()->session.lab.Twin().wheelAngle, TheWheel().wheelAngle);
}

// The 3-D view takes the chaotic run's trail, and a drag on it through the window turns
// it even while the wheel is paused; the hand shows over it.
TEST_F(LabWindowTest, the_3D_view_draws_the_run_and_a_drag_on_it_turns_it) {
  Key(vkL);
  StartChaotic();
  Frames(1500);
  TPaintBox* box = LabWindow()->spaceView;
  EXPECT_EQ(box->Cursor, crHandPoint);
  auto trail = [&] {
    const TRect a = LabWindow()->space.PlotArea();
    return CountIn(box, Bluish, a.Left, a.Right);
  };
  EXPECT_GT(trail(), 200) << "the wheel's trail on the lab's surface";
  TheWheel().stopRequest = true;  // as pause ends the running loop
  const space::TAngles before = LabWindow()->space.Angles();
  const std::vector<uint32_t> shown = [&] {
    std::vector<uint32_t> v;
    for (int y = box->Top(); y < box->Top() + box->Height(); ++y)
      for (int x = box->Left(); x < box->Left() + box->Width(); ++x) v.push_back(LabWindow()->Surface().ScanLine(y)[x]);
    return v;
  }();
  for (auto [kind, dx] : {std::pair{TBackendEvent::MouseDown, 0}, {TBackendEvent::MouseMove, 100},
                          {TBackendEvent::MouseUp, 100}}) {
    TBackendEvent e;
    e.kind = kind;
    e.window = LabWindow()->Window();
    e.x = box->Left() + 150 + dx;
    e.y = box->Top() + 250;
    backend->Push(e);
  }
  app->ProcessMessages();
  EXPECT_NEAR(LabWindow()->space.Angles().yaw - before.yaw, 100 * 3.14159265358979 / box->Width(), 1e-9);
  EXPECT_FALSE(LabWindow()->space.Dragging());
  int changed = 0;
  size_t i = 0;
  for (int y = box->Top(); y < box->Top() + box->Height(); ++y)
    for (int x = box->Left(); x < box->Left() + box->Width(); ++x) changed += shown[i++] != LabWindow()->Surface().ScanLine(y)[x];
  EXPECT_GT(changed, 200) << "the turned picture is on the surface at once";
  EXPECT_GT(trail(), 200);
}

// An arrow held in the lab turns the stopped wheel as in the main window, and letting
// it go there ends the turn (a release only the main window would see is the backstop).
TEST_F(LabWindowTest, an_arrow_held_in_the_lab_turns_until_let_go_there) {
  Key(vkL);
  ASSERT_NE(LabWindow(), nullptr);
  constexpr int64_t kMs = 1000;
  const TWindowId lab = LabWindow()->Window();
  backend->advancePerRead = 1;
  const float angle = TheWheel().wheelAngle;
  const int64_t t = backend->Now() + 10 * kMs;
  backend->PushKeyDown(vkRight, 0, false, t, lab);
  backend->PushKeyUp(vkRight, 0, t + 300 * kMs, lab);
  backend->PushKeyUp(vkRight, 0, t + 3000 * kMs);
  app->ProcessMessages();
  while (backend->Pending() > 1 || MainWindow()->session.Busy()) app->RunOnce();
  EXPECT_NE(TheWheel().wheelAngle, angle);
  EXPECT_EQ(TheWheel().runState, rsStopped);
  EXPECT_LT(backend->Now(), t + 1000 * kMs) << "the turn outlived its key";
}

TEST_F(LabWindowTest, ctrl_S_writes_a_picture_of_each_window_and_the_run) {
  const TPrivateHome privateHome;
  const std::string& home = privateHome.Path();

  Key(vkL);
  StartChaotic();
  Frames(300);
  Key(vkS, ssCtrl, LabWindow()->Window());
  int png = 0, csv = 0;
  for (const auto& e : fs::directory_iterator(home)) {
    png += e.path().extension() == ".png";
    csv += e.path().extension() == ".csv";
  }
  EXPECT_EQ(png, 2);
  EXPECT_EQ(csv, 2);  // the run and its reversals
  EXPECT_EQ(MainWindow()->statusWhole, "exported to " + home);
  // Once more: four new files beside the first four.
  Key(vkS, ssCtrl);
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 8);

}

// What an export said stays in the lab while it is open, and not into its next opening.
TEST_F(LabWindowTest, the_export_message_goes_with_a_close_and_reopen) {
  const TPrivateHome privateHome;
  Key(vkL);
  const std::string keys = LabWindow()->infoText->Caption();
  ASSERT_NE(keys.find("Ctrl+S export"), std::string::npos) << keys;
  Key(vkS, ssCtrl, LabWindow()->Window());
  EXPECT_EQ(LabWindow()->infoText->Caption().rfind("saved in " + privateHome.Path() + ": kelvorra-", 0), 0u)
      << LabWindow()->infoText->Caption();
  Key(vkT);  // the lab still open: the message stays
  EXPECT_EQ(LabWindow()->infoText->Caption().rfind("saved in ", 0), 0u);
  // A folder too long for the line: shortened in the middle, whole in the tooltip.
  std::string deep = privateHome.Path();
  while (deep.size() < privateHome.Path().size() + 200) deep += "/a-long-folder-name";
  fs::create_directories(deep);
  setenv("XDG_PICTURES_DIR", deep.c_str(), 1);
  Key(vkS, ssCtrl, LabWindow()->Window());
  unsetenv("XDG_PICTURES_DIR");
  const std::string shown = LabWindow()->infoText->Caption();
  EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
  EXPECT_LE(LabWindow()->infoText->Canvas().TextWidth(shown), LabWindow()->infoText->Width());
  EXPECT_EQ(LabWindow()->infoText->Hint.rfind("saved in " + deep + ": kelvorra-", 0), 0u) << LabWindow()->infoText->Hint;
  Key(vkL);
  ASSERT_FALSE(LabShowing());
  Key(vkL);
  ASSERT_TRUE(LabShowing());
  EXPECT_EQ(LabWindow()->infoText->Caption(), keys);
  EXPECT_EQ(LabWindow()->infoText->Hint, "");
}

}  // namespace
