// Water by hand in the real main window, headless: a drag on a stopped bucket sets its
// water at once and shows it, the cursor says where one can be dragged, a run goes on from
// the water poured, and a recording of it replays headless to the same bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "run/Replay.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "sim/Recording.h"
#include "sim/StateFile.h"
#include "ui/MainWindow.h"
#include "../WindowWheel.h"

namespace {

constexpr int64_t kMs = 1000;
constexpr uint32_t kWater = 0x000000FFu;  // the water's pixel word

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The window's state after every model event, as a state file holds it.
struct TEventLog : TRunObserver {
  std::vector<std::pair<uint32_t, std::string>> states;
  void ModelEvent() override {
    const uint32_t events = MainWindow()->session.run.ModelEvents();
    states.emplace_back(events, WriteStateText(TheWheel(), events, "3.0"));
  }
};

class HandWater : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    form = MainWindow();
    form->Show();
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-hand-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (MainWindow()) MainWindow()->session.run.RemoveObserver(&log);
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void Settle() {
    app->ProcessMessages();
    while (!app->Terminated && (backend->Pending() || MainWindow()->session.Busy())) app->RunOnce();
  }
  // Runs the window's loop until the clock reaches t (a run goes on meanwhile).
  void RunUntil(int64_t t) {
    while (!app->Terminated && backend->Now() < t) app->RunOnce();
  }
  void Key(TKeyCode k, int64_t due, TShiftState shift = 0) {
    backend->PushKeyDown(k, shift, false, due);
    backend->PushKeyUp(k, shift, due);
  }
  // The middle of bucket k's picture in window coordinates, where the last frame hung it.
  TPoint BucketPoint(int k) const {
    const TBucketPlace& p = form->machine.Wheel().Place(k);
    return {form->machineView->Left() + p.x, form->machineView->Top() + p.y + 40};
  }
  // A press on bucket k, a move up by dy pixels (down when negative) a pixel at a time, and
  // the release.
  void Drag(int k, int dy, int64_t due) {
    const TPoint p = BucketPoint(k);
    backend->PushMouseMove(p.X, p.Y, due);
    backend->PushMouseDown(p.X, p.Y, mbLeft, due);
    const int step = dy < 0 ? -1 : 1;
    for (int y = step; y != dy + step; y += step) backend->PushMouseMove(p.X, p.Y - y, due);
    backend->PushMouseUp(p.X, p.Y - dy, mbLeft, due);
  }
  void Move(int x, int y) {
    backend->PushMouseMove(x, y, backend->Now());
    Settle();
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* form = nullptr;
  TEventLog log;
  std::string dir_;
};

TEST_F(HandWater, a_drag_on_a_stopped_bucket_sets_its_water_at_once_and_shows_it) {
  const int k = 4;  // right of the hub, clear of the pipes
  const TBucketPlace p = form->machine.Wheel().Place(k);
  auto scene = [&](int dy) { return form->machine.Buffer()->ScanLine(p.y + 65 + dy)[p.x]; };
  EXPECT_NE(scene(-15), kWater);

  // Where a bucket can be dragged the cursor is the hand, elsewhere not.
  Move(BucketPoint(k).X, BucketPoint(k).Y);
  EXPECT_EQ(backend->cursor, crHandPoint);
  EXPECT_NE(form->machineView->Hint.find("bucket"), std::string::npos);
  Move(form->machineView->Left() + 20, form->machineView->Top() + 20);
  EXPECT_EQ(backend->cursor, crDefault);

  Drag(k, 30, backend->Now());
  Settle();
  // Thirty pixels up are five litres, out of the reservoir; drawn without a frame run.
  EXPECT_EQ(Bits(TheWheel().buckets[k].water), Bits(5.0f));
  EXPECT_NEAR(TheWheel().reservoirLevel, 195.0f, 1e-4);
  EXPECT_EQ(scene(-15), kWater);
  EXPECT_EQ(form->session.run.ModelEvents(), 0u);
  for (int j = 0; j < BUCKET_COUNT; ++j)
    if (j != k) {
      EXPECT_EQ(TheWheel().buckets[j].water, 0.0f) << j;
    }

  // Past full stays full; down past empty empties it.
  Drag(k, 200, backend->Now());
  Settle();
  EXPECT_EQ(TheWheel().buckets[k].water, 10.0f);
  Drag(k, -200, backend->Now());
  Settle();
  EXPECT_EQ(TheWheel().buckets[k].water, 0.0f);
  EXPECT_EQ(TheWheel().reservoirLevel, 200.0f);
  EXPECT_NE(scene(-15), kWater);

  // The state file E writes holds it to the bit.
  Drag(3, 17, backend->Now());
  Settle();
  const float poured = TheWheel().buckets[3].water;
  EXPECT_EQ(Bits(poured), Bits(RateFromKnobs(2, 8)));  // 17 px: 2.83 l, to the tenth
  setenv("XDG_PICTURES_DIR", dir_.c_str(), 1);
  form->ExportState();
  unsetenv("XDG_PICTURES_DIR");
  const std::string saved = form->statusWhole.substr(form->statusWhole.find(dir_));
  const TStateRead r = ReadStateText(ReadFile(saved));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Bits(r.state.buckets[3].water), Bits(poured));
  EXPECT_EQ(Bits(r.state.reservoirLevel), Bits(TheWheel().reservoirLevel));
}

// Filled by hand and let go, the wheel runs from that water: the same bits as the model
// run headless from a copy of the state, frame for frame.
TEST_F(HandWater, the_wheel_let_go_runs_from_the_water_poured) {
  Drag(2, 60, backend->Now());
  Settle();
  ASSERT_EQ(TheWheel().buckets[2].water, 10.0f);
  TWheelState model = TheWheel();
  const uint32_t before = form->session.run.ModelEvents();
  Key(vkSpace, backend->Now());
  RunUntil(backend->Now() + 500 * kMs);
  Key(vkSpace, backend->Now());
  Settle();
  ASSERT_EQ(TheWheel().runState, rsPaused);
  const uint32_t frames = form->session.run.ModelEvents() - before;
  ASSERT_GT(frames, 10u);
  ApplyStart(model);
  EnterRunLoop(model);
  for (uint32_t i = 0; i < frames; ++i) ModelFrame(model, nullptr);
  EXPECT_EQ(Bits(TheWheel().wheelAngle), Bits(model.wheelAngle));
  EXPECT_EQ(Bits(TheWheel().wheelSpeed), Bits(model.wheelSpeed));
  EXPECT_EQ(Bits(TheWheel().buckets[2].water), Bits(model.buckets[2].water));
  // The full bucket, right of the top, turns the wheel clockwise.
  EXPECT_GT(TheWheel().wheelSpeed, 0.1f);
  // Once it has swung back (after 2 s) it is a pendulum.
  Key(vkSpace, backend->Now());
  RunUntil(backend->Now() + 4000 * kMs);
  EXPECT_EQ(form->modeText->Caption(), "pendulum");
}

// While the wheel runs, is paused or drains a drag on a bucket does what it always did:
// nothing, and the cursor stays the arrow.
TEST_F(HandWater, a_drag_does_nothing_while_the_wheel_is_not_at_rest) {
  Drag(2, 60, backend->Now());
  Settle();
  Key(vkSpace, backend->Now());
  RunUntil(backend->Now() + 200 * kMs);
  ASSERT_EQ(TheWheel().runState, rsRunning);
  // No inflow and no leak: only a hand could change the water.
  const float full = TheWheel().buckets[2].water;
  backend->PushMouseMove(BucketPoint(7).X, BucketPoint(7).Y, backend->Now());
  RunUntil(backend->Now() + 30 * kMs);
  EXPECT_EQ(backend->cursor, crDefault);
  Drag(7, 30, backend->Now());
  RunUntil(backend->Now() + 100 * kMs);
  EXPECT_EQ(TheWheel().buckets[7].water, 0.0f);
  Key(vkSpace, backend->Now());
  Settle();
  ASSERT_EQ(TheWheel().runState, rsPaused);
  Drag(7, 30, backend->Now());
  Drag(2, -30, backend->Now());
  Settle();
  EXPECT_EQ(TheWheel().buckets[7].water, 0.0f);
  EXPECT_EQ(TheWheel().buckets[2].water, full);
  EXPECT_EQ(backend->cursor, crDefault);
}

// A recording of a session with buckets filled by hand, before a run and after a stop,
// replays headless (kelvorra-trace's replay) to the window's state at every model event.
TEST_F(HandWater, a_recorded_hand_fill_replays_headless_bit_for_bit) {
  const std::string path = dir_ + "/hand.rec";
  form->SetSettings(40, 5, 10, 2);
  std::string error;
  ASSERT_TRUE(form->BeginRecording(path, error)) << error;
  form->session.run.AddObserver(&log);
  Drag(1, 45, backend->Now());
  Drag(12, 20, backend->Now());
  Settle();
  Key(vkSpace, backend->Now());
  RunUntil(backend->Now() + 800 * kMs);
  Key(vkS, backend->Now());
  Settle();
  ASSERT_EQ(TheWheel().runState, rsStopped);
  Drag(4, 33, backend->Now());
  Drag(4, -7, backend->Now());
  Settle();
  Key(vkSpace, backend->Now());
  RunUntil(backend->Now() + 600 * kMs);
  Key(vkR, backend->Now(), ssCtrl);
  RunUntil(backend->Now() + 30 * kMs);
  form->session.run.RemoveObserver(&log);
  ASSERT_FALSE(form->session.recorder->Recording());

  const TRecordingRead r = ReadRecordingText(ReadFile(path));
  ASSERT_TRUE(r.ok) << r.error;
  int water = 0;
  for (const TRecordedInput& in : r.recording.inputs) water += in.input.kind == inWater;
  EXPECT_GE(water, 4);  // at least one for each drag (moves in a row are taken as one)
  std::vector<std::string> window, replayed;
  for (const auto& [events, state] : log.states)
    if (events > r.recording.startFrame && events <= r.recording.endFrame) window.push_back(state);
  const std::string parted = ReplayHeadless(r.recording, [&](const TWheelState& w, uint32_t frame) {
    replayed.push_back(WriteStateText(w, frame, "3.0"));
    return true;
  });
  EXPECT_EQ(parted, "");
  ASSERT_EQ(replayed.size(), window.size());
  ASSERT_GT(window.size(), 50u);
  for (size_t i = 0; i < window.size(); ++i) ASSERT_EQ(replayed[i], window[i]) << "event " << i;
}

}  // namespace
