// BMP loading: files are built byte by byte here, so each case shows what it feeds in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v, low byte first, which is the byte order of every BMP field: 24 at
// offset 28 becomes the bytes 24, 0. The buffer isn't grown or checked, so at + 1 must already lie
// inside it.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// The same for 32 bits. Negative values are passed as uint32_t, so a height of -2 is stored as FE
// FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The cases fill this by position, as in {4, 5, 3} for depth, width and height, so reordering or
// inserting a field silently changes what they build.
struct BmpLayout {
  int bpp = 24;
  int width = 3;
  int height = 2;
  bool topDown = false;
  uint32_t headerSize = 40;
  bool bitfields = false;
  uint32_t colorsUsed = 0;  // 0: the full palette of the depth
};

// Colour of the test image at (x, y), as a pixel word; palette images use index (x+3y) % n.
uint32_t Colour(int x, int y) { return uint32_t(0x00102030 + 0x00010203 * uint32_t(x) + 0x00300000 * uint32_t(y)); }

// The i + 1 keeps entry 0 from being black, so a pixel the loader never wrote can't pass for index
// 0.
uint32_t PaletteColour(uint32_t i) { return 0x00050709u * (i + 1); }

// The modulo keeps each index inside the palette, so the unbroken file is valid even with a short
// one: with 5 colours, pixel (6, 1) gives 9 % 5 = 4, the last entry.
uint32_t IndexAt(const BmpLayout& s, int x, int y) {
  const uint32_t n = s.colorsUsed ? s.colorsUsed : (1u << s.bpp);
  return uint32_t(x + 3 * y) % n;
}

// What the loaded pixel at (x, y) must be.
uint32_t Expected(const BmpLayout& s, int x, int y) {
  // A palette image is expected to come back as colours, not as indexes.
  return s.bpp <= 8 ? PaletteColour(IndexAt(s, x, y)) : Colour(x, y);
}

// Lays out the file header (14 bytes), info header, masks, palette and pixel rows in that order.
// The default layout gives 54 bytes of headers and two rows of 12, 78 bytes in all.
Bytes MakeBmp(const BmpLayout& s) {
  const uint32_t paletteCount = s.bpp <= 8 ? (s.colorsUsed ? s.colorsUsed : (1u << s.bpp)) : 0;
  // After a 40-byte header the masks are 12 extra bytes; longer headers hold them inside. Either
  // way they start at 14 + 40 = 54.
  const uint32_t masks = (s.bitfields && s.headerSize == 40) ? 12 : 0;
  const uint32_t offset = 14 + s.headerSize + masks + paletteCount * 4;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes of which 9 are used.
  const uint32_t stride = ((uint32_t(s.width) * uint32_t(s.bpp) + 31) / 32) * 4;
  // The zero fill supplies the row padding and the header fields not set below, and the 4-bit case
  // needs it because it ORs into the bytes.
  Bytes b(offset + stride * uint32_t(s.height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, offset);
  Put32(b, 14, s.headerSize);
  Put32(b, 18, uint32_t(s.width));
  // A negative height marks the rows as stored top row first.
  Put32(b, 22, uint32_t(s.topDown ? -s.height : s.height));
  Put16(b, 26, 1);
  Put16(b, 28, uint32_t(s.bpp));
  Put32(b, 30, s.bitfields ? 3 : 0);
  Put32(b, 34, stride * uint32_t(s.height));
  Put32(b, 46, s.colorsUsed);
  // With a 40-byte header and no bit fields, offset 54 already belongs to the palette or the
  // pixels, so nothing may be written there.
  if (s.bitfields || s.headerSize >= 52) {
    Put32(b, 54, 0x00FF0000);
    Put32(b, 58, 0x0000FF00);
    Put32(b, 62, 0x000000FF);
  }
  for (uint32_t i = 0; i < paletteCount; ++i) Put32(b, 14 + s.headerSize + masks + 4 * i, PaletteColour(i));
  for (int y = 0; y < s.height; ++y) {
    // Bottom-up files start with the last row: at height 2, y = 0 goes into the second stored row.
    const size_t row = offset + size_t(stride) * size_t(s.topDown ? y : s.height - 1 - y);
    for (int x = 0; x < s.width; ++x) {
      switch (s.bpp) {
        case 4: {
          const uint32_t idx = IndexAt(s, x, y);
          // Two pixels share a byte, the left one in the high half: indexes 3 and 4 make 0x34.
          b[row + size_t(x / 2)] |= uint8_t((x % 2) ? idx : idx << 4);
          break;
        }
        case 8:
          b[row + size_t(x)] = uint8_t(IndexAt(s, x, y));
          break;
        case 24:
          // Taking the pixel word from its low byte up writes blue, green, red, the file's order.
          for (int k = 0; k < 3; ++k) b[row + size_t(3 * x + k)] = uint8_t(Colour(x, y) >> (8 * k));
          break;
        default:
          // A set top byte in the file must not reach the bitmap.
          Put32(b, row + size_t(4 * x), Colour(x, y) | 0xFF000000u);
          break;
      }
    }
  }
  return b;
}

struct RoundTrip {
  const char* what;
  BmpLayout layout;
  TPixelFormat format;
};

TEST(Bmp, loads_every_supported_depth_bottom_up_and_top_down) {
  const std::vector<RoundTrip> cases = {
      {"4-bit odd width", {4, 5, 3}, pf4bit},
      {"4-bit top-down", {4, 9, 2, true}, pf4bit},
      {"4-bit short palette", {4, 7, 2, false, 40, false, 5}, pf4bit},
      {"8-bit", {8, 6, 4}, pf8bit},
      {"8-bit top-down short palette", {8, 3, 3, true, 40, false, 9}, pf8bit},
      {"24-bit padded rows", {24, 3, 2}, pf24bit},
      {"24-bit top-down", {24, 5, 3, true}, pf24bit},
      {"24-bit V4 header", {24, 2, 2, false, 108}, pf24bit},
      {"24-bit V5 header", {24, 2, 3, true, 124}, pf24bit},
      {"32-bit", {32, 4, 3}, pf32bit},
      {"32-bit top-down", {32, 2, 5, true}, pf32bit},
      {"32-bit bit fields", {32, 3, 2, false, 40, true}, pf32bit},
      {"32-bit V5 bit fields", {32, 3, 2, true, 124, true}, pf32bit},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MakeBmp(c.layout);
    TBitmap b;
    // Starts from a format that differs from the expected one in all but the 32-bit cases, so a
    // load that leaves PixelFormat alone is noticed. The "stale" text likewise shows that success
    // clears the message.
    b.PixelFormat = pf32bit;
    std::string err = "stale";
    ASSERT_TRUE(b.LoadFromBmp(file.data(), file.size(), &err)) << err;
    EXPECT_TRUE(err.empty());
    EXPECT_EQ(b.Width(), c.layout.width);
    EXPECT_EQ(b.Height(), c.layout.height);
    EXPECT_EQ(b.PixelFormat, c.format);
    // ScanLine is compared as whole 32-bit words at every depth, top byte included.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        EXPECT_EQ(b.ScanLine(y)[x], Expected(c.layout, x, y)) << x << "," << y;
  }
}

TEST(Bmp, loaded_bitmap_draws_and_keeps_its_transparency_settings) {
  TBitmap b;
  b.Transparent = true;
  const Bytes file = MakeBmp({24, 4, 4});
  ASSERT_TRUE(b.LoadFromBmp(file.data(), file.size()));
  EXPECT_TRUE(b.Transparent);
  EXPECT_EQ(b.TransparentPixel(), Colour(0, 3));  // bottom-left of the picture
  b.Canvas().SetPixel(3, 3, clRed);
  EXPECT_EQ(b.ScanLine(3)[3], 0x00FF0000u);
}

// A valid file, a change that breaks it, and a word expected in the message.
struct Broken {
  const char* what;
  BmpLayout layout;
  // Edits the finished bytes in place and may also resize them, so its offsets depend on the
  // layout beside it.
  std::function<void(Bytes&)> breakIt;
  const char* message;
};

TEST(Bmp, rejects_bad_files_with_a_reason_and_leaves_the_bitmap_unchanged) {
  // Some breaks rest on exact sizes. "header beyond file" grows 78 bytes to 100, still short of 14
  // + 124. "palette cut" leaves 100 bytes, 25 entries, of the 200 claimed. In the 8-bit index case
  // the pixels start at 70, so byte 71 is the second pixel of the bottom row, and 4 is one past
  // the last of four entries.
  const std::vector<Broken> cases = {
      {"empty", {}, [](Bytes& b) { b.clear(); }, "short"},
      {"wrong magic", {}, [](Bytes& b) { b[0] = 'M'; }, "signature"},
      {"core header", {}, [](Bytes& b) { Put32(b, 14, 12); }, "header size"},
      {"header beyond file", {}, [](Bytes& b) { Put32(b, 14, 124); b.resize(100); }, "truncated"},
      {"zero width", {}, [](Bytes& b) { Put32(b, 18, 0); }, "width"},
      {"negative width", {}, [](Bytes& b) { Put32(b, 18, uint32_t(-3)); }, "width"},
      {"zero height", {}, [](Bytes& b) { Put32(b, 22, 0); }, "height"},
      {"huge width", {}, [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }, "too large"},
      {"most negative height", {}, [](Bytes& b) { Put32(b, 22, 0x80000000u); }, "too large"},
      {"16-bit", {}, [](Bytes& b) { Put16(b, 28, 16); }, "depth"},
      {"1-bit", {}, [](Bytes& b) { Put16(b, 28, 1); }, "depth"},
      {"RLE8", {8, 4, 4}, [](Bytes& b) { Put32(b, 30, 1); }, "compressed"},
      {"JPEG inside", {}, [](Bytes& b) { Put32(b, 30, 4); }, "compressed"},
      {"bit fields on 24-bit", {}, [](Bytes& b) { Put32(b, 30, 3); }, "32-bit"},
      {"565 masks", {32, 3, 2, false, 40, true}, [](Bytes& b) { Put32(b, 54, 0xF800); }, "masks"},
      {"offset past end", {}, [](Bytes& b) { Put32(b, 10, uint32_t(b.size()) + 1); }, "offset"},
      {"offset huge", {}, [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }, "offset"},
      {"offset inside header", {}, [](Bytes& b) { Put32(b, 10, 20); }, "offset"},
      {"pixels cut short", {}, [](Bytes& b) { b.pop_back(); }, "truncated pixel"},
      {"height larger than data", {}, [](Bytes& b) { Put32(b, 22, 1000); }, "truncated pixel"},
      {"palette too long", {8, 2, 2}, [](Bytes& b) { Put32(b, 46, 257); }, "palette"},
      {"palette cut", {8, 2, 2, false, 40, false, 4}, [](Bytes& b) { Put32(b, 46, 200); b.resize(14 + 40 + 100); }, "palette"},
      {"index beyond 8-bit palette", {8, 3, 2, false, 40, false, 4},
       [](Bytes& b) { b[14 + 40 + 16 + 1] = 4; }, "index"},
      {"index beyond 4-bit palette", {4, 3, 2, false, 40, false, 2},
       [](Bytes& b) { b[14 + 40 + 8] = 0x0F; }, "index"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = MakeBmp(c.layout);
    {
      TBitmap probe;  // the unbroken file must load, so the break is what fails
      ASSERT_TRUE(probe.LoadFromBmp(file.data(), file.size()));
    }
    c.breakIt(file);
    TBitmap b;
    // Gives the bitmap a known size, pixel and format, so a load that changes any of them before
    // it fails is caught below.
    b.SetSize(2, 1);
    b.ScanLine(0)[0] = 0x00ABCDEF;
    b.PixelFormat = pf24bit;
    std::string err;
    EXPECT_FALSE(b.LoadFromBmp(file.data(), file.size(), &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 1);
    EXPECT_EQ(b.ScanLine(0)[0], 0x00ABCDEFu);
    EXPECT_EQ(b.PixelFormat, pf24bit);
  }
}

TEST(Bmp, every_prefix_of_a_valid_file_fails_cleanly) {
  // Each prefix is copied into a buffer of exactly its length, so a read past the end
  // shows up under the address sanitizer.
  for (BmpLayout s : {BmpLayout{4, 5, 3}, BmpLayout{8, 3, 2, true}, BmpLayout{24, 3, 2}, BmpLayout{32, 2, 2, false, 124, true},
                    BmpLayout{32, 3, 2, false, 40, true}}) {
    const Bytes file = MakeBmp(s);
    SCOPED_TRACE(s.bpp);
    // Pixel rows end the file, so even the longest prefix must fail, including where the one
    // missing byte is only row padding, as in the 24-bit case.
    for (size_t n = 0; n < file.size(); ++n) {
      std::unique_ptr<uint8_t[]> prefix(new uint8_t[n ? n : 1]);
      std::memcpy(prefix.get(), file.data(), n);
      TBitmap b;
      std::string err;
      ASSERT_FALSE(b.LoadFromBmp(prefix.get(), n, &err)) << n;
      EXPECT_FALSE(err.empty()) << n;
      EXPECT_EQ(b.Width(), 0);
    }
    // The complete file gets an exact-length buffer too, so a successful load is held to the same
    // bounds.
    std::unique_ptr<uint8_t[]> whole(new uint8_t[file.size()]);
    std::memcpy(whole.get(), file.data(), file.size());
    TBitmap b;
    EXPECT_TRUE(b.LoadFromBmp(whole.get(), file.size()));
  }
}

TEST(Bmp, null_data_and_missing_error_slot_are_handled) {
  TBitmap b;
  // No error string is passed in this test, so a failing load must cope without one. The 10 bytes
  // below end inside the 14-byte file header, and the same bitmap must still load after both
  // failures.
  EXPECT_FALSE(b.LoadFromBmp(nullptr, 100));
  const Bytes file = MakeBmp({});
  EXPECT_FALSE(b.LoadFromBmp(file.data(), 10));
  EXPECT_TRUE(b.LoadFromBmp(file.data(), file.size()));
}

}  // namespace
