/*
 * Finds the bucket under a point and turns a vertical drag into water in tenths.
 */
#include "view/BucketDrag.h"

#include <algorithm>
#include <cmath>

int BucketAt(const TBucketPlace (&places)[BUCKET_COUNT], int x, int y) {
  // Where buckets overlap, the highest index wins.
  for (int k = BUCKET_COUNT - 1; k >= 0; --k) {
    const TBucketPlace& p = places[k];
    if (x >= p.x - 25 && x < p.x + 25 && y >= p.y - 5 && y < p.y + 75) return k;
  }
  return -1;
}

int DraggedWaterTenths(float waterAtPress, int pressY, int y) {
  // Dragging up 9 pixels adds 1.5 litres, 15 tenths, before clamping.
  const long double litres = (long double)waterAtPress + (long double)(pressY - y) / 6.0L;
  const long double tenths = rintl(std::clamp(litres, 0.0L, (long double)BUCKET_CAPACITY) * 10.0L);
  return std::clamp(int(tenths), 0, kFullBucketTenths);
}
