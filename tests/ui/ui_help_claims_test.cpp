// Every claim the help page (docs/site/math/waterwheel.html) makes about what a setting
// does, checked against the model as the trace tool runs it from the window's start state.
// A claim here is worded as on the page; when the model or the page changes, both change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One word for the shell, whatever the path holds (a space, a quote).
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Row {
  double t;      // simulated seconds at the end of the frame
  double angle;  // radians
  double speed;  // rad/s, clockwise positive
  double water;  // litres on the wheel
};

struct Setting {
  double fill, leak, friction;
  int valves = 2;  // the middle valve, as the program opens
  const char* waters = nullptr;  // the buckets' water at the start, as filled by hand
};

std::string Describe(const Setting& s) {
  std::ostringstream o;
  o << s.fill << " / " << s.leak << " / " << s.friction << " valves " << s.valves;
  return o.str();
}

// Every frame of the first `seconds` of a run.
std::vector<Row> Trace(const Setting& s, int seconds) {
  std::ostringstream cmd;
  cmd << ShellWord(KELVORRA_TRACE_BINARY) << " --fill " << s.fill << " --leak " << s.leak << " --friction " << s.friction
      << " --valves " << s.valves << " --frames " << seconds * 100;
  if (s.waters) cmd << " --waters " << s.waters;
  std::vector<Row> rows;
  FILE* p = popen(cmd.str().c_str(), "r");
  if (!p) return rows;
  char line[4096];
  bool header = true;
  while (fgets(line, sizeof line, p)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<double> v;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) v.push_back(std::strtod(field.c_str(), nullptr));
    if (v.size() < 22) continue;
    Row r{v[1] / 1000.0, v[2], v[3], 0};
    for (int k = 7; k < 22; ++k) r.water += v[k];
    rows.push_back(r);
  }
  EXPECT_EQ(pclose(p), 0) << cmd.str();
  EXPECT_EQ(rows.size(), size_t(seconds) * 100) << cmd.str();
  return rows;
}

// What the page means by its words, measured over [from, to) seconds.
struct Motion {
  std::vector<double> reversals;  // times the speed crossed from above 0.1 to below -0.1 or back
  std::vector<double> turnTimes;  // durations of full turns made without a reversal
  std::vector<int> turnsBetween;  // full turns between successive reversals (and before the first)
  double minSpeed = 1e9, maxSpeed = 0;  // of |speed|
};

Motion Measure(const std::vector<Row>& rows, double from, double to) {
  Motion m;
  int direction = 0;
  double travelled = 0, turnStart = -1;
  int turns = 0;
  const Row* prev = nullptr;
  for (const Row& r : rows) {
    if (r.t <= from || r.t > to) {
      prev = nullptr;
      continue;
    }
    const double s = std::fabs(r.speed);
    m.minSpeed = std::min(m.minSpeed, s);
    m.maxSpeed = std::max(m.maxSpeed, s);
    const int d = r.speed > 0.1 ? 1 : r.speed < -0.1 ? -1 : 0;
    if (d != 0 && direction != 0 && d != direction) {
      m.reversals.push_back(r.t);
      m.turnsBetween.push_back(turns);
      turns = 0;
      travelled = 0;
      turnStart = r.t;
    }
    if (d != 0) direction = d;
    if (prev) {
      double a = r.angle - prev->angle;
      if (a > std::numbers::pi) a -= 2 * std::numbers::pi;
      if (a < -std::numbers::pi) a += 2 * std::numbers::pi;
      travelled += a;
      if (std::fabs(travelled) >= 2 * std::numbers::pi) {
        if (turnStart >= 0) m.turnTimes.push_back(r.t - turnStart);
        ++turns;
        travelled = 0;
        turnStart = r.t;
      }
    } else {
      turnStart = r.t;
    }
    prev = &r;
  }
  m.turnsBetween.push_back(turns);
  return m;
}

std::vector<double> Intervals(const std::vector<double>& times) {
  std::vector<double> d;
  for (size_t i = 1; i < times.size(); ++i) d.push_back(times[i] - times[i - 1]);
  return d;
}

double Min(const std::vector<double>& v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }

// "Swings three times in its first 15 seconds, then turns one way for good, its speed
// rising and falling between about 0.4 and 1.7; a turn every 5 to 10 seconds. The phase plot
// draws a wobbly ring that never comes nearer the centre than about 0.4."
TEST(HelpPageClaims, fill_6_leak_1_swings_three_times_then_turns_one_way_at_an_uneven_speed) {
  const std::vector<Row> rows = Trace({6, 1, 1}, 180);
  EXPECT_EQ(Measure(rows, 0, 15).reversals.size(), 3u);
  const Motion m = Measure(rows, 15, 180);
  EXPECT_TRUE(m.reversals.empty()) << m.reversals.size() << " reversals";
  const Motion settled = Measure(rows, 60, 180);
  EXPECT_GT(settled.minSpeed, 0.35);
  EXPECT_LT(settled.minSpeed, 0.5);
  EXPECT_GT(settled.maxSpeed, 1.6);
  EXPECT_LT(settled.maxSpeed, 1.75);
  ASSERT_GE(settled.turnTimes.size(), 10u);
  EXPECT_GE(Min(settled.turnTimes), 5.0);
  EXPECT_LE(Max(settled.turnTimes), 10.0);
}

// "Reverses six times in its first 40 seconds, then settles into a steady rotation at about
// 2.65 on the speedometer, a turn about every 2.4 seconds. The phase plot draws a circle."
TEST(HelpPageClaims, fill_15_leak_1_reverses_six_times_then_turns_steadily) {
  const std::vector<Row> rows = Trace({15, 1, 1}, 180);
  EXPECT_EQ(Measure(rows, 0, 40).reversals.size(), 6u);
  EXPECT_TRUE(Measure(rows, 40, 180).reversals.empty());
  const Motion settled = Measure(rows, 60, 180);
  // A circle: the speed, the plot's radius, stays within a few hundredths of 2.65.
  EXPECT_GT(settled.minSpeed, 2.55);
  EXPECT_LT(settled.maxSpeed, 2.75);
  ASSERT_GE(settled.turnTimes.size(), 40u);
  EXPECT_GE(Min(settled.turnTimes), 2.3);
  EXPECT_LE(Max(settled.turnTimes), 2.5);
}

// "A regular pendulum: it swings back and forth and never makes a full turn, at up to about
// 3.7 on the speedometer; half swings of 2.5 to 3 seconds, from the first minute on 2.8 to
// 3.1 seconds, 2.9 on average."
TEST(HelpPageClaims, fill_10_leak_half_friction_2_swings_regularly) {
  const std::vector<Row> rows = Trace({10, 0.5, 2}, 180);
  const Motion m = Measure(rows, 30, 180);
  ASSERT_GE(m.reversals.size(), 40u);
  for (int turns : m.turnsBetween) EXPECT_EQ(turns, 0);
  EXPECT_GT(m.maxSpeed, 3.6);
  EXPECT_LT(m.maxSpeed, 3.8);
  const std::vector<double> halves = Intervals(m.reversals);
  EXPECT_GE(Min(halves), 2.5);
  EXPECT_LE(Max(halves), 3.1);
  const std::vector<double> late = Intervals(Measure(rows, 60, 180).reversals);
  ASSERT_GE(late.size(), 30u);
  EXPECT_GE(Min(late), 2.8);
  EXPECT_LE(Max(late), 3.1);
  double sum = 0;
  for (double h : late) sum += h;
  EXPECT_NEAR(sum / late.size(), 2.9, 0.05);
}

// "Chaos: reversals at irregular times, from about 3 to more than 10 seconds apart, now and
// then one or more full turns between them, at up to about 4.7 on the speedometer."
TEST(HelpPageClaims, fill_15_leak_half_reverses_at_irregular_times) {
  const std::vector<Row> rows = Trace({15, 0.5, 1}, 180);
  const Motion m = Measure(rows, 30, 180);
  ASSERT_GE(m.reversals.size(), 20u);
  const std::vector<double> halves = Intervals(m.reversals);
  EXPECT_LT(Min(halves), 3.5);
  EXPECT_GT(Max(halves), 10.0);
  int withTurn = 0;
  for (int turns : m.turnsBetween) withTurn += turns > 0;
  EXPECT_GE(withTurn, 3);
  EXPECT_GT(m.maxSpeed, 4.5);
  EXPECT_LT(m.maxSpeed, 4.9);
}

// "Chaos with less friction: wild swings up to about 4.5 on the speedometer and now and then
// a run of several full turns one way."
TEST(HelpPageClaims, fill_10_leak_half_friction_half_swings_wildly_with_runs_of_turns) {
  const std::vector<Row> rows = Trace({10, 0.5, 0.5}, 180);
  const Motion m = Measure(rows, 30, 180);
  ASSERT_GE(m.reversals.size(), 20u);
  EXPECT_GT(m.maxSpeed, 4.4);
  EXPECT_LT(m.maxSpeed, 4.7);
  EXPECT_GE(Max(std::vector<double>(m.turnsBetween.begin(), m.turnsBetween.end())), 3.0);
}

// "The buckets leak about as fast as they fill: the wheel stays at rest." And the parked
// wheel: "With only the left or only the right valve open ... the stream falls between two
// buckets, no bucket fills, and the wheel stays parked"; "the nudge only rocks the wheel
// between 0 and 359 degrees".
TEST(HelpPageClaims, wheels_that_stay_at_rest) {
  const struct {
    Setting s;
    const char* why;
  } cases[] = {
      {{3, 3, 1}, "leak as fast as fill"},
      {{5, 0, 1, 1}, "left valve only: the stream between two buckets"},
      {{5, 0, 1, 4}, "right valve only: the stream between two buckets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.s) + ": " + c.why);
    const std::vector<Row> rows = Trace(c.s, 120);
    double fastest = 0, farthest = 0, water = 0;
    for (const Row& r : rows) {
      fastest = std::max(fastest, std::fabs(r.speed));
      double a = std::fmod(r.angle, 2 * std::numbers::pi);
      if (a > std::numbers::pi) a -= 2 * std::numbers::pi;
      farthest = std::max(farthest, std::fabs(a));
      water = std::max(water, r.water);
    }
    EXPECT_LT(fastest, 0.001);
    EXPECT_LT(farthest, 1.5 * std::numbers::pi / 180);  // within a degree and a half of the top
    if (c.s.leak == 0) EXPECT_EQ(water, 0.0);
  }
}

// "Fill one bucket and let go": bucket 3, 73 degrees from the top, full, the pump off. "The
// full bucket falls, swings through the bottom and about 2 seconds later climbs to just
// above the height of the axle on the other side. The swings die away slowly, to less than
// 10 degrees either side of the bottom after 50 seconds, and each takes a little less time
// than the one before, from 2 s down to 1.6 s, as a pendulum's: every half swing takes
// the time a frictionless pendulum of the same weight, inertia and width of swing takes,
// to within one percent. The phase plot draws a loop out of its centre and back for every
// swing, each loop smaller than the one before. With a leak of 0.5 the bucket is empty after 20 seconds, and the
// wheel stops with it."
TEST(HelpPageClaims, one_full_bucket_let_go_swings_as_a_pendulum) {
  constexpr const char* kBucket3Full = "0,0,0,10,0,0,0,0,0,0,0,0,0,0,0";
  const std::vector<Row> rows = Trace({0, 0, 1, 2, kBucket3Full}, 60);
  // Bucket 3's angle past the bottom, degrees, at each end of a swing.
  auto pastBottom = [](double angle) {
    return std::fabs(std::remainder(angle * 180 / std::numbers::pi + 3 * 24 - 180, 360.0));
  };
  struct End {
    double t, degrees;
  };
  std::vector<End> ends{{0, pastBottom(std::numbers::pi / 180)}};
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i - 1].speed != 0 && (rows[i].speed == 0 || (rows[i].speed > 0) != (rows[i - 1].speed > 0)))
      ends.push_back({rows[i].t, pastBottom(rows[i].angle)});
  ASSERT_GE(ends.size(), 25u);
  EXPECT_NEAR(ends[1].t, 2.0, 0.1);
  EXPECT_GT(ends[1].degrees, 90.0);
  EXPECT_LT(ends[1].degrees, 95.0);
  // A pendulum of 10 litres at the rim and the wheel's inertia (the empty wheel's 15 and
  // the water's 10), swinging A radians either side: a half swing takes
  // 2 sqrt(I / (m g)) K(sin(A / 2)).
  const double scale = 2 * std::sqrt(25.0 / (10 * 9.8));
  double last = 1e9;
  for (size_t i = 1; i < ends.size() && ends[i].t < 50; ++i) {
    SCOPED_TRACE(ends[i].t);
    const double amplitude = (ends[i - 1].degrees + ends[i].degrees) / 2 * std::numbers::pi / 180;
    const double half = ends[i].t - ends[i - 1].t;
    EXPECT_NEAR(half / (scale * std::comp_ellint_1(std::sin(amplitude / 2))), 1.0, 0.01);
    EXPECT_LT(ends[i].degrees, ends[i - 1].degrees);
    EXPECT_LE(half, last + 0.011);  // the frames' 10 ms
    last = half;
  }
  // The loops: the fastest speed of each half swing, smaller every time.
  double fastest = 1e9;
  for (size_t i = 1; i < ends.size() && ends[i].t < 50; ++i) {
    double top = 0;
    for (const Row& r : rows)
      if (r.t > ends[i - 1].t && r.t <= ends[i].t) top = std::max(top, std::fabs(r.speed));
    EXPECT_LT(top, fastest) << ends[i].t;
    fastest = top;
  }
  const End* at50 = nullptr;
  for (const End& e : ends)
    if (e.t < 50) at50 = &e;
  ASSERT_NE(at50, nullptr);
  EXPECT_LT(at50->degrees, 10.0);
  EXPECT_NEAR(last, 1.6, 0.02);

  const std::vector<Row> leaking = Trace({0, 0.5, 1, 2, kBucket3Full}, 30);
  for (const Row& r : leaking) {
    if (r.t > 20.01) EXPECT_EQ(r.water, 0.0) << r.t;
    if (r.t > 21) EXPECT_LT(std::fabs(r.speed), 0.05) << r.t;
  }
}

}  // namespace
