// What every glyph painter of the toolkit shares: reading UTF-8 text a character at a time
// and laying a glyph's coverage over the pixels below, so the desktop's fonts and the
// page's rendered table draw the same text the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Graphics.h"
#include "platform/Types.h"

namespace kelvorra_fonts {

// Next code point of UTF-8 text; malformed bytes come out as '?'.
inline uint32_t NextCode(const std::string& s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return '?';
  uint32_t code = c & (0x3Fu >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
    code = (code << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
  }
  return code;
}

// fg over dst at coverage a (0 .. 255), each channel rounded.
inline uint32_t Blend(uint32_t dst, uint32_t fg, unsigned a) {
  if (a == 255) return fg;
  const unsigned na = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned d = (dst >> shift) & 0xFF, f = (fg >> shift) & 0xFF;
    out |= uint32_t((d * na + f * a + 127) / 255) << shift;
  }
  return out;
}

// The box a run of glyphs wrote into, grown glyph by glyph inside the clip.
class TInkBox {
 public:
  explicit TInkBox(const TRect& clip) : minX_(clip.Right), minY_(clip.Bottom), maxX_(clip.Left), maxY_(clip.Top) {}
  void Add(long long x0, long long y0, long long x1, long long y1) {
    minX_ = std::min(minX_, x0);
    minY_ = std::min(minY_, y0);
    maxX_ = std::max(maxX_, x1);
    maxY_ = std::max(maxY_, y1);
  }
  void Report(TRect* touched) const {
    if (touched != nullptr && minX_ < maxX_ && minY_ < maxY_)
      *touched = Rect(int(minX_), int(minY_), int(maxX_), int(maxY_));
  }

 private:
  long long minX_, minY_, maxX_, maxY_;
};

// A glyph's coverage (width x rows bytes, a row after another) laid in fg with its top-left at
// (gx, gy), inside clip; only pixels it covered count as written.
inline void LayGlyph(TBitmap& bitmap, const TRect& clip, long long gx, long long gy, int width, int rows,
                     const uint8_t* coverage, uint32_t fg, TInkBox& ink) {
  const long long x0 = std::max<long long>(gx, clip.Left), x1 = std::min<long long>(gx + width, clip.Right);
  const long long y0 = std::max<long long>(gy, clip.Top), y1 = std::min<long long>(gy + rows, clip.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  bool wrote = false;
  for (long long py = y0; py < y1; ++py) {
    uint32_t* row = bitmap.ScanLine(int(py));
    const uint8_t* cov = coverage + size_t(py - gy) * size_t(width);
    for (long long px = x0; px < x1; ++px) {
      const unsigned a = cov[px - gx];
      if (a == 0) continue;
      row[px] = Blend(row[px] & 0x00FFFFFFu, fg, a);
      wrote = true;
    }
  }
  if (wrote) ink.Add(x0, y0, x1, y1);
}

}  // namespace kelvorra_fonts
