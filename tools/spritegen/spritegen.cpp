// Draws the machine view's sprites and the two turn-button pictures.
//
// Regenerate the committed pictures from the repository root with
//   build/tools/spritegen/spritegen assets
// and look at them in place with
//   build/tools/spritegen/spritegen assets --preview scene.bmp
// which composes every sprite where the view draws it, on the view's background.
//
// Every sprite is drawn on a supersampled canvas and resolved with its edges blended over
// a colour close to what lies behind it in the scene, so no near-white halo shows; the
// bottom-left pixel, and every pixel outside the drawn object, is exactly the sprite's
// transparent colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>

#include "Raster.h"

namespace {
double Deg(double d) { return d * std::numbers::pi / 180; }

const Rgb kEdge = Hex(0x262C34);
const Rgb kSteel = Hex(0x8E98A4);
const Rgb kSteelDark = Hex(0x5C6470);
const Rgb kFlange = Hex(0x7A8490);
const Rgb kNut = Hex(0x565E68);
const Rgb kBolt = Hex(0xC4CAD2);
const Rgb kSceneBg = Hex(0xFFFFF0);

constexpr uint32_t kBg = 0xFFFFFD;
constexpr uint32_t kBgLight = 0xFCFCFD;

constexpr double kHw = 9.3;       // half width of a pipe body, without its outline
constexpr double kFlangeHw = 13;  // half width of a flange, without its outline

// ---- pipe pieces ----

void Bolt(Canvas& c, double x, double y, double r = 1.35) {
  c.Under(Circle(x, y, r), 0.6, kEdge);
  c.Fill(Circle(x, y, r), Dome(x, y, r, kBolt));
}

// A flange on a horizontal pipe: a band across it from x0 to x1, bolted at both ends.
void FlangeAcrossH(Canvas& c, double x0, double x1, double cy, double hh = kFlangeHw) {
  for (double by : {cy - hh + 2.2, cy + hh - 2.2}) {
    auto nut = Box(x0 - 1.4, by - 1.2, x1 + 1.4, by + 1.2, 0.4);
    c.Under(nut, 0.6, kEdge);
    c.Fill(nut, kNut);
  }
  auto s = Box(x0, cy - hh, x1, cy + hh, 1.0);
  c.Under(s, 1.0, kEdge);
  c.Fill(s, TubeH(cy, hh, kFlange));
  for (double by : {cy - hh + 2.2, cy + hh - 2.2}) Bolt(c, (x0 + x1) / 2, by);
}

// A flange on a vertical pipe: a band across it from y0 to y1.
void FlangeAcrossV(Canvas& c, double y0, double y1, double cx, double hw = kFlangeHw) {
  for (double bx : {cx - hw + 2.2, cx + hw - 2.2}) {
    auto nut = Box(bx - 1.2, y0 - 1.4, bx + 1.2, y1 + 1.4, 0.4);
    c.Under(nut, 0.6, kEdge);
    c.Fill(nut, kNut);
  }
  auto s = Box(cx - hw, y0, cx + hw, y1, 1.0);
  c.Under(s, 1.0, kEdge);
  c.Fill(s, TubeV(cx, hw, kFlange));
  for (double bx : {cx - hw + 2.2, cx + hw - 2.2}) Bolt(c, bx, (y0 + y1) / 2);
}

struct Part {
  Sdf shape;
  Paint paint;
};

// Pipe bodies: all outlines first, then all fills, so joints between pieces show no seam.
void Pipes(Canvas& c, const std::vector<Part>& parts) {
  for (const Part& p : parts) c.Under(p.shape, 1.0, kEdge);
  for (const Part& p : parts) c.Fill(p.shape, p.paint);
}

Part RunH(double x0, double x1, double cy, Rgb base = kSteel) {
  return {Box(x0, cy - kHw, x1, cy + kHw), TubeH(cy, kHw, base)};
}
Part RunV(double y0, double y1, double cx, Rgb base = kSteel) {
  return {Box(cx - kHw, y0, cx + kHw, y1), TubeV(cx, kHw, base)};
}
// Quarter bend of radius 10 about (cx, cy) between the bearings a0 .. a1 (degrees).
Part Bend(double cx, double cy, double a0, double a1) {
  return {ArcBand(cx, cy, 10, kHw, Deg(a0), Deg(a1)), TubeArc(cx, cy, 10, kHw, kSteel)};
}

Canvas HPipe(int w, Rgb base) {
  Canvas c(w, 30);
  Pipes(c, {RunH(0, w, 15, base)});
  FlangeAcrossH(c, 0.8, 5.6, 15);
  FlangeAcrossH(c, w - 5.6, w - 0.8, 15);
  return c;
}

Canvas VPipe(int h) {
  Canvas c(30, h);
  Pipes(c, {RunV(0, h, 15)});
  FlangeAcrossV(c, 0.8, 5.6, 15);
  FlangeAcrossV(c, h - 5.6, h - 0.8, 15);
  return c;
}

// Elbows: the legs' axes lie at 15 and 35, the bend is about (25, 25). Each flange sits
// where the neighbouring piece in the scene begins, so two flanges meet at every joint.
Canvas LeftTop() {  // down and right
  Canvas c(50, 50);
  Pipes(c, {RunV(25, 50, 15), RunH(25, 50, 15), Bend(25, 25, 270, 360)});
  FlangeAcrossV(c, 44.4, 49.2, 15);
  FlangeAcrossH(c, 29.4, 34.2, 15);
  return c;
}
Canvas RightTop() {  // left and down
  Canvas c(50, 50);
  Pipes(c, {RunH(0, 25, 15), RunV(25, 50, 35), Bend(25, 25, 0, 90)});
  FlangeAcrossH(c, 15.8, 20.6, 15);
  FlangeAcrossV(c, 29.4, 34.2, 35);
  return c;
}
Canvas RightBottom() {  // left and up
  Canvas c(50, 50);
  Pipes(c, {RunH(0, 25, 35), RunV(0, 25, 35), Bend(25, 25, 90, 180)});
  FlangeAcrossH(c, 15.8, 20.6, 35);
  FlangeAcrossV(c, 15.8, 20.6, 35);
  return c;
}
Canvas LeftBottom() {  // up and right
  Canvas c(50, 50);
  Pipes(c, {RunV(0, 25, 15), RunH(25, 50, 35), Bend(25, 25, 180, 270)});
  FlangeAcrossV(c, 0.8, 5.6, 15);
  FlangeAcrossH(c, 44.4, 49.2, 35);
  return c;
}

// A collar where a branch joins a run.
void Collar(Canvas& c, double cx, double y0, double y1) {
  auto s = Box(cx - 11.5, y0, cx + 11.5, y1, 0.8);
  c.Under(s, 0.8, kEdge);
  c.Fill(s, TubeV(cx, 11.5, kFlange));
}

Canvas TSplit() {
  Canvas c(70, 49);
  Pipes(c, {RunV(15, 49, 35), RunH(0, 70, 15)});
  Collar(c, 35, 24.6, 28.4);
  FlangeAcrossH(c, 15.8, 20.6, 15);
  FlangeAcrossH(c, 49.4, 54.2, 15);
  FlangeAcrossV(c, 43.6, 48.4, 35);
  return c;
}

Canvas TripleCon() {
  Canvas c(160, 35);
  std::vector<Part> outlets;
  for (double cx : {30.0, 80.0, 130.0}) outlets.push_back(RunV(15, 35, cx));
  Pipes(c, outlets);
  Pipes(c, {RunH(0, 160, 15)});
  for (double cx : {30.0, 80.0, 130.0}) {
    Collar(c, cx, 24.6, 27.8);
    FlangeAcrossV(c, 29.4, 34.2, cx, 12);
  }
  // Blind flange closing the left end, and the joint to the top line on the right.
  FlangeAcrossH(c, 0.8, 5.6, 15);
  auto cap = Box(0.6, 4, 2.4, 26, 0.6);
  c.Fill(cap, TubeH(15, 11, kSteelDark));
  FlangeAcrossH(c, 139.4, 144.2, 15);
  return c;
}

// ---- vessels, valves, pump ----

Canvas Glass() {
  Canvas c(60, 110);
  Pipes(c, {RunV(0, 26, 30), RunV(92, 110, 30)});
  auto wall = Box(3.5, 22, 56.5, 99, 15);
  c.Under(wall, 1.1, kEdge);
  c.Fill(wall, TubeV(30, 26.5, Hex(0xA6ACB4)));
  auto inner = Box(8.5, 27, 51.5, 94, 11);
  c.Under(inner, 0.8, Hex(0x46505C));
  double level = 41;
  c.Fill(inner, [=](double x, double y) {
    if (y < level) return Shade(Hex(0xD4E4F2), 1, 0, (x - 30) / 21.5, 0.4);
    return Shade(Hex(0x3A86E6), 1, 0, (x - 30) / 21.5, 0.5);
  });
  c.Fill(Intersect(inner, Box(0, level - 0.6, 60, level + 0.8)), Hex(0x9CC8F4));
  // The glass's reflections: a bright streak on the lit side and a faint one opposite.
  c.Fill(Capsule(15.5, 34, 15.5, 86, 1.7), Hex(0xFFFFFF));
  c.Fill(Capsule(19.8, 40, 19.8, 80, 0.6), Hex(0xE8F2FC));
  c.Fill(Capsule(45, 38, 45, 84, 0.8), Hex(0xB8D4EE));
  FlangeAcrossV(c, 15.8, 20.6, 30);
  FlangeAcrossV(c, 104.4, 109.2, 30);
  return c;
}

Canvas CheckValve(bool open) {
  Canvas c(50, 60);
  Pipes(c, {RunV(0, 20, 25), RunV(44, 60, 25)});
  auto body = Box(7, 16.5, 43, 48.5, 6);
  c.Under(body, 1.1, Hex(0x0C1A40));
  c.Fill(body, TubeV(25, 18, Hex(0x2A5CC8)));
  auto window = Box(12.5, 21.5, 37.5, 43.5, 2.5);
  c.Under(window, 0.9, Hex(0x0C1A40));
  c.Fill(window, [](double x, double y) {
    return Mix(Hex(0xA8D2FF), Hex(0x5C9CEC), std::min(1.0, (y - 21.5) / 22 * 0.7 + (x - 12.5) / 25 * 0.3));
  });
  // Flaps hinged at the walls: closed they meet in a chevron, open they stand apart.
  const double hy = 37.5, tipY = open ? 24.5 : 28.5;
  const double tipL = open ? 16.2 : 24.2, tipR = open ? 33.8 : 25.8;
  for (auto [hx, tx] : {std::pair{15.2, tipL}, std::pair{34.8, tipR}}) {
    auto flap = Capsule(hx, hy, tx, tipY, 1.25);
    c.Under(flap, 0.7, kEdge);
    c.Fill(flap, Hex(0xE2E6EC));
  }
  for (double hx : {15.2, 34.8}) {
    c.Under(Circle(hx, hy, 2.1), 0.7, Hex(0x400000));
    c.Fill(Circle(hx, hy, 2.1), Dome(hx, hy, 2.1, Hex(0xE01C1C)));
  }
  for (double bx : {10.2, 39.8})
    for (double by : {19.8, 45.2}) Bolt(c, bx, by, 1.1);
  FlangeAcrossV(c, 9.4, 14.6, 25);
  FlangeAcrossV(c, 50.4, 55.6, 25);
  return c;
}

Canvas Pump() {
  Canvas c(130, 70);
  Pipes(c, {RunV(0, 16, 15), RunV(0, 16, 115), RunV(54, 70, 15), RunV(54, 70, 115)});
  auto cyl = Box(5, 13.2, 125, 56.8, 2);
  c.Under(cyl, 1.1, kEdge);
  c.Fill(cyl, TubeH(35, 21.8, Hex(0x8A949E)));
  // Cut-away of the chamber: the water the piston works in.
  auto chamber = Box(17, 20.2, 113, 49.8, 1.5);
  c.Under(chamber, 1.0, Hex(0x0C1A40));
  c.Fill(chamber, TubeH(35, 14.8, Hex(0x2E78DC), 0.4));
  for (double x0 : {0.8, 124.2}) {
    auto cover = Box(x0, 9.5, x0 + 5, 60.5, 1.2);
    c.Under(cover, 1.0, kEdge);
    c.Fill(cover, TubeH(35, 25.5, kFlange));
    for (double by : {11.8, 58.2}) Bolt(c, x0 + 2.5, by, 1.2);
  }
  // Gland where the piston rod enters.
  auto gland = Box(0, 30.5, 3.2, 39.5, 0.8);
  c.Under(gland, 0.7, kEdge);
  c.Fill(gland, TubeH(35, 4.5, kSteelDark));
  for (double cx : {15.0, 115.0}) {
    FlangeAcrossV(c, 0.8, 5.6, cx);
    FlangeAcrossV(c, 64.4, 69.2, cx);
  }
  return c;
}

Canvas Inlet() {
  Canvas c(30, 100);
  Pipes(c, {RunV(0, 88, 15)});
  auto lip = Box(4.2, 84, 25.8, 90, 1.2);
  c.Under(lip, 0.9, kEdge);
  c.Fill(lip, TubeV(15, 10.8, kFlange));
  auto mouth = Ellipse(15, 89.6, 9.6, 1.9);
  c.Fill(mouth, Hex(0x18202A));
  FlangeAcrossV(c, 0.8, 5.6, 15);
  return c;
}

// Nozzle under a hand valve: hidden stub and flange under the manifold's outlet, a brass
// valve body carrying the lever's spindle, and a steel cone to the tip.
Canvas Nozzle(int h) {
  Canvas c(30, h);
  Pipes(c, {RunV(0, 12, 15)});
  FlangeAcrossV(c, 4.4, 9.6, 15, 12);
  const double coneTop = 27, tip = h - 0.4;
  auto cone = Polygon({{7.2, coneTop - 1}, {22.8, coneTop - 1}, {19.4, tip}, {10.6, tip}});
  c.Under(cone, 1.0, kEdge);
  c.Fill(cone, [=](double x, double y) {
    double f = (y - coneTop) / (tip - coneTop);
    double hw = 7.8 + (4.4 - 7.8) * std::max(0.0, f);
    return Shade(kSteel, 1, 0, (x - 15) / hw);
  });
  auto lipS = Box(10.2, tip - 2.6, 19.8, tip, 0.8);
  c.Fill(lipS, TubeV(15, 4.8, kSteelDark));
  c.Fill(Ellipse(15, tip - 0.9, 3.6, 0.9), Hex(0x101820));
  auto body = Box(4.8, 10.2, 25.2, coneTop, 3);
  c.Under(body, 1.0, Hex(0x3A2A08));
  c.Fill(body, TubeV(15, 10.2, Hex(0xC8A040)));
  auto boss = Circle(14.5, 19.5, 6.6);
  c.Under(boss, 0.7, Hex(0x3A2A08));
  c.Fill(boss, Dome(14.5, 19.5, 6.6, Hex(0xB08830), 0.6));
  return c;
}

// ---- handles (16 colours, pure white transparent) ----

const std::vector<uint32_t> kHandlePalette = {
    0xFFFFFF, 0x000000, 0x0C1850, 0x16308A, 0x2048B8, 0x2C60DC, 0x4C80F4, 0x86AEFF,
    0xC4D8FF, 0x1C1C1C, 0x383838, 0x5A5A5A, 0x808080, 0xA8A8A8, 0x303848, 0x6C7C98};

// The lever drawn upright about its pivot at (px, py); `lying` turns it to point right.
Canvas Handle(int w, int h, double px, double py, bool lying) {
  Canvas c(w, h);
  // Map a picture point into the upright lever's frame: u across, v along (lever at v < 0).
  auto frame = [=](double x, double y) {
    return lying ? std::pair{y - py, -(x - px)} : std::pair{x - px, y - py};
  };
  auto lever = [=](double x, double y) {
    auto [u, v] = frame(x, y);
    double len = 23.5;  // pivot to knob centre
    if (v > 0) return std::hypot(u, v) - 3.3;
    if (v < -len) return std::hypot(u, v + len) - 3.4;
    double hw = 3.3 + (2.4 - 3.3) * (-v / len);
    return std::abs(u) - hw;
  };
  c.Under(lever, 0.9, Hex(0x0C1850));
  c.Fill(lever, [=](double x, double y) {
    double u = frame(x, y).first;
    return Shade(Hex(0x2E62E0), lying ? 0 : 1, lying ? 1 : 0, u / 3.4);
  });
  auto pivot = Circle(px, py, 4.9);
  c.Under(pivot, 0.8, Hex(0x000000));
  c.Fill(pivot, Dome(px, py, 4.9, Hex(0x2A2A2A), 0.7));
  c.Fill(Circle(px, py, 1.6), Hex(0x000000));
  return c;
}

// ---- bucket, drop, lamps ----

Canvas Bucket() {
  Canvas c(50, 80);
  const double cx = 25, top = 11, bottom = 71, rx = 22, ry = 5.5;
  auto body = Union(Box(cx - rx, top, cx + rx, bottom), Ellipse(cx, bottom, rx, 5));
  c.Under(body, 1.2, Hex(0x000000));
  c.Fill(body, TubeV(cx, rx, Hex(0xC6C482), 0.45));
  // Hoops following the curve of the near side.
  for (double hy : {23.5, 59.5}) {
    Sdf hoop = [=](double x, double y) {
      double u = (x - cx) / rx;
      if (std::abs(u) > 1) return 1.0;
      return std::abs(y - (hy + 5 * std::sqrt(1 - u * u))) - 0.9;
    };
    c.Fill(Intersect(hoop, body), [=](double x, double) {
      return Shade(Hex(0x8E8C4E), 1, 0, (x - cx) / rx, 0.3);
    });
  }
  auto mouth = Ellipse(cx, top, rx, ry);
  c.Fill(mouth, [=](double, double y) {
    return Mix(Hex(0xDEDCAE), Hex(0xF2F1D6), std::clamp((y - (top - ry)) / (2 * ry), 0.0, 1.0));
  });
  c.Stroke(Ellipse(cx, top + 0.4, rx - 2.2, ry - 1.4), 0.8, Hex(0xA8A66A));
  c.Stroke(mouth, 1.2, Hex(0x000000));
  // Bail over the mouth, hung from the wheel at (25, 5).
  Sdf bail = [=](double x, double y) {
    if (y > top) return 1.0;
    return std::abs(Ellipse(cx, top, rx + 0.6, top - 4.8)(x, y)) - 0.7;
  };
  c.Fill(bail, Hex(0x2C2C2C));
  for (double lx : {cx - rx - 0.2, cx + rx + 0.2}) {
    c.Fill(Circle(lx, top, 1.5), Hex(0x000000));
    c.Fill(Circle(lx, top, 0.8), Hex(0x6A6A6A));
  }
  return c;
}

Canvas Drop() {
  Canvas c(10, 10);
  auto drop = Union(Circle(5, 6.3, 3.1), Polygon({{5, 0.5}, {7.75, 5.2}, {2.25, 5.2}}));
  c.Under(drop, 0.7, Hex(0x0A2E96));
  c.Fill(drop, Dome(5, 6.0, 3.8, Hex(0x2474F2), 0.8));
  c.Fill(Ellipse(3.9, 5.9, 0.8, 1.2), Hex(0xFFFFFF));
  return c;
}

Canvas Lamp(bool on) {
  Canvas c(40, 40);
  const double cx = 20, cy = 20;
  auto bezel = Circle(cx, cy, 18.6);
  c.Under(bezel, 0.9, Hex(0x240000));
  c.Fill(bezel, TubeArc(cx, cy, 16.2, 2.6, Hex(0x8C1414), 0.8));
  for (int k = 0; k < 4; ++k) {
    double a = Deg(45 + 90 * k);
    Bolt(c, cx + 16.2 * std::sin(a), cy - 16.2 * std::cos(a), 1.1);
  }
  auto glass = Circle(cx, cy, 13.2);
  c.Under(glass, 0.9, Hex(0x240000));
  if (on) {
    c.Fill(glass, [=](double x, double y) {
      double d = std::hypot(x - cx + 2, y - cy + 2) / 14;
      Rgb lit = Dome(cx, cy, 13.2, Hex(0xFF2A14), 0.9)(x, y);
      return Mix(Hex(0xFFE8B0), lit, std::min(1.0, d * 1.4));
    });
  } else {
    c.Fill(glass, Dome(cx, cy, 13.2, Hex(0x8E8E92), 0.5));
  }
  c.Fill(Ellipse(cx - 5, cy - 6, 3.6, 2.2), on ? Hex(0xFFFFFF) : Hex(0xDCDCE0));
  return c;
}

// ---- turn buttons ----

Canvas TurnButton(bool clockwise) {
  Canvas c(45, 45);
  c.Fill(Box(0, 0, 45, 45), Hex(0xCC8C91));
  c.Fill(Subtract(Box(1, 1, 44, 44), Box(2, 2, 44, 44)), Hex(0xE2B0B4));
  c.Fill(Subtract(Box(1, 1, 44, 44), Box(1, 1, 43, 43)), Hex(0xA86A70));
  c.Fill(Subtract(Box(0, 0, 45, 45), Box(1, 1, 44, 44)), Hex(0x000000));
  // Drawn anticlockwise (head at the top, pointing left), mirrored for clockwise.
  const double cx = 22.5, cy = 23.5, R = 12.2, hw = 3.3;
  const double base = Deg(15), headHalf = 7.2, headLength = 10.5;
  // Head: its base across the ring, its tip along the ring's tangent.
  const double bx = cx + R * std::sin(base), by = cy - R * std::cos(base);
  const double rx = std::sin(base), ry = -std::cos(base);
  Sdf shaft = ArcBand(cx, cy, R, hw, base - Deg(1), Deg(300));
  Sdf head = Polygon({{bx - rx * headHalf, by - ry * headHalf},
                      {bx + rx * headHalf, by + ry * headHalf},
                      {bx - headLength * std::cos(base), by - headLength * std::sin(base)}});
  Sdf arrow = Union(shaft, head);
  if (clockwise) arrow = MirrorX(arrow, 45);
  c.Under(arrow, 1.5, Hex(0x000000));
  c.Fill(arrow, Hex(0xFFE414));
  return c;
}

// ---- catalogue ----

struct Entry {
  const char* name;
  uint32_t bg;  // transparent colour (or, for the buttons, nothing)
  Rgb blend;    // what lies behind the sprite's edges in the scene
  Canvas (*draw)();
  bool handle = false;
};

const std::vector<Entry>& Catalogue() {
  static const std::vector<Entry> entries = {
      {"pump", kBg, kSceneBg, [] { return Pump(); }},
      {"vopen", kBg, kSceneBg, [] { return CheckValve(true); }},
      {"vclosed", kBg, kSceneBg, [] { return CheckValve(false); }},
      {"tsplit", kBg, kSceneBg, [] { return TSplit(); }},
      {"lefttop", kBg, kSceneBg, [] { return LeftTop(); }},
      {"righttop", kBg, kSceneBg, [] { return RightTop(); }},
      {"rightbottom", kBg, kSceneBg, [] { return RightBottom(); }},
      {"leftbottom", kBg, kSceneBg, [] { return LeftBottom(); }},
      {"glass", kBg, kSceneBg, [] { return Glass(); }},
      {"inlet", kBg, kSceneBg, [] { return Inlet(); }},
      {"hpipe1", kBg, kSceneBg, [] { return HPipe(60, kSteel); }},
      {"hpipe2", kBg, kSceneBg, [] { return HPipe(100, kSteel); }},
      {"hpipe3", kBg, kSceneBg, [] { return HPipe(230, kSteel); }},
      {"hpipe4", kBg, kSceneBg, [] { return HPipe(190, kSteelDark); }},
      {"vpipe1", kBg, kSceneBg, [] { return VPipe(170); }},
      {"vpipe2", kBg, kSceneBg, [] { return VPipe(160); }},
      {"triplecon", kBg, kSceneBg, [] { return TripleCon(); }},
      {"longnozzle", kBg, kSceneBg, [] { return Nozzle(50); }},
      {"nozzle", kBg, kSceneBg, [] { return Nozzle(40); }},
      {"openhandle", 0xFFFFFF, {}, [] { return Handle(16, 36, 8.5, 28.5, false); }, true},
      {"closedhandle", 0xFFFFFF, {}, [] { return Handle(36, 16, 8.5, 8.5, true); }, true},
      {"bucket", kBgLight, kSceneBg, [] { return Bucket(); }},
      {"drop1", kBg, kSceneBg, [] { return Drop(); }},
      // The lamp sits on the green pump housing.
      {"lighton", kBgLight, Hex(0x008000), [] { return Lamp(true); }},
      {"lightoff", kBgLight, Hex(0x008000), [] { return Lamp(false); }},
      {"turnleft", 0, {}, [] { return TurnButton(false); }},
      {"turnright", 0, {}, [] { return TurnButton(true); }},
  };
  return entries;
}

Image Render(const Entry& e) {
  Canvas c = e.draw();
  if (e.handle) return ResolvePalette(c, kHandlePalette, 0);
  if (e.bg == 0) return Resolve(c, 0, {}, 0, false);  // opaque: nothing to keep clear of
  return Resolve(c, e.bg, e.blend, 0.15);
}

// ---- preview of the composed view ----

uint32_t Over(uint32_t under, Rgb c, double a) {
  Rgb u = Hex(under);
  Rgb m = Mix(u, c, a);
  auto b = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return b(m.r) << 16 | b(m.g) << 8 | b(m.b);
}

void Compose(Image& scene, const Canvas& layer) {
  for (int y = 0; y < scene.h; ++y)
    for (int x = 0; x < scene.w; ++x) {
      Canvas::Pixel p = layer.At(x, y);
      if (p.alpha > 0) scene.at(x, y) = Over(scene.at(x, y), p.colour, p.alpha);
    }
}

void DrawSprite(Image& scene, const Image& s, int X, int Y) {
  uint32_t key = s.at(0, s.h - 1);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      int sx = X + x, sy = Y + y;
      if (sx < 0 || sy < 0 || sx >= scene.w || sy >= scene.h) continue;
      if (s.at(x, y) != key) scene.at(sx, sy) = s.at(x, y);
    }
}

Sdf Line(double ax, double ay, double bx, double by, double width) {
  return Capsule(ax + 0.5, ay + 0.5, bx + 0.5, by + 0.5, width / 2);
}

bool Preview(const std::map<std::string, Image>& img, const std::string& path) {
  const int W = 640, H = 760;
  Image scene{W, H, std::vector<uint32_t>(size_t(W) * H, 0xFFFFF0)};
  {
    Canvas bg(W, H, 1);
    for (int x = 0; x < W; x += 40) bg.Fill(Box(x - 1, 0, x + 2, H), Hex(0xF0F0FF));
    for (int y = 0; y < H; y += 40) bg.Fill(Box(0, y - 1, W, y + 2), Hex(0xF0F0FF));
    bg.Fill(Box(240, 695, 520, 740), Hex(0x00C0FF));
    bg.Fill(Line(240, 660, 240, 740, 3), Hex(0));
    bg.Fill(Line(240, 740, 520, 740, 3), Hex(0));
    bg.Fill(Line(520, 740, 520, 660, 3), Hex(0));
    Compose(scene, bg);
  }
  // The wheel at angle 0 with some water in the buckets on the right.
  const int hx[15] = {300, 381, 449, 490, 499, 473, 418, 342, 258, 182, 127, 101, 110, 151, 219};
  const int hy[15] = {80, 97, 146, 218, 301, 380, 442, 476, 476, 442, 380, 301, 218, 146, 97};
  const int water[15] = {60, 52, 40, 28, 16, 6, 1, 0, 0, 0, 0, 0, 4, 20, 44};
  {
    Canvas wheel(W, H, 2);
    for (int k = 0; k < 15; ++k) {
      int j = (k + 1) % 15;
      wheel.Fill(Line(hx[k], hy[k], hx[j], hy[j], 5), Hex(0xA00000));
    }
    for (int k = 0; k < 15; ++k)
      wheel.Fill(Line(300, 280, hx[k], hy[k], 5), k == 0 ? Hex(0xFF6000) : Hex(0x800000));
    wheel.Fill(Circle(300, 280, 20), Hex(0x600000));
    wheel.Fill(Circle(300, 280, 10), Hex(0));
    Compose(scene, wheel);
  }
  for (int k = 0; k < 15; ++k) {
    DrawSprite(scene, img.at("bucket"), hx[k] - 25, hy[k] - 5);
    int drops = std::min(3, int(std::lround(water[k] * 0.5 + 14)) / 15);
    for (int m = 1; m <= drops; ++m) DrawSprite(scene, img.at("drop1"), hx[k] - 5, hy[k] + 60 + 12 * m);
  }
  for (int k = 0; k < 15; ++k)
    for (int a = 1; a <= 39; ++a) {
      int off = int(std::lround(3 * std::sqrt(1 - std::pow((a - 20) / 20.0, 2))));
      for (int r = hy[k] + 65 - water[k] + off; r < hy[k] + 65 + off; ++r) scene.at(hx[k] - 20 + a, r) = 0x0000FF;
    }
  {
    Canvas front(W, H, 2);
    for (int k = 0; k < 15; ++k) {
      int j = (k + 1) % 15;
      front.Fill(Line(hx[k], hy[k] + 15, hx[j], hy[j] + 15, 5), Hex(0xA00000));
    }
    // Pump housing: green body and disc.
    front.Fill(Polygon({{70, 565}, {170, 565}, {186, 760}, {54, 760}}), Hex(0x008000));
    front.Fill(Circle(120, 575, 51), Hex(0x005000));
    front.Fill(Circle(120, 575, 49), Hex(0x008000));
    Compose(scene, front);
  }
  struct Place {
    const char* name;
    int x, y;
  };
  const Place plumbing[] = {
      {"pump", 320, 540},   {"vopen", 310, 595},       {"vclosed", 410, 595}, {"vclosed", 310, 490},
      {"vopen", 410, 490},  {"tsplit", 400, 455},      {"lefttop", 320, 455}, {"rightbottom", 540, 435},
      {"righttop", 540, 0}, {"glass", 545, 340},       {"inlet", 320, 645},   {"inlet", 420, 645},
      {"hpipe1", 355, 455}, {"hpipe2", 455, 455},      {"vpipe1", 560, 35},   {"vpipe2", 560, 195},
      {"nozzle", 285, 25},  {"longnozzle", 235, 25},   {"longnozzle", 335, 25}, {"triplecon", 220, 0},
      {"hpipe4", 365, 0},   {"openhandle", 241, 16},   {"closedhandle", 291, 36}, {"openhandle", 341, 16},
  };
  for (const Place& p : plumbing) DrawSprite(scene, img.at(p.name), p.x, p.y);
  {
    std::mt19937 rng(7);
    for (int sx : {247, 347})
      for (int r = 0; r < 30; ++r)
        for (int col = 0; col < 7; ++col)
          if (rng() % 100 <= 60) scene.at(sx + col, (sx == 297 ? 62 : 72) + r) = 0x0000FF;
    Canvas engine(W, H, 2);
    engine.Fill(Box(180, 563, 300, 573), Hex(0xD0D0D0));
    engine.Fill(Box(181, 564, 299, 572), Hex(0x606060));
    engine.Fill(Box(180, 578, 300, 588), Hex(0xD0D0D0));
    engine.Fill(Box(181, 579, 299, 587), Hex(0x606060));
    engine.Fill(Subtract(Circle(120, 575, 45), Circle(120, 575, 35)), Hex(0x600000));
    engine.Fill(Line(120, 575, 120, 535, 5), Hex(0x600000));
    engine.Fill(Line(120, 535, 233, 575, 5), Hex(0));
    engine.Fill(Line(233, 575, 373, 575, 5), Hex(0));
    engine.Fill(Box(373, 563, 383, 587), Hex(0x600000));
    Compose(scene, engine);
  }
  DrawSprite(scene, img.at("lighton"), 100, 640);
  return WriteBmp24(path, scene);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
    std::fprintf(stderr, "usage: %s <output directory> [--preview <scene.bmp>]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::map<std::string, Image> images;
  for (const Entry& e : Catalogue()) {
    Image img = Render(e);
    std::string path = dir + "/" + e.name + ".bmp";
    bool ok = e.handle ? WriteBmp4(path, img, kHandlePalette) : WriteBmp24(path, img);
    if (!ok) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    images.emplace(e.name, std::move(img));
  }
  if (argc == 4 && !Preview(images, argv[3])) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
