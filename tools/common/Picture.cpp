/*
 * Draws boxes, lines and text straight into a pixel array, using integer arithmetic so that
 * results are exact. Colours arrive with red in the low byte and are swapped once per call, before
 * any pixel is written. Boxes and frames go through FillBox, which clips them, while lines and
 * text test their pixels or rows against the picture's bounds. Text and TextWidth share the face
 * lookup, the character reader and the rounding of the pen, so measured and drawn text agree.
 */
#include "Picture.h"

#include <algorithm>
#include <cmath>

namespace {

struct TGlyphFace {
  int height;
  bool bold;
  int first;  // its glyphs in kGlyphs
};
struct TGlyph {
  int dx, dy, width, rows;  // the coverage box from the cell's top left at pen 0
  long advance;             // 64ths of a pixel
  int coverage;             // offset into kGlyphCoverage
};

#include "ToolGlyphs.inc"

const TGlyphFace* FaceOf(int height, bool bold) {
  for (const TGlyphFace& f : kGlyphFaces)
    if (f.height == height && f.bold == bold) return &f;
  return nullptr;
}

// What a character outside the rendered ones is written as.
const TGlyph& GlyphOf(const TGlyphFace& f, unsigned char c) {
  const int code = c >= kGlyphFirst && c <= kGlyphLast ? c : '?';
  // Each face's glyphs must lie together in code order. With codes 32 to 126 a face has 95 glyphs,
  // so 'A' (65) in a face starting at 95 is entry 95 + 65 - 32 = 128.
  return kGlyphs[f.first + code - kGlyphFirst];
}

// One UTF-8 sequence counts as one character, as the canvas reads it.
size_t NextCharacter(const std::string& s, size_t i, unsigned char& c) {
  // The caller must pass i below s.size(). At least one byte is consumed, so the text loops end
  // even on malformed input; the bytes C3 A9 give a single '?'.
  c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  c = '?';
  return i;
}

uint32_t Blend(uint32_t dst, uint32_t fg, unsigned a) {
  if (a == 255) return fg;
  const unsigned na = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned d = (dst >> shift) & 0xFF, f = (fg >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value: d = 200, f = 0, a = 128 gives 25527 / 255 = 100. The
    // weights sum to 255, so no channel can carry into the next.
    out |= uint32_t((d * na + f * a + 127) / 255) << shift;
  }
  return out;
}

long long ISqrt(long long n) {
  if (n <= 0) return 0;
  // The floating-point root is just a first guess; the two loops settle it to the exact floor, so
  // 24 gives 4.
  long long r = static_cast<long long>(std::sqrt(static_cast<long double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

}  // namespace

bool HasGlyphs(int height, bool bold) { return FaceOf(height, bold) != nullptr; }

void TPicture::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(size_t(width_) * size_t(height_), 0u);
}

void TPicture::FillBox(long long x0, long long y0, long long x1, long long y1, uint32_t pixel) {
  x0 = std::max(x0, 0LL);
  y0 = std::max(y0, 0LL);
  x1 = std::min<long long>(x1, width_);
  y1 = std::min<long long>(y1, height_);
  // For a box wholly left of the picture, x0 is 0 and x1 negative; taking the larger as the end
  // makes the range empty instead of backwards.
  for (long long y = y0; y < y1; ++y) std::fill(ScanLine(int(y)) + x0, ScanLine(int(y)) + std::max(x0, x1), pixel);
}

void TPicture::FillRect(int left, int top, int right, int bottom, TColor c) {
  if (right <= left || bottom <= top) return;
  FillBox(left, top, right, bottom, SwapRedBlue(c));
}

void TPicture::Frame(int left, int top, int right, int bottom, TColor c) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (left == right || top == bottom) return;
  const uint32_t pen = SwapRedBlue(c);
  FillBox(left, top, right, top + 1, pen);
  FillBox(left, bottom - 1, right, bottom, pen);
  FillBox(left, top, left + 1, bottom, pen);
  FillBox(right - 1, top, right, bottom, pen);
}

void TPicture::Line(int x0, int y0, int x1, int y1, TColor c, int width) {
  const uint32_t pixel = SwapRedBlue(c);
  auto put = [&](long long x, long long y) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) ScanLine(int(y))[x] = pixel;
  };
  if (width <= 1) {
    // The integer line: the start point drawn, the end point not.
    const long long adx = std::llabs((long long)x1 - x0), ady = std::llabs((long long)y1 - y0);
    if (adx == 0 && ady == 0) return;
    const bool xMajor = adx >= ady;
    const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    // Starting at major - 1 keeps an exact half step on the nearer-to-start row. From (0, 0) to
    // (4, 2) r begins at 3 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    long long m = 0, r = major - 1;
    for (long long i = 0; i < major; ++i) {
      if (xMajor) put(x0 + sx * i, y0 + sy * m);
      else put(x0 + sx * m, y0 + sy * i);
      r += 2 * minor;
      if (r >= 2 * major) {
        r -= 2 * major;
        ++m;
      }
    }
    return;
  }
  // A capsule of radius width / 2 in doubled coordinates, where pixel centres are even and
  // an even pen's half-pixel shift is odd: every test is one of integers.
  const long long o = width % 2 == 0 ? -1 : 0;
  const long long ax = 2LL * x0 + o, ay = 2LL * y0 + o, bx = 2LL * x1 + o, by = 2LL * y1 + o;
  const long long dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // The distance test is |cross| <= width x length. As cross is an integer, comparing with the
  // floor of the root gives the same answer without fractions.
  const long long pen = width, pen2 = pen * pen, across = ISqrt(pen2 * len2);
  const long long left = (std::min(ax, bx) - pen) / 2 - 1, right = (std::max(ax, bx) + pen) / 2 + 1;
  const long long top = (std::min(ay, by) - pen) / 2 - 1, bottom = (std::max(ay, by) + pen) / 2 + 1;
  for (long long y = std::max(top, 0LL); y <= std::min<long long>(bottom, height_ - 1); ++y)
    for (long long x = std::max(left, 0LL); x <= std::min<long long>(right, width_ - 1); ++x) {
      const long long px = 2 * x - ax, py = 2 * y - ay, qx = 2 * x - bx, qy = 2 * y - by;
      const long long along = px * dx + py * dy, cross = px * dy - py * dx;
      // A line of zero length has no body, but the end discs still draw a dot, unlike the thin
      // line, which draws nothing.
      const bool body = len2 > 0 && along >= 0 && along <= len2 && std::llabs(cross) <= across;
      if (body || px * px + py * py <= pen2 || qx * qx + qy * qy <= pen2) put(x, y);
    }
}

int TPicture::TextWidth(const std::string& s, int height, bool bold) {
  const TGlyphFace* f = FaceOf(height, bold);
  if (f == nullptr) return 0;
  long pen = 0;
  unsigned char c = 0;
  for (size_t i = 0; i < s.size();) {
    i = NextCharacter(s, i, c);
    pen += GlyphOf(*f, c).advance;
  }
  return int((pen + 32) >> 6);
}

void TPicture::Text(int x, int y, const std::string& s, int height, bool bold, TColor colour) {
  const TGlyphFace* f = FaceOf(height, bold);
  if (f == nullptr) return;
  const uint32_t fg = SwapRedBlue(colour);
  long pen = 0;
  unsigned char c = 0;
  for (size_t i = 0; i < s.size();) {
    i = NextCharacter(s, i, c);
    const TGlyph& g = GlyphOf(*f, c);
    // The pen stays in 64ths and is rounded afresh for each glyph, so errors don't add up:
    // advances of 400 place glyphs at 0, 6, 13 and 19.
    const long long gx = (long long)x + ((pen + 32) >> 6) + g.dx, gy = (long long)y + g.dy;
    pen += g.advance;
    for (int row = 0; row < g.rows; ++row) {
      const long long py = gy + row;
      if (py < 0 || py >= height_) continue;
      uint32_t* line = ScanLine(int(py));
      const uint8_t* cov = kGlyphCoverage + g.coverage + size_t(row) * size_t(g.width);
      for (int col = 0; col < g.width; ++col) {
        const long long px = gx + col;
        if (px < 0 || px >= width_ || cov[col] == 0) continue;
        line[px] = Blend(line[px] & 0x00FFFFFFu, fg, cov[col]);
      }
    }
  }
}
