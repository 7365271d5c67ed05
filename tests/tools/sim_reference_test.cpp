// A second, separately written model of the wheel's step and running frame, written from
// the model's equations rather than from its code, compared bit for bit with what
// kelvorra-trace prints. It shares nothing with the model library but the C library's maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TraceTestSupport.h"

namespace {
using LD = long double;

// Store: every named value and every field is kept as a 4-byte real.
inline float S(LD v) { return static_cast<float>(v); }

// Begin sets the knobs on a new object, and Frame runs ten Steps and then ramps the fill. Sums are
// done in long double, and S narrows them where a value is stored. Moving or dropping one S, or
// reordering a sum, can change the last bit and fail the comparison.
struct RefModel {
  // Constants by their bit patterns, so nothing is taken from the model's header.
  static float F(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  const float twoPi = F(0x40C90FDBu), spacing = F(0x3ED67750u), radToDeg = F(0x42652EE1u),
              degToRad = F(0x3C8EFA34u);

  float water[15] = {};
  float angle = 0, speed = 0, pump = 0, fill = 0, fillSet = 0, leak = 0, friction = 1;
  unsigned valves = 2;
  float reservoir = 200;
  unsigned clockMs = 0;
  int countdown = 0;

  static long long Rnd(LD v) { return static_cast<long long>(nearbyintl(v)); }

  // Valve bits 1, 2 and 4 open the left, middle and right ranges. The middle one wraps through 0,
  // from 354 to 6, hence its ||. Degrees 353 and 7 lie in no range.
  bool Poured(int deg) const {
    bool left = deg >= 341 && deg <= 352, middle = deg >= 354 || deg <= 6, right = deg >= 8 && deg <= 19;
    return ((valves & 1u) && left) || ((valves & 2u) && middle) || ((valves & 4u) && right);
  }

  void Step() {
    float before = 15, after = 15, torque = 0, leaked = 0, spilled = 0;
    const LD a0 = angle;
    for (int k = 0; k < 15; ++k) {
      // Summed before this bucket's water changes, so before ends as the total at the start of the
      // step. Both totals start at 15, which the reservoir line takes off again.
      before = S(LD(before) + water[k]);
      const LD th = LD(k) * spacing + a0;
      int deg = static_cast<int16_t>(Rnd(th * radToDeg));
      if (deg >= 360) deg = deg - 360;
      if (Poured(deg)) {
        float in = S(fabsl(cosl(LD(pump))) * (0.0015L * fill));
        water[k] = S(LD(water[k]) + in);
        if (water[k] > 10) {
          spilled = S(LD(water[k]) - 10 + spilled);
          water[k] = 10;
        }
      }
      float ls = S(0.001L * leak);
      leaked = S(LD(leaked) + ls);
      water[k] = S(LD(water[k]) - ls);
      if (water[k] < 0) water[k] = 0;
      after = S(LD(after) + water[k]);
      torque = S(LD(torque) + sinl(th) * (9.8L * water[k]));
    }
    if (fabsl(LD(torque)) <= 1.1L && fabsl(LD(speed)) < 0.001L && fill > 0 && valves != 0) {
      countdown = countdown - 1;
      if (countdown == 0) {
        // The angle's remainder within 24 degrees picks the nudge: at 30 degrees it is 6, so the
        // wheel goes back one degree; at 40 it is 16, so it goes forward one.
        int r = static_cast<int16_t>(Rnd(LD(angle) * radToDeg)) % 24;
        angle = r < 12 ? S(LD(angle) - degToRad) : S(LD(angle) + degToRad);
        if (angle < 0) angle = S(LD(angle) + twoPi);
        if (angle >= twoPi) angle = S(LD(angle) - twoPi);
        countdown = 5000;
      }
    } else {
      // Any step that is not stalled restarts the count, so a nudge needs 5000 stalled steps in a
      // row, or 500 frames.
      countdown = 5000;
    }
    // With nothing leaked or spilled, a total going from 24 to 25 multiplies the speed by
    // sqrt(24/25), about 0.98. The angle below uses this speed, before the torque changes it.
    if (fabsl(LD(speed)) > 0.001L) speed = S(speed * sqrtl((LD(before) - leaked - spilled) / (LD(after) + spilled)));
    angle = S(0.001L * speed + angle);
    if (angle > twoPi)
      angle = S(LD(angle) - twoPi);
    else if (angle < 0)
      angle = S(LD(angle) + twoPi);
    // At speed 2 and friction 1 this is 5; with friction 0 it is still 1. It is taken against the
    // motion, and a wheel at rest gets none.
    const float fr = S(LD(speed) * speed * friction + 1);
    if (speed > 0) torque = S(LD(torque) - fr);
    if (speed < 0) torque = S(LD(torque) + fr);
    speed = S(0.001L * torque / after + speed);
    pump = S(0.001L * fill + pump);
    if (pump > twoPi) pump = S(LD(pump) - twoPi);
    reservoir = S(200 - (LD(after) - 15));
  }

  void Frame() {
    // The ten steps use the fill rate from before the ramp, so the first frame after Begin pours
    // nothing.
    for (int i = 0; i < 10; ++i) Step();
    if (fill < fillSet) fill = S(0.05L + fill);
    if (fill > fillSet) fill = S(LD(fill) - 0.05L);
    // The first step up from zero survives this, because 0.05 rounded to a float is slightly above
    // 0.05L.
    if (fabsl(LD(fill)) < 0.05L) fill = 0;
    clockMs += 10;
  }

  // Load, reset, knobs, start, as the window would run them.
  void Begin(int fillTenths, int leakTenths, int frictionPos, unsigned mask) {
    angle = degToRad;
    fillSet = S(LD(fillTenths / 10) + 0.1L * (fillTenths % 10));
    leak = S(LD(leakTenths / 10) + 0.1L * (leakTenths % 10));
    friction = S(frictionPos * 0.1L);
    valves = mask;
    fill = 0;
    clockMs = 0;
    countdown = 5000;
  }
};

std::vector<float> Values(const std::string& line, unsigned& frame, unsigned& ms) {
  std::vector<float> v;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, ',');
  frame = unsigned(std::stoul(cell));
  std::getline(in, cell, ',');
  ms = unsigned(std::stoul(cell));
  while (std::getline(in, cell, ',')) v.push_back(std::strtof(cell.c_str(), nullptr));
  return v;
}

// The %a format prints the exact value in hexadecimal, so numbers with equal text have equal bits,
// and -0 differs from 0.
std::string Bits(float f) {
  char s[40];
  std::snprintf(s, sizeof s, "%a", double(f));
  return s;
}
}  // namespace

TEST(ReferenceModel, TraceToolAgreesBitForBit) {
  // Each setting is given twice, as text for the tool and as a number for the model, and the two
  // must agree: 20.9 and 209.
  struct Case {
    const char *fill, *leak, *friction, *valves;
    int fillTenths, leakTenths, frictionPos;
    unsigned mask;
    int frames;
  };
  const Case cases[] = {
      {"10", "1", "1.0", "2", 100, 10, 10, 2, 20000},  // chaotic reversals; the recorded run
      {"20.9", "0", "0", "7", 209, 0, 0, 7, 3000},     // overflowing buckets, no friction
      {"5.5", "10.9", "4.0", "5", 55, 109, 40, 5, 3000},
      {"3.3", "0.7", "0.3", "1", 33, 7, 3, 1, 3000},
      {"0.1", "1", "1.0", "3", 1, 10, 10, 3, 3000},    // stalled: a nudge every 5 s
      {"14.2", "2.6", "2.2", "6", 142, 26, 22, 6, 4000},
  };
  for (const Case& c : cases) {
    const TProcessResult r = RunTraceTool({"--fill", c.fill, "--leak", c.leak, "--friction", c.friction, "--valves",
                                           c.valves, "--frames", std::to_string(c.frames)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::stringstream out(r.out);
    std::string line;
    std::getline(out, line);  // header
    RefModel m;
    m.Begin(c.fillTenths, c.leakTenths, c.frictionPos, c.mask);
    int rows = 0;
    while (std::getline(out, line)) {
      // The model moves first because the first row after the header is the state after frame 1.
      m.Frame();
      ++rows;
      unsigned frame = 0, ms = 0;
      const std::vector<float> v = Values(line, frame, ms);
      ASSERT_EQ(v.size(), 20u);
      ASSERT_EQ(frame, unsigned(rows));
      ASSERT_EQ(ms, m.clockMs);
      const float expected[5] = {m.angle, m.speed, m.pump, m.fill, m.reservoir};
      for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Bits(v[i]), Bits(expected[i])) << "--fill " << c.fill << " frame " << frame << " column " << i;
      for (int k = 0; k < 15; ++k)
        ASSERT_EQ(Bits(v[5 + k]), Bits(m.water[k])) << "--fill " << c.fill << " frame " << frame << " water" << k;
    }
    // Without this count, output that ends early would pass.
    EXPECT_EQ(rows, c.frames);
  }
}
