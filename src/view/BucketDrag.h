// Water by hand: which bucket of the machine view a point is on, and the water a drag up
// or down on it gives, so the water's top follows the pointer.
#pragma once

#include "sim/WheelState.h"
#include "view/Wheel.h"

// Tenths of a litre in a full bucket.
constexpr int kFullBucketTenths = 10 * int(BUCKET_CAPACITY);

// The bucket whose picture (50 x 80, from 25 left of its hanging point to 24 right, 5
// above to 74 below) holds (x, y), the one drawn last where two would; -1 for none.
int BucketAt(const TBucketPlace (&places)[BUCKET_COUNT], int x, int y);

// The water, in tenths of a litre (0 .. kFullBucketTenths), of a bucket that held
// waterAtPress when the pointer went down at height pressY and is now at height y: six
// pixels up a litre more, as the water column is drawn, rounded to the nearest tenth.
int DraggedWaterTenths(float waterAtPress, int pressY, int y);
