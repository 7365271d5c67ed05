// Water by hand: the bucket under a point, and the water a drag on it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sim/Rates.h"
#include "view/BucketDrag.h"
#include "view_fixture.h"

using namespace view_fixture;

namespace {

TEST(BucketDrag, WaterFromTheDrag) {
  struct TCase {
    float water;
    int pressY, y;
    int tenths;
  } const cases[] = {
      {0.0f, 300, 300, 0},     // no move, an empty bucket stays empty
      {0.0f, 300, 294, 10},    // six pixels up: one litre
      {0.0f, 300, 299, 2},     // one pixel is a sixth of a litre, to the nearest tenth
      {0.0f, 300, 240, 100},   // the water column's whole height fills it
      {0.0f, 300, 100, 100},   // and no further
      {5.0f, 300, 312, 30},    // down empties it
      {5.0f, 300, 700, 0},     // never below empty
      {0.0f, 300, 330, 0},     // down on an empty one
      {10.0f, 300, 301, 98},   // 9.83 from a full one
      {3.14159f, 300, 300, 31},  // a run's water is put on the grid
      {0.25f, 300, 300, 2},    // a half goes to the even tenth
      {9.97f, 300, 250, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.water << " from " << c.pressY << " to " << c.y);
    EXPECT_EQ(DraggedWaterTenths(c.water, c.pressY, c.y), c.tenths);
  }
}

// The water's top follows the pointer: the drawn column grows by the pixels dragged.
TEST(BucketDrag, ColumnFollowsThePointer) {
  for (int up = 0; up <= 70; ++up) {
    SCOPED_TRACE(up);
    const int t = DraggedWaterTenths(0.0f, 400, 400 - up);
    const int column = WaterColumn(RateFromKnobs(t / 10, t % 10));
    EXPECT_LE(std::abs(column - std::min(up, 60)), 1);
  }
}

// The hanging points worked out here from the angle, not from the layer's: a point in
// each bucket's picture finds it, the hub none.
TEST(BucketDrag, BucketUnderThePoint) {
  for (const float angle : {0.0f, DEG_TO_RAD, 1.0f, 3.5f, -0.3f}) {
    TViewWindow window;
    window.DrawWheel(angle);
    const auto& places = window.view.Wheel().Places();
    for (int k = 0; k < BUCKET_COUNT; ++k) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " bucket " << k);
      const long double a = (long double)float(k * (long double)BUCKET_SPACING + angle);
      const int x = 300 + int(rintl(200.0L * float(sinl(a)))), y = 280 - int(rintl(200.0L * float(cosl(a))));
      EXPECT_EQ(BucketAt(places, x, y + 30), k);
      EXPECT_EQ(BucketAt(places, x - 20, y + 60), k);
    }
    EXPECT_EQ(BucketAt(places, 300, 280), -1);
  }
}

// The picture's edges, on one bucket hanging alone; where two pictures overlap, the one
// drawn over the other.
TEST(BucketDrag, EdgesAndOverlap) {
  TBucketPlace places[BUCKET_COUNT];
  for (TBucketPlace& p : places) p = {-1000, -1000, 0, 0};
  places[6] = {200, 100, 0, 0};
  struct TCase {
    int x, y, bucket;
  } const cases[] = {{175, 95, 6}, {224, 95, 6}, {175, 174, 6}, {224, 174, 6}, {174, 120, -1},
                     {225, 120, -1}, {200, 94, -1}, {200, 175, -1}};
  for (const TCase& c : cases) EXPECT_EQ(BucketAt(places, c.x, c.y), c.bucket) << c.x << ", " << c.y;
  places[7] = {240, 160, 0, 0};
  EXPECT_EQ(BucketAt(places, 220, 170), 7);
  EXPECT_EQ(BucketAt(places, 200, 120), 6);
}

}  // namespace
