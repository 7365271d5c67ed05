// The tools draw their pictures without the window toolkit; what they draw must be what the
// toolkit's canvas draws, pixel for pixel, or the pictures would change with the move.
#include <gtest/gtest.h>

#include "Picture.h"
#include "PictureCases.h"

std::vector<uint32_t> DrawOnPicture(const TPictureCase& k) {
  TPicture p;
  p.SetSize(kPictureSize, kPictureSize);
  p.FillRect(0, 0, kPictureSize, kPictureSize, clWhite);
  switch (k.kind) {
    case TPictureCase::fill: p.FillRect(k.a, k.b, k.c, k.d, k.colour); break;
    case TPictureCase::frame: p.Frame(k.a, k.b, k.c, k.d, k.colour); break;
    case TPictureCase::line: p.Line(k.a, k.b, k.c, k.d, k.colour, k.width); break;
    case TPictureCase::write: p.Text(k.a, k.b, k.text, k.width, k.bold, k.colour); break;
  }
  std::vector<uint32_t> out;
  for (int y = 0; y < kPictureSize; ++y)
    for (int x = 0; x < kPictureSize; ++x) out.push_back(p.ScanLine(y)[x]);
  return out;
}

namespace {

std::string Describe(const TPictureCase& k) {
  static const char* kinds[] = {"fill", "frame", "line", "text"};
  return std::string(kinds[k.kind]) + " " + std::to_string(k.a) + "," + std::to_string(k.b) + " " +
         std::to_string(k.c) + "," + std::to_string(k.d) + " w" + std::to_string(k.width) + (k.bold ? " bold" : "") +
         " \"" + k.text + "\"";
}

TEST(ToolPicture, draws_what_the_canvas_draws) {
  const uint32_t red = RGBColor(0xD0, 0x20, 0x20), grid = RGBColor(0xFF, 0xC0, 0xC0);
  using K = TPictureCase;
  const TPictureCase cases[] = {
      {K::fill, 10, 10, 30, 20, 0, false, "", red},
      {K::fill, -5, -5, 8, 70, 0, false, "", red},      // clipped on three sides
      {K::fill, 20, 20, 20, 30, 0, false, "", red},     // empty: no width
      {K::fill, 30, 30, 10, 40, 0, false, "", red},     // reversed: nothing
      {K::frame, 5, 5, 40, 30, 0, false, "", clBlack},
      {K::frame, 40, 30, 5, 5, 0, false, "", clBlack},  // corners given the other way round
      {K::frame, 5, 5, 6, 30, 0, false, "", clBlack},   // one column wide
      {K::frame, -3, 50, 70, 80, 0, false, "", clBlack},
      {K::line, 3, 3, 60, 17, 1, false, "", clBlack},   // shallow
      {K::line, 60, 17, 3, 3, 1, false, "", clBlack},   // the same backwards: another end left out
      {K::line, 10, 60, 22, 2, 1, false, "", clBlack},  // steep, upwards
      {K::line, 5, 40, 50, 40, 1, false, "", clBlack},  // level
      {K::line, 4, 4, 44, 24, 1, false, "", clBlack},   // slope 1/2: half-way ties, rounded as the canvas does
      {K::line, 44, 60, 4, 40, 1, false, "", clBlack},
      {K::line, 7, 7, 7, 7, 1, false, "", clBlack},     // no length: nothing
      {K::line, -20, 10, 90, 50, 1, false, "", clBlack},  // beyond both edges
      {K::line, 8, 56, 56, 8, 2, false, "", grid},      // the plots' diagonal
      {K::line, 8, 8, 56, 56, 2, false, "", grid},
      {K::line, 5, 30, 59, 35, 3, false, "", grid},
      {K::line, 30, 5, 33, 60, 4, false, "", grid},
      {K::line, 20, 20, 20, 20, 3, false, "", grid},    // a wide dot
      {K::line, -10, 62, 70, 60, 2, false, "", grid},
      {K::write, 2, 2, 0, 0, 12, false, "0.5 fill", clBlack},
      {K::write, 2, 20, 0, 0, 14, false, "leak, l/s", red},
      {K::write, 1, 30, 0, 0, 18, true, "Kelvorra", clBlack},
      {K::write, -4, 50, 0, 0, 12, false, "x12 (gj)", red},  // cut at the left and bottom edges
      {K::write, 2, 2, 0, 0, 14, true, "~!@#$%^&*", clBlack},
  };
  for (const TPictureCase& c : cases) {
    const std::vector<uint32_t> canvas = DrawOnCanvas(c), picture = DrawOnPicture(c);
    int differ = 0, first = -1;
    for (size_t i = 0; i < canvas.size(); ++i)
      if (canvas[i] != picture[i] && differ++ == 0) first = int(i);
    EXPECT_EQ(differ, 0) << Describe(c) << ": first at " << first % kPictureSize << "," << first / kPictureSize;
  }
}

// Labels are centred and right-aligned by these widths.
TEST(ToolPicture, text_is_as_wide_as_the_canvas_measures_it) {
  for (const int height : {12, 14, 18})
    for (const bool bold : {false, true}) {
      ASSERT_TRUE(HasGlyphs(height, bold)) << height;
      for (const char* s : {"", "0", "-0.25", "fill rate, l/s", "measures disagree", "W.W.W.", "iiiiiiiiiiiiiiiiii"})
        EXPECT_EQ(TPicture::TextWidth(s, height, bold), CanvasTextWidth(s, height, bold))
            << "\"" << s << "\" " << height << (bold ? " bold" : "");
    }
  EXPECT_FALSE(HasGlyphs(13, false));
  EXPECT_EQ(TPicture::TextWidth("no such face", 13, false), 0);
}

}  // namespace
