// What a frame reports (every step's phase point and the detector's findings, read by the
// caller afterwards) and what a step watch sees between the steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "sim/Frame.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "sim/Report.h"
#include "sim/SwitchedPhysics.h"
#include "sim/WheelState.h"

namespace {

// A preset started as the window starts it.
TWheelState Started(const char* preset) {
  const TPreset& p = *FindPreset(preset);
  TWheelState w = LoadTimeWheelState();
  w.fillRateSet = RateFromKnobs(p.fillTenths / 10, p.fillTenths % 10);
  w.leakRate = RateFromKnobs(p.leakTenths / 10, p.leakTenths % 10);
  w.dynFriction = FrictionFromKnob(p.frictionPosition);
  w.valveMask = p.valveMask;
  ApplyOpeningState(w);
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}

bool SameBits(const TWheelState& a, const TWheelState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameStep(const TStepReport& a, const TStepReport& b) {
  return std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0 && std::memcmp(&a.speed, &b.speed, sizeof a.speed) == 0 &&
         a.motion.kind == b.motion.kind && a.motion.direction == b.motion.direction &&
         a.motion.timed == b.motion.timed && a.motion.cycleMs == b.motion.cycleMs;
}

// A frame's report is each of its steps' reports in order: the frame put together by hand
// from single steps must come out the same, state and reports.
TEST(FrameReport, is_every_step_as_stepping_alone_reports_it) {
  for (const char* preset : {"chaotic-reversals", "regular-pendulum", "rest"}) {
    SCOPED_TRACE(preset);
    TWheelState framed = Started(preset), stepped = framed;
    int events = 0;
    for (int f = 0; f < 3000; ++f) {
      TFrameReport report;
      report.steps = -1;
      ModelFrame(framed, &report);
      ASSERT_EQ(report.steps, STEPS_PER_FRAME);
      for (int i = 0; i < STEPS_PER_FRAME; ++i) {
        TStepReport alone;
        PhysicsStep(stepped, &alone);
        ASSERT_TRUE(SameStep(report.step[i], alone)) << "frame " << f << " step " << i;
        events += alone.motion.kind != mkNone;
      }
      RampFillRate(stepped);
      stepped.simTimeMs += 10;
      ASSERT_TRUE(SameBits(framed, stepped)) << "frame " << f;
    }
    // The moving presets' 30 s hold reversals or turns; the resting one none.
    EXPECT_EQ(events > 0, std::string(preset) != "rest") << events;
  }
}

// Asking for a report runs the detector and changes nothing else of the machine.
TEST(FrameReport, leaves_the_machine_as_an_unreported_frame_does) {
  TWheelState reported = Started("chaotic-reversals"), plain = reported;
  TFrameReport report;
  for (int f = 0; f < 5000; ++f) {
    ModelFrame(reported, &report);
    ModelFrame(plain, nullptr);
  }
  EXPECT_EQ(reported.motionTimeMs, 50000u);
  EXPECT_EQ(plain.motionTimeMs, 0u);
  EXPECT_NE(reported.motionState, msIdle);
  // The detector's own fields aside, bit for bit.
  plain.motionState = reported.motionState;
  plain.motionFlags = reported.motionFlags;
  plain.refAngle = reported.refAngle;
  plain.motionTimeMs = reported.motionTimeMs;
  plain.refTimeMs = reported.refTimeMs;
  EXPECT_TRUE(SameBits(reported, plain));
}

struct TFound {
  TMotionEvent event;
  float speed;  // reported with it
  uint64_t step;
};

// The events of a run, and every step's reported speed.
std::vector<TFound> Events(TWheelState& w, int frames, std::vector<float>& speeds) {
  std::vector<TFound> out;
  uint64_t step = 0;
  for (int f = 0; f < frames; ++f) {
    TFrameReport r;
    ModelFrame(w, &r);
    for (int i = 0; i < r.steps; ++i, ++step) {
      speeds.push_back(r.step[i].speed);
      if (r.step[i].motion.kind != mkNone) out.push_back({r.step[i].motion, r.step[i].speed, step});
    }
  }
  return out;
}

// The presets' own figures: the regular pendulum reverses every 2.45 s, the regular rotation
// turns at about 0.55 rad/s; and a turn, by the reported speeds summed over its steps, is one
// whole turn of the wheel. Each event is reported at the step whose speed shows its
// direction, and its time is the span since the event before it.
TEST(FrameReport, times_the_presets_swings_and_turns) {
  struct Case {
    const char* preset;
    TMotionKind kind;
    double seconds, within;
  } cases[] = {
      {"regular-pendulum", mkReversal, 2.45, 0.03},
      {"regular-rotation", mkTurn, 2 * std::numbers::pi / 0.55, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    TWheelState w = Started(c.preset);
    std::vector<float> speeds;
    const std::vector<TFound> all = Events(w, 40000, speeds);
    std::vector<TFound> late;  // after the first 200 s
    for (const TFound& e : all)
      if (e.step >= 200000) late.push_back(e);
    ASSERT_GE(late.size(), 8u);
    for (size_t i = 0; i < late.size(); ++i) {
      const TFound& e = late[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(e.event.kind, c.kind);
      EXPECT_EQ(ModeOf(e.event.kind), c.kind == mkTurn ? mmRotation : mmPendulum);
      EXPECT_EQ(e.event.direction, e.speed > 0 ? 0 : 1);
      ASSERT_TRUE(e.event.timed);
      EXPECT_NEAR(CycleSeconds(e.event.cycleMs), c.seconds, c.within * c.seconds);
      if (i > 0) {
        EXPECT_EQ(e.event.cycleMs, e.step - late[i - 1].step);
        if (c.kind == mkTurn) {
          long double turned = 0;
          for (uint64_t k = late[i - 1].step + 1; k <= e.step; ++k) turned += 0.001L * speeds[k - 1];
          EXPECT_NEAR(double(fabsl(turned)), 2 * std::numbers::pi, 0.01);
        }
        // A pendulum's swings go either way in turn; a rotation keeps its way.
        EXPECT_EQ(e.event.direction == late[i - 1].event.direction, c.kind == mkTurn);
      }
    }
  }
}

// Collects what a watch is shown.
struct TSeen : TStepWatch {
  std::vector<float> stateAngles, reportAngles;
  std::vector<uint64_t> detectorClock;
  void AfterStep(const TWheelState& after, const TStepReport& step) override {
    stateAngles.push_back(after.wheelAngle);
    reportAngles.push_back(step.angle);
    detectorClock.push_back(after.motionTimeMs);
  }
};

// A watch is called after every step, substeps included, with the state that step left
// and its report; a watched frame runs the detector and otherwise steps as an unwatched one.
TEST(StepWatch, sees_every_step_with_its_state_and_report) {
  struct Case {
    const char* what;
    int substeps;  // 0: the classic frame
  } cases[] = {{"classic", 0}, {"switched, one substep", 1}, {"switched, three substeps", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWheelState watched = Started("chaotic-reversals"), plain = watched;
    TModelChoice m;
    m.substeps = c.substeps > 0 ? c.substeps : 1;
    TStateShadow s1, s2;
    TSeen seen;
    TFrameReport report;
    const int perFrame = STEPS_PER_FRAME * m.substeps;
    for (int f = 0; f < 300; ++f) {
      if (c.substeps == 0) {
        ModelFrame(watched, &report, &seen);
        ModelFrame(plain, nullptr);
        for (int i = 0; i < STEPS_PER_FRAME; ++i)
          ASSERT_EQ(report.step[i].angle, seen.reportAngles[size_t(f * perFrame + i)]);
      } else {
        SwitchedModelFrame(watched, s1, m, &seen);
        SwitchedModelFrame(plain, s2, m);
      }
      ASSERT_EQ(seen.stateAngles.size(), size_t((f + 1) * perFrame));
    }
    EXPECT_EQ(seen.stateAngles, seen.reportAngles);
    for (size_t i = 0; i < seen.detectorClock.size(); ++i) ASSERT_EQ(seen.detectorClock[i], i + 1) << i;
    EXPECT_EQ(watched.wheelAngle, plain.wheelAngle);
    EXPECT_EQ(watched.wheelSpeed, plain.wheelSpeed);
    EXPECT_EQ(watched.reservoirLevel, plain.reservoirLevel);
    EXPECT_EQ(plain.motionTimeMs, 0u);
  }
}

}  // namespace
