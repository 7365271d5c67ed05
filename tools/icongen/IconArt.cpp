#include "IconArt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Graphics.h"

namespace {
constexpr TColor kTileTop = RGBColor(0x2B, 0x4C, 0x7E);
constexpr TColor kTileBottom = RGBColor(0x1A, 0x2E, 0x4F);
constexpr TColor kFrame = RGBColor(0x0F, 0x1C, 0x30);
constexpr TColor kWood = RGBColor(0xE8, 0xC1, 0x7A);
constexpr TColor kWoodDark = RGBColor(0x8A, 0x5A, 0x2B);
constexpr TColor kBucket = RGBColor(0xE0, 0x4E, 0x39);
constexpr TColor kBucketEdge = RGBColor(0x5A, 0x16, 0x10);
constexpr TColor kWater = RGBColor(0x4F, 0xC3, 0xF7);
constexpr TColor kWaterDeep = RGBColor(0x1E, 0x88, 0xE5);

// How much of the wheel a size can carry.
struct TDetail {
  int buckets;
  int spokes;
  bool stand;
  int bucketPixels;  // side of a bucket in pixels of the finished icon; 0: in proportion
  bool snap;         // edges on whole pixels of the finished icon, so small sizes stay sharp
};

TDetail DetailFor(int size) {
  if (size <= 16) return {6, 3, false, 3, true};
  if (size <= 24) return {8, 4, false, 4, true};
  if (size <= 32) return {8, 4, false, 5, true};
  if (size <= 48) return {12, 6, true, 5, true};
  return {15, 15, true, 0, false};
}

int Lerp(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }

TColor Mix(TColor a, TColor b, double t) {
  return RGBColor(uint8_t(Lerp(a & 0xFF, b & 0xFF, t)), uint8_t(Lerp((a >> 8) & 0xFF, (b >> 8) & 0xFF, t)),
                  uint8_t(Lerp((a >> 16) & 0xFF, (b >> 16) & 0xFF, t)));
}

void Line(TCanvas& c, double x0, double y0, double x1, double y1, int width, TColor colour) {
  c.Pen.Color = colour;
  c.Pen.Width = std::max(1, width);
  c.MoveTo(int(std::lround(x0)), int(std::lround(y0)));
  c.LineTo(int(std::lround(x1)), int(std::lround(y1)));
}

void Disc(TCanvas& c, double cx, double cy, double r, TColor fill, TColor edge, int edgeWidth) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = fill;
  c.Pen.Color = edge;
  c.Pen.Width = std::max(1, edgeWidth);
  c.Ellipse(int(std::lround(cx - r)), int(std::lround(cy - r)), int(std::lround(cx + r)), int(std::lround(cy + r)));
}

void Box(TCanvas& c, double x0, double y0, double x1, double y1, TColor colour) {
  c.Brush.Style = bsSolid;
  c.Brush.Color = colour;
  c.FillRect(Rect(int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1))));
}

// Draws on a canvas of m x m pixels; px is one pixel of the finished icon.
void DrawArt(TCanvas& c, int m, double px, const TDetail& d) {
  // Tile: a vertical gradient with a dark one-pixel frame.
  for (int y = 0; y < m; ++y) Box(c, 0, y, m, y + 1, Mix(kTileTop, kTileBottom, double(y) / (m - 1)));
  const double frame = std::max(1.0, std::round(m / (32 * px))) * px;
  Box(c, 0, 0, m, frame, kFrame);
  Box(c, 0, m - frame, m, m, kFrame);
  Box(c, 0, 0, frame, m, kFrame);
  Box(c, m - frame, 0, m, m, kFrame);

  auto snap = [&](double v) { return d.snap ? std::round(v / px) * px : v; };
  const double cx = m * 0.5, cy = snap(m * 0.47), r = m * 0.33;
  const double bucket = d.bucketPixels > 0 ? d.bucketPixels * px : m * 0.085;
  const int stroke = int(std::max(px, m * 0.035));

  // Reservoir.
  const double pool = snap(m * 0.86);
  Box(c, frame, pool, m - frame, m - frame, kWaterDeep);
  Box(c, frame, pool, m - frame, pool + std::max(px, m * 0.02), kWater);

  if (d.stand) {
    Line(c, cx, cy, cx - r * 0.75, pool, stroke, kWoodDark);
    Line(c, cx, cy, cx + r * 0.75, pool, stroke, kWoodDark);
  }

  // Spokes and rim.
  for (int i = 0; i < d.spokes; ++i) {
    double a = 2 * std::numbers::pi * i / d.spokes + std::numbers::pi / d.buckets;
    Line(c, cx, cy, cx + r * std::sin(a), cy - r * std::cos(a), std::max(int(px), stroke * 2 / 3), kWoodDark);
  }
  c.Brush.Style = bsClear;
  c.Pen.Color = kWood;
  c.Pen.Width = int(d.snap ? std::max(1.0, std::round(m * 0.05 / px)) * px : m * 0.05);
  c.Ellipse(int(std::lround(cx - r)), int(std::lround(cy - r)), int(std::lround(cx + r)), int(std::lround(cy + r)));
  Disc(c, cx, cy, std::max(1.5 * px, m * 0.065), kWood, kWoodDark, int(px));

  // Inflow onto the top bucket.
  const double streamW = d.snap ? std::max(2.0, std::round(m * 0.06 / px)) * px : m * 0.045;
  Box(c, cx - streamW / 2, 0, cx + streamW / 2, cy - r, kWater);

  // Buckets hang upright; the ones on the right, just past the inflow, hold most water
  // (the wheel turns clockwise), those on the left are nearly empty.
  // Small icons leave out the dark outline: at one pixel it would eat the bucket.
  const double edge = d.snap && d.bucketPixels < 5 ? 0.0 : std::max(px, m * 0.012);
  for (int i = 0; i < d.buckets; ++i) {
    double a = 2 * std::numbers::pi * i / d.buckets;
    double bx = cx + r * std::sin(a), by = cy - r * std::cos(a);
    double x0 = snap(bx - bucket / 2), y0 = snap(by - bucket / 2), x1 = x0 + bucket, y1 = y0 + bucket;
    Box(c, x0, y0, x1, y1, kBucketEdge);
    Box(c, x0 + edge, y0, x1 - edge, y1 - edge, kBucket);
    double fill = a <= std::numbers::pi ? 0.85 - 0.55 * (a / std::numbers::pi) : 0.1;
    if (i == 0) fill = 0.5;
    double top = snap(y1 - edge - (y1 - y0 - 2 * edge) * fill);
    if (fill > 0.15) Box(c, x0 + edge, top, x1 - edge, y1 - edge, kWater);
  }
}

}  // namespace

void Downsample(const TBitmap& big, int factor, TBitmap& out) {
  const int w = big.Width() / factor, h = big.Height() / factor;
  out.SetSize(w, h);
  const unsigned n = unsigned(factor * factor);
  for (int y = 0; y < h; ++y) {
    uint32_t* o = out.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (int j = 0; j < factor; ++j) {
        const uint32_t* s = big.ScanLine(y * factor + j) + x * factor;
        for (int i = 0; i < factor; ++i) {
          r += (s[i] >> 16) & 0xFF;
          g += (s[i] >> 8) & 0xFF;
          b += s[i] & 0xFF;
        }
      }
      o[x] = (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
    }
  }
}

void DrawIcon(TBitmap& out, int size) {
  const int factor = size <= 64 ? 8 : 4;
  TBitmap big;
  big.SetSize(size * factor, size * factor);
  DrawArt(big.Canvas(), size * factor, factor, DetailFor(size));
  Downsample(big, factor, out);
}
