// kelvorra-trace --replay: the recorded run's rows, and bad recordings refused with one
// line naming the file and its line, before any output.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// Water poured by hand before the start replays as the trace tool's own start with that
// water (--waters), which sets the buckets without any input: row for row the same.
TEST_F(TraceReplay, water_poured_by_hand_replays_as_the_trace_starts_with_it) {
  const TProcessResult plain =
      RunTraceTool({"--fill", "15", "--waters", "0,0,0,10,0,0,0,0,0,2.5,0,0,0,0,0", "--frames", "400"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  TRecording r = Sample();
  r.inputs = {{0, {inWater, 100, 3}, 0}, {0, {inWater, 40, 9}, 0}, {0, {inWater, 25, 9}, 0},
              {0, {inFill, 150}, 0},     {0, {inStart, 0}, 0}};
  r.endFrame = 400;
  const TProcessResult replay = RunTraceTool({"--replay", Write("hand.rec", WriteRecordingText(r))});
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::vector<std::string> rows = Lines(plain.out), replayed = Lines(replay.out);
  ASSERT_EQ(replayed.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(replayed[i], rows[i]) << "row " << i;
}

TEST_F(TraceReplay, a_bad_recording_is_one_line_naming_it_and_no_output) {
  TRecording r = Sample();
  r.endFrame = 400;
  const std::string good = WriteRecordingText(r);
  TRecording early = Sample();
  early.inputs.push_back({301, {inStart, 0}, 0});  // the wheel still drains
  early.endFrame = 400;
  TRecording endless = Sample();
  endless.endFrame = 1000000;  // a run of 2.8 hours: refused at once, not played for minutes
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
      {"cut in its head", {"--replay", Write("cut.rec", good.substr(0, good.find("wheelSpeed")))}, ": line "},
      {"newer format", {"--replay", Write("new.rec", "kelvorra-recording 9\n" + good.substr(good.find('\n') + 1))},
       "line 1: written by a newer"},
      {"an input the wheel does not take", {"--replay", Write("early.rec", WriteRecordingText(early))},
       "does not take \"start\" at frame 301"},
      {"an end that never comes", {"--replay", Write("beyond.rec", WriteRecordingText(beyond))}, "rests at frame 300"},
      {"longer than a replay plays", {"--replay", Write("endless.rec", WriteRecordingText(endless))},
       "runs 1000000 frames past its start, more than the 360000"},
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

// A recording whose program was killed before its end line: the rows up to its last whole
// line, exactly those of the whole recording, and one warning on stderr.
TEST_F(TraceReplay, a_cut_recording_replays_up_to_its_last_whole_line_with_a_warning) {
  TRecording r = Sample();
  r.endFrame = 400;
  const std::string good = WriteRecordingText(r);
  const TProcessResult whole = RunTraceTool({"--replay", Write("whole.rec", good)});
  ASSERT_EQ(whole.status, 0) << whole.err;
  // Cut inside the end line: the stop at frame 300 is the last whole line.
  const TProcessResult cut = RunTraceTool({"--replay", Write("cut.rec", good.substr(0, good.size() - 3))});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const std::vector<std::string> all = Lines(whole.out), part = Lines(cut.out);
  ASSERT_GT(part.size(), 2u);
  ASSERT_LT(part.size(), all.size());
  for (size_t i = 0; i < part.size(); ++i) ASSERT_EQ(part[i], all[i]) << "row " << i;
  EXPECT_EQ(part.back().rfind("300,", 0), 0u) << part.back();
  ASSERT_EQ(Lines(cut.err).size(), 1u) << cut.err;
  EXPECT_NE(cut.err.find("cut short"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("up to frame 300"), std::string::npos) << cut.err;
  EXPECT_EQ(whole.err, "");
}

// What is not a file of ours is refused with its reason in one line, at once: a folder, a
// FIFO nobody writes (it would block for ever), a device, a file past the read cap. What a
// file says is quoted with its control bytes escaped, a NUL included.
TEST_F(TraceReplay, inputs_that_are_not_plain_files_of_ours_are_refused_with_the_reason) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_ + "/big.rec";
  {
    std::ofstream(big) << "kelvorra-recording 1\n";
    ASSERT_EQ(truncate(big.c_str(), off_t(65) << 20), 0);  // sparse: costs no disk
  }
  TRecording r = Sample();
  r.endFrame = 400;
  const std::string good = WriteRecordingText(r);
  const size_t last = good.rfind("400 end");
  const std::string escape = good.substr(0, last) + "301 \x1b]0;PWNED\x07\n400 end\n";
  const std::string nul = good.substr(0, last) + std::string("301 a\0b\n400 end\n", 14);
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"a folder as the recording", {"--replay", dir_}, "is a folder"},
      {"a folder as the state", {"--state", dir_}, "is a folder"},
      {"a FIFO as the recording", {"--replay", fifo}, "not a regular file"},
      {"a FIFO as the state", {"--state", fifo}, "not a regular file"},
      {"a device", {"--state", "/dev/zero"}, "not a regular file"},
      {"past the read cap", {"--replay", big}, "longer than 64 MiB"},
      {"terminal escapes in an input", {"--replay", Write("esc.rec", escape)}, "\"\\x1b]0;PWNED\\x07\" is not an input"},
      {"a NUL in an input", {"--replay", Write("nul.rec", nul)}, "\"a\\x00b\" is not an input"},
  };
  for (const Case& c : cases) {
    const TProcessResult res = RunTraceTool(c.args);
    EXPECT_EQ(res.status, 2) << c.why << ": " << res.err;
    EXPECT_TRUE(res.out.empty()) << c.why;
    EXPECT_EQ(Lines(res.err).size(), 1u) << c.why << ": " << res.err;
    EXPECT_NE(res.err.find(c.says), std::string::npos) << c.why << ": " << res.err;
    for (char ch : res.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.why << ": " << res.err;
  }
}
