// The lab's ideal companion: its run against an ideal run driven apart from the record,
// its first motion against the torque worked out by hand, and its columns in the CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "PrivateHome.h"
#include "lab/Export.h"
#include "run/LabRecord.h"
#include "sim/Frame.h"
#include "sim/IdealModel.h"
#include "sim/Measures.h"
#include "sim/Rates.h"

namespace {

TWheelState Opening() {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  return w;
}

TModelChoice IdealChoice() {
  TModelChoice c;
  c.ideal = true;
  return c;
}

// The wheel's angle, speed and waters as the ideal model's state, written out here.
TIdealState StateOf(const TWheelState& w) {
  TIdealState s;
  s.x = {w.wheelAngle, w.wheelSpeed};
  for (const TBucket& b : w.buckets) s.x.push_back(b.water);
  return s;
}

// A knob setting: fill and leak in tenths of l/s, friction in tenths, the valve bits.
struct TKnobs {
  int fill, leak, friction, valves;
};

void SetKnobs(TWheelState& w, const TKnobs& k) {
  w.fillRateSet = RateFromKnobs(k.fill / 10, k.fill % 10);
  w.leakRate = RateFromKnobs(k.leak / 10, k.leak % 10);
  w.dynFriction = float(k.friction) / 10.0f;
  w.valveMask = uint8_t(k.valves);
}

// The ideal model fed with the pump's rate at every open valve, from the knob values.
TIdealParams Reference(const TKnobs& k, float inflow) {
  TIdealParams p = IdealFromKnobs(0, k.leak, k.friction, 7, IdealChoice());
  for (int v = 0; v < 3; ++v) p.streams[v].rate = (k.valves >> v & 1) ? double(inflow) : 0.0;
  return p;
}

// The companion and an ideal run of its own through a schedule of knob changes, a pause
// and resume (which must not set it back), a fresh start (which must), a stop with its
// drain and a start after it: the two agree bit for bit in every frame.
TEST(IdealCompanion, runs_as_an_ideal_run_of_its_own_under_the_same_knobs_and_commands) {
  TLabRecord record;
  TWheelState w = Opening();
  TKnobs knobs{150, 5, 10, 2};
  SetKnobs(w, knobs);
  TIdealState ref;
  int frame = 0;
  bool same = true;
  auto command = [&](TWheelStep step, void (*apply)(TWheelState&)) {
    apply(w);
    record.AfterWheelStep(step, 0, w);
  };
  auto frames = [&](int n, bool drain = false) {
    for (int i = 0; i < n && same; ++i, ++frame) {
      const float inflow = w.fillRate;  // what the pump gives during this frame
      if (drain) DrainFrame(w);
      else ModelFrame(w, nullptr);
      record.AfterWheelStep(drain ? wsDrainFrame : wsFrame, 0, w);
      if (!record.IdealActive()) continue;
      IdealFrame(Reference(knobs, inflow), ref);
      same = record.Ideal().x == ref.x;
      EXPECT_TRUE(same) << "frame " << frame << ": speed " << record.Ideal().x[1] << " against " << ref.x[1];
      const TLabSample& s = record.HistoryAt(record.HistorySize() - 1);
      EXPECT_TRUE(s.ideal);
      EXPECT_EQ(s.idealSpeed, float(ref.x[1]));
    }
  };
  command(wsStart, ApplyStart);
  command(wsEnterRunLoop, EnterRunLoop);
  frames(150);
  // Switched on a second and a half into the run: from the wheel's state then.
  ASSERT_TRUE(record.StartIdeal(w));
  ref = StateOf(w);
  EXPECT_EQ(record.Ideal().x, ref.x);
  frames(300);
  knobs = {120, 12, 25, 5};
  SetKnobs(w, knobs);
  frames(300);
  command(wsEnterRunLoop, EnterRunLoop);  // a resume after a pause
  knobs = {209, 0, 0, 7};
  SetKnobs(w, knobs);
  frames(200);
  EXPECT_GT(std::fabs(AngleDifference(ref.x[0], double(w.wheelAngle))), 1e-3) << "the two ran apart meanwhile";
  command(wsStart, ApplyStart);
  ref = StateOf(w);
  command(wsEnterRunLoop, EnterRunLoop);
  frames(200);
  command(wsStop, ApplyStop);
  frames(100, true);
  command(wsStart, ApplyStart);
  ref = StateOf(w);
  frames(50);
  EXPECT_TRUE(same);
  EXPECT_GT(ref.x[1], 0.01) << "the schedule left the wheel turning";

  record.StopIdeal();
  ModelFrame(w, nullptr);
  record.AfterWheelStep(wsFrame, 0, w);
  EXPECT_FALSE(record.HistoryAt(record.HistorySize() - 1).ideal);
  EXPECT_EQ(record.Ideal().x, ref.x) << "switched off, it is no longer stepped";
}

// Where the two models share their physics they agree: 30 l in three neighbouring buckets
// of a wheel at rest, no inflow, no leak, no speed-squared friction, is a pendulum. It
// starts off at the acceleration its torque gives, g sum m sin(theta) / (I + M), and its
// first swing ends (the speed turns) after the half period of a frictionless pendulum of
// that amplitude, 2 sqrt((I + M) / (M g r)) K(sin(amplitude / 2)), both worked out here.
// What parts the models is friction: the classic wheel's constant 1 against a torque of
// 206, the ideal's viscous 1 per rad/s. Both lie within 1 % of the acceleration over the
// first tenth of a second and within 2 % of the half period.
TEST(IdealCompanion, an_unbalanced_wheel_swings_as_a_pendulum_in_both_models) {
  TLabRecord record;
  TWheelState w = Opening();
  SetKnobs(w, {0, 0, 0, 2});
  for (int k : {1, 2, 3}) w.buckets[k].water = 10.0f;
  w.wheelAngle = 0.0f;
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  ASSERT_TRUE(record.StartIdeal(w));
  const double g = 9.8, water = 30, inertia = 15 + water, spacing = 2 * M_PI / 15;
  double torque = 0;
  for (int k : {1, 2, 3}) torque += g * 10 * std::sin(k * spacing);
  const double early = torque / inertia * 0.1;
  // The water's centre sits at the middle bucket, (1 + 2 cos spacing) / 3 from the axle,
  // 180 - 48 degrees from the bottom; K by the arithmetic-geometric mean.
  const double r = (1 + 2 * std::cos(spacing)) / 3, amplitude = M_PI - 2 * spacing;
  double a = 1, b = std::cos(amplitude / 2);
  for (int i = 0; i < 8; ++i) std::tie(a, b) = std::pair(0.5 * (a + b), std::sqrt(a * b));
  const double halfPeriod = 2 * std::sqrt(inertia / (water * g * r)) * M_PI / (2 * a);

  double turnClassic = 0, turnIdeal = 0;
  for (int frame = 1; frame <= 300; ++frame) {
    ModelFrame(w, nullptr);
    record.AfterWheelStep(wsFrame, 0, w);
    if (frame == 10) {
      EXPECT_NEAR(w.wheelSpeed, early, 0.01 * early);
      EXPECT_NEAR(record.Ideal().x[1], early, 0.01 * early);
    }
    if (!turnClassic && w.wheelSpeed < 0) turnClassic = frame * 0.01;
    if (!turnIdeal && record.Ideal().x[1] < 0) turnIdeal = frame * 0.01;
  }
  EXPECT_NEAR(turnClassic, halfPeriod, 0.02 * halfPeriod);
  EXPECT_NEAR(turnIdeal, halfPeriod, 0.02 * halfPeriod);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

size_t Column(const std::vector<std::string>& header, const std::string& name) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// Ctrl+S's CSV: once the companion ran in a kept frame its four columns follow the twin's,
// empty in the frames before; each value reads back to the double the record holds, and
// its separation is the distance from the row's own wheel columns.
TEST(IdealCompanion, the_run_csv_gains_its_columns_once_it_ran) {
  TPrivateHome home;
  TLabRecord record;
  TWheelState w = Opening();
  SetKnobs(w, {150, 5, 10, 2});
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ModelFrame(w, nullptr);
      record.AfterWheelStep(wsFrame, 0, w);
    }
  };
  frames(400);
  const std::string before = home.Path() + "/before.csv", after = home.Path() + "/after.csv";
  std::string error;
  ASSERT_TRUE(WriteRunCsv(record, before, &error)) << error;
  ASSERT_TRUE(record.StartIdeal(w));
  frames(600);
  ASSERT_TRUE(WriteRunCsv(record, after, &error)) << error;

  std::ifstream plain(before);
  std::string line;
  std::getline(plain, line);
  EXPECT_EQ(line + "\n", RunCsvHeader(false));

  std::ifstream csv(after);
  std::getline(csv, line);
  EXPECT_EQ(line + "\n", RunCsvHeader(true));
  const std::vector<std::string> header = Cells(line);
  const size_t angle = Column(header, "wheelAngle"), speed = Column(header, "wheelSpeed");
  const size_t idealAngle = Column(header, "ideal_wheelAngle"), idealSpeed = Column(header, "ideal_wheelSpeed");
  const size_t idealCom = Column(header, "ideal_com_x"), idealSep = Column(header, "ideal_separation");
  int row = 0, checked = 0;
  double largest = 0;
  while (std::getline(csv, line)) {
    const std::vector<std::string> cells = Cells(line);
    ASSERT_EQ(cells.size(), header.size()) << line;
    const TIdealFrame* g = record.IdealFrameAt(row++);
    if (row <= 400) {
      EXPECT_EQ(g, nullptr);
      EXPECT_EQ(cells[idealAngle] + cells[idealSpeed] + cells[idealCom] + cells[idealSep], "") << line;
      continue;
    }
    ASSERT_NE(g, nullptr) << "row " << row;
    EXPECT_EQ(std::strtod(cells[idealAngle].c_str(), nullptr), g->angle);
    EXPECT_EQ(std::strtod(cells[idealSpeed].c_str(), nullptr), g->speed);
    EXPECT_EQ(std::strtod(cells[idealCom].c_str(), nullptr), g->comX);
    const double sep = std::strtod(cells[idealSep].c_str(), nullptr);
    const double da = std::remainder(g->angle - double(std::strtof(cells[angle].c_str(), nullptr)), 2 * M_PI);
    const double dv = g->speed - double(std::strtof(cells[speed].c_str(), nullptr));
    EXPECT_NEAR(sep, std::sqrt(da * da + dv * dv), 1e-12) << line;
    largest = std::max(largest, sep);
    ++checked;
  }
  EXPECT_EQ(checked, 600);
  EXPECT_GT(largest, 0.1) << "the two models part at this setting";
}

// The help page's story of the chaotic setting (fill 15, leak 0.5, the middle valve) with
// the ideal model beside it: started together at rest, the ideal wheel turns first, parts
// within seconds, never reverses and settles at the steady rotation of Malkus's wheel,
// K sqrt(rho - 1) with rho = pi g q1 / (K^2 (nu + Q)), worked out here from the stream's
// first cosine mode; the classic wheel meanwhile keeps reversing.
TEST(IdealCompanion, at_the_chaotic_setting_it_settles_into_the_steady_rotation) {
  TLabRecord record;
  TWheelState w = Opening();
  SetKnobs(w, {150, 5, 10, 2});
  ApplyStart(w);
  record.AfterWheelStep(wsStart, 0, w);
  ASSERT_TRUE(record.StartIdeal(w));
  EnterRunLoop(w);
  // It settles slowly: the speed's mean over the fifth minute.
  double classicOff = -1, idealOff = -1, idealLeast = 1e9, fifthMinute = 0;
  for (int frame = 1; frame <= 30000; ++frame) {
    ModelFrame(w, nullptr);
    record.AfterWheelStep(wsFrame, 0, w);
    const double t = frame * 0.01, speed = record.Ideal().x[1];
    if (classicOff < 0 && std::fabs(w.wheelSpeed) > 0.05) classicOff = t;
    if (idealOff < 0 && std::fabs(speed) > 0.05) idealOff = t;
    if (idealOff >= 0) idealLeast = std::min(idealLeast, speed);
    if (frame > 24000) fifthMinute += speed / 6000;
  }
  const double Q = 15, K = 0.05, nu = 2, g = 9.8, w13 = 13 * M_PI / 180;
  const double q1 = Q / M_PI * std::sin(w13) / w13 * M_PI * M_PI / (M_PI * M_PI - w13 * w13);
  const double rho = M_PI * g * q1 / (K * K * (nu + Q));
  EXPECT_NEAR(fifthMinute, K * std::sqrt(rho - 1), 0.005 * K * std::sqrt(rho - 1));
  EXPECT_GT(idealLeast, 0.0) << "it never turned back";
  ASSERT_GT(idealOff, 0.0);
  EXPECT_LT(idealOff, classicOff - 1.0) << "it turned over a second earlier";
  EXPECT_GE(record.IdealPartedAt(), 0.0);
  EXPECT_LT(record.IdealPartedAt(), 5.0);
  EXPECT_GE(record.Reversals().count, 10u) << "while the classic wheel reversed again and again";
}

}  // namespace
