// The wheel layer: fifteen buckets on a wheel of radius 200 about (300, 280), their
// water, and the drops falling from the leaking ones.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "sim/WheelState.h"
#include "view/SceneBuffer.h"

// Where bucket k hangs in the scene for the last drawn angle, and that angle's sine and
// cosine.
struct TBucketPlace {
  int16_t x = 0, y = 0;
  float sinAngle = 0, cosAngle = 0;
};

// Pixels of water drawn in a bucket holding that many litres: Round(water * 6), 0 .. 60.
uint8_t WaterColumn(float water);
// Drops shown under a bucket with that water column at that leak rate: 0 .. 3.
int BucketDropCount(uint8_t waterColumn, float leakRate);

class TWheelLayer {
 public:
  TWheelLayer();
  // Vertical offset of water column a (1 .. 39) of a bucket, so the water's top and
  // bottom sag like the near half of an ellipse; entry 0 is unused.
  const uint8_t* SurfaceTable() const { return surface_; }

  // Works out the fifteen hanging points for the wheel's angle and draws rims, spokes,
  // hub, buckets with their drops, and water.
  void Draw(TSceneCanvas& scene, const TWheelState& w);
  // Everything the last Draw drew, from the hanging points it kept.
  TRect Area() const;
  void DrawBuckets(TSceneCanvas& scene, const TWheelState& w);
  // A water column of that many pixels in a bucket hanging at (x, y).
  void DrawBucketWater(TSceneCanvas& scene, int x, int y, uint8_t column) const;
  const TBucketPlace& Place(int k) const { return places_[k]; }
  const TBucketPlace (&Places() const)[BUCKET_COUNT] { return places_; }

 private:
  void DrawRim(TCanvas& c, TColor colour, int dy) const;
  uint8_t surface_[40] = {};
  int lowest_ = 0, highest_ = 0;  // of surface_[1 .. 39]
  TBucketPlace places_[BUCKET_COUNT];
};
