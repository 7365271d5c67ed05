// CopyChangedPixels: the pixels of an opaque Draw, damage only where pixels changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Damage.h"
#include "platform/Graphics.h"

namespace {

constexpr uint32_t kSentinel = 0x00123456u;

void Fill(TBitmap& b, int w, int h, uint32_t seed) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      b.ScanLine(y)[x] = seed;  // top byte too: the mask must act on it
    }
}

void Flat(TBitmap& b, int w, int h, uint32_t v) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = v;
}

bool Covered(const std::vector<TRect>& rects, int x, int y) {
  for (const TRect& r : rects)
    if (r.Contains(x, y)) return true;
  return false;
}

struct TPlace {
  int x, y;
  const char* why;
};

TEST(CopyChangedPixels, writes_exactly_the_pixels_of_an_opaque_draw_clipped_alike) {
  const TPlace places[] = {
      {3, 2, "inside"},           {-5, -4, "over the top-left corner"},
      {20, 15, "over the bottom-right corner"}, {40, 40, "wholly outside"},
      {-30, 0, "wholly left of it"},
  };
  TBitmap src;
  Fill(src, 13, 11, 7u);
  for (const TPlace& p : places) {
    TBitmap drawn, copied;
    Flat(drawn, 27, 21, kSentinel);
    Flat(copied, 27, 21, kSentinel);
    drawn.Canvas().Draw(p.x, p.y, src);
    CopyChangedPixels(copied.Canvas(), p.x, p.y, src);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 27; ++x)
        ASSERT_EQ(copied.ScanLine(y)[x], drawn.ScanLine(y)[x]) << p.why << " at " << x << "," << y;
  }
}

TEST(CopyChangedPixels, mask_clears_the_bits_it_leaves_out) {
  TBitmap src, dst;
  Fill(src, 9, 5, 99u);
  Flat(dst, 9, 5, kSentinel);
  CopyChangedPixels(dst.Canvas(), 0, 0, src, 0x00FFFFFFu);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(dst.ScanLine(y)[x], src.ScanLine(y)[x] & 0x00FFFFFFu) << x << "," << y;
}

TEST(CopyChangedPixels, an_unchanged_picture_damages_nothing) {
  TBitmap src, dst;
  Fill(src, 40, 30, 5u);
  dst.SetSize(40, 30);
  dst.Canvas().Draw(0, 0, src);
  TDamage damage;
  dst.SetDamage(&damage);
  CopyChangedPixels(dst.Canvas(), 0, 0, src);
  EXPECT_TRUE(damage.Empty());
  dst.SetDamage(nullptr);
}

// One changed pixel in the middle of a row and one at its end, found by the word-wise
// search from either side.
TEST(CopyChangedPixels, damage_is_the_span_of_changed_pixels) {
  const int columns[][2] = {{17, 17}, {0, 0}, {39, 39}, {3, 38}, {36, 37}};
  for (const auto& c : columns) {
    TBitmap src, dst;
    Flat(src, 40, 30, kSentinel);
    Flat(dst, 40, 30, kSentinel);
    src.ScanLine(12)[c[0]] = 0x00ABCDEFu;
    src.ScanLine(12)[c[1]] = 0x00ABCDEFu;
    TDamage damage;
    dst.SetDamage(&damage);
    CopyChangedPixels(dst.Canvas(), 0, 0, src);
    ASSERT_EQ(damage.Rects().size(), 1u) << c[0];
    const TRect r = damage.Rects()[0];
    EXPECT_EQ(r.Left, c[0]);
    EXPECT_EQ(r.Right, c[1] + 1);
    EXPECT_EQ(r.Top, 12);
    EXPECT_EQ(r.Bottom, 13);
    EXPECT_EQ(dst.ScanLine(12)[c[1]], 0x00ABCDEFu);
    dst.SetDamage(nullptr);
  }
}

// Rows far apart stay apart; rows a few apart share a band; however many bands there
// would be, every changed pixel is inside the damage, and the damage lies in the target.
TEST(CopyChangedPixels, changed_rows_are_grouped_and_always_covered) {
  struct TCase {
    std::vector<int> rows;
    size_t rects;
    const char* why;
  };
  const TCase cases[] = {
      {{2, 40}, 2, "far apart"},
      {{10, 14}, 1, "a short gap joins them"},
      {{0, 12, 24, 36, 48, 60, 72}, 4, "more bands than kept: the last one grows"},
  };
  for (const TCase& tc : cases) {
    TBitmap src, dst;
    Flat(src, 50, 80, kSentinel);
    Flat(dst, 50, 80, kSentinel);
    int x = 1;
    for (int row : tc.rows) src.ScanLine(row)[x++ * 5] = 0x00FF0000u;
    TDamage damage;
    dst.SetDamage(&damage);
    CopyChangedPixels(dst.Canvas(), 0, 0, src);
    EXPECT_EQ(damage.Rects().size(), tc.rects) << tc.why;
    x = 1;
    for (int row : tc.rows) EXPECT_TRUE(Covered(damage.Rects(), x++ * 5, row)) << tc.why << " row " << row;
    for (const TRect& r : damage.Rects()) EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= 50 && r.Bottom <= 80);
    dst.SetDamage(nullptr);
  }
}

}  // namespace
