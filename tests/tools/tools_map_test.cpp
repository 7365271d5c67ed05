// kelvorra-map: its classifier, the finite-size exponent and the 0-1 test on the wheel, identical results whatever
// the workers and shards, the PNG writer, and its refusals of bad input.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MapArgs.h"
#include "MapDiagram.h"
#include "MapOutput.h"
#include "MapProgress.h"
#include "sim/MapRun.h"
#include "MapSection.h"
#include "MapSweep.h"
#include "io/PngWrite.h"
#include "io/ReplacingFile.h"
#include "OutputLines.h"
#include "Picture.h"
#include "TraceRun.h"
#include "sim/ChaosMeasure.h"
#include "sim/Frame.h"

namespace {
// Short runs keep the suite quick; the settings below were found by running the model
// with exactly these times, and the model is deterministic.
TPointSettings ShortPoint(int fill, int leak) {
  TPointSettings p;
  p.fillTenths = fill;
  p.leakTenths = leak;
  p.transientFrames = 3000;
  p.measuredFrames = 12000;
  return p;
}

const TPointStats& Measured(int fill, int leak) {
  static std::map<std::pair<int, int>, TPointStats> cache;
  auto it = cache.find({fill, leak});
  if (it == cache.end()) it = cache.emplace(std::make_pair(fill, leak), MeasurePoint(ShortPoint(fill, leak))).first;
  return it->second;
}

struct TClassCase {
  int fill, leak;  // tenths
  TRegime expected;
};

class MapClassTest : public ::testing::TestWithParam<TClassCase> {};

TEST_P(MapClassTest, model_run_falls_in_the_class_seen_for_it) {
  const TClassCase& c = GetParam();
  const TPointStats& s = Measured(c.fill, c.leak);
  EXPECT_EQ(ClassifyPoint(s), c.expected) << "reversals " << s.reversals << " period " << s.period << " rest "
                                          << s.restShare << " fsle " << s.fsle << " K " << s.k01 << " max speed "
                                          << s.maxSpeed;
}

// 30 s transient, 120 s measured.
INSTANTIATE_TEST_SUITE_P(SeenInRuns, MapClassTest,
                         ::testing::Values(TClassCase{50, 50, rgRest},               // leaks faster than it fills
                                           TClassCase{200, 80, rgStickSlip},         // at rest 99 %, one twitch
                                           TClassCase{180, 70, rgPendulum},          // 2.45 s half swings
                                           TClassCase{150, 5, rgChaoticReversals},   // irregular reversals
                                           TClassCase{170, 15, rgChaoticRotation},   // one way, speed chaotic
                                           TClassCase{140, 20, rgDisagree}));        // twins stay, K says chaos

TEST(MapLyapunov, pendulum_reports_its_period_and_rest_its_share) {
  const TPointStats& p = Measured(180, 70);
  EXPECT_EQ(p.period, 1);
  EXPECT_NEAR(p.periodSeconds, 2.45, 0.02);  // half a swing, as the trace shows it
  EXPECT_NEAR(p.netTurns, 0, 0.1);
  EXPECT_EQ(Measured(50, 50).restShare, 1.0);
  EXPECT_GT(Measured(200, 80).restShare, kStickSlipShare);
  EXPECT_GT(std::fabs(Measured(100, 10).netTurns), 5);
}

// The pendulum and a quasi-periodic rotation under the map's defaults: no positive exponent,
// no chaos by the 0-1 test.
struct TRegularCell {
  int fill, leak, valves;
  TRegime expected;
};
TTraceOptions CellOptions(const TRegularCell& c) {
  TTraceOptions o;
  o.fillWhole = c.fill / 10;
  o.fillTenths = c.fill % 10;
  o.leakWhole = c.leak / 10;
  o.leakTenths = c.leak % 10;
  o.valveMask = c.valves;
  return o;
}
const TRegularCell kRegularCells[] = {{180, 70, 2, rgPendulum}, {10, 5, 7, rgRegularRotation}};

class MapRegularCell : public ::testing::TestWithParam<TRegularCell> {};

TEST_P(MapRegularCell, scores_no_chaos_under_the_map_defaults) {
  const TRegularCell& c = GetParam();
  TPointSettings p;
  p.fillTenths = c.fill;
  p.leakTenths = c.leak;
  p.valveMask = c.valves;
  p.transientFrames = 30000;
  p.measuredFrames = 12000;
  const TPointStats s = MeasurePoint(p);
  EXPECT_EQ(ClassifyPoint(s), c.expected);
  EXPECT_LE(s.fsle, kChaosExponent) << "used " << s.fsleUsed;
  EXPECT_LE(s.k01, kChaosK);
}

// Independently of the measures: twins a hundredth apart after the transient never come
// near the upper scale in five minutes.
TEST_P(MapRegularCell, twins_stay_together) {
  const TRegularCell& c = GetParam();
  TWheelState a = TraceStartState(CellOptions(c));
  for (int f = 0; f < 30000; ++f) ModelFrame(a, nullptr);
  TChaosRandom rng{1};
  TWheelState b = RandomTwin(a, 1e-2L, rng);
  long double widest = 0;
  for (int f = 0; f < 30000; ++f) {
    ModelFrame(a, nullptr);
    ModelFrame(b, nullptr);
    widest = std::max(widest, WheelSeparation(a, b));
  }
  EXPECT_LT(static_cast<double>(widest), static_cast<double>(kFsleUpper));
}

INSTANTIATE_TEST_SUITE_P(PendulumAndTorus, MapRegularCell, ::testing::ValuesIn(kRegularCells));

// A wheel that reverses chaotically for minutes and then comes to rest: the class is where
// it settled, from when, and the chaos before it is named. Checked on the run itself: at
// rest from then on, and reversing before.
TEST(MapSettling, transient_chaos_is_named_with_where_and_when_it_settled) {
  TPointSettings p = FixedSettings(TMapOptions{});
  p.fillTenths = 120;
  p.leakTenths = 40;
  const TPointResult r = SettledPoint(p);
  EXPECT_EQ(r.regime, rgRest);
  EXPECT_EQ(r.transient, trChaos);
  EXPECT_EQ(r.settledSeconds, 780);

  TTraceOptions o;
  o.fillWhole = 12;
  o.leakWhole = 4;
  TWheelState w = TraceStartState(o);
  double fastestLate = 0;
  int reversalsEarly = 0, way = 0;
  for (int f = 0; f < 102000; ++f) {
    ModelFrame(w, nullptr);
    const double v = w.wheelSpeed;
    if (f >= 78000) fastestLate = std::max(fastestLate, std::fabs(v));
    const int now = v > kRestSpeed ? 1 : v < -kRestSpeed ? -1 : way;
    if (f >= 30000 && f < 66000 && way != 0 && now != way) ++reversalsEarly;
    way = now;
  }
  EXPECT_LT(fastestLate, kRestSpeed);
  EXPECT_GE(reversalsEarly, 3);
}

TEST(MapSettling, a_settled_wheel_needs_two_windows_that_agree) {
  TPointSettings p = FixedSettings(TMapOptions{});
  p.fillTenths = 150;
  p.leakTenths = 5;
  const TPointResult r = SettledPoint(p);
  EXPECT_EQ(r.regime, rgChaoticReversals);
  EXPECT_EQ(r.transient, trNone);
  EXPECT_EQ(r.settledSeconds, 300) << "the first two windows agree";
  // The cell's measurement is the later window's: the same as measuring it alone.
  const std::vector<TPointStats> w = MeasureWindows(p, 2, nullptr, nullptr);
  EXPECT_EQ(r.stats.reversals, w[1].reversals);
  EXPECT_EQ(r.stats.fsle, w[1].fsle);
}

// Both measures on chaotic wheels, and twins that do part.
TEST(MapChaosMeasure, chaotic_wheels_score_by_both_measures) {
  for (const auto& [fill, leak] : {std::pair{150, 5}, std::pair{170, 15}}) {
    const TPointStats& s = Measured(fill, leak);
    EXPECT_GT(s.fsleLow, kChaosExponent) << fill << "/" << leak;
    EXPECT_GT(s.k01, kChaosK) << fill << "/" << leak;
    EXPECT_GE(s.fsleUsed, 0.9) << fill << "/" << leak;
    EXPECT_LE(s.fsleLow, s.fsle);
    EXPECT_GE(s.fsleHigh, s.fsle);
  }
}

// Their speed jitters about zero and the nudge moves them a degree: neither is divergence.
TEST(MapChaosMeasure, resting_and_stalled_wheels_score_no_positive_exponent) {
  for (const auto& [fill, leak] : {std::pair{50, 50}, std::pair{20, 10}, std::pair{200, 80}}) {
    const TPointStats& s = Measured(fill, leak);
    EXPECT_FALSE(s.fsle > kChaosExponent) << fill << "/" << leak << ": " << s.fsle << " used " << s.fsleUsed;
  }
}

// The rules at their edges, on made-up numbers.
struct TRuleCase {
  const char* why;
  double maxSpeed, restShare;
  uint32_t reversals;
  int period;
  double fsle;
  TRegime expected;
  uint32_t frames = 0;  // the stretch's length, for the reversal rate
  double k01 = -1;      // K; below 0: agreeing with the exponent (0.9 or 0.1)
};

TEST(MapClassifier, rules_at_their_thresholds) {
  const double nan = std::nan("");
  const TRuleCase cases[] = {
      {"never reaches the dead band", 0.0999, 1, 0, 0, nan, rgRest},
      {"speed not a number counts as rest", nan, 1, 0, 0, nan, rgRest},
      {"moves, at rest half the time", 0.5, 0.5, 4, 0, 2, rgStickSlip},
      {"at rest just under half", 0.5, 0.4999, 0, 0, 0, rgRegularRotation},
      {"one way, exponent at the margin", 2, 0, 0, 0, kChaosExponent, rgRegularRotation},
      {"one way, exponent above it", 2, 0, 0, 0, 0.1001, rgChaoticRotation},
      {"one way, no estimate", 2, 0, 0, 0, nan, rgRegularRotation},
      {"two reversals, chaotic", 2, 0, 2, 0, 0.5, rgChaoticRotation},
      {"three reversals in 120 s, chaotic", 2, 0, 3, 0, 0.5, rgChaoticReversals, 12000},
      {"three in 240 s: below the rate", 2, 0, 3, 0, 0.5, rgChaoticRotation, 24000},
      {"five in 240 s: below the rate", 2, 0, 5, 0, 0.5, rgChaoticRotation, 24000},
      {"six in 240 s: at the rate", 2, 0, 6, 0, 0.5, rgChaoticReversals, 24000},
      {"three in 60 s: the fewest counted", 2, 0, 3, 0, 0.5, rgChaoticReversals, 6000},
      {"few reversals, not chaotic", 2, 0, 4, 0, 0.05, rgUnsettled, 24000},
      {"two reversals, not chaotic", 2, 0, 2, 0, 0.05, rgUnsettled},
      {"three reversals with a period", 1, 0.3, 3, 2, 0.8, rgPendulum},
      {"three reversals, no period, positive", 1, 0.3, 3, 0, 0.11, rgChaoticReversals},
      {"reversals, no period, exponent at the margin", 1, 0.3, 30, 0, kChaosExponent, rgUnsettled},
      // The two measures one against the other.
      {"one way, K at the margin", 2, 0, 0, 0, 0.5, rgDisagree, 0, kChaosK},
      {"one way, K just above it", 2, 0, 0, 0, 0.5, rgChaoticRotation, 0, kChaosK + 1e-9},
      {"one way, K chaotic, exponent not", 2, 0, 0, 0, 0.05, rgDisagree, 0, 0.9},
      {"one way, no K", 2, 0, 0, 0, 0.5, rgDisagree, 0, nan},
      {"reversing, exponent only", 2, 0, 30, 0, 0.5, rgDisagree, 12000, 0.1},
      {"reversing, K only", 2, 0, 30, 0, 0.05, rgDisagree, 12000, 0.9},
      {"a period outweighs both", 1, 0.3, 30, 1, 0.5, rgPendulum, 12000, 0.9},
      {"a period outweighs one", 1, 0.3, 30, 1, 0.05, rgPendulum, 12000, 0.9},
  };
  for (const TRuleCase& c : cases) {
    TMotionStats s;
    s.maxSpeed = c.maxSpeed;
    s.restShare = c.restShare;
    s.reversals = c.reversals;
    s.period = c.period;
    s.fsle = c.fsle;
    s.k01 = c.k01 >= 0 || std::isnan(c.k01) ? c.k01 : c.fsle > kChaosExponent ? 0.9 : 0.1;
    s.frames = c.frames;
    EXPECT_EQ(ClassifyMotion(s), c.expected) << c.why;
  }
}

TEST(MapClassifier, halves_that_disagree_or_a_filling_wheel_are_not_settled) {
  TPointStats s;
  s.maxSpeed = 2;
  s.fsle = 0.5;
  s.k01 = 0.9;
  s.halves[0] = s.halves[1] = s;
  EXPECT_EQ(ClassifyPoint(s), rgChaoticRotation);
  s.halves[1].fsle = 0.05;  // the measures disagree there: one family
  EXPECT_EQ(ClassifyPoint(s), rgChaoticRotation);
  s.halves[1].k01 = 0.1;  // the other rotation: one family
  EXPECT_EQ(ClassifyPoint(s), rgChaoticRotation);
  s.halves[1] = s.halves[0];
  s.halves[1].reversals = 5;  // the same chaotic wheel reversing in one half
  EXPECT_EQ(ClassifyPoint(s), rgChaoticRotation);
  s.halves[1].period = 2;  // but swinging regularly there
  EXPECT_EQ(ClassifyPoint(s), rgUnsettled);
  s.halves[1] = s.halves[0];
  s.halves[0].maxSpeed = 0.05;  // at rest in one half, moving in the whole
  EXPECT_EQ(ClassifyPoint(s), rgUnsettled);
  s.halves[0] = s.halves[1];

  // Filling: water that rises steadily by more than kFillingLitres; the same rise in a
  // load that swings about is no filling.
  const struct {
    double rise, fit;
    bool filling;
  } water[] = {{kFillingLitres + 0.01, kFillingFit, true},
               {kFillingLitres + 30, 0.99, true},
               {kFillingLitres, 0.99, false},
               {kFillingLitres + 5, kFillingFit - 0.01, false},
               {-20, 0.99, false}};
  for (const auto& w : water) {
    s.waterRise = w.rise;
    s.waterFit = w.fit;
    EXPECT_EQ(ClassifyPoint(s), w.filling ? rgUnsettled : rgChaoticRotation) << w.rise << " l, fit " << w.fit;
  }

  TPointStats rest;
  rest.maxSpeed = 0.3;
  rest.restShare = 0.9;
  rest.halves[0] = rest;
  rest.halves[1].maxSpeed = 0.05;  // no twitch in this half
  EXPECT_EQ(ClassifyPoint(rest), rgStickSlip);
}

// The water's fitted trend on real runs: a wheel without leak fills steadily, a chaotic
// wheel's load swings about its level.
TEST(MapClassifier, water_trend_tells_filling_from_a_swinging_load) {
  TPointSettings early = ShortPoint(60, 0);
  early.measuredFrames = 4000;  // still filling over the first 70 s
  const TPointStats filling = MeasurePoint(early);
  EXPECT_GT(filling.waterRise, kFillingLitres);
  EXPECT_GE(filling.waterFit, kFillingFit);
  const TPointStats& chaotic = Measured(150, 5);
  EXPECT_LT(chaotic.waterFit, kFillingFit) << chaotic.waterRise;
}

TEST(MapClassifier, class_names_read_back) {
  for (int r = 0; r < kRegimeCount; ++r) EXPECT_EQ(RegimeFromName(RegimeName(static_cast<TRegime>(r))), r);
  EXPECT_EQ(RegimeFromName("Rest"), -1);
  EXPECT_EQ(RegimeFromName(""), -1);
}

// --- running the binary ---

struct TRun {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How the tool is started: a cap on the size of files it writes (0: none), and where its
// standard output goes (empty: a file collected into TRun::out).
struct TStart {
  rlim_t fileSizeLimit = 0;
  int stdoutFd = -1;
};

// In a child process: becomes the tool with these arguments, or ends with status 127.
[[noreturn]] void ExecMap(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(KELVORRA_MAP_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(KELVORRA_MAP_BINARY, argv.data());
  _exit(127);
}

TRun RunMap(const std::vector<std::string>& args, const std::string& dir, const TStart& start = {}) {
  const std::string out = dir + "/stdout", err = dir + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    if (start.stdoutFd >= 0) dup2(start.stdoutFd, 1);
    if (start.fileSizeLimit) {
      const rlimit limit{start.fileSizeLimit, start.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // a write past the cap fails with EFBIG instead
    }
    // A run that does what it should ends long before this; one that starts a sweep it
    // should have refused is stopped, workers included.
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(120);
    ExecMap(args);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  TRun r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class MapToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-map-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string& e : Entries(dir_)) unlink((dir_ + "/" + e).c_str());
    rmdir(dir_.c_str());
  }
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

const std::vector<std::string> kTinySweep = {"--fill", "9:11:1", "--leak", "2.5:3.5:0.5", "--transient", "1",
                                             "--seconds", "2"};

const std::vector<std::string> kOnePoint = {"--fill", "9", "--leak", "3", "--seconds", "1", "--transient", "0"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// A continued sweep: each cell from the end of the one before it along x, the same bytes for
// any thread count, and the sweep line names it so merge reads the table back.
TEST_F(MapToolTest, a_continued_sweep_starts_each_cell_where_the_one_before_ended) {
  const std::vector<std::string> sweep = {"--fill", "9:11:1", "--leak", "2.5:3:0.5", "--transient", "2",
                                          "--seconds", "2", "--continue", "up"};
  const TRun one = RunMap(With(sweep, {"--threads", "1", "--csv", At("up.csv")}), dir_);
  ASSERT_EQ(one.status, 0) << one.err;
  const TRun three = RunMap(With(sweep, {"--threads", "3"}), dir_);
  ASSERT_EQ(three.status, 0) << three.err;
  const std::string table = Slurp(At("up.csv"));
  EXPECT_EQ(three.out, table);
  EXPECT_NE(table.find(" --continue up --shard 0/1\n"), std::string::npos) << table.substr(0, 200);
  const TRun merged = RunMap({"merge", At("up.csv")}, dir_);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, table);

  // Row leak 3.0 by hand: 9 from the start state, 10 from where 9 ended, 11 from where 10 did.
  std::string line = "kelvorra-map";
  for (const std::string& arg : sweep) line += " " + arg;
  const TMapArgsResult a = ParseMapLine(line);
  ASSERT_TRUE(a.ok) << a.error;
  TWheelState end{};
  std::vector<std::string> rows;
  for (int x = 0; x < 3; ++x) {
    const int index = x * 2 + 1;
    TWheelState next{};
    rows.push_back(FormatRow(ComputePoint(a.options, index, x ? &end : nullptr, &next)));
    end = next;
  }
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 8u);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(lines[size_t(2 + x * 2 + 1)] + "\n", rows[size_t(x)]) << x;
  // Started afresh, the third cell differs from its continued run.
  EXPECT_NE(FormatRow(ComputePoint(a.options, 5)), rows[2]);
}

TEST_F(MapToolTest, one_worker_four_workers_and_three_merged_shards_give_the_same_bytes) {
  const TRun one = RunMap(With(kTinySweep, {"--threads", "1", "--csv", At("one.csv"), "--png", At("one.png")}), dir_);
  ASSERT_EQ(one.status, 0) << one.err;
  const TRun four = RunMap(With(kTinySweep, {"--threads", "4"}), dir_);
  ASSERT_EQ(four.status, 0) << four.err;
  const std::string table = Slurp(At("one.csv"));
  EXPECT_EQ(four.out, table);

  std::vector<std::string> merge{"merge"};
  for (int s : {2, 0, 1}) {  // any order
    const std::string name = At("shard" + std::to_string(s) + ".csv");
    const TRun r = RunMap(With(kTinySweep, {"--shard", std::to_string(s) + "/3", "--threads", "2", "--csv", name}), dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    merge.push_back(name);
  }
  const TRun merged = RunMap(With(merge, {"--csv", At("merged.csv"), "--png", At("merged.png")}), dir_);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(Slurp(At("merged.csv")), table);
  EXPECT_EQ(Slurp(At("merged.png")), Slurp(At("one.png")));

  // 9 points, the comment and the header; rows in grid order, fill outermost.
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1] + "\n", MapHeader(TMapOptions{}));
  EXPECT_EQ(lines[1],
            "fill,leak,class,reversals,rest_share,net_turns,period,period_s,mean_interval_s,cv,fsle_per_s,fsle_low,"
            "fsle_high,fsle_used,k01,mean_abs_speed,line_share,settled_s,transient");
  EXPECT_EQ(lines[2].substr(0, 8), "9.0,2.5,");
  EXPECT_EQ(lines[3].substr(0, 8), "9.0,3.0,");
  EXPECT_EQ(lines[10].substr(0, 9), "11.0,3.5,");
}

TEST_F(MapToolTest, sweep_in_process_matches_point_by_point_runs) {
  TMapOptions o;
  o.fill = TAxis{95, 105, 5};
  o.leak = TAxis{30, 30, 1};
  o.transientSeconds = 1;
  o.seconds = 2;
  o.threads = 3;
  o.shardIndex = 1;
  o.shardCount = 2;
  std::vector<TPointResult> results;
  std::string error;
  ASSERT_TRUE(RunSweep(o, results, &error)) << error;
  ASSERT_EQ(results.size(), 1u);  // points 0, 1, 2: shard 1 of 2 has only point 1
  const TPointResult direct = ComputePoint(o, 1);
  EXPECT_EQ(results[0].index, 1);
  EXPECT_EQ(results[0].fillTenths, 100);
  EXPECT_EQ(FormatRow(results[0]), FormatRow(direct));
}

struct TArgCase {
  std::vector<std::string> args;
  const char* mentions;  // a word the message must contain
};

struct TBadMerge {
  const char* why;
  std::string content;
};

TEST_F(MapToolTest, merge_refuses_tables_that_do_not_make_one_sweep) {
  const TRun a = RunMap(With(kTinySweep, {"--shard", "0/2", "--csv", At("a.csv")}), dir_);
  const TRun b = RunMap(With(kTinySweep, {"--shard", "1/2", "--csv", At("b.csv")}), dir_);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::string good = Slurp(At("b.csv"));
  ASSERT_NE(good.find("\n11.0,3.0,"), std::string::npos) << good;
  std::string otherSweep = good;
  otherSweep.replace(otherSweep.find("--seconds 2"), 11, "--seconds 3");
  std::string junkValue = good;
  junkValue.replace(junkValue.rfind(',') + 1, 3, "abc");
  std::string shortTable = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
  std::string wrongPoint = good;
  ASSERT_NE(wrongPoint.find("\n9.0,3.0,"), std::string::npos);
  wrongPoint.replace(wrongPoint.find("\n9.0,3.0,") + 1, 7, "9.0,2.5");
  // Values the tool never writes, put into the last row (line 6). Columns: 3 reversals,
  // 4 rest share, 5 net turns, 6 period, 11 mean speed.
  const size_t lastRow = good.rfind('\n', good.size() - 2) + 1;
  auto lastRowWith = [&](int field, const std::string& value) {
    std::string t = good;
    size_t begin = lastRow;
    for (int i = 0; i < field; ++i) begin = t.find(',', begin) + 1;
    const size_t end = std::min(t.find(',', begin), t.find('\n', begin));
    return t.replace(begin, end - begin, value);
  };
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string cutInNumber = good.substr(0, good.size() - 2);  // last digit and newline gone
  const std::string noFinalNewline = good.substr(0, good.size() - 1);
  const TRun diagram = RunMap({"bifurcation", "--fill", "9:11:1", "--transient", "1", "--seconds", "2"}, dir_);
  ASSERT_EQ(diagram.status, 0) << diagram.err;
  const TBadMerge cases[] = {
      {"not a table", "hello\n"},
      {"a bifurcation diagram", diagram.out},
      {"empty file", ""},
      {"another sweep's shard", otherSweep},
      {"a value that is not a number", junkValue},
      {"a row missing", shortTable},
      {"a row for the wrong point", wrongPoint},
      {"cut inside its last number", cutInNumber},
      {"no newline after the last row", noFinalNewline},
      {"nan for a value every run has", lastRowWith(4, "nan")},
      {"a hexadecimal value", lastRowWith(5, "0x1p-3")},
      {"a value with more digits than written", lastRowWith(5, "0.1000000000")},
      {"a value with a plus sign", lastRowWith(11, "+0.5")},
      {"infinity", lastRowWith(11, "inf")},
      {"a count of 2^32", lastRowWith(3, "4294967296")},
      {"a count with a leading zero", lastRowWith(3, "01")},
      {"a count with a sign", lastRowWith(3, "-1")},
      {"a period that is not a whole number", lastRowWith(6, "1.5")},
      {"DOS line ends", crlf},
      {"a first line longer than any header", std::string(5000, '#') + "\n"},
  };
  for (const TBadMerge& c : cases) {
    std::ofstream(At("b2.csv"), std::ios::binary | std::ios::trunc) << c.content;
    const TRun r = RunMap({"merge", At("a.csv"), At("b2.csv"), "--csv", At("out.csv")}, dir_);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.why << ": " << r.err;
    EXPECT_NE(r.err.find(At("b2.csv")), std::string::npos) << c.why << ": " << r.err;
    EXPECT_FALSE(std::ifstream(At("out.csv")).good()) << c.why;
  }
  // What the messages name: the line of a damaged row, the kind of line end.
  const std::pair<std::string, std::string> said[] = {
      {cutInNumber, "line 6"},
      {lastRowWith(3, "4294967296"), "line 6"},
      {lastRowWith(7, "0x1p-3"), "line 6"},
      {crlf, "CR LF"},
      {std::string(5000, '#') + "\n", "line 1"},
  };
  for (const auto& [content, words] : said) {
    std::ofstream(At("b2.csv"), std::ios::binary | std::ios::trunc) << content;
    const TRun r = RunMap({"merge", At("a.csv"), At("b2.csv")}, dir_);
    EXPECT_NE(r.err.find(words), std::string::npos) << words << ": " << r.err;
  }
  // The rows the tool writes merge, nan where too few reversals leave nothing to measure.
  const TRun both = RunMap({"merge", At("a.csv"), At("b.csv")}, dir_);
  EXPECT_EQ(both.status, 0) << both.err;
  // Each shard exactly once.
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{At("a.csv")}, std::vector<std::string>{At("a.csv"), At("a.csv")}}) {
    std::vector<std::string> args{"merge"};
    args.insert(args.end(), files.begin(), files.end());
    const TRun r = RunMap(With(args, {"--csv", At("out.csv")}), dir_);
    EXPECT_EQ(r.status, 2) << r.err;
  }
  EXPECT_FALSE(std::ifstream(At("out.csv")).good());
}

// A shard through a FIFO: a writer that comes only after the merge has opened it is waited
// for and merges as the file would; one that writes nothing is refused in one line.
TEST_F(MapToolTest, a_fifo_shard_is_waited_for_and_never_blocks_for_ever) {
  const TRun a = RunMap(With(kTinySweep, {"--shard", "0/2", "--csv", At("a.csv")}), dir_);
  const TRun b = RunMap(With(kTinySweep, {"--shard", "1/2", "--csv", At("b.csv")}), dir_);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const TRun files = RunMap({"merge", At("a.csv"), At("b.csv")}, dir_);
  ASSERT_EQ(files.status, 0) << files.err;
  const std::string fifo = At("b.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const bool writes : {true, false}) {
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string text = writes ? Slurp(At("b.csv")) : "";
      if (!text.empty()) {
        EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
      }
      close(fd);
    });
    const TRun r = RunMap({"merge", At("a.csv"), fifo}, dir_);
    writer.join();
    if (writes) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, files.out);
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("wrote nothing"), std::string::npos) << r.err;
    }
  }
}

// Any two of the three knobs span a map; the fixed one is named in the sweep line, the
// axes in the header, and shards of such a map merge only with their own kind.
TEST_F(MapToolTest, friction_as_an_axis_shards_and_merges_like_the_default_map) {
  const std::vector<std::string> sweep = {"--x", "leak", "--y", "friction", "--fill", "9", "--leak", "2.5:3.5:1",
                                          "--friction", "0:4:2", "--transient", "1", "--seconds", "2"};
  const TRun one = RunMap(With(sweep, {"--csv", At("one.csv")}), dir_);
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string table = Slurp(At("one.csv"));
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0],
            "# kelvorra-map --fill 9.0 --leak 2.5:3.5:1.0 --friction 0.0:4.0:2.0 --x leak --y friction --valves 2 "
            "--transient 1 --seconds 2 --shard 0/1");
  EXPECT_EQ(lines[1].substr(0, 20), "leak,friction,class,");
  const char* firsts[] = {"2.5,0.0,", "2.5,2.0,", "2.5,4.0,", "3.5,0.0,", "3.5,2.0,", "3.5,4.0,"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[size_t(i) + 2].substr(0, 8), firsts[i]) << i;

  for (int s : {0, 1})
    ASSERT_EQ(RunMap(With(sweep, {"--shard", std::to_string(s) + "/2", "--csv", At("s" + std::to_string(s) + ".csv")}),
                     dir_)
                  .status,
              0);
  const TRun merged = RunMap({"merge", At("s1.csv"), At("s0.csv")}, dir_);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, table);

  // A shard of the fill-leak map with the same values, and one whose header names the
  // default axes, do not join it.
  const TRun other =
      RunMap({"--fill", "9", "--leak", "2.5:3.5:1", "--friction", "0", "--transient", "1", "--seconds", "2",
              "--shard", "1/2", "--csv", At("other.csv")},
             dir_);
  ASSERT_EQ(other.status, 0) << other.err;
  std::string relabelled = Slurp(At("s1.csv"));
  relabelled.replace(relabelled.find("leak,friction,"), 14, "fill,leak,");
  std::ofstream(At("relabelled.csv"), std::ios::binary) << relabelled;
  for (const char* bad : {"other.csv", "relabelled.csv"}) {
    const TRun r = RunMap({"merge", At("s0.csv"), At(bad)}, dir_);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
  }
}

TEST(MapSweepGrid, each_point_runs_at_its_axes_values_with_the_third_knob_fixed) {
  TMapOptions o;
  o.xKnob = kbFriction;
  o.yKnob = kbFill;
  o.friction = TAxis{0, 40, 20};
  o.fill = TAxis{50, 70, 10};
  o.leak = TAxis{25, 25, 1};
  ASSERT_EQ(o.PointCount(), 9);
  EXPECT_EQ(o.FixedKnob(), kbLeak);
  for (int i = 0; i < 9; ++i) {
    const TPointSettings p = PointSettings(o, i);
    EXPECT_EQ(p.frictionPosition, 20 * (i / 3)) << i;
    EXPECT_EQ(p.fillTenths, 50 + 10 * (i % 3)) << i;
    EXPECT_EQ(p.leakTenths, 25) << i;
  }
}

TEST(MapSweepGrid, shards_take_every_nth_point_and_count_them_without_listing) {
  TMapOptions o;
  o.fill = TAxis{0, 40, 10};
  o.leak = TAxis{0, 10, 5};
  ASSERT_EQ(o.PointCount(), 15);
  const struct {
    int index, count;
    std::vector<int> points;
  } cases[] = {{0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
               {0, 4, {0, 4, 8, 12}},
               {2, 4, {2, 6, 10, 14}},
               {3, 4, {3, 7, 11}},
               {14, 15, {14}},
               {15, 20, {}},
               {19, 20, {}}};
  for (const auto& c : cases) {
    o.shardIndex = c.index;
    o.shardCount = c.count;
    EXPECT_EQ(ShardPoints(o), c.points) << c.index << "/" << c.count;
    EXPECT_EQ(ShardPointCount(o), c.points.size()) << c.index << "/" << c.count;
  }
}

// Names that begin with '-' are shard files after "--"; a first line that is no line of
// ours is refused at once, without reading the rest (a FIFO whose writer never ends shows it).
TEST_F(MapToolTest, merge_takes_any_name_after_double_dash_and_stops_at_a_foreign_line) {
  const TRun shard = RunMap(With(kOnePoint, {"--csv", At("-one.csv")}), dir_);
  ASSERT_EQ(shard.status, 0) << shard.err;
  const TRun merged = RunMap({"merge", "--csv", At("merged.csv"), "--", At("-one.csv")}, dir_);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(Slurp(At("merged.csv")), Slurp(At("-one.csv")));
  // Relative, as a name beginning with '-' is given.
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const TRun relative = RunMap({"merge", "--", "-one.csv"}, dir_);
  ASSERT_EQ(chdir(here.c_str()), 0);
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(relative.out, Slurp(At("-one.csv")));

  ASSERT_EQ(mkfifo(At("endless").c_str(), 0600), 0);
  const int rfd = open(At("endless").c_str(), O_RDONLY | O_NONBLOCK);  // lets the write end open
  const int wfd = open(At("endless").c_str(), O_WRONLY);
  ASSERT_GE(wfd, 0);
  const std::string noNewline(8192, '#');
  ASSERT_EQ(write(wfd, noNewline.data(), noNewline.size()), ssize_t(noNewline.size()));
  close(rfd);
  const TRun r = RunMap({"merge", At("endless")}, dir_);
  close(wfd);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;

  mkdir(At("folder").c_str(), 0755);
  const TRun folder = RunMap({"merge", At("folder")}, dir_);
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("directory"), std::string::npos) << folder.err;
  rmdir(At("folder").c_str());

  const TArgCase refused[] = {{{"--", "x.csv"}, "no file names"}, {{"merge", "--"}, "shard file"}};
  for (const TArgCase& c : refused) {
    std::vector<std::string> args = c.args;
    const TRun bad = RunMap(args, dir_);
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_NE(bad.err.find(c.mentions), std::string::npos) << bad.err;
  }
}

TEST_F(MapToolTest, bad_input_and_unwritable_output_exit_2_and_leave_no_file) {
  mkdir(At("sub").c_str(), 0755);
  const std::vector<std::vector<std::string>> cases = {
      {"--fill", "0:25:1", "--csv", At("x.csv")},                       // outside the knob
      {"--shard", "2/2", "--csv", At("x.csv"), "--png", At("x.png")},  // no such shard
      {"--csv", At("missing/x.csv")},                                   // no such directory
      {"--fill", "1", "--leak", "1", "--seconds", "1", "--transient", "0", "--csv", At("sub")},  // a directory
      {"--fill", "1", "--leak", "1", "--seconds", "1", "--transient", "0", "--csv", At("x.csv"), "--png",
       At("missing/x.png")},
  };
  for (const auto& args : cases) {
    const TRun r = RunMap(args, dir_);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kelvorra-map: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
    std::vector<std::string> left = Entries(dir_);
    EXPECT_EQ(left, std::vector<std::string>{"sub"}) << "left behind after " << args[1] << ": " << left.size();
    EXPECT_TRUE(Entries(At("sub")).empty());
  }
}

// The table of kOnePoint, as written to standard output.
const std::string& OnePointTable(const std::string& dir) {
  static const std::string table = RunMap(kOnePoint, dir).out;
  return table;
}

mode_t ModeOf(const std::string& path, bool follow = false) {
  struct stat st{};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return 0;
  return st.st_mode;
}

std::string LinkOf(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, size_t(n));
}

// A FIFO named as output stays a FIFO and its reader gets the output; a symbolic link stays
// a link, its regular target replaced with its mode kept; a file's mode is kept.
TEST_F(MapToolTest, outputs_that_are_not_regular_files_are_written_in_place) {
  const std::string table = OnePointTable(dir_);
  ASSERT_FALSE(table.empty());
  for (const char* option : {"--csv", "--png"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    // Our own write end keeps the reader from seeing an end before the tool has written;
    // the pipe's buffer holds all of one point's output.
    const int rfd = open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    const int wfd = open(At("fifo").c_str(), O_WRONLY);
    ASSERT_GE(rfd, 0);
    ASSERT_GE(wfd, 0);
    const TRun r = RunMap(With(kOnePoint, {option, At("fifo")}), dir_);
    close(wfd);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(rfd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(rfd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(ModeOf(At("fifo"))));
    if (std::string(option) == "--csv") EXPECT_EQ(got, table);
    else EXPECT_EQ(got.substr(1, 3), "PNG");
    unlink(At("fifo").c_str());
  }

  std::ofstream(At("target.csv")) << "old";
  chmod(At("target.csv").c_str(), 0640);
  ASSERT_EQ(symlink("target.csv", At("link.csv").c_str()), 0);
  TRun r = RunMap(With(kOnePoint, {"--csv", At("link.csv")}), dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LinkOf(At("link.csv")), "target.csv");
  EXPECT_EQ(Slurp(At("target.csv")), table);
  EXPECT_EQ(ModeOf(At("target.csv")) & 0777, 0640u);

  std::ofstream(At("private.csv")) << "old";
  chmod(At("private.csv").c_str(), 0600);
  r = RunMap(With(kOnePoint, {"--csv", At("private.csv")}), dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(At("private.csv")), table);
  EXPECT_EQ(ModeOf(At("private.csv")) & 0777, 0600u);

  // A link to nothing is refused rather than followed into a new file somewhere else.
  ASSERT_EQ(symlink("nowhere/x.csv", At("dangling.csv").c_str()), 0);
  r = RunMap(With(kOnePoint, {"--csv", At("dangling.csv")}), dir_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("link to a missing file"), std::string::npos) << r.err;
  EXPECT_EQ(LinkOf(At("dangling.csv")), "nowhere/x.csv");

  std::vector<std::string> left = Entries(dir_);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"dangling.csv", "link.csv", "private.csv", "target.csv"}));
}

// The system's reason for a failed write reaches the message: a full device behind a link,
// a file size cap on a regular file (tables larger than stdio's buffer fail in fwrite itself).
TEST_F(MapToolTest, a_failed_write_says_why_and_leaves_no_file) {
  ASSERT_EQ(symlink("/dev/full", At("full").c_str()), 0);
  const std::vector<std::string> bigSweep = {"--fill", "0:20:1", "--leak", "0:10:0.5", "--seconds", "1",
                                             "--transient", "0"};
  struct TCase {
    std::vector<std::string> args;
    TStart start;
    int reason;
  };
  const TCase cases[] = {
      {With(kOnePoint, {"--csv", At("full")}), {}, ENOSPC},
      {With(kOnePoint, {"--png", At("full")}), {}, ENOSPC},
      {With(bigSweep, {"--csv", At("big.csv")}), {2000, -1}, EFBIG},
      {With(kOnePoint, {"--png", At("big.png")}), {2000, -1}, EFBIG},
  };
  for (const TCase& c : cases) {
    const TRun r = RunMap(c.args, dir_, c.start);
    const std::string shown = c.args[c.args.size() - 2] + " " + c.args.back();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(std::string(": ") + std::strerror(c.reason) + "\n"), std::string::npos) << shown << ": "
                                                                                                  << r.err;
    EXPECT_EQ(LinkOf(At("full")), "/dev/full");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"full"}) << shown;
  }
}

// A name holding a newline is shown escaped, so the refusal stays one line.
TEST_F(MapToolTest, names_in_messages_stay_on_one_line) {
  const std::string odd = At("no\nsuch") + "/x.csv";
  const TRun r = RunMap(With(kOnePoint, {"--csv", odd}), dir_);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no\\nsuch"), std::string::npos) << r.err;
}

// A reader that stops reading the table ends the run quietly, as it would end cat.
TEST_F(MapToolTest, closed_pipe_on_standard_output_ends_quietly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  TStart start;
  start.stdoutFd = fds[1];
  const TRun r = RunMap(kOnePoint, dir_, start);
  close(fds[1]);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Outputs are checked before the work: each of these would otherwise start a sweep of hours
// (stopped by RunMap's time cap, which shows as status -1).
TEST_F(MapToolTest, unusable_outputs_are_refused_before_the_sweep) {
  mkdir(At("sub").c_str(), 0755);
  const std::vector<std::string> endless = {"--seconds", "100000", "--threads", "1"};
  const std::vector<std::vector<std::string>> cases = {
      {"--csv", At("sub")},
      {"--png", At("sub")},
      {"--csv", At("sub") + "/"},
      {"--csv", At("same"), "--png", dir_ + "/./same"},
      {"--csv", At("same"), "--png", At("sub/../same")},
      {"--csv", At("sub/../sub/x"), "--png", dir_ + "//sub/x"},
  };
  for (const auto& outputs : cases) {
    const TRun r = RunMap(With(endless, outputs), dir_);
    const std::string shown = outputs.back();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"sub"}) << shown;
    EXPECT_TRUE(Entries(At("sub")).empty()) << shown;
  }
  rmdir(At("sub").c_str());
}

TEST_F(MapToolTest, help_names_every_class) {
  const TRun r = RunMap({"--help"}, dir_);
  EXPECT_EQ(r.status, 0);
  for (int c = 0; c < kRegimeCount; ++c)
    EXPECT_NE(r.out.find(RegimeName(static_cast<TRegime>(c))), std::string::npos) << c;
}

// --- the argument parser ---

TEST(MapArgs, refusals_are_one_line_naming_the_problem) {
  const TArgCase cases[] = {
      {{"--fill", ""}, "--fill"},
      {{"--continue", "sideways"}, "up or down"},
      {{"--continue", "up", "--shard", "1/2"}, "whole rows"},
      {{"bifurcation", "--continue", "up"}, "does not apply"},
      {{"--fill", "5:2:1"}, "reversed"},
      {{"--fill", "1.25"}, "--fill start"},
      {{"--fill", "0:2.05:1"}, "--fill end"},
      {{"--fill", "0:21:1"}, "20.9"},
      {{"--leak", "0:11:1"}, "10.9"},
      {{"--leak", "-1"}, "--leak"},
      {{"--fill", "0:2:0"}, "step"},
      {{"--fill", "0:1:0.3"}, "whole steps"},
      {{"--fill", "0:2"}, "A:B:STEP"},
      {{"--fill", "0:2:1:1"}, "A:B:STEP"},
      {{"--fill", "1e1"}, "--fill"},
      {{"--friction", "4.1"}, "4.0"},
      {{"--valves", "8"}, "0 .. 7"},
      {{"--seconds", "0"}, "--seconds"},
      {{"--seconds", "abc"}, "--seconds"},
      {{"--transient", "100001"}, "--transient"},
      {{"--threads", "0"}, "--threads"},
      {{"--shard", "3/3"}, "--shard"},
      {{"--shard", "0/0"}, "--shard"},
      {{"--shard", "x/2"}, "--shard"},
      {{"--shard", "1/2/3"}, "--shard"},
      {{"--shard", "1"}, "--shard"},
      {{"--csv", ""}, "--csv"},
      {{"--csv", "same", "--png", "same"}, "same file"},
      {{"--fill"}, "needs a value"},
      {{"--frames", "10"}, "unknown option"},
      {{"merge"}, "shard file"},
      {{"merge", "a.csv", "--fill", "1"}, "merge"},
      {{"--x", "fill", "--y", "fill"}, "two different"},
      {{"--x", "speed"}, "fill, leak or friction"},
      {{"--y"}, "needs a value"},
      {{"--friction", "0:4:1"}, "--friction is fixed"},
      {{"--friction", "0:4:1"}, "or make it an axis with --x/--y)"},
      {{"--x", "leak", "--y", "friction", "--fill", "0:20:1"}, "--fill is fixed"},
      {{"--measure", "maxima"}, "does not apply"},
      {{"bifurcation", "--y", "leak"}, "does not apply"},
      {{"bifurcation", "--shard", "0/2"}, "does not apply"},
      {{"bifurcation", "--measure", "peaks"}, "maxima or intervals"},
      {{"bifurcation", "--leak", "0:1:0.5"}, "--leak is fixed"},
      {{"bifurcation", "--leak", "0:1:0.5"}, "or make it the axis with --x)"},
      {{"return-map", "--fill", "1:2:1"}, "--fill is fixed"},
      {{"return-map", "--fill", "1:2:1"}, "(give one value)"},
      {{"return-map", "--threads", "2"}, "does not apply"},
      {{"return-map", "--x", "fill"}, "does not apply"},
      {{"return-map", "--quiet"}, "--quiet"},
      {{"merge", "a.csv", "--quiet"}, "--quiet"},
      {{"section", "--at", "top"}, "passage, reversal or height-max"},
      {{"section", "--fill", "1:2:1"}, "--fill is fixed in a section"},
      {{"section", "--threads", "2"}, "does not apply"},
      {{"section", "--of", "speed"}, "does not apply"},
      {{"spectrum", "--of", "angle"}, "speed or com"},
      {{"spectrum", "--at", "passage"}, "does not apply"},
      {{"--at", "passage"}, "does not apply"},
      {{"--svg", ""}, "--svg needs a file name"},
      {{"--png", "f", "--pdf", "f"}, "--png and --pdf name the same file"},
      {{"section", "--svg", "f", "--csv", "f"}, "--csv and --svg name the same file"},
  };
  for (const TArgCase& c : cases) {
    std::vector<const char*> argv{"kelvorra-map"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    const TMapArgsResult r = ParseMapArgs(static_cast<int>(argv.size()), argv.data());
    const std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_FALSE(r.ok) << shown;
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << shown << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << shown;
    EXPECT_EQ(r.error.rfind("kelvorra-map: ", 0), 0u) << shown;
  }
}

TEST(MapArgs, accepted_settings_and_the_sweep_line_read_back) {
  const char* argv[] = {"kelvorra-map", "--fill", "20.9", "--leak", "0.5:10.5:2.5", "--friction", "0",
                        "--valves", "7", "--seconds", "3", "--transient", "0", "--shard", "4/5", "--threads", "2"};
  const TMapArgsResult r = ParseMapArgs(17, argv);
  ASSERT_TRUE(r.ok) << r.error;
  const TMapOptions& o = r.options;
  EXPECT_EQ(o.fill, (TAxis{209, 209, 1}));
  EXPECT_EQ(o.leak, (TAxis{5, 105, 25}));
  EXPECT_EQ(o.leak.Count(), 5);
  EXPECT_EQ(o.friction, (TAxis{0, 0, 1}));
  EXPECT_EQ(o.valveMask, 7);
  EXPECT_EQ(o.seconds, 3u);
  EXPECT_EQ(o.transientSeconds, 0u);
  EXPECT_EQ(o.shardIndex, 4);
  EXPECT_EQ(o.shardCount, 5);
  EXPECT_EQ(o.threads, 2);

  const TMapArgsResult back = ParseMapLine(SweepCommand(o));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.options.SameSweep(o));
  EXPECT_EQ(back.options.shardIndex, 4);
  EXPECT_EQ(back.options.shardCount, 5);

  TMapOptions d;  // the defaults cover both knobs end to end in whole and half litres
  EXPECT_EQ(d.PointCount(), 21 * 21);

  // Each one-setting mode's line reads back as the same run, its own option included.
  for (const std::vector<const char*>& line :
       {std::vector<const char*>{"kelvorra-map", "section", "--fill", "18", "--leak", "7", "--at", "reversal"},
        std::vector<const char*>{"kelvorra-map", "spectrum", "--fill", "10", "--of", "com", "--seconds", "50"},
        std::vector<const char*>{"kelvorra-map", "bifurcation", "--measure", "maxima"}}) {
    const TMapArgsResult one = ParseMapArgs(int(line.size()), line.data());
    ASSERT_TRUE(one.ok) << one.error;
    const TMapArgsResult again = ParseMapLine(SweepCommand(one.options));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.options.SameSweep(one.options)) << SweepCommand(one.options);
    EXPECT_EQ(SweepCommand(again.options), SweepCommand(one.options));
  }
}

// The rule the sweep line is written and read back by: which knobs run over a range.
TEST(MapArgs, axes_are_the_knobs_each_mode_runs_along) {
  struct TCase {
    std::vector<std::string> args;
    bool axis[kKnobCount];
  };
  const TCase cases[] = {
      {{}, {true, true, false}},
      {{"--x", "friction", "--y", "fill"}, {true, false, true}},
      {{"--x", "leak", "--y", "friction"}, {false, true, true}},
      {{"bifurcation"}, {true, false, false}},
      {{"bifurcation", "--x", "friction"}, {false, false, true}},
      {{"return-map"}, {false, false, false}},
  };
  for (const TCase& c : cases) {
    std::vector<const char*> argv{"kelvorra-map"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    const TMapArgsResult r = ParseMapArgs(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(r.ok) << r.error;
    for (int k = 0; k < kKnobCount; ++k) {
      EXPECT_EQ(r.options.IsAxis(k), c.axis[k]) << SweepCommand(r.options) << ", " << KnobName(k);
      // A fixed knob is written as one value, an axis as its range.
      const std::string written = " --" + std::string(KnobName(k)) + " " + Tenths(r.options.Knob(k).lo) + " ";
      EXPECT_EQ(SweepCommand(r.options).find(written) == std::string::npos, c.axis[k]) << SweepCommand(r.options);
    }
  }
}

// --- the picture ---

TEST(MapPicture, each_cell_has_its_class_colour_with_leak_growing_upwards) {
  TMapOptions o;
  o.fill = TAxis{0, 10, 10};
  o.leak = TAxis{0, 20, 10};
  const std::vector<int> regimes = {rgRest, rgStickSlip, rgPendulum, rgChaoticReversals, -1, rgUnsettled};
  TPicture bmp;
  DrawMap(bmp, o, regimes);
  for (size_t i = 0; i < regimes.size(); ++i) {
    const TBox r = MapCellRect(o, static_cast<int>(i));
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        ASSERT_EQ(bmp.ScanLine(y)[x], SwapRedBlue(RegimeColor(regimes[i]))) << i << " at " << x << "," << y;
  }
  // Point 1 (fill 0, leak 1) stands above point 0, point 3 (fill 1) right of point 0.
  EXPECT_EQ(MapCellRect(o, 1).Bottom, MapCellRect(o, 0).Top);
  EXPECT_EQ(MapCellRect(o, 3).Left, MapCellRect(o, 0).Right);
  // Just outside the cells: the frame, drawn in black.
  const TBox corner = MapCellRect(o, 0);
  EXPECT_EQ(bmp.ScanLine(corner.Bottom)[corner.Left], SwapRedBlue(clBlack));
  EXPECT_EQ(bmp.ScanLine(corner.Top)[corner.Left - 1], SwapRedBlue(clBlack));
}

bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return true;
}

TEST_F(MapToolTest, png_holds_the_bitmap_pixels_exactly) {
  TPicture bmp;
  bmp.SetSize(3, 2);
  const uint32_t words[6] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0xFF000000, 0x00FFFFFF};
  for (int i = 0; i < 6; ++i) bmp.ScanLine(i / 3)[i % 3] = words[i];
  std::string error;
  ASSERT_TRUE(WritePngFile(PixelsOf(bmp), At("p.png"), &error)) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadPng(At("p.png"), w, h, rgb));
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  for (int i = 0; i < 6; ++i) {
    const uint32_t got = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    EXPECT_EQ(got, words[i] & 0xFFFFFF) << i;  // the top byte is not a colour
  }
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"p.png"});
}

// What a signal handler calls: every open temporary file goes, and the outputs stay as they were.
TEST_F(MapToolTest, pending_temporary_files_can_be_removed_at_once) {
  std::ofstream(At("old.csv")) << "old";
  TReplacingFile fresh, replacing;
  std::string error;
  ASSERT_TRUE(fresh.Open(At("new.csv"), &error)) << error;
  ASSERT_TRUE(replacing.Open(At("old.csv"), &error)) << error;
  EXPECT_EQ(Entries(dir_).size(), 3u);  // old.csv and two temporary files
  RemovePendingTempFiles();
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"old.csv"});
  EXPECT_EQ(Slurp(At("old.csv")), "old");
  EXPECT_FALSE(fresh.Commit(&error));  // its file is gone: nothing to rename
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"old.csv"});
}

TEST_F(MapToolTest, png_writer_leaves_nothing_when_it_fails) {
  TPicture empty;
  std::string error;
  EXPECT_FALSE(WritePngFile(PixelsOf(empty), At("e.png"), &error));
  EXPECT_FALSE(error.empty());
  TPicture one;
  one.SetSize(1, 1);
  EXPECT_FALSE(WritePngFile(PixelsOf(one), At("none/e.png"), &error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  // An existing file stays as it was when the new one cannot be made.
  std::ofstream(At("keep.png")) << "old";
  EXPECT_FALSE(WritePngFile(PixelsOf(empty), At("keep.png"), &error));
  EXPECT_EQ(Slurp(At("keep.png")), "old");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"keep.png"});
}
}  // namespace

TEST_F(MapToolTest, a_signal_during_a_sweep_ends_it_with_no_file_left) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string csv = At("map.csv"), png = At("map.png");
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      signal(sig, SIG_DFL);  // not ignored, whatever the test was started with (nohup)
      // The whole default grid: minutes of work, far more than the test waits.
      execl(KELVORRA_MAP_BINARY, KELVORRA_MAP_BINARY, "--threads", "2", "--csv", csv.c_str(), "--png", png.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Both temporary files exist once the outputs are checked and opened.
    for (int i = 0; i < 500 && Entries(dir_).size() < 2; ++i) usleep(10000);
    ASSERT_EQ(Entries(dir_).size(), 2u) << "the sweep never opened its outputs";
    usleep(100000);  // well inside the sweep
    kill(pid, sig);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws)) << "ended by the signal itself, not by its handler";
    EXPECT_EQ(WEXITSTATUS(ws), 128 + sig);
    EXPECT_TRUE(Entries(dir_).empty()) << "a temporary or partial file was left behind";
  }
}

// The map tool on a small sweep under a resource limit, its stderr collected.
static TRun RunMapLimited(const std::string& dir, int resource, rlim_t limit) {
  const std::string err = dir + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(127);
    const rlimit r{limit, limit};
    setrlimit(resource, &r);
    execl(KELVORRA_MAP_BINARY, KELVORRA_MAP_BINARY, "--threads", "2", "--fill", "0:4:1", "--leak", "0:2:0.5",
          "--seconds", "1", "--transient", "1", "--csv", (dir + "/m.csv").c_str(), "--png", (dir + "/m.png").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  TRun r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.err = Slurp(err) + (WIFSIGNALED(ws) ? strsignal(WTERMSIG(ws)) : "");
  unlink(err.c_str());
  return r;
}

// A file-size cap with its SIGXFSZ not ignored, as under `ulimit -f`: a failed write with
// its reason, not a kill, and no temporary file left.
TEST_F(MapToolTest, a_file_size_limit_is_a_failed_write_with_no_temporary_file_left) {
  const TRun capped = RunMapLimited(dir_, RLIMIT_FSIZE, 100);
  EXPECT_EQ(capped.status, 2) << "killed by SIGXFSZ? " << capped.err;
  EXPECT_NE(capped.err.find("File too large"), std::string::npos) << capped.err;
  EXPECT_TRUE(Entries(dir_).empty()) << Entries(dir_)[0];
}

// Too small an address space ends the sweep in one line (an uncaught bad_alloc in a worker
// used to abort it) and leaves no temporary file.
TEST_F(MapToolTest, too_little_memory_ends_in_one_line_with_no_temporary_file_left) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a small address space";
#else
  // Where the memory runs out depends on the libraries (the tool links few, so its margin
  // is narrow): some of these sizes end the sweep; one too small for the loader to map
  // the C library never starts the tool and says nothing of it. Half a megabyte apart, so
  // a narrow window is not stepped over.
  int outOfMemory = 0;
  for (rlim_t kb = 4096; kb <= 25600; kb += 512) {
    const rlim_t mb = kb / 1024;  // for the messages
    const TRun r = RunMapLimited(dir_, RLIMIT_AS, kb << 10);
    if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_TRUE(r.status == 0 || r.status == 1) << mb << " MB: " << r.status << " " << r.err;
    if (r.status == 1) {
      ++outOfMemory;
      EXPECT_EQ(r.err, "kelvorra-map: out of memory\n") << mb << " MB";
    }
    for (const std::string& e : Entries(dir_)) EXPECT_TRUE(e == "m.csv" || e == "m.png") << mb << " MB left " << e;
    for (const std::string& e : Entries(dir_)) unlink(At(e).c_str());
  }
  EXPECT_GT(outOfMemory, 0) << "no size was small enough to run out";
#endif
}

// --- bifurcation diagrams and return maps ---

// The series agree with the point measurement of the same run: no maximum exceeds the
// window's largest |speed| (a swing recurring within the window reaches it), and the
// intervals are its half swings.
TEST(MapSeries, maxima_and_intervals_agree_with_the_point_measurement) {
  for (const auto& [fill, leak] : {std::pair{180, 70}, std::pair{150, 5}, std::pair{100, 10}, std::pair{50, 50}}) {
    const TPointSettings p = ShortPoint(fill, leak);
    const TSpeedSeries s = MeasureSeries(p);
    const TPointStats& m = Measured(fill, leak);
    const std::string at = std::to_string(fill) + "/" + std::to_string(leak);
    if (m.maxSpeed < kRestSpeed) {
      EXPECT_TRUE(s.absMaxima.empty() && s.signedMaxima.empty() && s.intervals.empty()) << at;
      continue;
    }
    ASSERT_FALSE(s.absMaxima.empty()) << at;
    const double top = *std::max_element(s.absMaxima.begin(), s.absMaxima.end());
    EXPECT_LE(top, m.maxSpeed) << at;
    if (fill == 180) {
      EXPECT_EQ(top, m.maxSpeed) << at;
    }
    for (double v : s.absMaxima) EXPECT_GE(v, kRestSpeed) << at;
    for (double v : s.signedMaxima) EXPECT_GE(std::fabs(v), kRestSpeed) << at;
    ASSERT_EQ(s.intervals.size(), m.intervals) << at;
    if (!s.intervals.empty()) {
      double sum = 0;
      for (double t : s.intervals) sum += t;
      EXPECT_NEAR(sum / s.intervals.size(), m.meanInterval, 1e-9) << at;
    }
  }
  // The signed series is each maximum of |speed| with its sign: a pendulum's peaks both ways,
  // as many clockwise as anticlockwise.
  for (const auto& [fill, leak] : {std::pair{180, 70}, std::pair{150, 5}}) {
    const TSpeedSeries s = MeasureSeries(ShortPoint(fill, leak));
    ASSERT_EQ(s.signedMaxima.size(), s.absMaxima.size());
    for (size_t i = 0; i < s.absMaxima.size(); ++i) EXPECT_EQ(std::fabs(s.signedMaxima[i]), s.absMaxima[i]) << i;
  }
  const TSpeedSeries pendulum = MeasureSeries(ShortPoint(180, 70));
  const auto clockwise = std::count_if(pendulum.signedMaxima.begin(), pendulum.signedMaxima.end(),
                                       [](double v) { return v > 0; });
  EXPECT_NEAR(double(clockwise) / double(pendulum.signedMaxima.size()), 0.5, 0.05);
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (char c : line) {
    if (c == ',') f.emplace_back();
    else f.back() += c;
  }
  return f;
}

TEST_F(MapToolTest, bifurcation_is_the_same_on_any_threads_and_lists_each_values_series) {
  const std::vector<std::string> diagram = {"bifurcation", "--x", "leak", "--leak", "1:7:1", "--fill", "18",
                                            "--transient", "20", "--seconds", "15", "--measure", "maxima"};
  const TRun one = RunMap(With(diagram, {"--threads", "1", "--png", At("one.png")}), dir_);
  const TRun four = RunMap(With(diagram, {"--threads", "4", "--png", At("four.png")}), dir_);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(one.out, four.out);
  EXPECT_EQ(Slurp(At("one.png")), Slurp(At("four.png")));

  const std::vector<std::string> lines = Lines(one.out);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "# kelvorra-map bifurcation --x leak --fill 18.0 --leak 1.0:7.0:1.0 --friction 1.0 --valves 2 "
            "--transient 20 --seconds 15 --measure maxima");
  EXPECT_EQ(lines[1], "leak,max_abs_speed");
  // Row by row, the maxima of each leak in axis order, as the library measures them.
  TMapOptions o;
  o.mode = TMapMode::bifurcation;
  o.xKnob = kbLeak;
  o.fill = TAxis{180, 180, 1};
  o.leak = TAxis{10, 70, 10};
  o.transientSeconds = 20;
  o.seconds = 15;
  size_t row = 2;
  for (int i = 0; i < o.leak.Count(); ++i) {
    const TSpeedSeries s = MeasureSeries(DiagramSettings(o, i));
    if (s.absMaxima.empty()) {
      ASSERT_LT(row, lines.size());
      EXPECT_EQ(lines[row++], Tenths(o.leak.At(i)) + ",rest");
    }
    for (double v : s.absMaxima) {
      ASSERT_LT(row, lines.size());
      char want[64];
      std::snprintf(want, sizeof want, "%s,%.9g", Tenths(o.leak.At(i)).c_str(), v);
      EXPECT_EQ(lines[row++], want);
    }
  }
  EXPECT_EQ(row, lines.size());

  const TRun intervals = RunMap(With(diagram, {"--measure", "intervals", "--threads", "2"}), dir_);
  ASSERT_EQ(intervals.status, 0) << intervals.err;
  EXPECT_EQ(Lines(intervals.out)[1], "leak,reversal_interval_s");
}

TEST_F(MapToolTest, return_map_pairs_each_maximum_with_the_next) {
  const TRun r = RunMap({"return-map", "--fill", "18", "--leak", "7", "--transient", "30", "--seconds", "40", "--png",
                         At("r.png")},
                        dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[1], "series,n,max,next_max");
  TMapOptions o;
  o.mode = TMapMode::returnMap;
  o.fill = TAxis{180, 180, 1};
  o.leak = TAxis{70, 70, 1};
  o.transientSeconds = 30;
  o.seconds = 40;
  const TReturnMap map = ComputeReturnMap(o);
  ASSERT_GT(map.absMaxima.size(), 2u);
  ASSERT_GT(map.signedMaxima.size(), 2u);
  EXPECT_EQ(FormatReturnMap(o, map), r.out);
  EXPECT_EQ(lines.size(), 2 + map.absMaxima.size() - 1 + map.signedMaxima.size() - 1);
  // Row n's next maximum is row n+1's maximum, within each series.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> a = Fields(lines[i]), b = Fields(lines[i + 1]);
    ASSERT_EQ(a.size(), 4u) << lines[i];
    if (a[0] == b[0]) {
      EXPECT_EQ(std::stoul(b[1]), std::stoul(a[1]) + 1) << lines[i];
      EXPECT_EQ(a[3], b[2]) << lines[i];
    }
  }
  EXPECT_EQ(Fields(lines[2])[0], "abs_speed");
  EXPECT_EQ(Fields(lines.back())[0], "speed");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  EXPECT_TRUE(ReadPng(At("r.png"), w, h, rgb));
}

// The diagram on a section, value by value: a period-1 pendulum gives one height, sampled
// once a half swing (as often as the point measurement counts reversals), and a wheel at
// rest gives a "rest" row rather than no row at all.
TEST(MapSeries, bifurcation_samples_a_section_and_marks_rest) {
  TMapOptions o;
  o.mode = TMapMode::bifurcation;
  o.fill = TAxis{50, 180, 130};
  o.leak = TAxis{70, 70, 1};
  o.transientSeconds = 30;
  o.seconds = 40;
  auto run = [&](TDiagramMeasure m) {
    o.measure = m;
    std::vector<TDiagramColumn> columns;
    std::string error;
    EXPECT_TRUE(RunBifurcation(o, columns, &error, nullptr)) << error;
    return columns;
  };
  const std::vector<TDiagramColumn> heights = run(TDiagramMeasure::height);
  const std::vector<TDiagramColumn> maxima = run(TDiagramMeasure::maxima);
  ASSERT_EQ(heights.size(), 2u);
  ASSERT_EQ(maxima.size(), 2u);
  EXPECT_TRUE(heights[0].rest);
  EXPECT_TRUE(heights[0].values.empty());
  EXPECT_TRUE(maxima[0].rest);
  ASSERT_FALSE(heights[1].rest);
  ASSERT_GE(heights[1].values.size(), 10u);
  auto spread = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
  };
  EXPECT_LT(spread(heights[1].values), 1e-4);
  const TSpeedSeries swings = MeasureSeries(DiagramSettings(o, 1));
  EXPECT_NEAR(double(heights[1].values.size()), double(swings.intervals.size() + 1), 1.0);
  o.measure = TDiagramMeasure::height;
  const std::vector<std::string> lines = Lines(FormatDiagram(o, heights));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[1], "fill,com_height_max");
  EXPECT_EQ(lines[2], "5.0,rest");
  EXPECT_EQ(lines[3].rfind("18.0,0.99", 0), 0u) << lines[3];
}

TEST_F(MapToolTest, section_and_spectrum_write_their_tables_and_pictures) {
  TMapOptions o;
  o.mode = TMapMode::section;
  o.fill = TAxis{180, 180, 1};
  o.leak = TAxis{70, 70, 1};
  o.transientSeconds = 30;
  o.seconds = 40;
  const TSectionRun run = MeasureSections(FixedSettings(o), true);
  for (const auto& [at, kind] : {std::pair{"passage", TSectionKind::passage}, std::pair{"reversal", TSectionKind::reversal},
                                 std::pair{"height-max", TSectionKind::heightMax}}) {
    const TRun r = RunMap({"section", "--fill", "18", "--leak", "7", "--transient", "30", "--seconds", "40", "--at", at,
                           "--csv", At("s.csv"), "--png", At("s.png")},
                          dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    o.section = kind;
    const std::string table = Slurp(At("s.csv"));
    EXPECT_EQ(table, FormatSection(o, run)) << at;
    const std::vector<std::string> lines = Lines(table);
    EXPECT_EQ(lines[0], "# kelvorra-map section --fill 18.0 --leak 7.0 --friction 1.0 --valves 2 --transient 30 "
                        "--seconds 40 --at " + std::string(at));
    EXPECT_EQ(lines[1], "n,t_s,speed,com_x,com_height,water_l,direction");
    EXPECT_EQ(lines.size(), 2 + SectionOf(run, kind).size()) << at;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(ReadPng(At("s.png"), w, h, rgb)) << at;
    EXPECT_EQ(w, kSectionWidth);
  }
  const TRun r = RunMap({"spectrum", "--fill", "18", "--leak", "7", "--transient", "30", "--seconds", "40", "--of", "com"},
                        dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  o.mode = TMapMode::spectrum;
  o.spectrumOf = TSpectrumOf::com;
  const TSpectrum s = PowerSpectrum(run.comX, 0.01);
  EXPECT_EQ(r.out, FormatSpectrum(o, s));
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3 + s.psd.size());
  char share[64];
  std::snprintf(share, sizeof share, "# line_share %.9g of 2048 samples", LineShare(s));
  EXPECT_EQ(lines[1], share);
  EXPECT_EQ(lines[2], "frequency_hz,psd");
  EXPECT_EQ(lines[3].rfind("0,", 0), 0u);
}

// Points are blue on the paper of the main window's plots; no values, no points.
TEST(MapPicture, diagram_points_are_blue_on_paper_and_only_where_there_are_values) {
  TMapOptions o;
  o.mode = TMapMode::bifurcation;
  o.fill = TAxis{0, 200, 10};
  auto count = [](const TPicture& b, TColor c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.ScanLine(y)[x] == SwapRedBlue(c);
    return n;
  };
  std::vector<TDiagramColumn> columns(21);
  for (int i = 0; i < 21; ++i) columns[size_t(i)] = TDiagramColumn{i, 10 * i, {}};
  TPicture empty;
  DrawDiagram(empty, o, columns);
  EXPECT_EQ(count(empty, RGBColor(0, 0, 0xFF)), 0);
  EXPECT_GT(count(empty, RGBColor(0xFF, 0xFF, 0xF0)), 100000);
  columns[3].values = {1.0, 2.5};
  columns[17].values = {4.0};
  TPicture some;
  DrawDiagram(some, o, columns);
  EXPECT_EQ(count(some, RGBColor(0, 0, 0xFF)), 3 * 4);  // three 2 x 2 points
}

// --- the progress line ---

TEST(MapProgressText, counts_the_rate_and_the_time_left) {
  const struct {
    size_t done, total;
    double seconds;
    const char* expected;
  } cases[] = {
      {0, 441, 0.0, "0 of 441 cells"},
      {0, 441, 5.0, "0 of 441 cells"},
      {21, 441, 10.0, "21 of 441 cells, 2.10 cells/s, 3 min 20 s left"},
      {400, 441, 20.0, "400 of 441 cells, 20.0 cells/s, 2 s left"},
      {1, 10000, 2.0, "1 of 10000 cells, 0.50 cells/s, 5 h 33 min left"},
      {441, 441, 63.0, "441 of 441 cells, 7.00 cells/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.done, c.total, c.seconds, "cells"), c.expected);
}

// What the tool writes to a terminal on its stderr while standard output goes to a file.
std::string OnTerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    alarm(120);
    ExecMap(args);
  }
  std::string seen;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has gone
    seen.append(buf, size_t(n));
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  close(master);
  status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return seen;
}

TEST_F(MapToolTest, progress_is_drawn_in_place_on_a_terminal_only) {
  const std::vector<std::string> sweep = With(kTinySweep, {"--threads", "2", "--csv", At("t.csv")});
  int status = -1;
  const std::string shown = OnTerminal(sweep, status);
  ASSERT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("\r0 of 9 cells\033[K"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r9 of 9 cells, "), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "the line is redrawn, never scrolled: " << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "and erased at the end";
  const std::string table = Slurp(At("t.csv"));

  const std::string diagram = OnTerminal({"bifurcation", "--fill", "9:11:1", "--transient", "1", "--seconds", "2",
                                          "--csv", At("d.csv")},
                                         status);
  ASSERT_EQ(status, 0) << diagram;
  EXPECT_NE(diagram.find("3 of 3 values"), std::string::npos) << diagram;

  EXPECT_EQ(OnTerminal(With(sweep, {"--quiet"}), status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Slurp(At("t.csv")), table);
  // Not a terminal: stderr stays empty.
  const TRun piped = RunMap(With(kTinySweep, {"--threads", "2"}), dir_);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, table);
}
