// A small supersampling rasteriser for the sprite generator: shapes are signed distance
// functions in pixel units (negative inside), painted in order onto a grid of samples and
// resolved to pixels at the end, so every edge is antialiased the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb Hex(uint32_t v) { return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }
inline Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

using Sdf = std::function<double(double, double)>;
using Paint = std::function<Rgb(double, double)>;

// ---- shapes ----
Sdf Box(double x0, double y0, double x1, double y1, double radius = 0);
Sdf Circle(double cx, double cy, double r);
Sdf Ellipse(double cx, double cy, double rx, double ry);
Sdf Capsule(double ax, double ay, double bx, double by, double r);
Sdf Polygon(std::vector<std::pair<double, double>> pts);
// Ring of radius R and half thickness hw between the angles a0 .. a1 (radians, clockwise
// from straight up, a0 < a1).
Sdf ArcBand(double cx, double cy, double R, double hw, double a0, double a1);
Sdf Union(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Grow(Sdf a, double by);
Sdf MirrorX(Sdf a, double width);  // x -> width - x

// ---- paints ----
Paint Flat(Rgb c);
// A surface whose normal leans across it: (ax, ay) is the in-plane direction across the
// surface, t in -1 .. 1 how far across. Lit from the upper left, with a specular glint.
Rgb Shade(Rgb base, double ax, double ay, double t, double gloss = 1.0);
Paint TubeH(double cy, double hw, Rgb base, double gloss = 1.0);
Paint TubeV(double cx, double hw, Rgb base, double gloss = 1.0);
Paint TubeArc(double cx, double cy, double R, double hw, Rgb base, double gloss = 1.0);
// Sphere-like shading of a disc, for lamp glass, bolt heads and drops.
Paint Dome(double cx, double cy, double r, Rgb base, double gloss = 1.0);

class Canvas {
 public:
  Canvas(int w, int h, int ss = 4);
  int Width() const { return w_; }
  int Height() const { return h_; }
  void Fill(const Sdf& s, const Paint& p);
  void Fill(const Sdf& s, Rgb c) { Fill(s, Flat(c)); }
  // The shape grown by `width`, for an outline put down before the shape itself.
  void Under(const Sdf& s, double width, Rgb c) { Fill(Grow(s, width), Flat(c)); }
  // A band of `width` centred on the shape's edge.
  void Stroke(const Sdf& s, double width, Rgb c);
  void Erase(const Sdf& s);

  struct Pixel {
    Rgb colour;   // average of the covered samples
    double alpha; // covered share
  };
  Pixel At(int x, int y) const;

 private:
  int w_, h_, ss_;
  std::vector<Rgb> col_;
  std::vector<uint8_t> cov_;
};

// A finished picture: 0x00RRGGBB words, top row first.
struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// Pixels less than `minAlpha` covered become exactly `bg`; the others are blended over
// `blend` (what lies behind the sprite in the scene) and kept at least 2 levels from `bg`.
Image Resolve(const Canvas& c, uint32_t bg, Rgb blend, double minAlpha = 0.15, bool keepClear = true);
// Hard-edged resolve onto a fixed palette; entry `bgIndex` is kept for uncovered pixels.
Image ResolvePalette(const Canvas& c, const std::vector<uint32_t>& palette, int bgIndex);

bool WriteBmp24(const std::string& path, const Image& img);
bool WriteBmp4(const std::string& path, const Image& img, const std::vector<uint32_t>& palette);
