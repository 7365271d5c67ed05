/*
 * Shifts a wheel's float angle and finds an offset large enough to survive rounding, by trying
 * shifts on copies.
 */
#include "sim/Twin.h"

#include <cmath>
#include <cstdlib>
#include <string>

void PerturbAngle(TWheelState& w, long double radians) {
  // Only one wrap follows, so radians must stay within a turn.
  w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + radians);
  if (w.wheelAngle > TWO_PI)
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) - TWO_PI);
  else if (w.wheelAngle < 0.0f)
    w.wheelAngle = static_cast<float>(static_cast<long double>(w.wheelAngle) + TWO_PI);
}

long double EffectiveTwinOffset(const TWheelState& w, long double offset) {
  auto moves = [&](long double x) {
    TWheelState t = w;
    PerturbAngle(t, x);
    return t.wheelAngle != w.wheelAngle;
  };
  if (moves(offset)) return offset;
  // A zero offset counts as positive.
  const long double sign = offset < 0 ? -1.0L : 1.0L;
  // Decades read from their literal, so the result is exactly "1e-6" as the lab writes it.
  const int from = offset != 0 ? static_cast<int>(std::ceil(std::log10(static_cast<double>(fabsl(offset))))) : -12;
  // At angle 3 floats lie about 2.4e-7 apart, so offset 1e-9 climbs to 1e-6; 1e-7 still rounds
  // away.
  for (int e = from < -12 ? -12 : from; e <= 0; ++e) {
    const long double x = sign * std::strtold(("1e" + std::to_string(e)).c_str(), nullptr);
    if (moves(x)) return x;
  }
  return sign;
}
