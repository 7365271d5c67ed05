// Reading of uncompressed Windows BMP files held in memory.
//
// Everything is checked before the bitmap is touched: the pixels are decoded into a
// scratch buffer and swapped in only when the whole file was sound. Sizes are computed
// in 64 bits from values already capped, so no product can overflow.
#include <cstring>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace {

constexpr uint32_t kFileHeader = 14;
// With both sides capped at 16384, the largest picture at 32 bits is 65536 bytes a row times 16384
// rows, 1 GiB, well inside the 64-bit sums below.
constexpr int64_t kMaxSide = 16384;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Built byte by byte, lowest first, so the pointer needs no alignment and the host's byte order
// does not matter. Each byte is widened before its shift, as a set top bit moved up by 24 would
// not fit a signed int.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// Returns false so that a check can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = "BMP: " + why;
  return false;
}

}  // namespace

bool TBitmap::LoadFromBmp(const void* data, size_t size, std::string* error) {
  const uint8_t* f = static_cast<const uint8_t*>(data);
  // The extra 4 bytes cover the info header's size field at offset 14, read before the full header
  // length is known.
  if (f == nullptr || size < kFileHeader + 4) return Fail(error, "file too short for its headers");
  if (f[0] != 'B' || f[1] != 'M') return Fail(error, "not a BMP file (no 'BM' signature)");
  const uint32_t pixelOffset = U32(f + 10);
  const uint32_t headerSize = U32(f + 14);
  // The smallest size accepted is 40, so once the next check passes every field read through h,
  // the last ending at byte 36, lies inside the data.
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return Fail(error, "unsupported info header size " + std::to_string(headerSize));
  if (size < uint64_t(kFileHeader) + headerSize) return Fail(error, "truncated info header");

  const uint8_t* h = f + kFileHeader;
  const int32_t rawWidth = I32(h + 4);
  const int32_t rawHeight = I32(h + 8);
  const uint16_t bpp = U16(h + 14);
  const uint32_t compression = U32(h + 16);
  const uint32_t colorsUsed = U32(h + 32);

  if (rawWidth <= 0) return Fail(error, "width must be positive");
  if (rawHeight == 0) return Fail(error, "height must not be zero");
  const bool topDown = rawHeight < 0;
  const int64_t width = rawWidth;
  // Widened before negating: -2147483648 has no positive 32-bit counterpart, but here becomes
  // 2147483648 and is refused by the cap.
  const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
  if (width > kMaxSide || height > kMaxSide)
    return Fail(error, "size " + std::to_string(width) + " x " + std::to_string(height) + " too large");
  if (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return Fail(error, "unsupported depth of " + std::to_string(bpp) + " bits per pixel");

  enum { kRgb = 0, kBitfields = 3 };
  uint64_t afterHeader = uint64_t(kFileHeader) + headerSize;
  if (compression == kBitfields) {
    if (bpp != 32) return Fail(error, "bit-field masks are only supported for 32-bit pixels");
    // A plain info header is followed by the three masks; the larger ones contain them.
    const uint8_t* masks = h + 40;
    if (headerSize == 40) {
      if (size < afterHeader + 12) return Fail(error, "truncated colour masks");
      afterHeader += 12;
    }
    if (U32(masks) != 0x00FF0000u || U32(masks + 4) != 0x0000FF00u || U32(masks + 8) != 0x000000FFu)
      return Fail(error, "colour masks other than 8-8-8 are not supported");
  } else if (compression != kRgb) {
    return Fail(error, "compressed pixel data (method " + std::to_string(compression) + ") is not supported");
  }

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    const uint32_t maxColours = 1u << bpp;
    if (colorsUsed > maxColours)
      return Fail(error, "palette of " + std::to_string(colorsUsed) + " colours for " + std::to_string(bpp) + "-bit pixels");
    // Zero colours used means the full table: 16 entries at 4 bits, 256 at 8.
    const uint32_t count = colorsUsed != 0 ? colorsUsed : maxColours;
    if (size < afterHeader + uint64_t(count) * 4) return Fail(error, "truncated palette");
    palette.resize(count);
    // Entries are stored blue, green, red, spare, so a little-endian read gives 0x00RRGGBB once
    // the spare byte is masked off.
    for (uint32_t i = 0; i < count; ++i) palette[i] = U32(f + afterHeader + uint64_t(i) * 4) & 0x00FFFFFFu;
    afterHeader += uint64_t(count) * 4;
  }

  // Rows are padded to whole 4-byte words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes with one of padding.
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  const uint64_t dataSize = stride * uint64_t(height);
  // Refusing an offset past the end also keeps the unsigned subtraction in the next check from
  // wrapping.
  if (pixelOffset < uint64_t(kFileHeader) + headerSize || pixelOffset > size)
    return Fail(error, "pixel data offset " + std::to_string(pixelOffset) + " out of range");
  if (size - pixelOffset < dataSize) return Fail(error, "truncated pixel data");

  // Allocated only after the data is known to be long enough, so a short file claiming a huge size
  // costs no memory.
  std::vector<uint32_t, TCacheLineAllocator<uint32_t>> pixels(size_t(width * height));
  const uint8_t* base = f + pixelOffset;
  for (int64_t y = 0; y < height; ++y) {
    // Unless the height was negative, the bottom row is stored first: with height 3, y = 0 reads
    // stored row 2.
    const uint8_t* src = base + stride * uint64_t(topDown ? y : height - 1 - y);
    uint32_t* dst = pixels.data() + size_t(y * width);
    switch (bpp) {
      case 4:
        for (int64_t x = 0; x < width; ++x) {
          const uint8_t b = src[x >> 1];
          // The high half of a byte is the left pixel: x = 4 takes the high half of byte 2, x = 5
          // the low half.
          const uint32_t idx = (x & 1) ? (b & 0x0F) : (b >> 4);
          // The palette may hold fewer colours than the depth can index, so each index is checked
          // before use.
          if (idx >= palette.size()) return Fail(error, "palette index " + std::to_string(idx) + " beyond the palette");
          dst[x] = palette[idx];
        }
        break;
      case 8:
        for (int64_t x = 0; x < width; ++x) {
          const uint32_t idx = src[x];
          if (idx >= palette.size()) return Fail(error, "palette index " + std::to_string(idx) + " beyond the palette");
          dst[x] = palette[idx];
        }
        break;
      case 24:
        for (int64_t x = 0; x < width; ++x) {
          const uint8_t* p = src + x * 3;
          dst[x] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        break;
      default:
        // The top byte of a stored pixel is not colour; ours must stay zero.
        for (int64_t x = 0; x < width; ++x) dst[x] = U32(src + x * 4) & 0x00FFFFFFu;
        break;
    }
  }

  // Every failing return lies above; the bitmap itself changes only from here on.
  if (external_) UseExternalPixels(nullptr, 0);
  pixels_.swap(pixels);
  width_ = int(width);
  height_ = int(height);
  Resize(width_, height_);  // rebinds the canvas to the new size
  // Records the file's depth, although the pixels are now held as 32-bit words whatever it was.
  PixelFormat = bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 24 ? pf24bit : pf32bit;
  if (damage_ != nullptr) damage_->AddAll();
  if (error != nullptr) error->clear();
  return true;
}
