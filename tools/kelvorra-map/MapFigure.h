// The pictures of kelvorra-map drawn once, on any surface: a painter takes the few shapes
// they are made of, a bitmap's canvas for PNG, a vector surface for SVG and PDF. Units are
// pixels of the PNG (points of a vector figure).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Picture.h"

class TPainter {
 public:
  virtual ~TPainter() = default;
  // Right and bottom are outside, as the canvas has it.
  virtual void FillRect(int left, int top, int right, int bottom, TColor c) = 0;
  // A one-pixel outline just inside left .. right, top .. bottom.
  virtual void Frame(int left, int top, int right, int bottom, TColor c) = 0;
  virtual void Line(int x0, int y0, int x1, int y1, TColor c, int width) = 0;
  // A round point of radius r about (x, y); opacity 0 .. 1 (1 paints over).
  virtual void Disc(double x, double y, double r, TColor c, double opacity) = 0;
  // Text with its top left at (x, y); height is the font's pixel height.
  virtual void Text(int x, int y, const std::string& s, int height, bool bold, TColor c) = 0;
  virtual int TextWidth(const std::string& s, int height, bool bold) = 0;
  virtual int TextHeight(int height) = 0;
};

// Paints on a picture, which it sizes to width x height and clears to white.
class TPicturePainter final : public TPainter {
 public:
  TPicturePainter(TPicture& bmp, int width, int height);
  void FillRect(int left, int top, int right, int bottom, TColor c) override;
  void Frame(int left, int top, int right, int bottom, TColor c) override;
  void Line(int x0, int y0, int x1, int y1, TColor c, int width) override;
  void Disc(double x, double y, double r, TColor c, double opacity) override;
  void Text(int x, int y, const std::string& s, int height, bool bold, TColor c) override;
  int TextWidth(const std::string& s, int height, bool bold) override;
  int TextHeight(int height) override;

 private:
  TPicture& bmp_;
};

// The main window's plot colours: paper, a pale red grid, blue points.
constexpr TColor kPaper = RGBColor(0xFF, 0xFF, 0xF0);
constexpr TColor kGrid = RGBColor(0xFF, 0xC0, 0xC0);
constexpr TColor kPoint = RGBColor(0x00, 0x00, 0xFF);
constexpr TColor kOtherPoint = RGBColor(0xD0, 0x20, 0x20);

// a + (b - a) * share, channel by channel.
TColor Blend(TColor a, TColor b, double share);

// A plot's value ranges and where they are drawn.
struct TPlot {
  int left, top, width, height;
  double x0, x1, y0, y1;
  double Xf(double x) const { return left + (x - x0) / (x1 - x0) * (width - 1); }
  double Yf(double y) const { return top + height - 1 - (y - y0) / (y1 - y0) * (height - 1); }
  int X(double x) const;
  int Y(double y) const;
};

// A step of 1, 2 or 5 times a power of ten that cuts span into at most most parts.
double TickStep(double span, int most);
// A range that holds lo .. hi and ends on ticks; an empty one is widened.
void NiceRange(double lo, double hi, double& a, double& b, double& step);
// Paper, grid lines at every tick, the frame, tick labels and the axis names (x below,
// y above the plot's top left corner, outside the data).
void DrawAxes(TPainter& c, const TPlot& p, double xStep, double yStep, const std::string& xName,
              const std::string& yName);
// A picture's title in bold at (x, 8) and its subtitle below it.
void DrawTitle(TPainter& c, int x, const std::string& title, const std::string& subtitle);
// A 2 x 2 point, as the bitmap diagrams have always drawn them.
void Dot(TPainter& c, const TPlot& p, double x, double y, TColor colour = kPoint);

// Points of one colour: those that fall on one pixel are drawn once, larger the more there
// are when they are at least a twentieth of all (and at least 3), and a pile of at least a
// tenth of all points (at least 3) is labelled with its count,
// so a periodic orbit's few dots are seen and counted. Returns how many piles there were.
// The label goes on the first side of its pile where it covers none of the plot's marks
// (others: another series drawn on the same plot).
int Scatter(TPainter& c, const TPlot& p, const std::vector<std::pair<double, double>>& points, TColor colour,
            const std::vector<std::pair<double, double>>* others = nullptr);
