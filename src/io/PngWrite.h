// Writing 32-bit pixel rows as an 8-bit RGB PNG through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/ReplacingFile.h"

// Rows of pixels 0x00RRGGBB (blue in the low byte), pitch pixels apart.
struct TPixelView {
  const uint32_t* first = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t pitch = 0;
  const uint32_t* Row(int y) const { return first + std::ptrdiff_t(y) * pitch; }
};

// Any bitmap that hands out its rows: the window's and the tools' alike, without io
// knowing either.
template <class Bitmap>
TPixelView PixelsOf(const Bitmap& b) {
  if (b.Width() <= 0 || b.Height() <= 0) return {};
  return {b.ScanLine(0), b.Width(), b.Height(), b.Height() > 1 ? b.ScanLine(1) - b.ScanLine(0) : b.Width()};
}

// Encodes the pixels into the open file (the top byte of every pixel is dropped). The file
// is not committed; on failure *error says why.
bool WritePng(const TPixelView& pixels, TReplacingFile& file, std::string* error);

// Writes the pixels to path as TReplacingFile does: a regular or new file through a temporary file
// renamed at the end (on any failure none is left and path is unchanged), a device or FIFO
// directly.
bool WritePngFile(const TPixelView& pixels, const std::string& path, std::string* error);
