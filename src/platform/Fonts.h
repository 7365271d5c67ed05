// Text rasterisation for the canvas: faces found through fontconfig, glyphs rendered by
// FreeType and kept in a process-wide cache. Internal to the platform layer.
#pragma once

#include <string>

#include "platform/Graphics.h"

namespace kelvorra_fonts {

// Advance width of the text in pixels; 0 when no face can be found.
int TextWidth(const TFont& font, const std::string& text);
// Height of the text cell: the font's Height (ascender to descender of the scaled face).
int TextHeight(const TFont& font, const std::string& text);
// Blends the glyphs of the text in the font's colour onto the bitmap with the cell's
// top-left at (x, y) (bitmap coordinates), writing only inside clip. *touched receives
// the bounding box of the pixels written (empty when none).
void DrawText(TBitmap& bitmap, const TRect& clip, int x, int y, const TFont& font,
              const std::string& text, TRect* touched);
// Path of the font file the name resolves to, or empty (for tests and diagnostics).
std::string ResolvedFile(const TFont& font);

}  // namespace kelvorra_fonts
