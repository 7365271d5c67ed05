/*
 * Advances the wheel by model frames with a physics step whose details can be switched: how leak
 * and spill are counted, how inflow changes the speed, the precision of the stored values and the
 * number of substeps. SwitchedModelFrame runs the steps, then ramps the fill rate and moves the
 * clock on. SwitchedPhysicsStep chooses float or double storage and hands references to Step,
 * which does the arithmetic. With double storage the shadow carries the values from step to step
 * and the record receives rounded copies.
 */
#include "sim/SwitchedPhysics.h"

#include <cmath>

#include "sim/Frame.h"
#include "sim/Motion.h"
#include "sim/Physics.h"
#include "sim/Rates.h"

namespace {
int16_t Round16(long double v) {
  long double r = rintl(v);
  // Written as a negation so that a NaN also gives INT16_MIN. Values within the limit keep only
  // their low 16 bits: 32768 becomes -32768.
  if (!(fabsl(r) < 9.0e18L)) return INT16_MIN;
  return static_cast<int16_t>(static_cast<int64_t>(r));
}

// The reals the step stores, as floats in the record or as doubles in the shadow.
template <class T>
struct TReals {
  T& angle;
  T& speed;
  T& pump;
  T* waters[BUCKET_COUNT];
};

// The classic step's arithmetic, each stored value rounded to T; dt is 0.001L exactly at one
// substep, so the float instance repeats the classic step's every rounding.
template <class T>
void Step(TWheelState& w, TReals<T> r, const TModelChoice& m, bool countStall) {
  const uint8_t sw = m.switches;
  const long double dt = m.substeps == 1 ? 0.001L : 0.001L / m.substeps;
  T inertiaBefore = BASE_INERTIA;
  T inertiaAfter = BASE_INERTIA;
  T torqueSum = 0;
  T leakSum = 0;
  T overflowSum = 0;

  const long double angle = r.angle;
  const T leakStep = static_cast<T>(dt * w.leakRate);
  T inflow = 0;
  bool inflowKnown = false;

  for (int k = 0; k < BUCKET_COUNT; ++k) {
    T& water = *r.waters[k];
    // Taken before inflow and leak touch the bucket; inertiaAfter below is taken after both.
    inertiaBefore = static_cast<T>(static_cast<long double>(inertiaBefore) + water);
    const long double theta = static_cast<long double>(k) * BUCKET_SPACING + angle;
    if (UnderOpenValve(ValveDegrees(theta), w.valveMask)) {
      if (!inflowKnown) {
        const long double perLitre = m.substeps == 1 ? 0.0015L : 1.5L * dt;
        // Worked out once and shared by the buckets under open valves. With the pump at angle 0
        // and a fill rate of 10, one whole step gives 0.0015 * 10 = 0.015 litres.
        inflow = static_cast<T>(fabsl(cosl(static_cast<long double>(r.pump))) * (perLitre * w.fillRate));
        inflowKnown = true;
      }
      water = static_cast<T>(static_cast<long double>(water) + inflow);
      if (water > T(10)) {
        overflowSum = static_cast<T>((static_cast<long double>(water) - 10.0L) + overflowSum);
        water = T(10);
      }
    }
    // With 0.0004 litres held and a leak step of 0.0015, the bucket ends at 0; psRealLeak then
    // counts 0.0004, the classic 0.0015.
    const T held = water;
    water = static_cast<T>(static_cast<long double>(water) - leakStep);
    if (water < T(0)) water = T(0);
    // The classic counts the nominal leak even of an empty bucket.
    const T leaked = (sw & psRealLeak) ? static_cast<T>(static_cast<long double>(held) - water) : leakStep;
    leakSum = static_cast<T>(static_cast<long double>(leakSum) + leaked);

    inertiaAfter = static_cast<T>(static_cast<long double>(inertiaAfter) + water);
    torqueSum = static_cast<T>(static_cast<long double>(torqueSum) + sinl(theta) * (9.8L * water));
  }

  if (countStall) {
    // Must come before friction is taken from torqueSum below, as it judges the pull of the water
    // alone.
    const bool stalled = fabsl(static_cast<long double>(torqueSum)) <= 0.1L + STATIC_FRICTION &&
                         fabsl(static_cast<long double>(r.speed)) < 0.001L && w.fillRate > 0.0f && w.valveMask != 0;
    if (!stalled) {
      // Any step that is not stalled starts the count again, so a nudge needs 5000 stalled counts
      // in a row, or 5 s at one count per millisecond.
      w.nudgeCountdown = 5000;
    } else if (--w.nudgeCountdown <= 0) {
      // The nudge is one degree: at 50 degrees the remainder is 2 and the wheel goes back to 49,
      // at 40 it is 16 and the wheel goes on to 41.
      const int rem = Round16(static_cast<long double>(r.angle) * RAD_TO_DEG) % 24;
      if (rem < 12)
        r.angle = static_cast<T>(static_cast<long double>(r.angle) - DEG_TO_RAD);
      else
        r.angle = static_cast<T>(static_cast<long double>(r.angle) + DEG_TO_RAD);
      if (r.angle < T(0)) r.angle = static_cast<T>(static_cast<long double>(r.angle) + TWO_PI);
      if (r.angle >= T(TWO_PI)) r.angle = static_cast<T>(static_cast<long double>(r.angle) - TWO_PI);
      w.nudgeCountdown = 5000;
    }
  }

  if (fabsl(static_cast<long double>(r.speed)) > 0.001L) {
    // Spilt water that never joined the wheel takes no part in the correction.
    const long double spilt = (sw & psSpillFree) ? 0.0L : static_cast<long double>(overflowSum);
    // With no leak or spill and the inertia rising from 40 to 40.4, q is about 0.990: the speed is
    // scaled by that, or by its root, about 0.995.
    const long double q = (static_cast<long double>(inertiaBefore) - leakSum - spilt) /
                          (static_cast<long double>(inertiaAfter) + spilt);
    // Angular momentum kept: the speed scales by the inertias' ratio; the classic takes its
    // root, which keeps the kinetic energy instead.
    r.speed = static_cast<T>(static_cast<long double>(r.speed) * ((sw & psMomentumInflow) ? q : sqrtl(q)));
  }

  // The angle moves with the speed from before this step's torque. At most one turn is taken off
  // or added, so an angle several turns out comes back over several steps.
  r.angle = static_cast<T>(dt * r.speed + r.angle);
  if (r.angle > T(TWO_PI))
    r.angle = static_cast<T>(static_cast<long double>(r.angle) - TWO_PI);
  else if (r.angle < T(0))
    r.angle = static_cast<T>(static_cast<long double>(r.angle) + TWO_PI);

  // Friction acts against the motion, and at a speed of exactly 0 not at all.
  const T friction = static_cast<T>(static_cast<long double>(r.speed) * r.speed * w.dynFriction + STATIC_FRICTION);
  if (r.speed > T(0))
    torqueSum = static_cast<T>(static_cast<long double>(torqueSum) - friction);
  else if (r.speed < T(0))
    torqueSum = static_cast<T>(static_cast<long double>(torqueSum) + friction);

  r.speed = static_cast<T>(dt * torqueSum / inertiaAfter + r.speed);

  r.pump = static_cast<T>(dt * w.fillRate + r.pump);
  if (r.pump > T(TWO_PI)) r.pump = static_cast<T>(static_cast<long double>(r.pump) - TWO_PI);

  // inertiaAfter less the base is the water in the buckets, so leaked and spilt water counts as
  // back in the reservoir.
  w.reservoirLevel = static_cast<float>(200.0L - (static_cast<long double>(inertiaAfter) - BASE_INERTIA));
}
}  // namespace

void SwitchedPhysicsStep(TWheelState& w, TStateShadow& s, const TModelChoice& m, int substep, TStepReport* report) {
  // Only the last substep counts a stall, so the countdown keeps its pace in milliseconds whatever
  // the number of substeps.
  const bool countStall = substep == m.substeps - 1;
  if (m.switches & psDoubleState) {
    // The record is copied in only while the shadow is not valid. After that the shadow wins: a
    // change made to the record's angle, speed, pump or water is overwritten unless valid is
    // cleared first.
    if (!s.valid) {
      s.angle = w.wheelAngle;
      s.speed = w.wheelSpeed;
      s.pump = w.pumpAngle;
      for (int k = 0; k < BUCKET_COUNT; ++k) s.waters[k] = w.buckets[k].water;
      s.valid = true;
    }
    TReals<double> r{s.angle, s.speed, s.pump, {}};
    for (int k = 0; k < BUCKET_COUNT; ++k) r.waters[k] = &s.waters[k];
    Step(w, r, m, countStall);
    w.wheelAngle = static_cast<float>(s.angle);
    w.wheelSpeed = static_cast<float>(s.speed);
    w.pumpAngle = static_cast<float>(s.pump);
    for (int k = 0; k < BUCKET_COUNT; ++k) w.buckets[k].water = static_cast<float>(s.waters[k]);
  } else {
    TReals<float> r{w.wheelAngle, w.wheelSpeed, w.pumpAngle, {}};
    for (int k = 0; k < BUCKET_COUNT; ++k) r.waters[k] = &w.buckets[k].water;
    Step(w, r, m, countStall);
  }
  if (report) {
    report->angle = w.wheelAngle;
    report->speed = w.wheelSpeed;
    report->motion = MotionUpdate(w);
  }
}

void SwitchedModelFrame(TWheelState& w, TStateShadow& s, const TModelChoice& m, TStepWatch* watch) {
  TStepReport step;
  for (int i = 0; i < STEPS_PER_FRAME; ++i)
    for (int j = 0; j < m.substeps; ++j) {
      // Without a watch no report is passed, and so MotionUpdate does not run.
      SwitchedPhysicsStep(w, s, m, j, watch ? &step : nullptr);
      if (watch) watch->AfterStep(w, step);
    }
  // Once per frame, after its steps, so the fill rate is constant within a frame.
  RampFillRate(w);
  w.simTimeMs += 10;
}
