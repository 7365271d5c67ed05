#include "view/Wheel.h"

#include <algorithm>
#include <cmath>

#include "run/RunControl.h"
#include "sim/Trig.h"
#include "view/SceneBuffer.h"

uint8_t surfaceTable[40];

namespace {

constexpr int kAxleX = 300, kAxleY = 280;
constexpr long double kRadius = 200.0L;
constexpr int kRimWidth = 5;
constexpr int kFrontRimDrop = 15;

// Closed polygon through the hanging points, each moved down by dy.
void DrawRim(TCanvas& c, TColor colour, int dy) {
  c.Pen.Color = colour;
  c.Pen.Width = kRimWidth;
  c.MoveTo(wheel.buckets[0].x, wheel.buckets[0].y + dy);
  for (int k = 1; k < BUCKET_COUNT; ++k) c.LineTo(wheel.buckets[k].x, wheel.buckets[k].y + dy);
  c.LineTo(wheel.buckets[0].x, wheel.buckets[0].y + dy);
}

}  // namespace

void BuildSurfaceTable() {
  surfaceTable[0] = 0;
  for (int a = 1; a <= 39; ++a) {
    const long double d = a - 20;
    surfaceTable[a] = uint8_t(rintl(sqrtl(400.0L - d * d) * 0.25L));
  }
}

int BucketDropCount(uint8_t waterHeight, float leakRate) {
  // The 14 makes a bucket drip as soon as height x leak exceeds a half.
  const int q = int(rintl((long double)waterHeight * leakRate + 14.0L));
  return std::clamp(q / 15, 0, 3);
}

void DrawWheel(float angle) {
  if (sceneBuffer == nullptr) return;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    TBucket& b = wheel.buckets[k];
    const float a = float((long double)k * BUCKET_SPACING + angle);
    b.cosAngle = float(CosL(a));
    b.sinAngle = float(SinL(a));
    b.x = int16_t(int(rintl(kRadius * b.sinAngle)) + kAxleX);
    b.y = int16_t(kAxleY - int(rintl(kRadius * b.cosAngle)));
  }

  TCanvas& c = sceneBuffer->Canvas();
  DrawRim(c, SwapRedBlue(0x800000), 0);

  c.Pen.Width = kRimWidth;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    c.Pen.Color = k == 0 ? SwapRedBlue(0xFF6000) : SwapRedBlue(0x800000);  // the orange spoke marks bucket 0
    c.MoveTo(kAxleX, kAxleY);
    c.LineTo(wheel.buckets[k].x, wheel.buckets[k].y);
  }

  c.Pen.Width = 1;
  c.Pen.Color = SwapRedBlue(0x600000);
  c.Brush.Color = SwapRedBlue(0x600000);
  c.Brush.Style = bsSolid;
  c.Ellipse(280, 260, 320, 300);
  c.Pen.Color = clBlack;
  c.Brush.Color = clBlack;
  c.Ellipse(290, 270, 310, 290);

  DrawBuckets();
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (wheel.buckets[k].waterHeight != 0) DrawBucketWater(k);

  DrawRim(c, SwapRedBlue(0xA00000), kFrontRimDrop);
}

TRect WheelArea() {
  // Buckets reach 25 px either side of their hanging points, 5 above and, with their
  // drops, 105 below; the wide pens 3 px beyond their lines; the hub 20 px about the axle.
  int l = kAxleX - 20, t = kAxleY - 20, r = kAxleX + 20, b = kAxleY + 20;
  for (const TBucket& k : wheel.buckets) {
    l = std::min<int>(l, k.x);
    r = std::max<int>(r, k.x);
    t = std::min<int>(t, k.y);
    b = std::max<int>(b, k.y);
  }
  return Rect(l - 28, t - 8, r + 29, b + 109);
}

void DrawBuckets() {
  if (sceneBuffer == nullptr) return;
  TCanvas& c = sceneBuffer->Canvas();
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const TBucket& b = wheel.buckets[k];
    DrawSprite(c, spBucket, b.x - 25, b.y - 5);
    const int n = BucketDropCount(b.waterHeight, wheel.leakRate);
    for (int m = 1; m <= n; ++m) DrawSprite(c, spDrop1, b.x - 5, b.y + 60 + 12 * m);
  }
}

void DrawBucketWater(int k) {
  if (sceneBuffer == nullptr || k < 0 || k >= BUCKET_COUNT) return;
  const TBucket& b = wheel.buckets[k];
  const int h = b.waterHeight;
  // Pen #0000FF, width 1: each column a is a one-pixel vertical line without its end
  // point, exactly h rows from y + 65 - h + entry down to y + 64 + entry (entry =
  // surfaceTable[a]). Written row by row as direct spans, clipped as the canvas clips:
  // between the surface and the bottom curve every column is water, so most rows are one
  // run; 585 canvas lines cost more than the rest of the wheel.
  constexpr uint32_t kWater = SwapRedBlue(SwapRedBlue(0x0000FF));
  const int width = sceneBuffer->Width(), height = sceneBuffer->Height();
  int lowest = surfaceTable[1], highest = surfaceTable[1];
  for (int a = 2; a <= 39; ++a) {
    lowest = std::min<int>(lowest, surfaceTable[a]);
    highest = std::max<int>(highest, surfaceTable[a]);
  }
  const int base = b.y + 65;
  // Written past the canvas, so marked here: every column's rows lie within this box.
  if (TTouchMap* touched = sceneBuffer->TouchMap()) touched->Mark(b.x - 19, base - h + lowest, b.x + 20, base + highest);
  const int left = std::max(b.x - 19, 0), right = std::min(b.x + 20, width);  // columns a = 1 .. 39
  if (left >= right) return;
  for (int y = std::max(base - h + lowest, 0), end = std::min(base + highest, height); y < end; ++y) {
    // Column a holds water in this row when u < entry <= u + h.
    const int u = y - base;
    uint32_t* row = sceneBuffer->ScanLine(y);
    if (u < lowest && u + h >= highest) {
      FillPixels(row + left, size_t(right - left), kWater);
      continue;
    }
    for (int col = left; col < right; ++col) {
      const int entry = surfaceTable[col - (b.x - 20)];
      if (u < entry && entry <= u + h) row[col] = kWater;
    }
  }
}
