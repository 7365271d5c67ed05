// The lab's record: the centre of mass, the reversal counts, and the twin, which must
// follow the wheel through run control's own loops step for step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "run/LabRecord.h"
#include "run/RunControl.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "sim/Twin.h"
#include "HeadlessCommand.h"

namespace {

TWheelState Empty() {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  return w;
}

TEST(CentreOfMass, follows_the_water_round_the_wheel) {
  struct Case {
    const char* why;
    float angle;
    std::vector<std::pair<int, float>> water;  // bucket, litres
    double x, y;
  };
  const Case cases[] = {
      {"no water: at the axle", 0.0f, {}, 0.0, 0.0},
      {"bucket 0 at the top", 0.0f, {{0, 4.0f}}, 0.0, 1.0},
      {"bucket 0 a quarter turn clockwise: right", 1.57079637f, {{0, 4.0f}}, 1.0, 0.0},
      {"litre-weighted: 3 l at the top, 1 l at the bottom-ish", 0.0f, {{0, 3.0f}, {7, 1.0f}}, 0.25 * std::sin(7 * 0.418879032), 0.25 * (3 + std::cos(7 * 0.418879032))},
  };
  for (const Case& c : cases) {
    TWheelState w = Empty();
    w.wheelAngle = c.angle;
    for (auto [k, litres] : c.water) w.buckets[k].water = litres;
    EXPECT_NEAR(CentreOfMassX(w), c.x, 1e-6) << c.why;
    EXPECT_NEAR(CentreOfMassY(w), c.y, 1e-6) << c.why;
  }
}

TEST(PerturbAngle, moves_in_extended_precision_and_wraps_once) {
  struct Case {
    const char* why;
    float angle;
    long double offset;
    float expected;
  };
  const Case cases[] = {
      {"the sum rounded once to float", 0.0174532905f, 1e-6L, float(0.0174532905L + 1e-6L)},
      {"too small to change the float", 3.0f, 1e-9L, 3.0f},
      {"past TWO_PI: minus TWO_PI", 6.28318f, 1e-5L, float((long double)float((long double)6.28318f + 1e-5L) - TWO_PI)},
      {"below 0: plus TWO_PI", 0.0f, -1e-6L, float((long double)float(-1e-6L) + TWO_PI)},
      {"exactly TWO_PI stays", TWO_PI, 0.0L, TWO_PI},
  };
  for (const Case& c : cases) {
    TWheelState w = Empty();
    w.wheelAngle = c.angle;
    w.wheelSpeed = 1.5f;
    PerturbAngle(w, c.offset);
    EXPECT_EQ(w.wheelAngle, c.expected) << c.why;
    EXPECT_EQ(w.wheelSpeed, 1.5f) << c.why;
  }
}

// Feeds a series of speeds as running frames.
void Feed(TLabRecord& r, const std::vector<float>& speeds) {
  TWheelState w = Empty();
  r.AfterWheelStep(wsStart, 0, w);
  for (float s : speeds) {
    w.wheelSpeed = s;
    r.AfterWheelStep(wsFrame, 0, w);
  }
}

std::vector<float> Runs(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> v;
  for (auto [speed, frames] : runs) v.insert(v.end(), size_t(frames), speed);
  return v;
}

TEST(Reversals, are_counted_with_their_intervals_and_longest_run) {
  struct Case {
    const char* why;
    std::vector<float> speeds;
    uint32_t count;
    double mean, longest;
  };
  const Case cases[] = {
      {"one way only", Runs({{1.0f, 300}}), 0, 0.0, 3.0},
      {"the tremble of a wheel at rest is no reversal", Runs({{0.01f, 50}, {-0.02f, 50}, {0.03f, 50}}), 0, 0.0, 0.0},
      {"three reversals: 2 s, 5 s, 1 s one way, then 4 s",
       Runs({{1.0f, 200}, {-1.0f, 500}, {2.0f, 100}, {-0.5f, 400}}), 3, 3.0, 5.0},
      {"a slow pass through zero counts once", Runs({{1.0f, 100}, {0.02f, 20}, {-0.02f, 20}, {-1.0f, 100}}), 1, 0.0,
       1.4},
  };
  for (const Case& c : cases) {
    TLabRecord r;
    Feed(r, c.speeds);
    const TReversalStats s = r.Reversals();
    EXPECT_EQ(s.count, c.count) << c.why;
    EXPECT_NEAR(s.meanInterval, c.mean, 1e-9) << c.why;
    EXPECT_NEAR(s.longestOneWay, c.longest, 1e-9) << c.why;
    EXPECT_EQ(r.RecentReversals().size(), size_t(c.count)) << c.why;
  }
}

// Runs of (speed, frames) with the angle moved as the model moves it, speed x 10 ms a
// frame, wrapped into 0 .. 2 pi; hand turns (frames 0: the angle moved by speed radians
// with a turn step, no frame) between them.
void FeedMotion(TLabRecord& r, std::initializer_list<std::pair<float, int>> runs) {
  TWheelState w = Empty();
  w.wheelAngle = 1.0f;
  r.AfterWheelStep(wsStart, 0, w);
  long double angle = w.wheelAngle;
  auto move = [&](long double by) {
    angle = std::fmod(angle + by, 2 * 3.14159265358979323846L);
    if (angle < 0) angle += 2 * 3.14159265358979323846L;
    w.wheelAngle = float(angle);
  };
  for (auto [speed, frames] : runs) {
    if (frames == 0) {
      move(speed);
      r.AfterWheelStep(wsTurnStep, 1, w);
      continue;
    }
    w.wheelSpeed = speed;
    for (int i = 0; i < frames; ++i) {
      move(speed * 0.01L);
      r.AfterWheelStep(wsFrame, 0, w);
    }
  }
}

// Reversals at frames 201, 901 and 1201 (the first frame past the band the other way).
// Between the first two: frames 202 .. 900 at -2 rad/s and frame 901 at 7, 13.91 rad, 2.2
// turns; between the last two: 902 .. 1200 at 7 and 1201 at -1, 20.92 rad, 3.3 turns.
TEST(Reversals, each_interval_between_two_keeps_its_frames_and_whole_turns) {
  struct Case {
    const char* why;
    std::initializer_list<std::pair<float, int>> runs;
    std::vector<uint32_t> frames, turns;
  };
  const Case cases[] = {
      {"the first way and the way going now are no interval", {{1.0f, 200}, {-8.0f, 900}}, {}, {}},
      {"two intervals", {{1.0f, 200}, {-2.0f, 700}, {7.0f, 300}, {-1.0f, 100}}, {700, 300}, {2, 3}},
      {"a swing of less than a turn is 0 turns", {{1.0f, 100}, {-2.0f, 150}, {2.0f, 150}, {-1.0f, 10}}, {150, 150},
       {0, 0}},
      {"a turn by hand between frames is not the wheel's",
       {{1.0f, 200}, {-2.0f, 300}, {6.0f, 0}, {-2.0f, 400}, {7.0f, 300}, {-1.0f, 100}}, {700, 300}, {2, 3}},
      {"three turns by hand just before the reversal are not counted either",
       {{1.0f, 200}, {-2.0f, 700}, {18.0f, 0}, {7.0f, 10}}, {700}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TLabRecord r;
    FeedMotion(r, c.runs);
    EXPECT_EQ(r.SpellFrames(), c.frames);
    EXPECT_EQ(r.SpellTurns(), c.turns);
    // The histograms count exactly these.
    const TReversalHistograms h = r.Histograms();
    uint32_t n = 0;
    for (uint32_t k : h.intervals.counts) n += k;
    EXPECT_EQ(n, c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_GT(h.intervals.counts.at(c.frames[i] / h.intervals.width), 0u);
      EXPECT_GT(h.turns.counts.at(c.turns[i] / h.turns.width), 0u);
    }
  }
  // A start clears them.
  TLabRecord r;
  FeedMotion(r, {{1.0f, 200}, {-2.0f, 700}, {7.0f, 300}});
  ASSERT_EQ(r.SpellFrames().size(), 1u);
  r.AfterWheelStep(wsStart, 0, Empty());
  EXPECT_TRUE(r.SpellFrames().empty());
  EXPECT_TRUE(r.SpellTurns().empty());
  EXPECT_TRUE(r.Histograms().intervals.counts.empty());
}

TEST(History, keeps_the_last_minute_and_a_start_clears_it) {
  TLabRecord r;
  std::vector<float> speeds;
  for (int i = 0; i < kHistoryFrames + 250; ++i) speeds.push_back(float(i));
  Feed(r, speeds);
  ASSERT_EQ(r.HistorySize(), kHistoryFrames);
  EXPECT_EQ(r.HistoryAt(0).speed, 250.0f);
  EXPECT_EQ(r.HistoryAt(kHistoryFrames - 1).speed, float(kHistoryFrames + 249));
  EXPECT_EQ(r.RunFrameCount(), kHistoryFrames + 250);
  EXPECT_EQ(r.RunFrameAt(0).frame, 1u);
  r.AfterWheelStep(wsStart, 0, Empty());
  EXPECT_EQ(r.HistorySize(), 0);
  EXPECT_EQ(r.RunFrameCount(), 0);
  EXPECT_EQ(r.Reversals().count, 0u);
}

TEST(Separation, growth_is_the_maps_finite_size_rate_and_parting_is_timed) {
  // A twin at rest while the wheel is moved away from it by 1e-6 * e^(0.8 t) radians,
  // until they are a radian apart; drain frames of empty wheels change neither angle.
  TLabRecord r;
  TWheelState w = Empty();
  w.wheelAngle = 0.001f;
  r.StartTwin(w, 1e-9L);
  const double rate = 0.8;
  for (int frame = 1; frame <= 2500; ++frame) {
    const double sep = std::min(1e-6 * std::exp(rate * frame * 0.01), 1.0);
    w.wheelAngle = float(0.001 + sep);
    r.AfterWheelStep(wsDrainFrame, 0, w);
    if (frame == 500) {
      EXPECT_TRUE(std::isnan(r.GrowthRate())) << "not past the upper scale yet";
    }
  }
  // The same timing the map applies to each of its pairs, in its units (bucket spacings).
  EXPECT_NEAR(r.GrowthRate(), rate, 0.02);
  EXPECT_EQ(r.GrowthRate(), PairGrowthRate(r.Growth()));
  EXPECT_NEAR((r.Growth().upperFrame - r.Growth().lowerFrame) * 0.01, std::log(10.0) / rate, 0.02);
  // e^(0.8 t) * 1e-6 = 0.0349 at t = ln(34900) / 0.8.
  EXPECT_NEAR(r.PartedAt(), std::log(kVisibleSeparation / 1e-6) / rate, 0.02);
}

// An offset below the float angle's resolution would start a twin equal to the wheel: the
// lab raises it to the smallest decade that moves the angle, and the record says by how
// much the floats differ.
TEST(Separation, an_offset_too_small_for_the_float_is_raised) {
  struct {
    float angle;
    long double asked, applied;
  } cases[] = {
      {3.0f, 1e-9L, 1e-6L},      // resolution 2.4e-7 rad: 1e-7 is below half of it
      {6.2f, 1e-12L, 1e-6L},     // 4.8e-7 just below 2 pi
      {0.001f, 1e-12L, 1e-10L},  // 1.2e-10 near the top
      {3.0f, 1e-6L, 1e-6L},      // large enough stays
      {3.0f, 3e-7L, 3e-7L},      // not a decade, but it moves the float
      {3.0f, -1e-9L, -1e-6L},    // the sign kept
      {3.0f, 0.0L, 1e-6L},
  };
  for (const auto& c : cases) {
    TWheelState w = Empty();
    w.wheelAngle = c.angle;
    EXPECT_EQ(EffectiveTwinOffset(w, c.asked), c.applied) << c.angle << " " << static_cast<double>(c.asked);
    TLabRecord r;
    r.StartTwin(w, EffectiveTwinOffset(w, c.asked));
    EXPECT_NE(r.Twin().wheelAngle, w.wheelAngle);
    EXPECT_EQ(r.FloatOffset(), double(r.Twin().wheelAngle) - double(w.wheelAngle));
  }
}

// The run's frames: every frame up to the kept five minutes, then the latest five minutes
// in order, the dropped ones counted, in a store that stops growing however long the run
// (a twin running, so its separations are held too).
TEST(RunFrames, the_latest_frames_are_kept_in_a_store_of_fixed_size) {
  TLabRecord r;
  TWheelState w = Empty();
  r.AfterWheelStep(wsStart, 0, w);
  r.StartTwin(w, 1e-6L);
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      w.wheelAngle = float(r.Frames() % 628) * 0.01f;
      w.simTimeMs += 10;
      r.AfterWheelStep(wsDrainFrame, 0, w);
    }
  };
  struct Case {
    int frames;  // frames of the run so far
    int kept;
    uint32_t dropped;
  };
  const Case cases[] = {
      {1, 1, 0},
      {kRunBlockFrames, kRunBlockFrames, 0},
      {kRunBlockFrames + 1, kRunBlockFrames + 1, 0},
      {kRunFramesKept, kRunFramesKept, 0},
      {kRunFramesKept + 1, kRunFramesKept, 1},
      {kRunFramesKept + kRunBlockFrames + 17, kRunFramesKept, uint32_t(kRunBlockFrames + 17)},
      {3 * kRunFramesKept + 5, kRunFramesKept, uint32_t(2 * kRunFramesKept + 5)},
  };
  size_t heldAtTheLimit = 0;
  for (const Case& c : cases) {
    run(c.frames - int(r.Frames()));
    ASSERT_EQ(r.Frames(), uint32_t(c.frames));
    ASSERT_EQ(r.RunFrameCount(), c.kept) << c.frames;
    EXPECT_EQ(r.RunFramesDropped(), c.dropped) << c.frames;
    for (int i = 0; i < c.kept; ++i) {
      const TRunFrame& f = r.RunFrameAt(i);
      ASSERT_EQ(f.frame, c.dropped + uint32_t(i) + 1) << c.frames << " at " << i;
      ASSERT_EQ(f.simTimeMs, 10 * f.frame) << c.frames << " at " << i;
      ASSERT_EQ(f.wheelAngle, float((f.frame - 1) % 628) * 0.01f) << c.frames << " at " << i;
      ASSERT_TRUE(f.twin);
    }
    if (c.frames == kRunFramesKept) heldAtTheLimit = r.HeldBytes();
  }
  EXPECT_EQ(r.HeldBytes(), heldAtTheLimit);
  EXPECT_LE(r.HeldBytes(), size_t(kRunFramesKept) * sizeof(TRunFrame) + size_t(kSeparationFramesKept) * sizeof(float));
  // A new run starts from frame 1 in the same store.
  r.AfterWheelStep(wsStart, 0, w);
  EXPECT_EQ(r.RunFrameCount(), 0);
  EXPECT_EQ(r.RunFramesDropped(), 0u);
  run(3);
  ASSERT_EQ(r.RunFrameCount(), 3);
  EXPECT_EQ(r.RunFrameAt(0).frame, 1u);
  EXPECT_EQ(r.RunFrameAt(2).frame, 3u);
  EXPECT_EQ(r.HeldBytes(), heldAtTheLimit);
}

// Parting is timed from the twin's start also after the hour of separations the record
// keeps.
TEST(Separation, parting_after_the_kept_hour_is_timed_from_the_start) {
  TLabRecord r;
  TWheelState w = Empty();
  w.wheelAngle = 0.001f;
  r.StartTwin(w, 0.0L);
  const int quiet = kSeparationFramesKept + 1000;
  for (int frame = 1; frame < quiet; ++frame) r.AfterWheelStep(wsDrainFrame, 0, w);
  EXPECT_LT(r.PartedAt(), 0.0);
  w.wheelAngle = 0.5f;
  r.AfterWheelStep(wsDrainFrame, 0, w);
  EXPECT_NEAR(r.PartedAt(), quiet * 0.01, 1e-6);
  EXPECT_EQ(r.LogSeparation().size(), size_t(kSeparationFramesKept));
}


// ---- the twin in run control's loops ----

// Run control's hooks, as the window's link hands them to the lab, with a script of what
// the user does at given frames.
struct Driver : TRunWindow {
  TWheelState wheel = LoadTimeWheelState();
  TLabRecord* record = nullptr;
  int frames = 0, drains = 0, turns = 0;
  std::function<void(Driver&)> onFrame;
  int stopAfterTurns = 0;
  void AfterWheelStep(TWheelStep step, int8_t direction) override {
    record->AfterWheelStep(step, direction, wheel);
    if (step == wsFrame) {
      ++frames;
      if (onFrame) onFrame(*this);
    }
    if (step == wsDrainFrame) ++drains;
    if (step == wsTurnStep && ++turns >= stopAfterTurns) wheel.stopRequest = true;
  }
};

// Everything the model keeps that the motion detector does not.
void ExpectSameModel(const TWheelState& a, const TWheelState& b, const char* why) {
  EXPECT_EQ(a.wheelAngle, b.wheelAngle) << why;
  EXPECT_EQ(a.wheelSpeed, b.wheelSpeed) << why;
  EXPECT_EQ(a.pumpAngle, b.pumpAngle) << why;
  EXPECT_EQ(a.fillRate, b.fillRate) << why;
  EXPECT_EQ(a.fillRateSet, b.fillRateSet) << why;
  EXPECT_EQ(a.leakRate, b.leakRate) << why;
  EXPECT_EQ(a.dynFriction, b.dynFriction) << why;
  EXPECT_EQ(a.valveMask, b.valveMask) << why;
  EXPECT_EQ(a.reservoirLevel, b.reservoirLevel) << why;
  EXPECT_EQ(a.simTimeMs, b.simTimeMs) << why;
  EXPECT_EQ(a.nudgeCountdown, b.nudgeCountdown) << why;
  EXPECT_EQ(a.runState, b.runState) << why;
  for (int k = 0; k < BUCKET_COUNT; ++k) EXPECT_EQ(a.buckets[k].water, b.buckets[k].water) << why << " bucket " << k;
}

class TwinInRunControl : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.record = &record;
    run.Bind(&driver);
    headless::running = &run;
    Command(cmdReset);
    wheel.fillRateSet = RateFromKnobs(15, 0);
    wheel.leakRate = RateFromKnobs(0, 5);
  }
  void TearDown() override {
    run.Bind(nullptr);
    headless::running = nullptr;
  }
  Driver driver;
  TWheelState& wheel = driver.wheel;
  TRunMachine run{wheel};
  TLabRecord record;
};

// With no offset the twin must stay the wheel itself through every knob, valve and
// command; any step it misses or takes differently parts them.
TEST_F(TwinInRunControl, with_no_offset_it_stays_the_wheel_through_every_command) {
  struct Case {
    const char* why;
    std::function<void(Driver&)> onFrame;
    bool pour = false;  // water poured by hand into the stopped wheel before the start
  };
  const Case cases[] = {
      {"a plain run", [&](Driver& d) { if (d.frames == 800) wheel.stopRequest = true; }},
      {"water poured by hand before the start", [&](Driver& d) { if (d.frames == 800) wheel.stopRequest = true; },
       true},
      {"knobs, friction and valves changed while running",
       [&](Driver& d) {
         if (d.frames == 100) wheel.fillRateSet = RateFromKnobs(7, 3);
         if (d.frames == 200) wheel.dynFriction = FrictionFromKnob(25);
         if (d.frames == 300) wheel.valveMask = 7;
         if (d.frames == 400) wheel.leakRate = RateFromKnobs(2, 0);
         if (d.frames == 500) wheel.simTimeMs = 0;  // the clock cleared
         if (d.frames == 700) wheel.stopRequest = true;
       }},
      {"stopped while running: the drain to rest",
       [](Driver& d) { if (d.frames == 600) Command(cmdStop); }},
      {"paused and resumed", [&](Driver& d) {
         if (d.frames == 300) Command(cmdPause);
         if (d.frames == 600) wheel.stopRequest = true;
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    // Turned by hand first, then the twin, then turned back and run. (Clockwise first: a
    // hand-turned angle below 0 is not wrapped, and the twin's start wraps it.)
    driver.stopAfterTurns = 7;
    Command(cmdTurnRight);
    record.StartTwin(wheel, 0.0L);
    driver.turns = 0;
    driver.stopAfterTurns = 5;
    Command(cmdTurnLeft);
    if (c.pour) {
      ASSERT_TRUE(run.ApplyInput({inWater, 73, 4}));
      ASSERT_TRUE(run.ApplyInput({inWater, 100, 11}));
    }
    driver.frames = driver.drains = 0;
    driver.onFrame = c.onFrame;
    Command(cmdStart);
    if (wheel.runState == rsPaused) {
      driver.onFrame = [&](Driver& d) { if (d.frames == 900) wheel.stopRequest = true; };
      Command(cmdPause);  // resumes
    }
    ASSERT_TRUE(record.TwinActive()) << c.why;
    ExpectSameModel(record.Twin(), wheel, c.why);
    EXPECT_GT(driver.frames, 0) << c.why;
    // The record's last frame holds both.
    ASSERT_GT(record.RunFrameCount(), 0) << c.why;
    const TRunFrame& last = record.RunFrameAt(record.RunFrameCount() - 1);
    EXPECT_EQ(last.twinAngle, wheel.wheelAngle) << c.why;
    EXPECT_EQ(last.wheelAngle, wheel.wheelAngle) << c.why;
    TearDown();
  }
}

TEST_F(TwinInRunControl, with_an_offset_it_parts_from_the_wheel_at_a_chaotic_setting) {
  record.StartTwin(wheel, 1e-6L);
  EXPECT_NE(record.Twin().wheelAngle, wheel.wheelAngle);
  driver.onFrame = [&](Driver& d) { if (d.frames == 12000) wheel.stopRequest = true; };
  Command(cmdStart);
  ASSERT_GE(record.LogSeparation().size(), 12000u);
  // From a millionth of a radian to visibly apart within two simulated minutes.
  EXPECT_NEAR(std::exp(record.LogSeparation().front()), 1e-6, 1e-7);
  EXPECT_GE(record.PartedAt(), 0.0);
  EXPECT_GT(record.GrowthRate(), 0.1) << "the map's margin for a positive exponent";
  // The twin starting again restarts it at the wheel's present state.
  record.StartTwin(wheel, 1e-6L);
  EXPECT_EQ(record.LogSeparation().size(), 1u);
  EXPECT_LT(record.PartedAt(), 0.0);
}

}  // namespace
