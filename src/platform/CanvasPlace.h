// Inside the platform layer only: a canvas target resolved for one drawing call or copy,
// and what the call touched, reported to the bitmap's touch map as it goes and to its
// damage list once at the end.
#pragma once

#include <algorithm>
#include <limits>

#include "platform/Graphics.h"

struct TCanvasPlace {
  using i64 = long long;
  TBitmap* bmp = nullptr;
  i64 ox = 0, oy = 0;
  // Clip in bitmap coordinates, inclusive-exclusive, intersected with the bitmap.
  i64 cl = 0, ct = 0, cr = 0, cb = 0;
  // Touched area, inclusive-exclusive; empty while minX >= maxX.
  i64 minX = std::numeric_limits<i64>::max(), minY = std::numeric_limits<i64>::max();
  i64 maxX = std::numeric_limits<i64>::min(), maxY = std::numeric_limits<i64>::min();

  TTouchMap* touch = nullptr;

  explicit TCanvasPlace(const TCanvasTarget& t) : bmp(t.bitmap) {
    if (bmp == nullptr) return;
    touch = bmp->TouchMap();
    ox = t.originX;
    oy = t.originY;
    cl = std::max(0, t.clip.Left);
    ct = std::max(0, t.clip.Top);
    cr = std::min(bmp->Width(), t.clip.Right);
    cb = std::min(bmp->Height(), t.clip.Bottom);
  }

  bool Valid() const { return bmp != nullptr && cl < cr && ct < cb; }

  void Touch(i64 x0, i64 y0, i64 x1, i64 y1) {
    minX = std::min(minX, x0);
    minY = std::min(minY, y0);
    maxX = std::max(maxX, x1);
    maxY = std::max(maxY, y1);
    if (touch != nullptr) touch->Mark(x0, y0, x1, y1);
  }

  void Finish() {
    if (bmp == nullptr || minX >= maxX || minY >= maxY) return;
    if (TDamage* d = bmp->Damage()) d->Add(Rect(int(minX), int(minY), int(maxX), int(maxY)));
  }
};
