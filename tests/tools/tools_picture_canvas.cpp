// The window toolkit's canvas drawing the picture test's cases.
#include "PictureCases.h"
#include "platform/Graphics.h"

// Draws one case on a white bitmap through the toolkit's canvas and returns its pixels, the
// reference that DrawOnPicture's result is compared with. CanvasTextWidth does the same for text
// widths, setting the same font properties.
std::vector<uint32_t> DrawOnCanvas(const TPictureCase& k) {
  TBitmap bmp;
  bmp.SetSize(kPictureSize, kPictureSize);
  TCanvas& c = bmp.Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, kPictureSize, kPictureSize));
  switch (k.kind) {
    case TPictureCase::fill:
      c.Brush.Color = k.colour;
      c.FillRect(Rect(k.a, k.b, k.c, k.d));
      break;
    case TPictureCase::frame:
      c.Brush.Style = bsClear;
      c.Pen.Color = k.colour;
      c.Pen.Width = 1;
      c.Rectangle(k.a, k.b, k.c, k.d);
      break;
    case TPictureCase::line:
      c.Pen.Color = k.colour;
      c.Pen.Width = k.width;
      c.MoveTo(k.a, k.b);
      c.LineTo(k.c, k.d);
      break;
    case TPictureCase::write:
      c.Brush.Style = bsClear;
      c.Font.Name = "Arial";
      // For text, the case's width field carries the font height.
      c.Font.Height = k.width;
      c.Font.Bold = k.bold;
      c.Font.Color = k.colour;
      c.TextOut(k.a, k.b, k.text);
      break;
  }
  std::vector<uint32_t> out;
  // Row by row, so index i is x = i % kPictureSize, y = i / kPictureSize. The mask keeps the 24
  // colour bits.
  for (int y = 0; y < kPictureSize; ++y)
    for (int x = 0; x < kPictureSize; ++x) out.push_back(bmp.ScanLine(y)[x] & 0xFFFFFF);
  return out;
}

int CanvasTextWidth(const std::string& s, int height, bool bold) {
  TBitmap bmp;
  TCanvas& c = bmp.Canvas();
  c.Font.Name = "Arial";
  c.Font.Height = height;
  c.Font.Bold = bold;
  return c.TextWidth(s);
}
