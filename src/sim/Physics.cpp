#include "sim/Physics.h"

#include <bit>
#include <cmath>

#include "sim/Motion.h"
#include "sim/TrigKernel.h"

namespace {
using trigkernel::Opaque;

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

// The valve degrees and the sines of the buckets are kept in the wheel's own memo while
// its angle stays the same (a wheel at rest, a stalled one). They are stored only once an
// angle has lasted a step: a turning wheel keeps its sines in registers, where 80-bit
// stores and loads would cost a fifth of its step.

// What the bucket loop sums.
struct TBucketSums {
  float inertiaBefore = BASE_INERTIA;
  float inertiaAfter = BASE_INERTIA;
  float torqueSum = 0;
  float leakSum = 0;
  float overflowSum = 0;
};

// 9.8 as two doubles that add up to its long double exactly: cheaper to load in the loop
// than the 10-byte constant.
const double kGravityPair[2] = {static_cast<double>(9.8L), static_cast<double>(9.8L - static_cast<double>(9.8L))};

// k * BUCKET_SPACING for every bucket, exact in a double (28 bits).
constexpr auto kBucketOffsets = [] {
  struct {
    double v[BUCKET_COUNT];
    constexpr double operator[](int k) const { return v[k]; }
  } t{};
  for (int k = 0; k < BUCKET_COUNT; ++k) t.v[k] = static_cast<double>(k) * BUCKET_SPACING;
  return t;
}();

// Window test and torque both use the angle from the start of the step. reuse: the
// degrees and sines come from the cache; else they are worked out, and stored when keep.
template <bool reuse>
TBucketSums BucketLoop(TWheelState& w, TStepMemo& cache, bool keep) {
  TBucketSums sums;
  const float leakStep = static_cast<float>(0.001L * w.leakRate);
  const float angle = w.wheelAngle;
  float inflow = 0;
  bool inflowKnown = false;

  for (int k = 0; k < BUCKET_COUNT; ++k) {
    TBucket& b = w.buckets[k];
    int degrees;
    long double sine;
    if constexpr (reuse) {
      degrees = cache.degrees[k];
      sine = cache.sines[k];
    } else {
      // The float angle loaded again each time: held over the loop, the compiler keeps it
      // as an 80-bit spill, three times the cost of a float load.
      float a = angle;
#if defined(__x86_64__)
      asm("" : "+m"(a));
#endif
      const long double theta = kBucketOffsets[k] + static_cast<long double>(a);
      degrees = ValveDegrees(theta);
      sine = SinLInline(theta);
      if (keep) {
        cache.degrees[k] = degrees;
        cache.sines[k] = sine;
      }
    }
    sums.inertiaBefore = static_cast<float>(static_cast<long double>(sums.inertiaBefore) + b.water);

    if (UnderOpenValve(degrees, w.valveMask)) {
      // The same for every bucket of the step: worked out for the first one only.
      if (!inflowKnown) {
        inflow = StepInflow(w);
        inflowKnown = true;
      }
      b.water = static_cast<float>(static_cast<long double>(b.water) + inflow);
      if (b.water > 10.0f) {
        sums.overflowSum = static_cast<float>((static_cast<long double>(b.water) - 10.0L) + sums.overflowSum);
        b.water = 10.0f;
      }
    }

    // The nominal leak counts even for a bucket that holds less than that.
    sums.leakSum = static_cast<float>(static_cast<long double>(sums.leakSum) + leakStep);
    b.water = static_cast<float>(static_cast<long double>(b.water) - leakStep);
    if (b.water < 0.0f) b.water = 0.0f;

    sums.inertiaAfter = static_cast<float>(static_cast<long double>(sums.inertiaAfter) + b.water);
    const double* g = Opaque(kGravityPair);
    const long double gravity = static_cast<long double>(g[0]) + g[1];
    sums.torqueSum = static_cast<float>(static_cast<long double>(sums.torqueSum) + sine * (gravity * b.water));
  }
  return sums;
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
  return static_cast<float>(fabsl(CosLInline(static_cast<long double>(w.pumpAngle))) * (0.0015L * w.fillRate));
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

void PhysicsStep(TWheelState& w, TStepReport* report) {
  TStepMemo& cache = w.memo;
  const uint32_t bits = std::bit_cast<uint32_t>(w.wheelAngle);  // -0 and each NaN apart
  const bool reuse = cache.known && cache.angleBits == bits;
  const bool keep = !reuse && cache.lastKnown && cache.lastBits == bits;
  cache.lastKnown = true;
  cache.lastBits = bits;
  if (keep) {
    cache.known = true;
    cache.angleBits = bits;
  }
  const TBucketSums sums = reuse ? BucketLoop<true>(w, cache, false) : BucketLoop<false>(w, cache, keep);
  float torqueSum = sums.torqueSum;
  const float inertiaBefore = sums.inertiaBefore, inertiaAfter = sums.inertiaAfter;
  const float leakSum = sums.leakSum, overflowSum = sums.overflowSum;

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

  if (report) {
    report->angle = w.wheelAngle;
    report->speed = w.wheelSpeed;
    report->motion = MotionUpdate(w);
  }
}
