#include "view/Wheel.h"

#include <algorithm>
#include <cmath>

#include "sim/Trig.h"

namespace {

constexpr int kAxleX = 300, kAxleY = 280;
constexpr long double kRadius = 200.0L;
constexpr int kRimWidth = 5;
constexpr int kFrontRimDrop = 15;

}  // namespace

uint8_t WaterColumn(float water) { return uint8_t(rintl((long double)water * 6.0L)); }

int BucketDropCount(uint8_t waterColumn, float leakRate) {
  // The 14 makes a bucket drip as soon as height x leak exceeds a half.
  const int q = int(rintl((long double)waterColumn * leakRate + 14.0L));
  return std::clamp(q / 15, 0, 3);
}

TWheelLayer::TWheelLayer() {
  for (int a = 1; a <= 39; ++a) {
    const long double d = a - 20;
    surface_[a] = uint8_t(rintl(sqrtl(400.0L - d * d) * 0.25L));
  }
  lowest_ = *std::min_element(surface_ + 1, surface_ + 40);
  highest_ = *std::max_element(surface_ + 1, surface_ + 40);
}

// Closed polygon through the hanging points, each moved down by dy.
void TWheelLayer::DrawRim(TCanvas& c, TColor colour, int dy) const {
  c.Pen.Color = colour;
  c.Pen.Width = kRimWidth;
  c.MoveTo(places_[0].x, places_[0].y + dy);
  for (int k = 1; k < BUCKET_COUNT; ++k) c.LineTo(places_[k].x, places_[k].y + dy);
  c.LineTo(places_[0].x, places_[0].y + dy);
}

void TWheelLayer::Draw(TSceneCanvas& scene, const TWheelState& w) {
  TBitmap* buffer = scene.Buffer();
  if (buffer == nullptr) return;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    TBucketPlace& b = places_[k];
    const float a = float((long double)k * BUCKET_SPACING + w.wheelAngle);
    b.cosAngle = float(CosL(a));
    b.sinAngle = float(SinL(a));
    b.x = int16_t(int(rintl(kRadius * b.sinAngle)) + kAxleX);
    b.y = int16_t(kAxleY - int(rintl(kRadius * b.cosAngle)));
  }

  TCanvas& c = buffer->Canvas();
  DrawRim(c, SwapRedBlue(0x800000), 0);

  c.Pen.Width = kRimWidth;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    c.Pen.Color = k == 0 ? SwapRedBlue(0xFF6000) : SwapRedBlue(0x800000);  // the orange spoke marks bucket 0
    c.MoveTo(kAxleX, kAxleY);
    c.LineTo(places_[k].x, places_[k].y);
  }

  c.Pen.Width = 1;
  c.Pen.Color = SwapRedBlue(0x600000);
  c.Brush.Color = SwapRedBlue(0x600000);
  c.Brush.Style = bsSolid;
  c.Ellipse(280, 260, 320, 300);
  c.Pen.Color = clBlack;
  c.Brush.Color = clBlack;
  c.Ellipse(290, 270, 310, 290);

  DrawBuckets(scene, w);
  for (int k = 0; k < BUCKET_COUNT; ++k)
    if (const uint8_t column = WaterColumn(w.buckets[k].water); column != 0) DrawBucketWater(scene, places_[k].x, places_[k].y, column);

  DrawRim(c, SwapRedBlue(0xA00000), kFrontRimDrop);
}

TRect TWheelLayer::Area() const {
  // Buckets reach 25 px either side of their hanging points, 5 above and, with their
  // drops, 105 below; the wide pens 3 px beyond their lines; the hub 20 px about the axle.
  int l = kAxleX - 20, t = kAxleY - 20, r = kAxleX + 20, b = kAxleY + 20;
  for (const TBucketPlace& k : places_) {
    l = std::min<int>(l, k.x);
    r = std::max<int>(r, k.x);
    t = std::min<int>(t, k.y);
    b = std::max<int>(b, k.y);
  }
  return Rect(l - 28, t - 8, r + 29, b + 109);
}

void TWheelLayer::DrawBuckets(TSceneCanvas& scene, const TWheelState& w) {
  TBitmap* buffer = scene.Buffer();
  if (buffer == nullptr) return;
  TCanvas& c = buffer->Canvas();
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const TBucketPlace& b = places_[k];
    scene.DrawSprite(c, spBucket, b.x - 25, b.y - 5);
    const int n = BucketDropCount(WaterColumn(w.buckets[k].water), w.leakRate);
    for (int m = 1; m <= n; ++m) scene.DrawSprite(c, spDrop1, b.x - 5, b.y + 60 + 12 * m);
  }
}

void TWheelLayer::DrawBucketWater(TSceneCanvas& scene, int x, int y, uint8_t column) const {
  TBitmap* buffer = scene.Buffer();
  if (buffer == nullptr) return;
  const int h = column;
  // Pen #0000FF, width 1: each column a is a one-pixel vertical line without its end
  // point, exactly h rows from y + 65 - h + entry down to y + 64 + entry (entry =
  // surface_[a]). Written row by row as direct spans, clipped as the canvas clips:
  // between the surface and the bottom curve every column is water, so most rows are one
  // run; 585 canvas lines cost more than the rest of the wheel.
  constexpr uint32_t kWater = SwapRedBlue(SwapRedBlue(0x0000FF));
  const int width = buffer->Width(), height = buffer->Height();
  const int lowest = lowest_, highest = highest_;
  const int base = y + 65;
  // Written past the canvas, so marked here: every column's rows lie within this box.
  if (TTouchMap* touched = buffer->TouchMap()) touched->Mark(x - 19, base - h + lowest, x + 20, base + highest);
  const int left = std::max(x - 19, 0), right = std::min(x + 20, width);  // columns a = 1 .. 39
  if (left >= right) return;
  for (int r = std::max(base - h + lowest, 0), end = std::min(base + highest, height); r < end; ++r) {
    // Column a holds water in this row when u < entry <= u + h.
    const int u = r - base;
    uint32_t* row = buffer->ScanLine(r);
    if (u < lowest && u + h >= highest) {
      FillPixels(row + left, size_t(right - left), kWater);
      continue;
    }
    for (int col = left; col < right; ++col) {
      const int entry = surface_[col - (x - 20)];
      if (u < entry && entry <= u + h) row[col] = kWater;
    }
  }
}
