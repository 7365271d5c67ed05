#include "sim/WheelState.h"

#include <numbers>

namespace {
// The constants are the singles nearest to these exact values (DEG_TO_RAD is the one
// deliberate exception: the single nearest to the decimal 0.01745329).
static_assert(TWO_PI == static_cast<float>(2 * std::numbers::pi_v<long double>));
static_assert(BUCKET_SPACING == static_cast<float>(2 * std::numbers::pi_v<long double> / 15));
static_assert(RAD_TO_DEG == static_cast<float>(180 / std::numbers::pi_v<long double>));
static_assert(DEG_TO_RAD == static_cast<float>(0.01745329L));
static_assert(DEG_TO_RAD < static_cast<float>(std::numbers::pi_v<long double> / 180));
static_assert(BASE_INERTIA == 15.0f && STATIC_FRICTION == 1.0f && BUCKET_COUNT == 15);
}  // namespace

TWheelState LoadTimeWheelState() {
  TWheelState s{};
  s.dynFriction = 1.0f;     // friction knob at position 10
  s.valveMask = 2;          // only the middle valve open
  s.reservoirLevel = 200.0f;  // all water in the reservoir
  s.runState = rsStopped;
  return s;
}

