// The tools' own pictures: rows of 32-bit pixels drawn without a window toolkit or a font
// library, so a headless tool links neither. Its shapes and text come out pixel for pixel
// as the window's canvas draws them; the text from glyphs the build rendered once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A colour as the canvas takes it: red in the low byte, 0x00BBGGRR. A pixel keeps blue
// in the low byte, 0x00RRGGBB (SwapRedBlue turns one into the other).
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint32_t SwapRedBlue(uint32_t v) { return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu); }
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// Right and bottom are outside.
struct TBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TPicture {
 public:
  // Every pixel black (0) after a change of size.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t* ScanLine(int y) { return pixels_.data() + size_t(y) * size_t(width_); }
  const uint32_t* ScanLine(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }

  // Each shape is clipped to the picture.
  void FillRect(int left, int top, int right, int bottom, TColor c);
  // A one-pixel outline: columns left .. right - 1, rows top .. bottom - 1.
  void Frame(int left, int top, int right, int bottom, TColor c);
  // From (x0, y0) to (x1, y1) without the end point; a wider pen is a band of that width
  // centred on the line with round ends.
  void Line(int x0, int y0, int x1, int y1, TColor c, int width);
  // The top left of the text's cell at (x, y); a face the build rendered no glyphs for
  // writes nothing, and a character outside printable ASCII is written as '?'.
  void Text(int x, int y, const std::string& s, int height, bool bold, TColor c);
  static int TextWidth(const std::string& s, int height, bool bold);

 private:
  void FillBox(long long x0, long long y0, long long x1, long long y1, uint32_t pixel);
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// Whether the build rendered glyphs for the face (a build machine without fonts renders none).
bool HasGlyphs(int height, bool bold);
