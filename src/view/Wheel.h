// The wheel layer: fifteen buckets on a wheel of radius 200 about (300, 280), their
// water, and the drops falling from the leaking ones.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// Vertical offset of water column a (1 .. 39) of a bucket, so the water's top and
// bottom sag like the near half of an ellipse; entry 0 is unused.
extern uint8_t surfaceTable[40];

void BuildSurfaceTable();
// Works out the fifteen hanging points for the angle, stores them in the bucket records
// and draws rims, spokes, hub, buckets with their drops, and water.
void DrawWheel(float angle);
// Everything the last DrawWheel drew, from the hanging points it stored.
TRect WheelArea();
void DrawBuckets();
void DrawBucketWater(int k);

// Drops shown under a bucket with that water column at that leak rate: 0 .. 3.
int BucketDropCount(uint8_t waterHeight, float leakRate);
