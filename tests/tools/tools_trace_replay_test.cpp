// kelvorra-trace --replay: the recorded run's rows, and bad recordings refused with one
// line naming the file and its line, before any output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TraceReplay.h"
#include "TraceRun.h"
#include "OutputLines.h"
#include "TraceTestSupport.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "sim/Recording.h"

namespace {
// From the opening state: fill 15, start, and a stop at frame 300; the drain's end and a
// turn of 20 steps after it.
TRecording Sample() {
  TRecording r;
  r.program = "3.0";
  r.start = LoadTimeWheelState();
  ApplyReset(r.start);
  r.inputs = {{0, {inFill, 150}, 0}, {0, {inStart, 0}, 0}, {300, {inStop, 0}, 0}};
  return r;
}

class TraceReplay : public TTraceFolderTest {};
}  // namespace

// The rows of a start and a stop are the trace tool's own run with --stop-at: the replay
// goes through the window's run control, the trace through the model's frames directly.
TEST_F(TraceReplay, a_start_and_a_stop_replay_as_the_trace_runs_them) {
  const TProcessResult plain = RunTraceTool({"--fill", "15", "--stop-at", "301"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Find where the drain ends: the plain run's last row.
  const std::vector<std::string> rows = Lines(plain.out);
  const uint32_t drained = uint32_t(std::stoul(rows.back().substr(0, rows.back().find(','))));
  TRecording r = Sample();
  r.endFrame = drained + 1;  // the drain's end is an event of its own
  const TProcessResult replay = RunTraceTool({"--replay", Write("run.rec", WriteRecordingText(r))});
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::vector<std::string> replayed = Lines(replay.out);
  ASSERT_EQ(replayed.size(), rows.size() + 1);
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(replayed[i], rows[i]) << "row " << i;
  // The drain's end: the resting wheel again, one frame on.
  EXPECT_EQ(replayed.back().substr(replayed.back().find(',')), rows.back().substr(rows.back().find(',')));
}

TEST_F(TraceReplay, a_bad_recording_is_one_line_naming_it_and_no_output) {
  TRecording r = Sample();
  r.endFrame = 400;
  const std::string good = WriteRecordingText(r);
  TRecording early = Sample();
  early.inputs.push_back({301, {inStart, 0}, 0});  // the wheel still drains
  early.endFrame = 400;
  TRecording beyond = Sample();
  beyond.inputs.pop_back();
  beyond.inputs.push_back({300, {inPause, 0}, 0});
  beyond.endFrame = 500;  // paused at 300: nothing moves it on
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"missing file", {"--replay", dir_ + "/none.rec"}, "No such file"},
      {"truncated", {"--replay", Write("cut.rec", good.substr(0, good.size() - 4))}, ": line "},
      {"newer format", {"--replay", Write("new.rec", "kelvorra-recording 9\n" + good.substr(good.find('\n') + 1))},
       "line 1: written by a newer"},
      {"an input the wheel does not take", {"--replay", Write("early.rec", WriteRecordingText(early))},
       "does not take \"start\" at frame 301"},
      {"an end that never comes", {"--replay", Write("beyond.rec", WriteRecordingText(beyond))}, "rests at frame 300"},
      {"with a knob", {"--replay", Write("ok.rec", good), "--fill", "1"}, "--fill cannot be given with --replay"},
      {"with extra columns", {"--extra", "--replay", Write("ok2.rec", good)}, "--extra cannot be given with --replay"},
      {"no file name", {"--replay="}, "--replay needs a file name"},
  };
  for (const Case& c : cases) {
    const TProcessResult res = RunTraceTool(c.args);
    EXPECT_EQ(res.status, 2) << c.why << ": " << res.err;
    EXPECT_TRUE(res.out.empty()) << c.why;
    EXPECT_EQ(Lines(res.err).size(), 1u) << c.why << ": " << res.err;
    EXPECT_NE(res.err.find(c.says), std::string::npos) << c.why << ": " << res.err;
  }
}
