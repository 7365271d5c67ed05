// What the picture test draws twice, once with the tools' picture and once with the
// window's canvas: the two are compiled apart, so their colour types never meet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPictureCase {
  enum Kind { fill, frame, line, write } kind;
  int a, b, c, d;     // the box, the line's ends, or the text's place (a, b)
  int width;          // the pen, or the text's height
  bool bold;
  std::string text;
  uint32_t colour;    // 0x00BBGGRR
};

constexpr int kPictureSize = 64;

// Each case on white, every pixel of the kPictureSize square.
std::vector<uint32_t> DrawOnCanvas(const TPictureCase& c);
std::vector<uint32_t> DrawOnPicture(const TPictureCase& c);
// The canvas's width of the text in Arial of that pixel height.
int CanvasTextWidth(const std::string& s, int height, bool bold);
