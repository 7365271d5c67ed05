// Text for the page: the same interface and the same blending as Fonts.cpp, drawn from
// the table the desktop's font code rendered at build time. A face the table lacks takes
// the nearest height of its family, so text never vanishes; a missing character is '?'.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Fonts.h"
#include "platform/GlyphText.h"
#include "platform/WebGlyphs.h"

namespace kelvorra_fonts {
namespace {

// The whole name is compared in lower case, so "Courier New" in any capitals gives "mono" and
// other names give "sans".
const char* FamilyOf(const std::string& name) {
  std::string n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  return n == "courier new" ? "mono" : "sans";
}

// Null for a zero height, or when no face matches in family, weight and sign of height, so callers
// must check. The last answer is kept, keyed by height, weight and name; colour has no part in the
// choice.
const TWebFace* FaceOf(const TFont& font) {
  if (font.Height == 0) return nullptr;
  static const TWebFace* last = nullptr;
  static TFont lastFont;
  if (last != nullptr && lastFont.Height == font.Height && lastFont.Bold == font.Bold && lastFont.Name == font.Name)
    return last;
  const std::string family = FamilyOf(font.Name);
  const TWebFace* best = nullptr;
  for (int i = 0; i < kWebFaceCount; ++i) {
    const TWebFace& f = kWebFaces[i];
    if (family != f.family || f.bold != font.Bold || (f.height > 0) != (font.Height > 0)) continue;
    // Only a strictly nearer height replaces the best, so on a tie the face listed earlier stays.
    if (best == nullptr || std::abs(f.height - font.Height) < std::abs(best->height - font.Height)) best = &f;
  }
  last = best;
  lastFont = font;
  return best;
}

const TWebGlyph* GlyphOf(const TWebFace& face, uint32_t code) {
  const TWebGlyph* end = face.glyphs + face.glyphCount;
  const TWebGlyph* g = std::lower_bound(face.glyphs, end, code,
                                        [](const TWebGlyph& a, uint32_t c) { return a.code < c; });
  if (g != end && g->code == code) return g;
  // A failed search for '?' itself ends here; without this test a face lacking it would recurse
  // forever.
  return code == '?' ? nullptr : GlyphOf(face, '?');
}

}  // namespace

int TextWidth(const TFont& font, const std::string& text) {
  const TWebFace* face = FaceOf(font);
  if (face == nullptr) return 0;
  long pen = 0;
  for (size_t i = 0; i < text.size();)
    if (const TWebGlyph* g = GlyphOf(*face, NextCode(text, i))) pen += g->advance;
  // The pen counts 1/64 pixels and is rounded once, at the end: 95 gives 1 pixel, 96 gives 2.
  return int((pen + 32) >> 6);
}

int TextHeight(const TFont& font, const std::string&) {
  // A positive height is the cell height already; only a negative one needs the face's.
  if (font.Height > 0) return font.Height;
  const TWebFace* face = FaceOf(font);
  return face != nullptr ? face->cellHeight : std::max(-font.Height, 0);
}

void DrawText(TBitmap& bitmap, const TRect& clipIn, int x, int y, const TFont& font, const std::string& text,
              TRect* touched) {
  // Cleared before the early returns, so the caller finds no stale rectangle when nothing is
  // drawn.
  if (touched != nullptr) *touched = TRect{};
  const TWebFace* face = FaceOf(font);
  if (face == nullptr) return;
  const TRect clip = Intersect(clipIn, Rect(0, 0, bitmap.Width(), bitmap.Height()));
  if (clip.IsEmpty()) return;
  const uint32_t fg = SwapRedBlue(font.Color);
  TInkBox ink(clip);
  long pen = 0;
  for (size_t i = 0; i < text.size();) {
    const TWebGlyph* g = GlyphOf(*face, NextCode(text, i));
    if (g == nullptr) continue;
    // Rounded afresh from the exact pen, so errors do not add up: advances of 416 (6.5 pixels) put
    // the pen at 0, 7, 13, 20.
    const long long gx = (long long)x + ((pen + 32) >> 6) + g->left;
    const long long gy = (long long)y + g->top;
    pen += g->advance;
    LayGlyph(bitmap, clip, gx, gy, g->width, g->rows, face->coverage + g->offset, fg, ink);
  }
  ink.Report(touched);
}

std::string ResolvedFile(const TFont& font) { return FaceOf(font) != nullptr ? "(built-in glyphs)" : std::string(); }

}  // namespace kelvorra_fonts
