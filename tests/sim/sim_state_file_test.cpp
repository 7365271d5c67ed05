// State files: every field back to the same bits, and only what the writer writes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../CommaLocale.h"
#include "sim/Frame.h"
#include "sim/Rates.h"
#include "sim/StateFile.h"

namespace {
// Two records are the same model state: every model field bit for bit (the drawing's
// bucket positions are the view's, not the model's).
void ExpectSameState(const TWheelState& a, const TWheelState& b) {
  // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 are equal as floats but
  // fail here, while a NaN, which never equals itself, passes when its bits were kept.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  for (int k = 0; k < BUCKET_COUNT; ++k)
    EXPECT_EQ(bits(a.buckets[k].water), bits(b.buckets[k].water)) << "bucket " << k;
  // Only the first entry names std::tuple: it fixes the element type of the list, and the plain
  // braces after it convert to that type. A float added to the model state must be added here too,
  // or its loss in a file goes unnoticed.
  for (auto [x, y, name] : {std::tuple{a.wheelAngle, b.wheelAngle, "wheelAngle"}, {a.wheelSpeed, b.wheelSpeed, "wheelSpeed"},
                            {a.pumpAngle, b.pumpAngle, "pumpAngle"}, {a.fillRate, b.fillRate, "fillRate"},
                            {a.fillRateSet, b.fillRateSet, "fillRateSet"}, {a.leakRate, b.leakRate, "leakRate"},
                            {a.dynFriction, b.dynFriction, "dynFriction"}, {a.reservoirLevel, b.reservoirLevel, "reservoir"},
                            {a.refAngle, b.refAngle, "refAngle"}})
    EXPECT_EQ(bits(x), bits(y)) << name;
  EXPECT_EQ(a.valveMask, b.valveMask);
  EXPECT_EQ(a.simTimeMs, b.simTimeMs);
  EXPECT_EQ(a.nudgeCountdown, b.nudgeCountdown);
  EXPECT_EQ(a.runState, b.runState);
  EXPECT_EQ(a.stopRequest, b.stopRequest);
  EXPECT_EQ(a.motionState, b.motionState);
  EXPECT_EQ(a.motionFlags, b.motionFlags);
  EXPECT_EQ(a.motionTimeMs, b.motionTimeMs);
  EXPECT_EQ(a.refTimeMs, b.refTimeMs);
}

// Both knobs are given in tenths and split into whole and tenth: 150 becomes RateFromKnobs(15, 0),
// and 5 becomes RateFromKnobs(0, 5). The settings are in place before ApplyStart, and each frame
// moves the clock on by 10 ms, so 1000 frames are 10 s.
TWheelState RunningWheel(int fillTenths, int leakTenths, int frames) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  w.fillRateSet = RateFromKnobs(fillTenths / 10, fillTenths % 10);
  w.leakRate = RateFromKnobs(leakTenths / 10, leakTenths % 10);
  ApplyStart(w);
  EnterRunLoop(w);
  TFrameReport detector;  // reported, so the detector's fields hold values worth saving
  for (int i = 0; i < frames; ++i) ModelFrame(w, &detector);
  return w;
}

// Lines count from 1, as in the reader's messages. The text must have that line, and the line must
// end in a newline.
std::string WithLine(const std::string& text, int line, const std::string& replacement) {
  size_t b = 0;
  for (int i = 1; i < line; ++i) b = text.find('\n', b) + 1;
  const size_t e = text.find('\n', b);
  // The tail starts at the old line's newline, so the replacement must bring none of its own.
  return text.substr(0, b) + replacement + text.substr(e);
}
}  // namespace

TEST(StateFile, every_field_reads_back_to_the_same_bits_and_runs_on_the_same) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    // Fill runs from 0 to 20.9, leak from 0 to 5.9, and the length from 200 to 3199 frames, about
    // 2 to 32 s.
    TWheelState w = RunningWheel(int(rng() % 210), int(rng() % 60), 200 + int(rng() % 3000));
    // Runs 1, 4, 7 and so on to 19 are saved as paused, so the files hold more than one run state.
    if (i % 3 == 1) w.runState = rsPaused;
    const std::string text = WriteStateText(w, 4321u + unsigned(i), "3.0");
    const TStateRead r = ReadStateText(text);
    ASSERT_TRUE(r.ok) << r.error << "\n" << text;
    // The frame number differs from run to run, so a reader that gave back a constant would fail.
    EXPECT_EQ(r.frame, 4321u + unsigned(i));
    ExpectSameState(w, r.state);
    EXPECT_EQ(WriteStateText(r.state, r.frame, "3.0"), text) << "written again, the same text";
    // The field list in ExpectSameState could miss something. Stepping the original and the read
    // state side by side for 500 frames shows it, if the step depends on it. Copies are stepped
    // because ModelFrame changes the state it is given.
    TWheelState a = w, b = r.state;
    for (int f = 0; f < 500; ++f) {
      ModelFrame(a, nullptr);
      ModelFrame(b, nullptr);
    }
    ExpectSameState(a, b);
  }
}

// Every water a hand can pour (each tenth of a litre up to full, in every bucket) is kept
// to the bit, and the reservoir with it; the reservoir is checked against a sum of its own.
TEST(StateFile, water_set_by_hand_reads_back_to_the_same_bits) {
  TWheelState w = LoadTimeWheelState();
  ApplyReset(w);
  for (int t = 0; t <= 100; ++t) {
    SCOPED_TRACE(t);
    // The amounts go round the buckets, each tried in one of them: with 15 buckets, t = 47 puts
    // 4.7 litres into bucket 2. Water set in earlier rounds stays until its bucket comes up again,
    // so the sum below covers a partly filled wheel.
    const int k = t % BUCKET_COUNT;
    SetBucketWater(w, k, RateFromKnobs(t / 10, t % 10));
    long double wheel = 0;
    for (const TBucket& b : w.buckets) wheel += b.water;
    // Wheel and reservoir together hold 200 litres. Near 200 neighbouring floats lie about 1.5e-5
    // apart, so the tolerance leaves room for a few roundings of the reservoir and no more.
    EXPECT_NEAR(w.reservoirLevel, 200.0L - wheel, 1e-4);
    // The exact comparison asks for the float nearest to the decimal tenth, with no error gathered
    // on the way.
    EXPECT_EQ(w.buckets[k].water, float(t / 10.0L));
    const TStateRead r = ReadStateText(WriteStateText(w, unsigned(t), "3.0"));
    ASSERT_TRUE(r.ok) << r.error;
    ExpectSameState(w, r.state);
  }
}

TEST(StateFile, refuses_what_it_did_not_write_naming_the_line) {
  const std::string good = WriteStateText(RunningWheel(150, 5, 1000), 1000, "3.0");
  // Most cases below are this text with one thing changed. It must be accepted first, or they
  // could be refused for a reason that has nothing to do with the change.
  ASSERT_TRUE(ReadStateText(good).ok);
  struct Case {
    const char* why;
    std::string text;
    const char* line;  // the message begins so
  };
  const Case cases[] = {
      {"empty", "", "line 1: "},
      {"another kind of file", "frame,sim_ms\n", "line 1: "},
      {"a newer format", WithLine(good, 1, "kelvorra-state 2"), "line 1: written by a newer"},
      {"cut inside the waters", good.substr(0, good.size() - 4), "line 22: "},
      {"cut after a field", good.substr(0, good.find("wheelSpeed")), "line 5: the file ends"},
      {"no final newline", good.substr(0, good.size() - 1), "line 22: "},
      {"a field out of its order", WithLine(good, 4, "wheelSpeed 1"), "line 4: expected \"wheelAngle\""},
      {"a hexadecimal float", WithLine(good, 5, "wheelSpeed 0x1p-3"), "line 5: "},
      {"more digits than written", WithLine(good, 5, "wheelSpeed 0.1000000000"), "line 5: "},
      {"nan", WithLine(good, 6, "pumpAngle nan"), "line 6: "},
      {"a speed a drain never ends", WithLine(good, 5, "wheelSpeed 1e+30"), "line 5: "},
      {"a fill between the knob's tenths", WithLine(good, 8, "fillRateSet 15.25"), "line 8: fillRateSet is not a setting"},
      {"a leak off the knob", WithLine(good, 9, "leakRate 12"), "line 9: "},
      {"friction between positions", WithLine(good, 10, "dynFriction 1.05"), "line 10: "},
      {"a valve mask of 8", WithLine(good, 11, "valveMask 8"), "line 11: "},
      {"a count with a leading zero", WithLine(good, 13, "simTimeMs 010"), "line 13: "},
      {"a clock past 2^63 ms", WithLine(good, 13, "simTimeMs 9223372036854775808"), "line 13: "},
      {"the lowest 32-bit countdown, which wraps", WithLine(good, 14, "nudgeCountdown -2147483648"), "line 14: "},
      {"a countdown below 0", WithLine(good, 14, "nudgeCountdown -1"), "line 14: "},
      {"a countdown above the 5000 a run arms", WithLine(good, 14, "nudgeCountdown 5001"), "line 14: "},
      {"an unknown run state", WithLine(good, 15, "runState 4"), "line 15: "},
      {"a draining wheel with the pump still on", WithLine(good, 15, "runState 3"), "line 7: fillRate must be 0"},
      {"a reservoir over full", WithLine(good, 12, "reservoirLevel 1e+09"), "line 12: "},
      {"a reservoir below empty", WithLine(good, 12, "reservoirLevel -5"), "line 12: "},
      {"a pump past a turn", WithLine(good, 6, "pumpAngle 100"), "line 6: "},
      {"a bucket over full", WithLine(good, 22, "water 11 0 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 22: water of bucket 0"},
      // Its drawn height (6 a litre) would not fit its byte.
      {"a bucket far over full", WithLine(good, 22, "water 0 3626 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 22: water of bucket 1"},
      {"fourteen buckets", WithLine(good, 22, "water 0 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 22: water takes 15"},
      {"something after the end", good + "extra 1\n", "line 23: "},
      {"DOS line ends", WithLine(good, 4, good.substr(good.find("wheelAngle"), good.find('\n', good.find("wheelAngle")) - good.find("wheelAngle")) + "\r"), "line 4: "},
      {"a line longer than any field", WithLine(good, 2, "program " + std::string(1000, '9')), "line 2: "},
  };
  for (const Case& c : cases) {
    const TStateRead r = ReadStateText(c.text);
    EXPECT_FALSE(r.ok) << c.why;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix without scanning the message.
    EXPECT_EQ(r.error.rfind(c.line, 0), 0u) << c.why << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.why;
  }
}

TEST(StateFile, counters_take_every_value_a_run_reaches) {
  // The clock past 2^32 ms (a week at eight times speed); the countdown armed, run down, never armed.
  TWheelState w = RunningWheel(150, 5, 300);
  // These are 6 ms below 2^32, 4 ms above it, and 2^63 - 1, the last value before the one the
  // refusal test expects to be turned away.
  for (uint64_t clock : {4294967290ull, 4294967300ull, 9223372036854775807ull})
    for (int32_t countdown : {0, 1, 5000}) {
      w.simTimeMs = clock;
      w.nudgeCountdown = countdown;
      // The frame number is 2^32 - 1, the largest that 32 bits hold.
      const TStateRead r = ReadStateText(WriteStateText(w, 4294967295u, "3.0"));
      ASSERT_TRUE(r.ok) << clock << " " << countdown << ": " << r.error;
      EXPECT_EQ(r.state.simTimeMs, clock);
      EXPECT_EQ(r.state.nudgeCountdown, countdown);
      EXPECT_EQ(r.frame, 4294967295u);
    }
  // One 10 ms frame carries the clock across the boundary; a 32-bit clock would show 4 afterwards.
  w.simTimeMs = 4294967290ull;
  ModelFrame(w, nullptr);
  EXPECT_EQ(w.simTimeMs, 4294967300ull) << "the clock goes on past 2^32 ms";
}

// A program embedding the model may run under any locale (Python after
// locale.setlocale(LC_ALL, "de_DE.UTF-8")); the files stay the C locale's, byte for byte.
TEST(StateFile, text_and_reading_are_the_same_under_a_locale_with_a_decimal_comma) {
  std::vector<TWheelState> states;
  for (int i = 0; i < 3; ++i) {
    TWheelState w = RunningWheel(150 + i, 5, 700 + 37 * i);
    if (i == 1) w.runState = rsPaused;
    // The third state is taken 30 frames into a drain, so running, paused and stopped wheels are
    // all written under both locales.
    if (i == 2) {
      ApplyStop(w);
      for (int f = 0; f < 30; ++f) DrainFrame(w);
    }
    states.push_back(w);
  }
  // The reference texts are written before the locale changes. Taken later, both sides of the
  // comparison would come from the comma locale and could share the same mistake.
  std::vector<std::string> inC;
  for (const TWheelState& w : states) {
    inC.push_back(WriteStateText(w, 900, "3.0"));
    ASSERT_TRUE(ReadStateText(inC.back()).ok) << ReadStateText(inC.back()).error;
  }
  TCommaLocaleScope comma;
  // Without a comma locale in force the checks below would prove nothing, so the test fails here
  // instead of passing idly.
  ASSERT_TRUE(comma.Ok());
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(WriteStateText(states[i], 900, "3.0"), inC[i]);
    const TStateRead r = ReadStateText(inC[i]);
    ASSERT_TRUE(r.ok) << r.error;
    ExpectSameState(states[i], r.state);
  }
  // What the locale's printf would write is still not a state file's number.
  const std::string angle = inC[0].substr(inC[0].find("wheelAngle"));
  std::string withComma = angle.substr(0, angle.find('\n'));
  // Only the decimal point changes, so the digits stay as written and the comma alone must cause
  // the refusal. The written angle has to contain a point for this.
  withComma[withComma.find('.')] = ',';
  const TStateRead r = ReadStateText(WithLine(inC[0], 4, withComma));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("line 4: ", 0), 0u) << r.error;
}
