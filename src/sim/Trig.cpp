#include "sim/Trig.h"

#include <cmath>

namespace {

// pi/2 = kP1 + kP2 + kP3 + (below 2^-200): 40, 40 and 64 bits, so n * kP1 and n * kP2 are
// exact for every n below 2^24.
constexpr long double kP1 = 0xc90fdaa221p-39L;
constexpr long double kP2 = 0xd18469898cp-80L;
constexpr long double kP3 = 0xc51701b839a25204p-144L;
constexpr long double kTwoOverPi = 0.636619772367581343075535053490057448L;
// Beyond this the reduction above would lose digits; such angles go to the library.
constexpr long double kReducedUpTo = 1.0e6L;

// x = n * pi/2 + y with |y| <= about pi/4; the low two bits of n name the quarter.
int Reduce(long double x, long double& y) {
  const long double n = rintl(x * kTwoOverPi);
  y = ((x - n * kP1) - n * kP2) - n * kP3;
  return int(static_cast<long long>(n) & 3);
}

}  // namespace

long double WheelSin(long double x) {
  if (!(fabsl(x) <= kReducedUpTo)) return sinl(x);
  long double y;
  switch (Reduce(x, y)) {
    case 0: return sinl(y);
    case 1: return cosl(y);
    case 2: return -sinl(y);
    default: return -cosl(y);
  }
}

long double WheelCos(long double x) {
  if (!(fabsl(x) <= kReducedUpTo)) return cosl(x);
  long double y;
  switch (Reduce(x, y)) {
    case 0: return cosl(y);
    case 1: return -sinl(y);
    case 2: return -cosl(y);
    default: return sinl(y);
  }
}
