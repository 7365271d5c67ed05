// What every glyph painter of the toolkit shares: reading UTF-8 text a character at a time
// and laying a glyph's coverage over the pixels below, so the desktop's fonts and the
// page's rendered table draw the same text the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace kelvorra_fonts
