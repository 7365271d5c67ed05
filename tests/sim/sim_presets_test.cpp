// Each preset, started as the window starts it, does over a few hundred simulated seconds
// what its name says, by measures of this test's own (the map's classifier holds them in
// tests/tools); and the opening state keeps only the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/Frame.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "sim/WheelState.h"

namespace {

// Runs a preset's settings through ModelFrame for a fixed number of frames and reduces the speed
// trace to a few figures, which a predicate judges. Started builds the wheel, Measure steps it
// beside a slightly turned twin and fills a TMotion, and the kPromises entry at the preset's index
// decides whether it passes, so both tables must keep the same order. Two further tests check the
// settings' ranges with the lookup by name, and what ApplyOpeningState carries over from a used
// state.
constexpr int kFrames = 30000;      // 300 simulated seconds
constexpr int kTransient = 10000;   // the first 100 s are not measured
constexpr double kDeadBand = 0.1;   // rad/s: slower counts as neither direction
// Below this a frame counts as stuck; the gap up to kSlipSpeed keeps jitter around 0.02 from
// counting as repeated slips.
constexpr double kStuckSpeed = 0.02;
constexpr double kSlipSpeed = 0.15;  // rad/s: moving again, clear of the map's rest band (0.1)

// Settings go in before ApplyOpeningState, which keeps them. The nudge comes after it, because it
// sets wheelAngle and would wipe the nudge out.
TWheelState Started(const TPreset& p, float angleNudge = 0) {
  TWheelState w = LoadTimeWheelState();
  w.fillRateSet = RateFromKnobs(p.fillTenths / 10, p.fillTenths % 10);
  w.leakRate = RateFromKnobs(p.leakTenths / 10, p.leakTenths % 10);
  w.dynFriction = FrictionFromKnob(p.frictionPosition);
  w.valveMask = p.valveMask;
  ApplyOpeningState(w);
  w.wheelAngle += angleNudge;
  ApplyStart(w);
  EnterRunLoop(w);
  return w;
}

struct TMotion {
  std::vector<float> speed;  // every measured frame
  int reversals = 0;
  // Stays NaN with fewer than three reversals; ordered comparisons with NaN are false, so a
  // promise that tests it then fails.
  double intervalCv = NAN;   // spread of the times between reversals
  double minSpeed = 0, maxSpeed = 0;
  double stuck = 0;          // share of frames slower than kStuckSpeed
  int slips = 0;             // stuck half a second or more, then faster than kSlipSpeed
  double twinApart = 0;      // largest speed difference from a twin started 1e-4 rad apart
};

TMotion Measure(const TPreset& p) {
  TMotion m;
  TWheelState w = Started(p), twin = Started(p, 1e-4f);
  int last = 0, stuckRun = 0;
  bool armed = false;
  std::vector<double> reversalTimes;
  for (int f = 1; f <= kFrames; ++f) {
    ModelFrame(w, nullptr);
    ModelFrame(twin, nullptr);
    // Both wheels have already stepped here, so the transient is simulated but leaves no trace in
    // the figures.
    if (f <= kTransient) continue;
    const double s = w.wheelSpeed;
    m.speed.push_back(w.wheelSpeed);
    m.twinApart = std::max(m.twinApart, std::fabs(s - twin.wheelSpeed));
    const int sign = s > kDeadBand ? 1 : s < -kDeadBand ? -1 : 0;
    // Speeds inside the dead band leave last alone: 0.5, 0.05, -0.3 is one reversal, while 0.5,
    // 0.05, 0.4 is none.
    if (sign != 0 && last != 0 && sign != last) reversalTimes.push_back(f * 0.01);
    if (sign != 0) last = sign;
    if (std::fabs(s) < kStuckSpeed) {
      ++m.stuck;
      if (++stuckRun >= 50) armed = true;
    } else {
      // The run is reset but armed stays set through a slow creep between 0.02 and 0.15, until a
      // slip uses it up; one standstill gives at most one slip.
      stuckRun = 0;
      if (armed && std::fabs(s) > kSlipSpeed) {
        ++m.slips;
        armed = false;
      }
    }
  }
  m.reversals = int(reversalTimes.size());
  m.stuck /= double(m.speed.size());
  const auto [lo, hi] = std::minmax_element(m.speed.begin(), m.speed.end());
  m.minSpeed = *lo;
  m.maxSpeed = *hi;
  // Three reversals give two intervals, the least that can show a spread. Intervals of 2 s and 4 s
  // have mean 3 and variance 1, so the result is 0.33.
  if (reversalTimes.size() >= 3) {
    std::vector<double> iv;
    for (size_t i = 1; i < reversalTimes.size(); ++i) iv.push_back(reversalTimes[i] - reversalTimes[i - 1]);
    double mean = 0, var = 0;
    for (double v : iv) mean += v;
    mean /= double(iv.size());
    for (double v : iv) var += (v - mean) * (v - mean);
    m.intervalCv = std::sqrt(var / double(iv.size())) / mean;
  }
  return m;
}

std::string Describe(const TMotion& m) {
  return "reversals " + std::to_string(m.reversals) + ", interval cv " + std::to_string(m.intervalCv) +
         ", speed " + std::to_string(m.minSpeed) + " .. " + std::to_string(m.maxSpeed) + ", stuck " +
         std::to_string(m.stuck) + ", slips " + std::to_string(m.slips) + ", twin apart " +
         std::to_string(m.twinApart);
}

// What each name promises, as numbers of the measured window.
struct TPromise {
  const char* name;
  bool (*holds)(const TMotion&);
  const char* why;
};

const TPromise kPromises[] = {
    {"rest", [](const TMotion& m) { return std::max(-m.minSpeed, m.maxSpeed) < kDeadBand; },
     "never faster than the dead band"},
    {"regular-rotation",
     [](const TMotion& m) {
       // For -1.2 .. -1.0 this is 1.0, the slowest speed. It has that meaning while both ends
       // share a sign, hence the product test below.
       const double lo = std::min(std::fabs(m.minSpeed), std::fabs(m.maxSpeed));
       return m.reversals == 0 && m.minSpeed * m.maxSpeed > 0 && lo > 0.3 && m.maxSpeed - m.minSpeed < 0.3 &&
              m.twinApart < 0.3;
     },
     "one direction, an even speed, a twin stays with it"},
    {"regular-pendulum", [](const TMotion& m) { return m.reversals >= 50 && m.intervalCv < 0.1; },
     "many reversals at nearly equal intervals"},
    {"chaotic-reversals",
     [](const TMotion& m) { return m.reversals >= 20 && m.intervalCv > 0.3 && m.twinApart > 1.0; },
     "many reversals at irregular intervals, a twin parts from it"},
    {"chaotic-rotation",
     [](const TMotion& m) {
       // Zero reversals alone would admit a wheel that crosses zero inside the dead band; the
       // positive product rules that out.
       return m.reversals == 0 && m.minSpeed * m.maxSpeed > 0 && m.maxSpeed - m.minSpeed > 1.0 && m.twinApart > 1.0;
     },
     "one direction, a wandering speed, a twin parts from it"},
    {"stick-slip", [](const TMotion& m) { return m.stuck > 0.1 && m.stuck < 0.9 && m.slips >= 10; },
     "stands still a good share of the time and starts again often"},
};

}  // namespace

// A preset added without a promise stops the build instead of indexing past the table.
static_assert(std::size(kPromises) == kPresetCount);

class PresetMotion : public ::testing::TestWithParam<int> {};

TEST_P(PresetMotion, DoesWhatItsNameSays) {
  const int i = GetParam();
  const TPreset& p = kPresets[i];
  ASSERT_STREQ(p.name, kPromises[i].name) << "the keys' order";
  const TMotion m = Measure(p);
  EXPECT_TRUE(kPromises[i].holds(m)) << p.name << " should be: " << kPromises[i].why << "; measured "
                                     << Describe(m);
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetMotion, ::testing::Range(0, kPresetCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Test names may not contain hyphens, so regular-pendulum runs as
                           // regular_pendulum.
                           std::string n = kPresets[info.param].name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(Presets, SettingsLieOnTheKnobsGrids) {
  for (const TPreset& p : kPresets) {
    SCOPED_TRACE(p.name);
    EXPECT_GE(p.fillTenths, 0);
    EXPECT_LE(p.fillTenths, 209);
    EXPECT_GE(p.leakTenths, 0);
    EXPECT_LE(p.leakTenths, 109);
    EXPECT_GE(p.frictionPosition, 0);
    EXPECT_LE(p.frictionPosition, 40);
    EXPECT_LE(p.valveMask, 7);
    // Compares addresses: the lookup has to return the table's own entry, and two presets of one
    // name would fail here.
    EXPECT_EQ(FindPreset(p.name), &p);
  }
  EXPECT_EQ(FindPreset("chaotic"), nullptr);
  EXPECT_EQ(FindPreset(""), nullptr);
}

TEST(OpeningState, KeepsTheSettingsAndNothingElse) {
  TWheelState w = Started(kPresets[3]);
  for (int f = 0; f < 3000; ++f) ModelFrame(w, nullptr);
  w.refTimeMs = 77;
  w.stopRequest = true;
  const TWheelState before = w;
  ApplyOpeningState(w);
  TWheelState expected = LoadTimeWheelState();
  ApplyReset(expected);
  expected.fillRateSet = before.fillRateSet;
  expected.leakRate = before.leakRate;
  expected.dynFriction = before.dynFriction;
  expected.valveMask = before.valveMask;
  EXPECT_EQ(w.wheelAngle, DEG_TO_RAD);
  EXPECT_EQ(w.reservoirLevel, 200.0f);
  EXPECT_EQ(w.simTimeMs, 0u);
  EXPECT_EQ(w.runState, rsStopped);
  for (int b = 0; b < BUCKET_COUNT; ++b) EXPECT_EQ(w.buckets[b].water, 0.0f) << b;
  // Compares the whole objects byte for byte, so a field not named above is covered too.
  EXPECT_EQ(std::memcmp(&w, &expected, sizeof w), 0);
  // Without a changed state beforehand, the checks above could pass on an opening state that does
  // nothing.
  EXPECT_NE(before.reservoirLevel, 200.0f) << "the run should have taken water out";
}
