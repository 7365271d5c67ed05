// kelvorra-map on the other models: the ideal wheel's exponent against the Lorenz exponent
// of its continuum limit, the model named in the table's line and kept apart by merge, and
// the model options read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LorenzReference.h"
#include "MapArgs.h"
#include "MapCheck.h"
#include "MapOutput.h"
#include "sim/MapRun.h"
#include "MapSweep.h"
#include "TraceArgs.h"
#include "TraceRun.h"
#include "sim/MapModel.h"
#include "sim/StateFile.h"
#include "sim/IdealModel.h"
#include "sim/Frame.h"

namespace {
TMapOptions Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "kelvorra-map");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const TMapArgsResult r = ParseMapArgs(int(argv.size()), argv.data());
  EXPECT_TRUE(r.ok) << r.error;
  return r.options;
}

std::string Table(const TMapOptions& o) {
  std::vector<TPointResult> results;
  std::string why;
  EXPECT_TRUE(RunSweep(o, results, &why, nullptr)) << why;
  std::vector<std::string> rows;
  for (const TPointResult& r : results) rows.push_back(FormatRow(r));
  return FormatTable(o, rows);
}

std::string WriteTemp(const std::string& text) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-map-model-XXXXXX";
  const int fd = mkstemp(path.data());
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << text;
  return path;
}
}  // namespace

// The map's cells start where kelvorra-trace starts for the same knobs, and run on alike:
// the map's own start state is built without the trace tool, so the two can drift apart.
TEST(MapStartState, equals_the_trace_tools_start_and_stays_equal_for_a_minute) {
  struct Case {
    int fill, leak, friction, valves;
  };
  const Case cases[] = {{150, 5, 10, 2}, {0, 0, 0, 0}, {209, 109, 40, 7}, {97, 33, 25, 5}};
  for (const Case& c : cases) {
    TTraceOptions o;
    o.fillWhole = c.fill / 10;
    o.fillTenths = c.fill % 10;
    o.leakWhole = c.leak / 10;
    o.leakTenths = c.leak % 10;
    o.frictionPosition = c.friction;
    o.valveMask = c.valves;
    TWheelState trace = TraceStartState(o);
    TWheelState map = ClassicStartState(c.fill, c.leak, c.friction, c.valves);
    EXPECT_EQ(WriteStateText(map, 0, "t"), WriteStateText(trace, 0, "t")) << c.fill << "/" << c.leak;
    for (int f = 0; f < 6000; ++f) {
      ModelFrame(trace, nullptr);
      ModelFrame(map, nullptr);
    }
    EXPECT_EQ(WriteStateText(map, 0, "t"), WriteStateText(trace, 0, "t")) << c.fill << "/" << c.leak;
  }
}

TEST(MapModel, IdealExponentIsTheLorenzExponentOfItsContinuumLimit) {
  // Under the knob mapping this corner (fill 0.1, leak 0.6, friction 4.0) is sigma 5.1, rho
  // 53: chaotic. The map's twin on the continuum reads K times the Lorenz exponent that an
  // independent integrator of the Lorenz equations gives for the same sigma and rho.
  TPointSettings p;
  p.fillTenths = 1;
  p.leakTenths = 6;
  p.frictionPosition = 40;
  p.model.ideal = true;
  p.model.buckets = kIdealContinuum;
  p.model.step = 0.01;
  p.transientFrames = 30000;
  p.measuredFrames = 300000;
  const TIdealParams params = IdealFromKnobs(p.fillTenths, p.leakTenths, p.frictionPosition, 2, p.model);
  const TLorenzValues l = IdealLorenz(params);
  ASSERT_GT(l.rho, 1.5 * l.hopf);
  const double lorenz = lorenz_reference::LorenzExponents(l.sigma, l.rho, 3000)[0];
  const TPointStats s = MeasurePoint(p);
  EXPECT_GT(s.fsleUsed, 0.99);
  EXPECT_NEAR(s.fsle, params.leak * lorenz, 0.03 * params.leak * lorenz);
}

// The largest real part among the roots of the Lorenz equations' linearisation at a
// steady rotation (b = 1): l^3 + (sigma + 2) l^2 + (sigma + rho) l + 2 sigma (rho - 1).
double FixedPointRate(double sigma, double rho) {
  const double a = sigma + 2, b = sigma + rho, c = 2 * sigma * (rho - 1);
  auto p = [&](double l) { return ((l + a) * l + b) * l + c; };
  double lo = -(a + b + c + 1), hi = 0;  // p(lo) < 0 < p(0): the real root lies between
  for (int i = 0; i < 200; ++i) (p((lo + hi) / 2) < 0 ? lo : hi) = (lo + hi) / 2;
  const double r = (lo + hi) / 2, q1 = a + r, q0 = b + r * q1;  // p = (l - r)(l^2 + q1 l + q0)
  const double disc = q1 * q1 - 4 * q0;
  const double pair = disc < 0 ? -q1 / 2 : (-q1 + std::sqrt(disc)) / 2;
  return std::max(r, pair);
}

TEST(MapModel, SteadyIdealRotationContractsAtTheFixedPointsRate) {
  // Far from the chaotic corner the wheel turns steadily at the Lorenz fixed point. The
  // continuum's twin then shrinks at K times the fixed point's slowest rate; point buckets
  // circle a limit cycle instead (a bucket passes the stream at a time), whose largest
  // exponent, along the motion, is zero.
  for (const char* buckets : {"continuum", "24"}) {
    SCOPED_TRACE(buckets);
    const TMapOptions o = Parse({"--model", "ideal", "--buckets", buckets, "--fill", "15", "--leak", "5",
                                 "--transient", "200", "--seconds", "60", "--threads", "1"});
    const TPointResult r = ComputePoint(o, 0);
    EXPECT_EQ(RegimeName(TRegime(r.regime)), std::string("regular rotation"));
    const TIdealParams params = IdealFromKnobs(150, 50, 10, 2, o.model);
    const TLorenzValues l = IdealLorenz(params);
    EXPECT_NEAR(r.stats.meanSpeed, l.steadySpeed, 0.01 * l.steadySpeed);
    if (o.model.buckets == kIdealContinuum) {
      const double rate = params.leak * FixedPointRate(l.sigma, l.rho);
      ASSERT_LT(rate, -0.1);
      EXPECT_NEAR(r.stats.fsle, rate, 0.03 * std::fabs(rate));
    } else {
      EXPECT_LT(std::fabs(r.stats.fsle), 0.02);
    }
  }
}

TEST(MapModel, TableNamesItsModelAndMergeKeepsModelsApart) {
  const std::vector<std::string> grid = {"--fill", "4:6:1", "--leak", "2:3:1", "--transient", "5", "--seconds", "5",
                                         "--threads", "2"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = grid;
    a.insert(a.end(), more.begin(), more.end());
    return Parse(a);
  };
  const TMapOptions ideal0 = with({"--model", "ideal", "--buckets", "12", "--shard", "0/2"});
  const TMapOptions ideal1 = with({"--model", "ideal", "--buckets", "12", "--shard", "1/2"});
  const TMapOptions classic1 = with({"--shard", "1/2"});
  const TMapOptions switched1 = with({"--real-leak", "--shard", "1/2"});
  const std::string a = Table(ideal0), b = Table(ideal1), c = Table(classic1), d = Table(switched1);
  EXPECT_NE(a.find("--model ideal --buckets 12 --stepper rk4 --step 0.001"), std::string::npos) << a;
  EXPECT_EQ(c.find("--model"), std::string::npos) << c;
  EXPECT_NE(d.find(" --real-leak"), std::string::npos) << d;
  const std::string fa = WriteTemp(a), fb = WriteTemp(b), fc = WriteTemp(c), fd = WriteTemp(d);
  TMergedSweep merged;
  std::string error;
  EXPECT_TRUE(MergeShards({fa, fb}, merged, &error)) << error;
  EXPECT_TRUE(merged.sweep.model.ideal);
  EXPECT_EQ(merged.sweep.model.buckets, 12);
  EXPECT_FALSE(MergeShards({fa, fc}, merged, &error));
  EXPECT_FALSE(MergeShards({fa, fd}, merged, &error));
  for (const std::string& f : {fa, fb, fc, fd}) unlink(f.c_str());
}

TEST(MapModel, ModelOptionsReadBackFromTheSweepLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--model", "ideal", "--buckets", "continuum", "--stepper", "dopri5", "--tolerance", "1e-7"},
      {"--model", "ideal", "--buckets", "64", "--step", "0.0005"},
      {"--momentum-inflow", "--spill-free", "--double-state", "--substeps", "4"},
      {"bifurcation", "--model", "ideal", "--buckets", "9"},
      {"return-map", "--real-leak"},
  };
  for (const auto& c : cases) {
    const TMapOptions o = Parse(c);
    const TMapArgsResult back = ParseMapLine(SweepCommand(o));
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.options.model, o.model) << SweepCommand(o);
    EXPECT_FALSE(o.model.PlainClassic());
    EXPECT_EQ(SweepCommand(back.options), SweepCommand(o));
  }
  const char* const refused[][4] = {{"merge", "--model", "ideal", "x.csv"},
                                    {"--buckets", "12", "--fill", "1"},
                                    {"--model", "ideal", "--substeps", "2"},
                                    {"--describe", "--fill", "1", "--leak"}};
  for (const auto& r : refused) {
    const char* argv[] = {"kelvorra-map", r[0], r[1], r[2], r[3]};
    EXPECT_FALSE(ParseMapArgs(5, argv).ok) << r[0] << " " << r[1];
  }
}

TEST(MapCheckSteps, FinerStepOfEachModel) {
  struct TCase {
    std::vector<std::string> args;
    const char* finer;
  };
  const TCase cases[] = {
      {{}, " --substeps 2"},
      {{"--substeps", "3", "--real-leak"}, " --real-leak --substeps 6"},
      {{"--substeps", "80"}, " --substeps 100"},
      {{"--model", "ideal"}, " --model ideal --buckets 15 --stepper rk4 --step 0.0005"},
      {{"--model", "ideal", "--step", "0.00001"}, " --model ideal --buckets 15 --stepper rk4 --step 1e-05"},
      {{"--model", "ideal", "--stepper", "dopri5", "--tolerance", "1e-8"},
       " --model ideal --buckets 15 --stepper dopri5 --tolerance 1e-10"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> a = c.args;
    a.push_back("--check-steps");
    EXPECT_EQ(ModelCommand(FinerSteps(Parse(a)).model), c.finer);
  }
}

TEST(MapCheckSteps, ExponentsHoldWithinTheirShareOrFloor) {
  struct TCase {
    double a, b;
    bool holds;
  };
  const double nan = std::nan("");
  const TCase cases[] = {
      {1.0, 1.19, true},    {1.0, 1.26, false},  // within 20 % of the larger
      {0.01, 0.029, true},  {0.01, 0.031, false},  // or within 0.02/s
      {-0.5, -0.45, true},  {0.3, -0.3, false},
      {nan, nan, true},     {nan, 0.1, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExponentHolds(c.a, c.b), c.holds) << c.a << " " << c.b;
}

TEST(MapCheckSteps, TableListsBothStepsAndCountsWhatHolds) {
  const TMapOptions o = Parse({"--model", "ideal", "--buckets", "continuum", "--fill", "10:15:5", "--leak", "5",
                               "--transient", "100", "--seconds", "30", "--threads", "2", "--check-steps"});
  std::vector<TPointResult> coarse, fine;
  std::string why;
  ASSERT_TRUE(RunSweep(o, coarse, &why, nullptr)) << why;
  ASSERT_TRUE(RunSweep(FinerSteps(o), fine, &why, nullptr)) << why;
  // Steady rotations: the finer RK4 step moves the exponent by far less than it is.
  std::string table = FormatStepCheck(o, coarse, fine);
  EXPECT_NE(table.find("# finer: --model ideal --buckets continuum --stepper rk4 --step 0.0005\n"),
            std::string::npos) << table;
  EXPECT_NE(table.find("fill,leak,class,class_fine,fsle_per_s,fsle_fine_per_s,holds\n"), std::string::npos);
  EXPECT_NE(table.find("\n10.0,5.0,regular rotation,regular rotation,"), std::string::npos) << table;
  EXPECT_NE(table.find("# 2 of 2 cells hold\n"), std::string::npos) << table;
  // A cell whose class changed does not hold, whatever its exponent.
  fine[1].regime = rgChaoticRotation;
  table = FormatStepCheck(o, coarse, fine);
  EXPECT_NE(table.find(",regular rotation,chaotic rotation,"), std::string::npos) << table;
  EXPECT_NE(table.find(",no\n# 1 of 2 cells hold\n"), std::string::npos) << table;
}

TEST(MapCheckSteps, BelongsToOneUnshardedSweepWithoutPicture) {
  const std::vector<std::vector<std::string>> refused = {
      {"--check-steps", "--shard", "0/2"},
      {"--check-steps", "--png", "map.png"},
      {"bifurcation", "--check-steps"},
      {"return-map", "--check-steps"},
  };
  for (const auto& r : refused) {
    std::vector<const char*> argv = {"kelvorra-map"};
    for (const std::string& w : r) argv.push_back(w.c_str());
    const TMapArgsResult res = ParseMapArgs(int(argv.size()), argv.data());
    EXPECT_FALSE(res.ok) << r[0] << " " << r[1];
    EXPECT_NE(res.error.find("--check-steps"), std::string::npos) << res.error;
  }
}
