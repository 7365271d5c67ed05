// Any byte string handed to the BMP loader either loads or is refused; it never reads
// outside the buffer, and a loaded picture is fully readable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bmp;
  std::string error;
  if (bmp.LoadFromBmp(data, size, &error)) {
    uint32_t sum = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
      const uint32_t* row = bmp.ScanLine(y);
      for (int x = 0; x < bmp.Width(); ++x) sum += row[x];
    }
    if (bmp.Width() > 0 && bmp.Height() > 0) sum += bmp.TransparentPixel();
    volatile uint32_t sink = sum;
    (void)sink;
  } else if (error.empty()) {
    __builtin_trap();  // a refusal must say why
  }
  return 0;
}
