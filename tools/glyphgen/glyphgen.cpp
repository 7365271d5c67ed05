// Renders the glyphs the tools' pictures write with, so the tools draw text without a font
// library of their own: each printable ASCII character of every face they use, through the
// window toolkit's own text path, as its coverage and advance. Usage: glyphgen OUTPUT.inc
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace {

struct TFace {
  int height;
  bool bold;
};
// The faces the map, diagram, section and spectrum pictures use.
constexpr TFace kFaces[] = {{12, false}, {12, true}, {14, false}, {14, true}, {18, false}, {18, true}};
constexpr int kFirst = 32, kLast = 126;

void SetFont(TCanvas& c, const TFace& f) {
  c.Font.Name = "Arial";
  c.Font.Height = f.height;
  c.Font.Bold = f.bold;
  c.Font.Color = clBlack;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyphgen OUTPUT.inc\n");
    return 2;
  }
  std::string faces, glyphs, coverage;
  size_t covered = 0, glyphCount = 0;
  for (const TFace& f : kFaces) {
    faces += "    {" + std::to_string(f.height) + ", " + (f.bold ? "true" : "false") + ", " +
             std::to_string(glyphCount) + "},\n";
    for (int code = kFirst; code <= kLast; ++code) {
      const std::string s(1, char(code));
      // The advance in 64ths of a pixel: 64 of them measure it whole.
      TBitmap probe;
      TCanvas& m = probe.Canvas();
      SetFont(m, f);
      const long advance = m.TextWidth(std::string(64, char(code)));
      // On white in black, so each pixel's coverage is 255 less its value, exactly.
      const int pad = 4 * f.height, size = 8 * f.height;
      TBitmap bmp;
      bmp.SetSize(size, size);
      TCanvas& c = bmp.Canvas();
      c.Brush.Style = bsSolid;
      c.Brush.Color = clWhite;
      c.FillRect(Rect(0, 0, size, size));
      c.Brush.Style = bsClear;
      SetFont(c, f);
      c.TextOut(pad, pad, s);
      int l = size, t = size, r = 0, b = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if ((bmp.ScanLine(y)[x] & 0xFF) != 0xFF) {
            l = std::min(l, x);
            r = std::max(r, x + 1);
            t = std::min(t, y);
            b = std::max(b, y + 1);
          }
      if (r <= l) l = r = t = b = pad;
      glyphs += "    {" + std::to_string(l - pad) + ", " + std::to_string(t - pad) + ", " + std::to_string(r - l) +
                ", " + std::to_string(b - t) + ", " + std::to_string(advance) + ", " + std::to_string(covered) +
                "},\n";
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
          coverage += std::to_string(255 - (bmp.ScanLine(y)[x] & 0xFF)) + ",";
          if (++covered % 24 == 0) coverage += "\n";
        }
      ++glyphCount;
    }
  }
  const std::string text = "// Made by glyphgen at build time.\n"
                           "constexpr int kGlyphFirst = " + std::to_string(kFirst) + ", kGlyphLast = " +
                           std::to_string(kLast) + ";\n"
                           "constexpr TGlyphFace kGlyphFaces[] = {\n" + faces + "};\n"
                           "constexpr TGlyph kGlyphs[] = {\n" + glyphs + "};\n"
                           "constexpr uint8_t kGlyphCoverage[] = {\n" + coverage + "0};\n";
  const std::string temp = std::string(argv[1]) + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !ok || std::rename(temp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
