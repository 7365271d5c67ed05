// PNG writing from pixel rows: the rows a view names, however far apart they lie.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/PngWrite.h"

namespace fs = std::filesystem;

namespace {

// Reads back through libpng's own reader.
bool ReadRgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  w = int(image.width);
  h = int(image.height);
  return true;
}

// Rows handed out as a bitmap of ours does, a stride wider than the picture.
struct TStridedBitmap {
  int width = 0, height = 0, stride = 0;
  std::vector<uint32_t> words;
  int Width() const { return width; }
  int Height() const { return height; }
  const uint32_t* ScanLine(int y) const { return words.data() + size_t(y) * size_t(stride); }
};

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kelvorra-png-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(PngFiles, rows_a_stride_apart_are_written_without_what_lies_between) {
  TStridedBitmap b{3, 2, 5, {}};
  // Between the rows: words that must never reach the picture.
  b.words.assign(10, 0x00ABCDEF);
  const uint32_t shown[6] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0xFF000000, 0x00FFFFFF};
  for (int i = 0; i < 6; ++i) b.words[size_t(i / 3) * 5 + size_t(i % 3)] = shown[i];
  const TPixelView view = PixelsOf(b);
  EXPECT_EQ(view.pitch, 5);
  std::string error;
  ASSERT_TRUE(WritePngFile(view, dir_ + "/p.png", &error)) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadRgb(dir_ + "/p.png", w, h, rgb));
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  for (int i = 0; i < 6; ++i) {
    const uint32_t got = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    EXPECT_EQ(got, shown[i] & 0xFFFFFF) << i;  // the top byte is no colour
  }
}

TEST_F(PngFiles, an_empty_picture_is_refused_and_leaves_no_file) {
  for (const TStridedBitmap& b : {TStridedBitmap{0, 4, 0, {}}, TStridedBitmap{4, 0, 4, {}}}) {
    std::string error;
    EXPECT_FALSE(WritePngFile(PixelsOf(b), dir_ + "/e.png", &error));
    EXPECT_EQ(error, "cannot write an empty picture");
    EXPECT_FALSE(fs::exists(dir_ + "/e.png"));
  }
}

}  // namespace
