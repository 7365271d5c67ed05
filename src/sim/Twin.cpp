/*
 * Shifts a wheel's angle and wraps it just once, so a shift of several turns can end outside 0 ..
 * TWO_PI.
 */
#include "sim/Twin.h"

void PerturbAngle(TWheelState& w, long double radians) {
  w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + radians);
  if (w.wheelAngle > TWO_PI)
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) - TWO_PI);
  else if (w.wheelAngle < 0.0f)
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + TWO_PI);
}
