#include "instruments/PhasePlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/Trig.h"

namespace {

// The geometry is fixed, not taken from the bitmap: centre (220, 220), points within
// +-219 pixels of it on each axis.
constexpr int kCentre = 220;
constexpr int kMinSide = 2 * kCentre;

constexpr uint32_t kClassMask = 0xC0000000u;
constexpr uint32_t kAgeMask = 0x3F000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kFreshPoint = 0x1F0000FFu;  // age 31, #0000FF
constexpr uint32_t kFadeStep = 0x00080800u;    // red and green up by 8

constexpr uint32_t kWholeUnit = 0x00FF8080u;   // whole-unit rings, spokes, labels
constexpr uint32_t kHalfUnit = 0x00FFC0C0u;    // half-unit rings
constexpr uint32_t kBackground = 0x00FFFFF0u;

// Colour a faded point returns to, by class.
constexpr uint32_t kClassColour[4] = {kBackground, kBackground, kHalfUnit, kWholeUnit};

}  // namespace

// Copies the colour bytes of the plot onto the paint box; the age and class bits stay in
// the off-screen bitmap.
void TPhasePlot::PresentColourOnly(bool everything) {
  if (bitmap_ == nullptr || row0_ == nullptr || box_ == nullptr) return;
  if (everything) {
    CopyChangedPixels(box_->Canvas(), 0, 0, *bitmap_, kColourMask);
  } else {
    const int n = int(dirtyRows_.size());
    for (int k = 0; k < n;) {
      if (!dirtyRows_[size_t(k)]) {
        ++k;
        continue;
      }
      int e = k;
      while (e + 1 < n && dirtyRows_[size_t(e + 1)]) ++e;
      CopyChangedPixels(box_->Canvas(), 0, 0, *bitmap_, kColourMask, k, e);
      k = e + 1;
    }
  }
  std::fill(dirtyRows_.begin(), dirtyRows_.end(), uint8_t(0));
}

void TPhasePlot::Create() {
  Free();
  bitmap_ = new TBitmap();
  bitmap_->PixelFormat = pf32bit;
  int w = kMinSide, h = kMinSide;
  if (box_ != nullptr) {
    w = box_->Width();
    h = box_->Height();
  }
  // Points land up to 439 pixels from the top-left corner whatever the box says, so the
  // bitmap is never made smaller than that.
  if (w < kMinSide) w = kMinSide;
  if (h < kMinSide) h = kMinSide;
  bitmap_->SetWidth(w);
  bitmap_->SetHeight(h);
  row0_ = reinterpret_cast<uint8_t*>(bitmap_->ScanLine(0));
  stride_ = reinterpret_cast<uint8_t*>(bitmap_->ScanLine(0)) - reinterpret_cast<uint8_t*>(bitmap_->ScanLine(1));
  fadeRow_ = 0;
  dirtyRows_.assign(size_t(h), 1);
}

void TPhasePlot::Free() {
  dirtyRows_.clear();
  delete bitmap_;
  bitmap_ = nullptr;
  row0_ = nullptr;
  stride_ = 0;
}

void TPhasePlot::DrawBackground() {
  if (bitmap_ == nullptr) return;
  TCanvas& c = bitmap_->Canvas();
  const int width = bitmap_->Width();
  const int height = bitmap_->Height();

  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(kBackground);
  c.FillRect(Rect(0, 0, width, height));

  c.Pen.Width = 1;
  c.Brush.Style = bsClear;

  for (int i = 1; i <= 10; ++i) {
    c.Pen.Color = SwapRedBlue((i % 2 != 0) ? kHalfUnit : kWholeUnit);
    c.Ellipse(kCentre - 20 * i, kCentre - 20 * i, kCentre + 20 * i, kCentre + 20 * i);
  }

  // The pen stays at the whole-unit colour of the last ring.
  for (int k = 0; k <= 11; ++k) {
    const long double a = k * 0.2618L;
    const int d = int(rintl(200.0L * CosL(a)));
    const int e = int(rintl(200.0L * SinL(a)));
    c.MoveTo(kCentre - d, kCentre + e);
    c.LineTo(kCentre + d, kCentre - e);
  }

  c.Font.Name = "arial";
  c.Font.Height = 14;
  c.Font.Bold = true;
  c.Font.Color = SwapRedBlue(kWholeUnit);
  c.TextOut(400, 205, "m/sec");
  for (int n = 1; n <= 5; ++n) c.TextOut(kCentre + 40 * n, kCentre, std::string(1, char('0' + n)));

  for (int y = 0; y < height; ++y) {
    uint32_t* row = Row(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = row[x];
      uint32_t cls = 0;
      if (v == kWholeUnit) cls = 3;
      else if (v == kHalfUnit) cls = 2;
      else if (v == kBackground) cls = 1;
      row[x] = v | (cls << 30);
    }
  }
  std::fill(dirtyRows_.begin(), dirtyRows_.end(), uint8_t(1));
}

void TPhasePlot::Refresh() {
  PresentColourOnly(true);
  fadeRow_ = 0;
}

void TPhasePlot::Present() { PresentColourOnly(false); }

void TPhasePlot::Plot(float angle, float speed) {
  if (row0_ == nullptr) return;
  const float r = fabsl(speed * 40.0L);
  const long double dx = rintl(SinL(angle) * r);
  const long double dy = rintl(CosL(angle) * r);
  // Written as "not below" so that a NaN is dropped too; comparing before any integer
  // conversion keeps huge speeds from wrapping back into the square.
  if (!(fabsl(dx) < kCentre)) return;
  if (!(fabsl(dy) < kCentre)) return;
  const int y = kCentre - int(dy);
  uint32_t* p = Row(y) + (kCentre + int(dx));
  *p = (*p & kClassMask) | kFreshPoint;
  MarkRow(y);
}

void TPhasePlot::FadeRow() {
  if (bitmap_ == nullptr || row0_ == nullptr) return;
  const int width = bitmap_->Width();
  const int height = bitmap_->Height();
  if (fadeRow_ >= height) fadeRow_ = 0;
  uint32_t* row = Row(fadeRow_);
  MarkRow(fadeRow_);
  for (int x = 0; x < width; ++x) {
    uint32_t v = row[x];
    const uint32_t age = (v & kAgeMask) >> 24;
    if (age == 0) continue;
    v = (v & ~kAgeMask) | ((age - 1) << 24);
    if (age - 1 > 0) {
      v += kFadeStep;
    } else {
      v = (v & ~kColourMask) | kClassColour[v >> 30];
    }
    row[x] = v;
  }
  ++fadeRow_;
  if (fadeRow_ == height) fadeRow_ = 0;
}
