/*
 * Draws shapes into a supersampled canvas, averages that down to pixels and writes them as BMP
 * files. A shape is a function of position that is negative inside, so shapes combine through min,
 * max and negation, and Fill needs only the sign. A paint gives the colour at a position.
 * Coordinates are in final pixels with y growing downward. Later fills replace earlier ones, so
 * drawing order matters. Resolve and ResolvePalette both read the canvas through At, and the
 * writers then store the resulting image.
 */
#include "Raster.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace {
// A NaN comes out as lo, because std::max keeps its first argument when the comparison fails.
// Capsule and Polygon thus get h = 0 from the 0 / 0 of two coinciding points.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

uint8_t Byte(double v) { return uint8_t(Clamp(std::lround(v), 0, 255)); }

uint32_t Pack(Rgb c) { return uint32_t(Byte(c.r)) << 16 | uint32_t(Byte(c.g)) << 8 | Byte(c.b); }

int Channel(uint32_t v, int shift) { return int((v >> shift) & 255); }

// The largest difference in a single channel, not a sum: 0x102030 and 0x122033 are 3 apart.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, s) - Channel(b, s)));
  return d;
}

// Low byte first, as BMP wants: 0x1234 goes out as 34 12. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// Covers the 14-byte file header and the 40-byte info header. The palette is counted in the offset
// but not written, so the caller must append it before the pixels: 16 colours put these at byte
// 118. rowBytes must include the row padding.
std::vector<uint8_t> Header(int w, int h, int bits, int colours, size_t rowBytes) {
  std::vector<uint8_t> o;
  uint32_t offset = 14 + 40 + uint32_t(colours) * 4;
  uint32_t imageSize = uint32_t(rowBytes * size_t(h));
  o.push_back('B');
  o.push_back('M');
  Put32(o, offset + imageSize);
  Put32(o, 0);
  Put32(o, offset);
  Put32(o, 40);
  Put32(o, uint32_t(w));
  Put32(o, uint32_t(h));  // positive: bottom row first
  Put16(o, 1);
  Put16(o, uint16_t(bits));
  Put32(o, 0);  // no compression
  Put32(o, imageSize);
  Put32(o, 3780);  // 96 dpi
  Put32(o, 3780);
  Put32(o, uint32_t(colours));
  Put32(o, 0);
  return o;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its own failure
  // to flush counts too.
  return std::fclose(f) == 0 && ok;
}

// Angle of (x, y) about (cx, cy), clockwise from straight up, in 0 .. 2 pi.
double Bearing(double x, double y, double cx, double cy) {
  // y is negated because it grows downward: right is pi / 2, down is pi, and left comes out as -pi
  // / 2 and is lifted to 3 pi / 2.
  double a = std::atan2(x - cx, -(y - cy));
  return a < 0 ? a + 2 * std::numbers::pi : a;
}

}  // namespace

Sdf Box(double x0, double y0, double x1, double y1, double radius) {
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The box is shrunk by the radius and the distance reduced by it again, which rounds the
  // corners. A 10 by 10 box with radius 2 has hx = 3; at the middle of its right edge qx is 2, and
  // 2 - 2 gives 0. The radius should not exceed half the shorter side.
  double hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  return [=](double x, double y) {
    double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
  };
}

Sdf Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf Ellipse(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    double u = (x - cx) / rx, v = (y - cy) / ry;
    // Divides the ellipse equation by the length of its gradient. The sign is exact, the distance
    // an estimate that is good near the edge: with radii 4 and 2, a point 1 beyond the long end
    // gives 0.9. At the centre the gradient vanishes, so the smaller radius is used.
    double f = u * u + v * v - 1;
    double gx = 2 * u / rx, gy = 2 * v / ry;
    double g = std::hypot(gx, gy);
    return g < 1e-9 ? -std::min(rx, ry) : f / g;
  };
}

Sdf Capsule(double ax, double ay, double bx, double by, double r) {
  return [=](double x, double y) {
    double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    double h = Clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0, 1);
    return std::hypot(px - dx * h, py - dy * h) - r;
  };
}

Sdf Polygon(std::vector<std::pair<double, double>> pts) {
  return [pts](double x, double y) {
    double d = 1e30;
    bool inside = false;
    size_t n = pts.size();
    // j trails i and starts at the last point, so the closing edge is included without repeating
    // the first point. An empty list counts as outside everywhere.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      auto [xi, yi] = pts[i];
      auto [xj, yj] = pts[j];
      double ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      double h = Clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0, 1);
      d = std::min(d, std::hypot(wx - ex * h, wy - ey * h));
      // Toggles for each edge crossed to the right of the point. Comparing with > at both ends
      // counts a shared corner once and skips level edges, so yj - yi is never 0 in the division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? -d : d;
  };
}

Sdf ArcBand(double cx, double cy, double R, double hw, double a0, double a1) {
  return [=](double x, double y) {
    double r = std::hypot(x - cx, y - cy);
    double ring = std::abs(r - R) - hw;
    double a = Bearing(x, y, cx, cy);
    double mid = (a0 + a1) / 2, half = (a1 - a0) / 2;
    // Wraps the difference to within half a turn, so an arc may cross straight up: for 6.0 to 6.6,
    // a bearing of 0.1 is about 0.08 from the middle and inside.
    double off = std::remainder(a - mid, 2 * std::numbers::pi);
    double excess = std::abs(off) - half;
    // Distance to the line through the nearer end. The clamp stops the sine from falling again
    // beyond a quarter turn.
    double side = std::max(r, 1e-6) * std::sin(Clamp(excess, -std::numbers::pi / 2, std::numbers::pi / 2));
    return std::max(ring, side);
  };
}

Sdf Union(Sdf a, Sdf b) {
  return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Intersect(Sdf a, Sdf b) {
  return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}
// Negating b swaps its inside and outside. As with Union and Intersect, the sign stays right but
// the distance can come out too small, which Grow and Stroke then inherit.
Sdf Subtract(Sdf a, Sdf b) {
  return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Grow(Sdf a, double by) {
  return [=](double x, double y) { return a(x, y) - by; };
}
// Reflects about width / 2: with width 16, what was at x = 2 appears at 14.
Sdf MirrorX(Sdf a, double width) {
  return [=](double x, double y) { return a(width - x, y); };
}

Paint Flat(Rgb c) {
  return [c](double, double) { return c; };
}

// Lights a round cross-section: t runs from -1 to 1 across it along the unit vector (ax, ay), and
// nz completes the surface normal. At t = 0 the surface faces the viewer, diffuse is 0.72 and k
// about 0.91. Sides turned from the light keep 0.32 of the base colour.
Rgb Shade(Rgb base, double ax, double ay, double t, double gloss) {
  // Light from the upper left and a little in front; viewer straight in front.
  constexpr double lx = -0.42, ly = -0.55, lz = 0.72;
  t = Clamp(t, -1, 1);
  double nz = std::sqrt(std::max(0.0, 1 - t * t));
  double nx = ax * t, ny = ay * t;
  double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
  // Half vector between light and viewer.
  double hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  double glint = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 28) * gloss;
  double k = 0.32 + 0.82 * diffuse;
  Rgb c = Scale(base, k);
  return Mix(c, Rgb{255, 255, 255}, Clamp(glint * 0.75, 0, 1));
}

Paint TubeH(double cy, double hw, Rgb base, double gloss) {
  return [=](double, double y) { return Shade(base, 0, 1, (y - cy) / hw, gloss); };
}
Paint TubeV(double cx, double hw, Rgb base, double gloss) {
  return [=](double x, double) { return Shade(base, 1, 0, (x - cx) / hw, gloss); };
}
Paint TubeArc(double cx, double cy, double R, double hw, Rgb base, double gloss) {
  return [=](double x, double y) {
    double dx = x - cx, dy = y - cy, r = std::max(std::hypot(dx, dy), 1e-6);
    return Shade(base, dx / r, dy / r, (r - R) / hw, gloss);
  };
}
Paint Dome(double cx, double cy, double r, Rgb base, double gloss) {
  return [=](double x, double y) {
    double dx = (x - cx) / r, dy = (y - cy) / r, d = std::hypot(dx, dy);
    // The centre has no direction, but with t = 0 the axis passed makes no difference.
    if (d < 1e-9) return Shade(base, 1, 0, 0, gloss);
    return Shade(base, dx / d, dy / d, std::min(d, 1.0), gloss);
  };
}

// Holds ss by ss samples per pixel: 16 by 16 at ss 4 makes 4096. cov_ takes its size from col_, so
// the class must declare col_ first.
Canvas::Canvas(int w, int h, int ss)
    : w_(w), h_(h), ss_(ss), col_(size_t(w * ss) * size_t(h * ss)), cov_(col_.size(), 0) {}

void Canvas::Fill(const Sdf& s, const Paint& p) {
  int W = w_ * ss_, H = h_ * ss_;
  for (int j = 0; j < H; ++j) {
    // Samples sit at their cell centres: at ss 4 the first is at 0.125. Samples are replaced
    // without blending; soft edges appear only when At averages them.
    double y = (j + 0.5) / ss_;
    for (int i = 0; i < W; ++i) {
      double x = (i + 0.5) / ss_;
      if (s(x, y) < 0) {
        size_t k = size_t(j) * size_t(W) + size_t(i);
        col_[k] = p(x, y);
        cov_[k] = 1;
      }
    }
  }
}

void Canvas::Stroke(const Sdf& s, double width, Rgb c) {
  // The absolute value turns the outline into a band, half its width on either side of the edge.
  Fill([=](double x, double y) { return std::abs(s(x, y)) - width / 2; }, c);
}

// Clears only the coverage; the old colour stays stored, but At skips it.
void Canvas::Erase(const Sdf& s) {
  int W = w_ * ss_, H = h_ * ss_;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i)
      if (s((i + 0.5) / ss_, (j + 0.5) / ss_) < 0) cov_[size_t(j) * size_t(W) + size_t(i)] = 0;
}

// Averages the covered samples alone, so empty ones do not darken an edge; their share goes into
// alpha. Four covered of 16 give 0.25.
Canvas::Pixel Canvas::At(int x, int y) const {
  Rgb sum;
  int n = 0, W = w_ * ss_;
  for (int j = 0; j < ss_; ++j)
    for (int i = 0; i < ss_; ++i) {
      size_t k = size_t(y * ss_ + j) * size_t(W) + size_t(x * ss_ + i);
      if (!cov_[k]) continue;
      sum.r += col_[k].r;
      sum.g += col_[k].g;
      sum.b += col_[k].b;
      ++n;
    }
  if (n == 0) return {{}, 0};
  return {Scale(sum, 1.0 / n), double(n) / (ss_ * ss_)};
}

Image Resolve(const Canvas& c, uint32_t bg, Rgb blend, double minAlpha, bool keepClear) {
  Image img{c.Width(), c.Height(), std::vector<uint32_t>(size_t(c.Width()) * size_t(c.Height()))};
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      Canvas::Pixel p = c.At(x, y);
      if (p.alpha < minAlpha) {
        img.at(x, y) = bg;
        continue;
      }
      // Partly covered pixels fade towards blend, not towards bg.
      uint32_t v = Pack(Mix(blend, p.colour, p.alpha));
      // Never let a drawn pixel come out as (or next to) the transparent colour: move the
      // channel with the most room two levels away from it.
      if (keepClear && Distance(v, bg) < 2) {
        int shift = 0, best = -1;
        for (int s : {0, 8, 16}) {
          int room = std::max(Channel(bg, s), 255 - Channel(bg, s));
          if (room > best) best = room, shift = s;
        }
        int b = Channel(bg, shift);
        int nv = b >= 2 ? b - 2 : b + 2;
        // The channel is set to two levels from bg's own value, not shifted from v's. With bg
        // 0xFF00FF all channels have equal room, the first tried wins, and blue becomes 253.
        v = (v & ~(0xFFu << shift)) | uint32_t(nv) << shift;
      }
      img.at(x, y) = v;
    }
  return img;
}

Image ResolvePalette(const Canvas& c, const std::vector<uint32_t>& palette, int bgIndex) {
  Image img{c.Width(), c.Height(), std::vector<uint32_t>(size_t(c.Width()) * size_t(c.Height()))};
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      Canvas::Pixel p = c.At(x, y);
      // Palette images have no blended edges: a pixel at least half covered is drawn in full,
      // others become background.
      if (p.alpha < 0.5) {
        img.at(x, y) = palette[size_t(bgIndex)];
        continue;
      }
      double best = 1e30;
      uint32_t pick = 0;
      for (size_t i = 0; i < palette.size(); ++i) {
        // The background entry is no candidate, so a drawn pixel cannot pick it however close its
        // colour is.
        if (int(i) == bgIndex) continue;
        Rgb q = Hex(palette[i]);
        // Weighted like the eye: green counts most.
        double d = 0.3 * std::pow(q.r - p.colour.r, 2) + 0.59 * std::pow(q.g - p.colour.g, 2) +
                   0.11 * std::pow(q.b - p.colour.b, 2);
        if (d < best) best = d, pick = palette[i];
      }
      img.at(x, y) = pick;
    }
  return img;
}

bool WriteBmp24(const std::string& path, const Image& img) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
  size_t row = (size_t(img.w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> o = Header(img.w, img.h, 24, 0, row);
  for (int y = img.h - 1; y >= 0; --y) {
    size_t start = o.size();
    for (int x = 0; x < img.w; ++x) {
      uint32_t v = img.at(x, y);
      o.push_back(uint8_t(v));
      o.push_back(uint8_t(v >> 8));
      o.push_back(uint8_t(v >> 16));
    }
    while (o.size() - start < row) o.push_back(0);
  }
  return Save(path, o);
}

bool WriteBmp4(const std::string& path, const Image& img, const std::vector<uint32_t>& palette) {
  if (palette.size() > 16) return false;
  size_t row = (size_t(img.w) + 1) / 2;
  row = (row + 3) / 4 * 4;
  std::vector<uint8_t> o = Header(img.w, img.h, 4, 16, row);
  // Header announces 16 entries, so a shorter palette is filled up with black to keep the pixel
  // offset right.
  for (size_t i = 0; i < 16; ++i) {
    uint32_t v = i < palette.size() ? palette[i] : 0;
    Put32(o, v & 0xFFFFFF);  // B, G, R, reserved
  }
  // Matches exactly; a colour not in the palette becomes index 0, and of equal entries the first
  // is used.
  auto index = [&](uint32_t v) {
    for (size_t i = 0; i < palette.size(); ++i)
      if (palette[i] == v) return uint8_t(i);
    return uint8_t(0);
  };
  for (int y = img.h - 1; y >= 0; --y) {
    size_t start = o.size();
    for (int x = 0; x < img.w; x += 2) {
      uint8_t hi = index(img.at(x, y));
      uint8_t lo = x + 1 < img.w ? index(img.at(x + 1, y)) : 0;
      // The left pixel goes into the high half of the byte; an odd width leaves the last low half
      // 0.
      o.push_back(uint8_t(hi << 4 | lo));
    }
    while (o.size() - start < row) o.push_back(0);
  }
  return Save(path, o);
}
