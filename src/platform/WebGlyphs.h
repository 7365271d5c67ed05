// The page's glyph table, rendered at build time by the desktop's font code
// (kelvorra-glyphgen), so text in the page has the desktop's pixels without FreeType.
#pragma once

#include <cstdint>

struct TWebGlyph {
  uint32_t code;
  int32_t advance;     // 1/64 pixels
  int16_t left, top;   // the coverage box's place from the pen at the cell's top-left
  int16_t width, rows;
  uint32_t offset;     // into the face's coverage
};

struct TWebFace {
  const char* family;  // "sans" or "mono"
  int height;          // as TFont::Height: a cell height, or negative a character height
  bool bold;
  int cellHeight;
  const TWebGlyph* glyphs;  // ascending code
  int glyphCount;
  const unsigned char* coverage;
};

extern const TWebFace kWebFaces[];
extern const int kWebFaceCount;
