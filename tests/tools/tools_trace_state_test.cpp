// kelvorra-trace --state: a run goes on from a state file exactly as it would have gone on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TraceRun.h"
#include "OutputLines.h"
#include "TraceTestSupport.h"
#include "sim/Frame.h"
#include "sim/StateFile.h"

namespace {
// A state file of a run with these options after frames frames.
std::string StateAfter(const std::vector<std::string>& args, uint32_t frames, int runState = -1) {
  std::vector<const char*> argv{"kelvorra-trace"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const TTraceArgsResult a = ParseTraceArgs(int(argv.size()), argv.data());
  EXPECT_TRUE(a.ok) << a.error;
  TTraceRun run(a.options);
  for (uint32_t i = 0; i < frames; ++i) run.Frame();
  TWheelState w = run.State();
  if (runState == rsStopping) ApplyStop(w);  // as the stop leaves it: the pump off
  else if (runState >= 0) w.runState = uint8_t(runState);
  return WriteStateText(w, run.FrameNumber(), "3.0");
}

// The state after 500 chaotic frames, moved to the given frame number and clock.
std::string StateAt(uint32_t frame, uint64_t simTimeMs) {
  std::vector<const char*> argv{"kelvorra-trace", "--fill", "15", "--leak", "0.5"};
  const TTraceArgsResult a = ParseTraceArgs(int(argv.size()), argv.data());
  TTraceRun run(a.options);
  for (int i = 0; i < 500; ++i) run.Frame();
  TWheelState w = run.State();
  w.simTimeMs = simTimeMs;
  return WriteStateText(w, frame, "3.0");
}

// The first two columns of a row as numbers.
std::pair<unsigned long long, unsigned long long> FrameAndClock(const std::string& row) {
  const size_t comma = row.find(',');
  return {std::stoull(row.substr(0, comma)), std::stoull(row.substr(comma + 1, row.find(',', comma + 1)))};
}

class TraceState : public TTraceFolderTest {};
}  // namespace

// One run of 3000 frames is compared with 1000 frames saved to a file plus 2000 run from it. The
// knobs are not given again, so they have to come out of the state file.
TEST_F(TraceState, a_run_from_a_state_goes_on_as_the_uninterrupted_run) {
  const std::vector<std::string> chaotic = {"--fill", "15", "--leak", "0.5"};
  const TProcessResult whole = RunTraceTool({"--fill", "15", "--leak", "0.5", "--frames", "3000", "--extra"});
  ASSERT_EQ(whole.status, 0);
  const std::string state = Write("run.state", StateAfter(chaotic, 1000));
  const TProcessResult rest = RunTraceTool({"--state", state, "--frames", "2000", "--extra"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  const std::vector<std::string> a = Lines(whole.out), b = Lines(rest.out);
  // The header and 2000 rows.
  ASSERT_EQ(b.size(), 2001u);
  EXPECT_EQ(a[0], b[0]);
  for (size_t i = 1; i < b.size(); ++i) {
    // The turns column counts from where each run began; the 22 columns before it are the same.
    const std::string& x = a[1000 + i];
    // Row 0 is the header in both outputs, so b[1] is frame 1001 and pairs with a[1001].
    const std::string& y = b[i];
    ASSERT_EQ(x.substr(0, x.find(",", 0)), y.substr(0, y.find(",", 0))) << "frame numbers go on";
    size_t cx = 0, cy = 0;
    // Each find starts one past the last comma. After 22 steps cx and cy stand on the comma that
    // ends column 22, and the substr calls below cut there.
    for (int c = 0; c < 22; ++c) cx = x.find(',', cx + 1), cy = y.find(',', cy + 1);
    ASSERT_EQ(x.substr(0, cx), y.substr(0, cy)) << "frame " << i + 1000;
  }
}

// The three files hold the same wheel after 800 frames and differ only in run state, so a
// difference in the rows comes from that state or from --perturb.
TEST_F(TraceState, paused_resumes_draining_drains_and_a_twin_parts_from_it) {
  const std::vector<std::string> chaotic = {"--fill", "15", "--leak", "0.5"};
  const std::string paused = Write("paused.state", StateAfter(chaotic, 800, rsPaused));
  const std::string running = Write("running.state", StateAfter(chaotic, 800));
  const TProcessResult p = RunTraceTool({"--state", paused, "--frames", "300"});
  const TProcessResult r = RunTraceTool({"--state", running, "--frames", "300"});
  ASSERT_EQ(p.status, 0) << p.err;
  // A resume arms the stall countdown afresh, which a moving wheel never reads: the same rows.
  EXPECT_EQ(p.out, r.out);
  const std::string draining = Write("draining.state", StateAfter(chaotic, 800, rsStopping));
  // No --frames here: the drain itself ends the run.
  const TProcessResult d = RunTraceTool({"--state", draining});
  ASSERT_EQ(d.status, 0) << d.err;
  const std::vector<std::string> rows = Lines(d.out);
  ASSERT_GT(rows.size(), 2u);
  EXPECT_NE(rows.back().find(",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), std::string::npos) << rows.back();
  const TProcessResult twin = RunTraceTool({"--state", running, "--frames", "300", "--perturb", "1e-6"});
  ASSERT_EQ(twin.status, 0) << twin.err;
  // The nudge must show in the rows but leave their number alone.
  EXPECT_NE(twin.out, r.out);
  EXPECT_EQ(Lines(twin.out).size(), Lines(r.out).size());
}

// The first frame after the state's is a stop that comes: it drains and ends.
TEST_F(TraceState, a_stop_just_after_the_state_drains_and_ends) {
  const std::string state = Write("run.state", StateAfter({"--fill", "15", "--leak", "0.5"}, 500));
  const TProcessResult r = RunTraceTool({"--state", state, "--stop-at", "501", "--every", "100000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows.back().find(",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), std::string::npos) << rows.back();
}

TEST_F(TraceState, a_bad_state_file_is_one_line_naming_it_and_no_output) {
  const std::string good = StateAfter({"--fill", "15", "--leak", "0.5"}, 500);
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"missing file", {"--state", dir_ + "/none.state"}, "No such file"},
      {"a folder", {"--state", dir_}, ""},
      {"truncated", {"--state", Write("cut.state", good.substr(0, good.size() / 2))}, ": line "},
      {"newer format", {"--state", Write("new.state", "kelvorra-state 2\n" + good.substr(good.find('\n') + 1))},
       "line 1: written by a newer"},
      {"with a knob", {"--state", Write("ok.state", good), "--leak", "1"}, "--leak cannot be given with --state"},
      {"no file name", {"--state="}, "--state needs a file name"},
      // The state is at frame 500: a stop there or before would never come.
      {"a stop at the state's frame", {"--state", Write("at.state", good), "--stop-at", "500"},
       "--stop-at 500 is not after the state's frame 500"},
      {"a stop before it", {"--state", Write("before.state", good), "--stop-at", "1"}, "--stop-at 1 is not after"},
  };
  for (const Case& c : cases) {
    const TProcessResult r = RunTraceTool(c.args);
    EXPECT_EQ(r.status, 2) << c.why << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.why;
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.why << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.why << ": " << r.err;
  }
}

TEST_F(TraceState, frame_numbers_and_the_clock_do_not_wrap_near_their_limits) {
  // The clock goes past 2^32 ms, 10 ms a frame, as it does from 0.
  const TProcessResult clock = RunTraceTool({"--state", Write("clock.state", StateAt(7, 4294967290ull)), "--frames", "3"});
  ASSERT_EQ(clock.status, 0) << clock.err;
  const std::vector<std::string> rows = Lines(clock.out);
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(FrameAndClock(rows[i]).first, 7 + i) << rows[i];
    EXPECT_EQ(FrameAndClock(rows[i]).second, 4294967290ull + 10 * i) << rows[i];
  }
  // The last frame numbers a run can reach are shown; a run that would pass them is refused.
  const TProcessResult last = RunTraceTool({"--state", Write("last.state", StateAt(4294967293u, 0)), "--frames", "2"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(FrameAndClock(Lines(last.out).back()).first, 4294967295ull);
  struct Case {
    uint32_t frame;
    std::vector<std::string> more;
  };
  const Case refused[] = {{4294967295u, {}}, {4294967293u, {"--frames", "3"}}, {4294967000u, {"--frames", "1000"}}};
  for (const Case& c : refused) {
    std::vector<std::string> args{"--state", Write("far.state", StateAt(c.frame, 0))};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const TProcessResult r = RunTraceTool(args);
    EXPECT_EQ(r.status, 2) << c.frame << ": " << r.out.substr(0, 200);
    EXPECT_TRUE(r.out.empty()) << c.frame;
    EXPECT_NE(r.err.find("4294967295"), std::string::npos) << r.err;
  }
  // A draining wheel's rows end when it rests, however many there are: it needs room for that.
  std::string draining = StateAt(4294967200u, 0);
  draining.replace(draining.find("runState 1"), 10, "runState 3");
  const TProcessResult d = RunTraceTool({"--state", Write("drain.state", draining)});
  EXPECT_EQ(d.status, 2) << d.out.substr(0, 200);
}

TEST_F(TraceState, a_perturbation_the_states_angle_cannot_hold_is_refused) {
  const std::string state = Write("run.state", StateAt(500, 5000));
  const TProcessResult plain = RunTraceTool({"--state", state, "--frames", "5"});
  for (const char* tiny : {"1e-12", "-1e-12", "1e-9"}) {
    const TProcessResult r = RunTraceTool({"--state", state, "--frames", "5", "--perturb", tiny});
    EXPECT_EQ(r.status, 2) << tiny << ": " << r.out;
    EXPECT_TRUE(r.out.empty()) << tiny;
    EXPECT_NE(r.err.find("--perturb"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("resolution"), std::string::npos) << r.err;
  }
  const TProcessResult twin = RunTraceTool({"--state", state, "--frames", "5", "--perturb", "1e-6"});
  ASSERT_EQ(twin.status, 0) << twin.err;
  EXPECT_NE(Lines(twin.out)[1], Lines(plain.out)[1]) << "a perturbation the angle holds makes a twin";
}
