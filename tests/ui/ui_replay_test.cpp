// A long random run on the real main window, driven headless through its controls and
// keys, recorded as the program records it; the headless replay (kelvorra-trace's) must
// give the window's state at every model event, bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TraceRun.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"
#include "run/Replay.h"
#include "run/RunControl.h"
#include "sim/Recording.h"
#include "sim/Frame.h"
#include "sim/StateFile.h"
#include "ui/MainWindow.h"
#include "view/Valves.h"
#include "../WindowWheel.h"

namespace {

// Records random sessions on the real main window, replays the recordings without it and compares
// the wheel at every model event. QueueRandomSession queues timed inputs, Settle runs the
// application until they are used up, and TEventLog, while it is added as a run observer, notes a
// state text and a trace row for each event. ReplayHeadless then plays the recording and its
// callback builds the same two texts. Window and replay share the global wheel and the event
// counter, so the tests save both before a replay and restore them afterwards. Queue times are
// microseconds; kMs is a millisecond.
constexpr int64_t kMs = 1000;

// The window's state after every model event, as a state file and a trace row hold it.
struct TEventLog : TRunObserver {
  std::vector<std::pair<uint32_t, std::string>> states;
  std::vector<std::string> rows;
  void ModelEvent() override {
    const uint32_t events = MainWindow()->session.run.ModelEvents();
    states.emplace_back(events, WriteStateText(TheWheel(), events, "3.0"));
    char row[768];
    rows.emplace_back(row, size_t(FormatTraceRow(TheWheel(), events, row, sizeof row)));
  }
};

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = StartHeadlessWindow(app);
    form = MainWindow();
    form->Show();
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-replay-XXXXXX";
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
  static TPoint Centre(TControl* c) { return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2}; }
  void Click(TControl* c, int64_t due) {
    backend->PushMouseMove(Centre(c).X, Centre(c).Y, due);
    backend->PushMouseDown(Centre(c).X, Centre(c).Y, mbLeft, due);
    backend->PushMouseUp(Centre(c).X, Centre(c).Y, mbLeft, due);
  }
  void Key(TKeyCode k, int64_t due, TShiftState shift = 0) {
    backend->PushKeyDown(k, shift, false, due);
    backend->PushKeyUp(k, shift, due);
  }

  // Queues a random session of count inputs from now on: run commands, turns held for a
  // while, knobs, valves, clears, speeds and presets, at random moments.
  void QueueRandomSession(uint32_t seed, int count) {
    // The standard fixes mt19937's output for a seed, and a plain remainder, unlike the library
    // distributions, gives the same picks everywhere. A failing seed can therefore be run again.
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    int64_t t = backend->Now() + 50 * kMs;
    TRotaryKnob* const knobs[] = {form->fillWholeKnob, form->fillTenthsKnob, form->leakWholeKnob,
                                  form->leakTenthsKnob, form->frictionKnob};
    for (int i = 0; i < count; ++i) {
      // Gaps run from 5 to 404 ms.
      t += (5 + pick(400)) * kMs;
      // Doubled labels make an input more frequent; the inner pick(4) makes presets and vkR rarer,
      // at 1 in 56 each.
      switch (pick(14)) {
        case 0: case 1: Key(vkSpace, t); break;
        case 2: Key(vkS, t); break;
        case 3: {  // a turn, by key or by button, held for a while
          const int64_t held = (20 + pick(900)) * kMs;
          if (pick(2)) {
            const TKeyCode k = pick(2) ? vkLeft : vkRight;
            backend->PushKeyDown(k, 0, false, t);
            backend->PushKeyUp(k, 0, t + held);
          } else {
            TControl* b = pick(2) ? static_cast<TControl*>(form->leftBtn) : form->rightBtn;
            backend->PushMouseDown(Centre(b).X, Centre(b).Y, mbLeft, t);
            backend->PushMouseUp(Centre(b).X, Centre(b).Y, mbLeft, t + held);
          }
          // Moves on to the release, so the next input cannot fall inside the hold.
          t += held;
          break;
        }
        case 4: case 5: {
          TRotaryKnob* k = knobs[pick(5)];
          backend->PushMouseWheel(Centre(k).X, Centre(k).Y, pick(7) - 3, 0, t);
          break;
        }
        case 6: {
          // The index runs from 1 to 3; the rectangles are relative to machineView, whose corner
          // is added below.
          const TValveRect& v = valveHotspots[1 + pick(3)];
          const int x = form->machineView->Left() + (v.Left + v.Right) / 2;
          const int y = form->machineView->Top() + (v.Top + v.Bottom) / 2;
          backend->PushMouseMove(x, y, t);
          backend->PushMouseDown(x, y, mbLeft, t);
          backend->PushMouseUp(x, y, mbLeft, t);
          backend->PushMouseMove(x, y + 200, t);
          break;
        }
        case 7: Click(pick(2) ? form->clearClockBtn : form->clearPlotBtn, t); break;
        case 8: Key(pick(2) ? vkOemCloseBracket : vkOemOpenBracket, t); break;
        case 9: Click(form->slowBtn, t); break;
        case 10: Key(pick(2) ? vkAdd : vkSubtract, t); break;
        case 11: if (pick(4) == 0) Key(TKeyCode(vk1 + pick(6)), t); break;
        case 12: if (pick(4) == 0) Key(vkR, t); break;
        case 13: Click(pick(3) == 0 ? form->stopBtn : pick(2) ? form->startBtn : form->pauseBtn, t); break;
      }
    }
    // Lies after the last input, including the release of a held turn.
    end = t + 500 * kMs;
  }

  THeadlessBackend* backend = nullptr;
  std::unique_ptr<TApplication> app;
  TMainWindow* form = nullptr;
  TEventLog log;
  int64_t end = 0;
  std::string dir_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Replay, a_long_random_window_run_replays_headless_bit_for_bit) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string path = dir_ + "/run" + std::to_string(seed) + ".rec";
    log.states.clear();
    log.rows.clear();
    form->SetSettings(150, 5, 10, 2);
    std::string error;
    ASSERT_TRUE(form->BeginRecording(path, error)) << error;
    form->session.run.AddObserver(&log);
    QueueRandomSession(seed, 300);
    Key(vkR, end, ssCtrl);  // the recording ends
    Key(vkSpace, end + 10 * kMs);
    Key(vkS, end + 20 * kMs);
    Settle();
    form->session.run.RemoveObserver(&log);
    ASSERT_FALSE(form->session.recorder->Recording());
    // Nothing runs any more: the last key stops or pauses whatever went on.
    while (TheWheel().runState == rsRunning || TheWheel().runState == rsStopping) {
      Key(TheWheel().runState == rsRunning ? vkS : vkSpace, backend->Now() + 10 * kMs);
      Settle();
    }

    const TRecordingRead r = ReadRecordingText(ReadFile(path));
    ASSERT_TRUE(r.ok) << r.error;
    // A session that does little would prove little.
    EXPECT_GT(r.recording.inputs.size(), 150u);
    int turns = 0, starts = 0;
    for (const TRecordedInput& in : r.recording.inputs) {
      turns += in.input.kind == inTurn;
      starts += in.input.kind == inStart || in.input.kind == inResume;
    }
    EXPECT_GT(turns, 3);
    EXPECT_GT(starts, 3);
    ASSERT_GT(r.recording.endFrame, r.recording.startFrame + 1000);

    // The window's states up to the end of the recording, against the replay's.
    std::vector<std::pair<uint32_t, std::string>> window;
    std::vector<std::string> windowRows;
    for (size_t i = 0; i < log.states.size(); ++i)
      if (log.states[i].first > r.recording.startFrame && log.states[i].first <= r.recording.endFrame) {
        window.push_back(log.states[i]);
        windowRows.push_back(log.rows[i]);
      }
    std::vector<std::string> replayed, replayedRows;
    const std::string parted = ReplayHeadless(r.recording, [&](const TWheelState& w, uint32_t frame) {
      replayed.push_back(WriteStateText(w, frame, "3.0"));
      char row[768];
      replayedRows.emplace_back(row, size_t(FormatTraceRow(w, frame, row, sizeof row)));
      return true;
    });
    EXPECT_EQ(parted, "");
    ASSERT_EQ(replayed.size(), window.size());
    for (size_t i = 0; i < window.size(); ++i) {
      ASSERT_EQ(replayed[i], window[i].second) << "model event " << window[i].first;
      ASSERT_EQ(replayedRows[i], windowRows[i]) << "model event " << window[i].first;
    }
  }
}

// A replay whose reader goes away is ended at that event, not played on to its end.
TEST_F(Replay, a_false_from_the_reader_ends_the_headless_replay_there) {
  const std::string path = dir_ + "/short.rec";
  form->SetSettings(150, 5, 10, 2);
  std::string error;
  ASSERT_TRUE(form->BeginRecording(path, error)) << error;
  QueueRandomSession(4, 40);
  Key(vkR, end, ssCtrl);
  Key(vkS, end + 10 * kMs);
  Settle();
  const TRecordingRead r = ReadRecordingText(ReadFile(path));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_GT(r.recording.endFrame, r.recording.startFrame + 200);
  const TWheelState after = TheWheel();
  int calls = 0;
  uint32_t lastFrame = 0;
  const std::string parted = ReplayHeadless(r.recording, [&](const TWheelState&, uint32_t frame) {
    lastFrame = frame;
    return ++calls < 100;
  });
  EXPECT_EQ(parted, "");
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(lastFrame, r.recording.startFrame + 100);
  // Played to its end once more, it still plays it all.
  calls = 0;
  EXPECT_EQ(ReplayHeadless(r.recording, [&](const TWheelState&, uint32_t frame) {
              lastFrame = frame;
              return ++calls > 0;
            }),
            "");
  EXPECT_EQ(lastFrame, r.recording.endFrame);
  // The window's wheel is not the replay's.
  EXPECT_EQ(WriteStateText(TheWheel(), 0, "3.0"), WriteStateText(after, 0, "3.0"));
}

// The window plays a recording through before it shows only when that is quick: a long one
// is checked as it plays, one longer than a replay plays is refused at once, and a cut one
// is taken with a warning for the status. A recording that parts from its run near its end
// shows which were played through.
TEST_F(Replay, the_window_checks_only_short_recordings_before_it_shows) {
  TRecording r;
  r.program = "3.0";
  r.start = LoadTimeWheelState();
  ApplyReset(r.start);
  auto prepare = [&](uint32_t end, const std::string& name, bool parts, bool cut = false) {
    r.inputs = {{0, {inFill, 150}, 0}, {0, {inStart, 0}, 0}};
    // A start while running: the wheel does not take it.
    if (parts) r.inputs.push_back({end - 10, {inStart, 0}, 0});
    r.endFrame = end;
    std::string text = WriteRecordingText(r);
    if (cut) text = text.substr(0, text.rfind(std::to_string(end) + " end"));
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return form->PrepareReplay(path);
  };
  EXPECT_EQ(prepare(500, "short.rec", false), "");
  EXPECT_EQ(form->replayWarning, "");
  const std::string parted = prepare(500, "parted.rec", true);
  EXPECT_NE(parted.find("does not take"), std::string::npos) << "a short recording is played through first: " << parted;
  EXPECT_EQ(prepare(100000, "long.rec", true), "") << "a long one is checked as it plays";
  const std::string refused = prepare(1000000, "endless.rec", false);
  EXPECT_NE(refused.find("more than the 360000"), std::string::npos) << refused;
  EXPECT_EQ(prepare(700, "cut.rec", false, true), "");
  EXPECT_NE(form->replayWarning.find("cut short"), std::string::npos) << form->replayWarning;
}

}  // namespace

TEST_F(Replay, a_running_state_with_a_request_to_end_runs_on_in_the_window_as_in_the_trace_tool) {
  // Saved in the frame a close was asked for: running, with the loop's end requested.
  TTraceOptions o;
  o.fillWhole = 15;
  o.leakTenths = 5;
  TTraceRun before(o);
  for (int i = 0; i < 700; ++i) before.Frame();
  TWheelState saved = before.State();
  saved.stopRequest = true;
  const std::string path = dir_ + "/closing.state";
  std::ofstream(path, std::ios::binary) << WriteStateText(saved, 700, "3.0");

  ASSERT_EQ(form->LoadState(path), "");
  form->session.run.AddObserver(&log);
  Key(vkSpace, backend->Now() + 300 * kMs);  // a pause ends the run
  Settle();
  form->session.run.RemoveObserver(&log);
  ASSERT_GT(log.rows.size(), 10u) << "the window ran no frame";
  EXPECT_EQ(TheWheel().runState, rsPaused);

  TWheelState read;
  uint32_t frame = 0;
  std::string error;
  TTraceOptions fromFile;
  fromFile.statePath = path;
  ASSERT_TRUE(ReadTraceState(fromFile, read, frame, &error)) << error;
  TTraceRun tool(fromFile, read, frame);
  for (size_t i = 0; i < log.rows.size(); ++i) {
    tool.Frame();
    char row[768];
    ASSERT_EQ(log.rows[i], std::string(row, size_t(FormatTraceRow(tool.State(), tool.FrameNumber(), row, sizeof row))))
        << "frame " << i;
  }
}

namespace {

// A run carried on from a file, not begun with start, keeps its angle box up to date: the
// box shows the angle of the last frame drawn, not the one the file held.
TEST_F(Replay, the_angle_box_follows_a_run_carried_on_from_a_state_file_or_a_recording) {
  TTraceOptions o;
  o.fillWhole = 15;
  o.leakTenths = 5;
  TTraceRun before(o);
  for (int i = 0; i < 700; ++i) before.Frame();
  const TWheelState saved = before.State();
  ASSERT_EQ(saved.runState, rsRunning);
  const std::string loaded = IntToStr(AngleReadout(saved.wheelAngle));

  const std::string statePath = dir_ + "/running.state";
  std::ofstream(statePath, std::ios::binary) << WriteStateText(saved, 700, "3.0");
  TRecording r;
  r.program = "3.0";
  r.running = true;
  r.start = saved;
  r.startFrame = 700;
  r.endFrame = 1200;
  const std::string recordingPath = dir_ + "/running.rec";
  std::ofstream(recordingPath, std::ios::binary) << WriteRecordingText(r);

  struct Way {
    const char* why;
    std::function<std::string()> open;  // the reason it was refused, or empty
  };
  const Way ways[] = {
      {"--state", [&] { return form->LoadState(statePath); }},
      {"--replay", [&] {
         const std::string why = form->PrepareReplay(recordingPath);
         if (why.empty()) form->PlayReplay();
         return why;
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.why);
    ASSERT_EQ(w.open(), "");
    EXPECT_EQ(form->angleText->Caption(), loaded);
    // Frames for 400 ms, then held: a pause here, the replay's own hold there.
    Key(vkSpace, backend->Now() + 400 * kMs);
    Settle();
    const std::string now = IntToStr(AngleReadout(TheWheel().wheelAngle));
    ASSERT_NE(now, loaded) << "the wheel turned meanwhile";
    EXPECT_EQ(form->angleText->Caption(), now);
    if (form->session.replay) form->session.replay->Abandon();
    form->session.run.Halt();
  }
  // A run begun with start leaves the box empty while it runs, as ever.
  const int64_t t = backend->Now();
  Key(vkR, t);
  Key(vkSpace, t + 10 * kMs);
  Key(vkSpace, t + 300 * kMs);
  Settle();
  EXPECT_EQ(TheWheel().runState, rsPaused);
  EXPECT_EQ(form->angleText->Caption(), "");
}

}  // namespace
