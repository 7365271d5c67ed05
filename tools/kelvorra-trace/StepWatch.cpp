/*
 * Recomputes from a wheel state which buckets stand under an open valve, as one bit per bucket,
 * and how much a poured bucket is given in one step.
 */
#include "StepWatch.h"

#include <cmath>

uint16_t PouredBuckets(const TWheelState& w) {
  if (w.valveMask == 0 || !(w.fillRate > 0)) return 0;
  uint16_t poured = 0;
  const long double angle = w.wheelAngle;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double theta = static_cast<long double>(k) * BUCKET_SPACING + angle;
    const long double r = rintl(theta * RAD_TO_DEG);
    int dk = fabsl(r) < 9.0e18L ? static_cast<int16_t>(static_cast<int64_t>(r)) : INT16_MIN;
    if (dk >= 360) dk -= 360;
    // Whole degrees with gaps between the streams: 353 and 7 match none, while 366 wraps to 6, the
    // middle.
    const bool left = (w.valveMask & 1) && dk >= 341 && dk <= 352;
    const bool middle = (w.valveMask & 2) && (dk >= 354 || dk <= 6);
    const bool right = (w.valveMask & 4) && dk >= 8 && dk <= 19;
    if (left || middle || right) poured = static_cast<uint16_t>(poured | (1u << k));
  }
  return poured;
}

float StepInflow(const TWheelState& w) {
  return static_cast<float>(fabsl(cosl(static_cast<long double>(w.pumpAngle))) * (0.0015L * w.fillRate));
}
