#include "sim/Physics.h"

#include <bit>
#include <cmath>

#include "sim/Motion.h"
#include "sim/Trig.h"

namespace {
// v rounded in the current rounding mode (half to even by default), as rintl rounds, and
// stored as an integer in one x87 instruction. A C++ conversion would truncate, which on
// the x87 means switching the rounding mode twice around every store.
int64_t RoundToInt64(long double v) {
#if defined(__x86_64__) || defined(__i386__)
  int64_t i;
  asm("fistpll %0" : "=m"(i) : "t"(v) : "st");
  return i;
#else
  return llrintl(v);
#endif
}

// Round half to even, kept as the low 16 bits as a 16-bit store of the rounded value
// would; an angle far outside 0 .. 2*pi (turned by hand) only wraps, never traps.
// (Testing v instead of its rounded value changes nothing: near 9e18 every long double is
// a whole number.)
int16_t Round16(long double v) {
  if (!(fabsl(v) < 9.0e18L)) return INT16_MIN;
  return static_cast<int16_t>(RoundToInt64(v));
}

uint8_t Round8(long double v) {
  if (!(fabsl(v) < 9.0e18L)) return 0;
  return static_cast<uint8_t>(RoundToInt64(v));
}

// The valve degrees and the sine of every bucket's angle for one wheel angle, kept while
// the angle stays the same (a wheel at rest, a stalled one) and per thread, as the map
// tool steps many wheels at once.
struct TBucketAngles {
  bool known = false;
  uint32_t angleBits = 0;
  int degrees[BUCKET_COUNT];
  long double sines[BUCKET_COUNT];
};

const TBucketAngles& BucketAngles(float wheelAngle) {
  thread_local TBucketAngles cache;
  const uint32_t bits = std::bit_cast<uint32_t>(wheelAngle);  // -0 and each NaN apart
  if (!cache.known || cache.angleBits != bits) {
    const long double angle = wheelAngle;
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      const long double theta = static_cast<long double>(k) * BUCKET_SPACING + angle;
      cache.degrees[k] = ValveDegrees(theta);
      cache.sines[k] = SinL(theta);
    }
    cache.angleBits = bits;
    cache.known = true;
  }
  return cache;
}

}  // namespace

int ValveDegrees(long double theta) {
  int dk = Round16(theta * RAD_TO_DEG);
  if (dk >= 360) dk -= 360;
  return dk;
}

bool UnderOpenValve(int dk, uint8_t mask) {
  if ((mask & 1) && dk >= 341 && dk <= 352) return true;  // left
  if ((mask & 2) && (dk >= 354 || dk <= 6)) return true;  // middle
  if ((mask & 4) && dk >= 8 && dk <= 19) return true;     // right
  return false;
}

float StepInflow(const TWheelState& w) {
  return static_cast<float>(fabsl(CosL(static_cast<long double>(w.pumpAngle))) * (0.0015L * w.fillRate));
}

uint16_t PouredBuckets(const TWheelState& w) {
  if (w.valveMask == 0 || !(w.fillRate > 0)) return 0;
  uint16_t poured = 0;
  const long double angle = w.wheelAngle;
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (UnderOpenValve(ValveDegrees(static_cast<long double>(k) * BUCKET_SPACING + angle), w.valveMask))
      poured = static_cast<uint16_t>(poured | (1u << k));
  return poured;
}

void PhysicsStep(TWheelState& w, TModelHooks* hooks) {
  float inertiaBefore = BASE_INERTIA;
  float inertiaAfter = BASE_INERTIA;
  float torqueSum = 0;
  float leakSum = 0;
  float overflowSum = 0;

  // Window test and torque both use the angle from the start of the step.
  const TBucketAngles& angles = BucketAngles(w.wheelAngle);
  const float leakStep = static_cast<float>(0.001L * w.leakRate);
  float inflow = 0;
  bool inflowKnown = false;

  for (int k = 0; k < BUCKET_COUNT; ++k) {
    TBucket& b = w.buckets[k];
    inertiaBefore = static_cast<float>(static_cast<long double>(inertiaBefore) + b.water);

    if (UnderOpenValve(angles.degrees[k], w.valveMask)) {
      // The same for every bucket of the step: worked out for the first one only.
      if (!inflowKnown) {
        inflow = StepInflow(w);
        inflowKnown = true;
      }
      b.water = static_cast<float>(static_cast<long double>(b.water) + inflow);
      if (b.water > 10.0f) {
        overflowSum = static_cast<float>((static_cast<long double>(b.water) - 10.0L) + overflowSum);
        b.water = 10.0f;
      }
    }

    // The nominal leak counts even for a bucket that holds less than that.
    leakSum = static_cast<float>(static_cast<long double>(leakSum) + leakStep);
    b.water = static_cast<float>(static_cast<long double>(b.water) - leakStep);
    if (b.water < 0.0f) b.water = 0.0f;

    inertiaAfter = static_cast<float>(static_cast<long double>(inertiaAfter) + b.water);
    b.waterHeight = Round8(static_cast<long double>(b.water) * 6);
    torqueSum = static_cast<float>(static_cast<long double>(torqueSum) + angles.sines[k] * (9.8L * b.water));
  }

  const bool stalled = fabsl(static_cast<long double>(torqueSum)) <= 0.1L + STATIC_FRICTION &&
                       fabsl(static_cast<long double>(w.wheelSpeed)) < 0.001L && w.fillRate > 0.0f &&
                       w.valveMask != 0;
  if (!stalled) {
    w.nudgeCountdown = 5000;
  } else if (w.nudgeCountdown <= 1 || --w.nudgeCountdown <= 0) {  // also ends one never armed, never wraps
    // One degree towards the nearest angle with a bucket exactly at the top.
    const int r = Round16(static_cast<long double>(w.wheelAngle) * RAD_TO_DEG) % 24;
    if (r < 12)
      w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) - DEG_TO_RAD);
    else
      w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + DEG_TO_RAD);
    if (w.wheelAngle < 0.0f) w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + TWO_PI);
    if (w.wheelAngle >= TWO_PI) w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) - TWO_PI);
    w.nudgeCountdown = 5000;
  }

  // Mass entering at rest and leaving at speed changes the angular momentum's share.
  if (fabsl(static_cast<long double>(w.wheelSpeed)) > 0.001L) {
    const long double q =
        (static_cast<long double>(inertiaBefore) - leakSum - overflowSum) / (static_cast<long double>(inertiaAfter) + overflowSum);
    w.wheelSpeed = static_cast<float>(static_cast<long double>(w.wheelSpeed) * sqrtl(q));
  }

  w.wheelAngle = static_cast<float>(0.001L * w.wheelSpeed + w.wheelAngle);
  if (w.wheelAngle > TWO_PI)  // strict: exactly TWO_PI stays
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) - TWO_PI);
  else if (w.wheelAngle < 0.0f)
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + TWO_PI);

  const float friction = static_cast<float>(static_cast<long double>(w.wheelSpeed) * w.wheelSpeed * w.dynFriction +
                                            STATIC_FRICTION);
  if (w.wheelSpeed > 0.0f)
    torqueSum = static_cast<float>(static_cast<long double>(torqueSum) - friction);
  else if (w.wheelSpeed < 0.0f)
    torqueSum = static_cast<float>(static_cast<long double>(torqueSum) + friction);

  w.wheelSpeed = static_cast<float>(0.001L * torqueSum / inertiaAfter + w.wheelSpeed);

  w.pumpAngle = static_cast<float>(0.001L * w.fillRate + w.pumpAngle);
  if (w.pumpAngle > TWO_PI) w.pumpAngle = static_cast<float>(static_cast<long double>(w.pumpAngle) - TWO_PI);

  w.reservoirLevel = static_cast<float>(200.0L - (static_cast<long double>(inertiaAfter) - BASE_INERTIA));

  if (hooks) {
    hooks->PlotPhasePoint(w.wheelAngle, w.wheelSpeed);
    MotionUpdate(w, *hooks);
  }
}
