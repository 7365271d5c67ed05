// The page's PNG writer: the same interface as the desktop's, without libpng. The
// picture is deflated in stored blocks; larger than compressed, but exact and small code.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/PngWrite.h"

namespace {

// Builds a whole PNG in memory from a pixel view and hands it to the file in one write.
// WritePngFile opens the file, has WritePng pack the rows into a zlib stream framed by Chunk, and
// commits only after that write succeeds. Crc returns its register uninverted, so Chunk applies
// the final XOR.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c;
}

void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Be32(out, uint32_t(data.size()));
  // The CRC covers type and data but not the length, so the start is taken after the length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Be32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

bool WritePng(const TPixelView& pixels, TReplacingFile& file, std::string* error) {
  const int w = pixels.width, h = pixels.height;
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    const uint32_t* row = pixels.Row(y);
    for (int x = 0; x < w; ++x) {
      raw.push_back(uint8_t(row[x] >> 16));
      raw.push_back(uint8_t(row[x] >> 8));
      raw.push_back(uint8_t(row[x]));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 runs over the unpacked rows, filter bytes included, and follows the last block.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  size_t at = 0;
  // A stored block's length has 16 bits: 200 by 200 pixels give 120200 raw bytes, split into 65535
  // and 54665. Testing at the end gives empty input its final block too.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  Be32(z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, uint32_t(w));
  Be32(ihdr, uint32_t(h));
  // Eight bits per sample, colour type 2 (RGB), no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return file.Write(out.data(), out.size(), error);
}

bool WritePngFile(const TPixelView& pixels, const std::string& path, std::string* error) {
  TReplacingFile file;
  if (!file.Open(path, error)) return false;
  if (!WritePng(pixels, file, error)) return false;  // the file's destructor removes it
  return file.Commit(error);
}
