#include "lab/SpaceView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

#include "run/LabRecord.h"
#include "lab/LabViews.h"
#include "sim/Trig.h"

using namespace lab;

namespace space {

TVec3 StateToCube(double speed, double comAcross, double comUp) {
  // Speed across as the butterfly has it; the centre of mass across goes into depth, so
  // the front view is speed against height, the textbook's x against z.
  return TVec3{speed / kSpeedSpan, comUp, comAcross};
}

// Yaw about the up axis first, then pitch about the screen's horizontal.
TRotation::TRotation(const TAngles& a) {
  const double cy = std::cos(a.yaw), sy = std::sin(a.yaw);
  const double cp = std::cos(a.pitch), sp = std::sin(a.pitch);
  xx = cy, xz = sy;
  yx = sy * sp, yy = cp, yz = -cy * sp;
  zx = -sy * cp, zy = sp, zz = cy * cp;
}

TVec3 Rotate(const TVec3& p, const TRotation& r) {
  return TVec3{r.xx * p.x + r.xz * p.z, r.yx * p.x + r.yy * p.y + r.yz * p.z, r.zx * p.x + r.zy * p.y + r.zz * p.z};
}

TVec3 Rotate(const TVec3& p, const TAngles& a) { return Rotate(p, TRotation(a)); }

TProjected Project(const TVec3& p, const TAngles& a, const TLens& lens) { return Project(p, TRotation(a), lens); }

TProjected Project(const TVec3& p, const TRotation& rot, const TLens& lens) {
  const TVec3 r = Rotate(p, rot);
  // Perspective about the cube's centre: a point at the centre's depth keeps the scale.
  const double f = lens.distance / (lens.distance - r.z);
  return TProjected{lens.cx + lens.scale * f * r.x, lens.cy - lens.scale * f * r.y, r.z};
}

double AutoYaw(double seconds) {
  constexpr double kTurn = 6.283185307179586;
  const double a = std::fmod(seconds * kAutoTurnRate, kTurn);
  return a < 0 ? a + kTurn : a;
}

TAngles Dragged(const TAngles& start, int dx, int dy, int width) {
  constexpr double kHalfTurn = 3.141592653589793;
  const double perPixel = kHalfTurn / std::max(width, 1);
  return TAngles{start.yaw + dx * perPixel, std::clamp(start.pitch + dy * perPixel, -kPitchLimit, kPitchLimit)};
}

}  // namespace space

using namespace space;

TSpacePoint SpacePointOf(const TWheelState& w) {
  return TSpacePoint{w.wheelSpeed, float(CentreOfMassX(w)), float(CentreOfMassY(w))};
}

TComHeight::TComHeight() {
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    const long double offset = static_cast<long double>(k) * BUCKET_SPACING;
    cos_[k] = CosL(offset);
    sin_[k] = SinL(offset);
  }
}

double TComHeight::operator()(const TWheelState& w) const {
  long double c = 0, s = 0, water = 0;
  for (int k = 0; k < BUCKET_COUNT; ++k) {
    c += w.buckets[k].water * cos_[k];
    s += w.buckets[k].water * sin_[k];
    water += w.buckets[k].water;
  }
  if (!(water > 0)) return 0.0;
  const long double a = w.wheelAngle;
  return double((CosL(a) * c - SinL(a) * s) / water);
}

namespace {

constexpr int kTitleHeight = 26, kLegendHeight = 44;
constexpr int kGroupShift = TTouchMap::kGroupShift;
// Depth cue: the nearest part of the cube at full strength, the farthest at this share.
constexpr int kFarStrength = 90;  // of 256
// Nearer than this (rotated z, cube units) the trail is two pixels wide.
constexpr double kWideDepth = 0.4;
// Perspective: the eye this many cube half-widths in front of the centre.
constexpr double kEyeDistance = 5.0;

uint32_t Blend(uint32_t from, uint32_t to, int strength) {  // strength 0 .. 256
  auto ch = [&](int shift) {
    const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    return uint32_t(a + (b - a) * strength / 256) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// 0 .. 256 from depth: far side of the cube (z = -1.2) pale, near side full.
int DepthStrength(double depth) {
  // A product, not a quotient: it runs for every segment of every picture.
  const double t = std::clamp((depth + 1.2) * (1 / 2.4), 0.0, 1.0);
  return kFarStrength + int(t * (256 - kFarStrength));
}

// Round to the nearest pixel, far-off values held where no drawing reaches.
int RoundPixel(double v) {
  v = std::clamp(v, -1e6, 1e6);
  return v >= 0 ? int(v + 0.5) : -int(0.5 - v);
}

uint64_t GroupBit(int x) {
  const int g = std::min(x >> kGroupShift, TTouchMap::kGroups - 1);
  return uint64_t(1) << g;
}

uint64_t GroupSpan(int x0, int x1) {  // columns x0 .. x1 - 1, x0 < x1
  const int g0 = std::min(x0 >> kGroupShift, TTouchMap::kGroups - 1);
  const int g1 = std::min((x1 - 1) >> kGroupShift, TTouchMap::kGroups - 1);
  return (~uint64_t(0) >> (TTouchMap::kGroups - 1 - g1)) & (~uint64_t(0) << g0);
}

}  // namespace

TSpaceView::TSpaceView() {
  for (auto& t : trail_) t.resize(kTrailPoints);
  for (int s = 0; s <= 256; ++s) {
    shades_[0][s] = Blend(kPaper, kWheelTrail, s);
    shades_[1][s] = Blend(kPaper, kTwinTrail, s);
  }
  none_.Reset(0);
}

void TSpaceView::SetSize(int width, int height) {
  picture_.SetSize(width, height);
  background_.SetSize(width, height);
  const int top = std::clamp(kTitleHeight, 0, std::max(height, 0));
  plot_ = Rect(0, top, std::max(width, 0), std::max(top, height - kLegendHeight));
  drawn_.assign(size_t(std::max(height, 0)), 0);
  pending_.assign(size_t(std::max(height, 0)), ~uint64_t(0));
  boxCount_ = 0;
  DrawBackground();
  for (int y = 0; y < height; ++y) std::copy_n(background_.ScanLine(y), width, picture_.ScanLine(y));
  Render();
}

TLens TSpaceView::Lens() const {
  // Scaled so that no corner leaves the plot at any angle (its pixel rounded inside).
  // A corner lies at most sqrt 2 from the up axis, so across the screen it reaches
  // D sqrt 2 / (D - 1), seen nearest; up the screen the pitch can bring it to the outline
  // of the sphere through the corners, D sqrt 3 / sqrt(D^2 - 3).
  constexpr double d = kEyeDistance;
  const double across = d * std::sqrt(2.0) / (d - 1), up = d * std::sqrt(3.0) / std::sqrt(d * d - 3);
  const double halfWidth = (plot_.Width() - 1) / 2.0 - 0.5, halfHeight = (plot_.Height() - 1) / 2.0 - 0.5;
  return TLens{(plot_.Left + plot_.Right - 1) / 2.0, (plot_.Top + plot_.Bottom - 1) / 2.0,
               std::max(std::min(halfWidth / across, halfHeight / up), 0.0), kEyeDistance};
}

TAngles TSpaceView::Angles() const { return TAngles{yawBase_ + AutoYaw(turnSeconds_), pitch_}; }

void TSpaceView::SetAngles(const TAngles& a) {
  yawBase_ = std::remainder(a.yaw - AutoYaw(turnSeconds_), 6.283185307179586);
  pitch_ = std::clamp(a.pitch, -kPitchLimit, kPitchLimit);
  Render();
}

void TSpaceView::DrawBackground() {
  const char* const names[3] = {"speed +5 rad/s", "across +1", "up +1"};
  for (int i = 0; i < 3; ++i) {
    TCanvas& c = labels_[i].Canvas();
    Text(c, 0, 0, "", kWholeGrid, 12);
    labels_[i].SetSize(c.TextWidth(names[i]), c.TextHeight(names[i]));
    c.Brush.Style = bsSolid;
    c.Brush.Color = SwapRedBlue(kPaper);
    c.FillRect(Rect(0, 0, labels_[i].Width(), labels_[i].Height()));
    Text(c, 0, 0, names[i], kWholeGrid, 12);
  }
  TCanvas& c = background_.Canvas();
  const int w = background_.Width(), h = background_.Height();
  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(kPaper);
  c.FillRect(Rect(0, 0, w, h));
  Text(c, 6, 4, "state in 3-D: drag to turn", kInk, 14);
  Text(c, 6, h - kLegendHeight + 6, "across, up: the water's centre of mass, rim radii", kWholeGrid, 13);
  Text(c, 6, h - kLegendHeight + 23, "wheel", kWheelTrail, 13);
  Text(c, 6 + c.TextWidth("wheel") + 12, h - kLegendHeight + 23, "twin", kTwinTrail, 13);
  Text(c, 6 + c.TextWidth("wheel  twin") + 30, h - kLegendHeight + 23, "nearer: darker, wider", kWholeGrid, 13);
}

const TSpacePoint& TSpaceView::At(int who, int age) const {
  int k = head_[who] - age;
  if (k < 0) k += kTrailPoints;
  return trail_[who][size_t(k)];
}

TSpaceView::TPixelPlace TSpaceView::Place(const TSpacePoint& p, const TRotation& r, const TLens& lens) {
  // Project's arithmetic, spelt out: it runs for every point of every picture.
  const double x = p.speed * (1 / kSpeedSpan), y = p.comUp, z = p.comAcross;
  const double rx = r.xx * x + r.xz * z, ry = r.yx * x + r.yy * y + r.yz * z, rz = r.zx * x + r.zy * y + r.zz * z;
  const double f = lens.scale * lens.distance / (lens.distance - rz);
  return TPixelPlace{RoundPixel(lens.cx + f * rx), RoundPixel(lens.cy - f * ry), rz};
}

void TSpaceView::Clear() {
  count_[0] = count_[1] = 0;
  turnSeconds_ = 0;
  Render();
}

void TSpaceView::Follow(uint32_t runId, uint32_t twinId) {
  if (runId != runId_) count_[0] = count_[1] = 0, turnSeconds_ = 0;
  else if (twinId != twinId_) count_[1] = 0;
  runId_ = runId;
  twinId_ = twinId;
  Render();
}

void TSpaceView::ClearTwin() {
  count_[1] = 0;
  Render();
}

void TSpaceView::Plot(int x, int y, uint32_t pixel) {
  if (x < plot_.Left || x >= plot_.Right || y < plot_.Top || y >= plot_.Bottom) return;
  picture_.ScanLine(y)[x] = pixel;
  drawn_[size_t(y)] |= GroupBit(x);
}

void TSpaceView::Line(int x0, int y0, int x1, int y1, uint32_t pixel, bool wide) {
  // Far outside the plot (a point behind the eye, a huge speed) there is nothing to draw.
  const int w = picture_.Width(), h = picture_.Height();
  if (std::max(x0, x1) < -w || std::min(x0, x1) > 2 * w || std::max(y0, y1) < -h || std::min(y0, y1) > 2 * h)
    return;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Wide: a second pixel across the line's main direction.
  const int wx = wide && dx < -dy ? 1 : 0, wy = wide && dx >= -dy ? 1 : 0;
  const int left = std::min(x0, x1), right = std::max(x0, x1) + wx + 1;
  const int top = std::min(y0, y1), bottom = std::max(y0, y1) + wy + 1;
  const bool inside = left >= plot_.Left && right <= plot_.Right && top >= plot_.Top && bottom <= plot_.Bottom;
  // A short line (every segment of a trail) marks its box's column groups, row by row,
  // once; a long one each pixel's.
  const bool boxed = inside && bottom - top <= 48 && right - left <= 48;
  uint32_t* const row0 = picture_.ScanLine(0);
  const ptrdiff_t pitch = picture_.RowPitch();
  if (boxed) {
    const uint64_t bits = GroupSpan(left, right);
    for (int y = top; y < bottom; ++y) drawn_[size_t(y)] |= bits;
    // The same pixels as the loop below, walked with a pointer along the main direction.
    uint32_t* q = row0 + y0 * pitch + x0;
    const ptrdiff_t across = wx + wy * pitch;
    const int major = std::max(dx, -dy), minor = std::min(dx, -dy);
    const ptrdiff_t stepMajor = dx >= -dy ? sx : sy * pitch, stepMinor = dx >= -dy ? sy * pitch : sx;
    // Bresenham in the major direction; ties step the minor one as the general loop does.
    int e = dx >= -dy ? 2 * minor - major : 2 * minor - major - 1;
    for (int i = 0;; ++i) {
      *q = pixel;
      if (wide) q[across] = pixel;
      if (i == major) break;
      if (e >= 0) {
        q += stepMinor;
        e -= 2 * major;
      }
      e += 2 * minor;
      q += stepMajor;
    }
    return;
  }
  int err = dx + dy;
  if (inside) {
    // A row's marks gather in a register and go out as the line leaves the row.
    uint64_t* const marks = drawn_.data();
    uint32_t* q = row0 + y0 * pitch + x0;
    const ptrdiff_t across = wx + wy * pitch;
    uint64_t bits = 0;
    for (;;) {
      *q = pixel;
      bits |= GroupBit(x0);
      if (wide) {
        q[across] = pixel;
        bits |= GroupBit(x0 + wx);
      }
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
        q += sx;
      }
      if (e2 <= dx) {
        marks[y0] |= bits;
        if (wy) marks[y0 + 1] |= bits;
        bits = 0;
        err += dx;
        y0 += sy;
        q += sy * pitch;
      }
    }
    marks[y0] |= bits;
    if (wy) marks[y0 + 1] |= bits;
    return;
  }
  for (;;) {
    Plot(x0, y0, pixel);
    if (wide) Plot(x0 + wx, y0 + wy, pixel);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TSpaceView::DrawSegment(const TPixelPlace& a, const TPixelPlace& b, int who, int strength) {
  const double depth = (a.depth + b.depth) / 2;
  Line(a.x, a.y, b.x, b.y, shades_[who][strength * DepthStrength(depth) / 256], depth > kWideDepth);
}

void TSpaceView::MarkText(int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), x1 = std::min(x + w, picture_.Width());
  const int y0 = std::max(y, 0), y1 = std::min(y + h, picture_.Height());
  if (x0 >= x1) return;
  const uint64_t bits = GroupSpan(x0, x1);
  for (int yy = y0; yy < y1; ++yy) drawn_[size_t(yy)] |= bits;
}

void TSpaceView::AxisLabel(const TVec3& at, int which) {
  const TProjected q = Project(at, rendered_, Lens());
  const TBitmap& b = labels_[which];
  const int tw = b.Width(), th = b.Height();
  // Only the plot is restored: a word that does not fit in it is left out.
  if (tw + 4 > plot_.Width() || th > plot_.Height()) return;
  // Beside the axis's end, pushed away from the centre, and kept inside the plot.
  const TLens lens = Lens();
  int x = RoundPixel(q.x + (q.x >= lens.cx ? 4 : -4 - tw));
  int y = RoundPixel(q.y + (q.y >= lens.cy ? 2 : -2 - th));
  x = std::clamp(x, int(plot_.Left) + 2, std::max(int(plot_.Left) + 2, int(plot_.Right) - tw - 2));
  y = std::clamp(y, int(plot_.Top), std::max(int(plot_.Top), int(plot_.Bottom) - th));
  // Drawn on paper before the cube and the trails, so a plain copy of the word will do.
  for (int r = 0; r < th && y + r < picture_.Height(); ++r)
    std::copy_n(b.ScanLine(r), std::min(tw, picture_.Width() - x), picture_.ScanLine(y + r) + x);
  MarkText(x, y, tw, th);
}

void TSpaceView::DrawCube() {
  const TRotation a(rendered_);
  const TLens lens = Lens();
  auto place = [&](const TVec3& p) {
    const TProjected q = Project(p, a, lens);
    return TPixelPlace{RoundPixel(q.x), RoundPixel(q.y), q.depth};
  };
  // The twelve edges, in four pieces each so the depth cue runs along them.
  for (int axis = 0; axis < 3; ++axis)
    for (int s = 0; s < 4; ++s) {
      const double u = s & 1 ? 1.0 : -1.0, v = s & 2 ? 1.0 : -1.0;
      auto corner = [&](double t) {
        TVec3 p;
        double* c[3] = {&p.x, &p.y, &p.z};
        *c[axis] = t;
        *c[(axis + 1) % 3] = u;
        *c[(axis + 2) % 3] = v;
        return p;
      };
      TPixelPlace prev = place(corner(-1));
      for (int k = 1; k <= 4; ++k) {
        const TPixelPlace next = place(corner(-1 + k * 0.5));
        const double depth = (prev.depth + next.depth) / 2;
        Line(prev.x, prev.y, next.x, next.y, Blend(kPaper, kHalfGrid, DepthStrength(depth)), false);
        prev = next;
      }
    }
  // The axes through the middle, in the darker grid colour.
  for (int axis = 0; axis < 3; ++axis) {
    TVec3 p0, p1;
    double* c0[3] = {&p0.x, &p0.y, &p0.z};
    double* c1[3] = {&p1.x, &p1.y, &p1.z};
    *c0[axis] = -1;
    *c1[axis] = 1;
    const TPixelPlace b = place(p0), e = place(p1);
    const TPixelPlace m = place(TVec3{});
    Line(b.x, b.y, m.x, m.y, Blend(kPaper, kWholeGrid, DepthStrength((b.depth + m.depth) / 2)), false);
    Line(m.x, m.y, e.x, e.y, Blend(kPaper, kWholeGrid, DepthStrength((m.depth + e.depth) / 2)), false);
  }
}

void TSpaceView::DrawTrail(int who) {
  const int n = count_[who];
  if (n == 0) return;
  const TRotation r(rendered_);
  const TLens lens = Lens();
  // Projected once, oldest first, unrounded for the curve through them.
  projected_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const TSpacePoint& p = At(who, n - 1 - i);
    const double x = p.speed * (1 / kSpeedSpan), y = p.comUp, z = p.comAcross;
    const double rz = r.zx * x + r.zy * y + r.zz * z;
    const double f = lens.scale * lens.distance / (lens.distance - rz);
    projected_[size_t(i)] = TProjected{lens.cx + f * (r.xx * x + r.xz * z), lens.cy - f * (r.yx * x + r.yy * y + r.yz * z), rz};
  }
  auto pixel = [](const TProjected& q) { return TPixelPlace{RoundPixel(q.x), RoundPixel(q.y), q.depth}; };
  if (n == 1) {
    DrawSegment(pixel(projected_[0]), pixel(projected_[0]), who, 256);
    return;
  }
  // A point every few frames would show its loops as polygons: each span follows the
  // Catmull-Rom curve on its four neighbours in as many straight pieces as keep each
  // within half a pixel of it, one where it is nearly straight, more where a fast
  // stretch bends over a long span.
  TPixelPlace prev = pixel(projected_[0]);
  for (int i = 0; i + 1 < n; ++i) {
    const TProjected& p0 = projected_[size_t(std::max(i - 1, 0))];
    const TProjected& p1 = projected_[size_t(i)];
    const TProjected& p2 = projected_[size_t(i + 1)];
    const TProjected& p3 = projected_[size_t(std::min(i + 2, n - 1))];
    // From full strength at the head to a sixth at the trail's end.
    const int strength = 256 - (n - 2 - i) * 213 / kTrailPoints;
    const TPixelPlace next = pixel(p2);
    // The curve's middle lies (p1 + p2 - p0 - p3) / 16 off the chord's; n pieces each
    // bulge about a 1 / n^2 share of that.
    const double bulge = std::max(std::abs(p1.x + p2.x - p0.x - p3.x), std::abs(p1.y + p2.y - p0.y - p3.y)) / 16;
    const int pieces = bulge <= 0.5 ? 1 : std::min(kMaxPieces, int(std::ceil(std::sqrt(2 * bulge))));
    if (pieces > 1) {
      // P(t) = p1 + t (b + t (c + t d)), 0 .. 1 from p1 to p2.
      const double bx = (p2.x - p0.x) / 2, cx = (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x) / 2,
                   dx = (3 * (p1.x - p2.x) + p3.x - p0.x) / 2;
      const double by = (p2.y - p0.y) / 2, cy = (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y) / 2,
                   dy = (3 * (p1.y - p2.y) + p3.y - p0.y) / 2;
      for (int k = 1; k < pieces; ++k) {
        const double t = double(k) / pieces;
        const TPixelPlace m{RoundPixel(p1.x + t * (bx + t * (cx + t * dx))), RoundPixel(p1.y + t * (by + t * (cy + t * dy))),
                            p1.depth + t * (p2.depth - p1.depth)};
        DrawSegment(prev, m, who, strength);
        prev = m;
      }
    }
    DrawSegment(prev, next, who, strength);
    prev = next;
  }
}

void TSpaceView::RestoreDrawn() {
  // Nothing is drawn outside the plot, and its background is plain paper: filled, not copied.
  const int w = picture_.Width();
  const uint32_t paper = kPaper;
  for (int y = plot_.Top; y < plot_.Bottom; ++y) {
    uint64_t bits = drawn_[size_t(y)];
    if (bits == 0) continue;
    pending_[size_t(y)] |= bits;
    drawn_[size_t(y)] = 0;
    uint32_t* d = picture_.ScanLine(y);
    bits |= (bits << 1) & (bits >> 1);  // a lone group between two is paper already: one fill
    while (bits != 0) {
      const int g0 = std::countr_zero(bits);
      const int g1 = g0 + std::countr_one(bits >> g0);  // the run of groups g0 .. g1 - 1
      bits = g1 >= 64 ? 0 : bits & (~uint64_t(0) << g1);
      int first, end, last0, last1;
      TTouchMap::GroupColumns(g0, w, first, end);
      TTouchMap::GroupColumns(g1 - 1, w, last0, last1);
      if (first < last1) FillPixels(d + first, size_t(last1 - first), paper);
    }
  }
}

void TSpaceView::Render() {
  sinceRender_ = 0;
  if (picture_.Width() == 0 || picture_.Height() == 0) return;
  rendered_ = Angles();
  RestoreDrawn();
  AxisLabel(StateToCube(kSpeedSpan, 0, 0), 0);
  AxisLabel(StateToCube(0, 1, 0), 1);
  AxisLabel(StateToCube(0, 0, 1), 2);
  DrawCube();
  DrawTrail(1);
  DrawTrail(0);
  // Everything drawn goes out with what was restored.
  for (size_t y = 0; y < drawn_.size(); ++y) pending_[y] |= drawn_[y];
  pendingAny_ = true;
}

void TSpaceView::Frame(const TWheelState& wheel, const TWheelState* twin, const TLabSample& newest) {
  if (!twin && count_[1] > 0) count_[1] = 0;
  if (++sinceSample_ < kSampleEvery) return;
  sinceSample_ = 0;
  const TSpacePoint w{newest.speed, newest.comX, float(height_(wheel))};
  if (twin && newest.twin) {
    const TSpacePoint t{newest.twinSpeed, newest.twinComX, float(height_(*twin))};
    Add(w, &t);
  } else {
    Add(w, nullptr);
  }
}

void TSpaceView::Frame(const TWheelState& wheel, const TWheelState* twin) {
  TLabSample s;
  s.speed = wheel.wheelSpeed;
  s.comX = float(CentreOfMassX(wheel));
  s.twin = twin != nullptr;
  if (twin) {
    s.twinSpeed = twin->wheelSpeed;
    s.twinComX = float(CentreOfMassX(*twin));
  }
  Frame(wheel, twin, s);
}

void TSpaceView::Add(const TSpacePoint& wheel, const TSpacePoint* twin) {
  for (int who = 0; who < 2; ++who) {
    const TSpacePoint* p = who ? twin : &wheel;
    if (!p) {
      count_[who] = 0;
      continue;
    }
    head_[who] = (head_[who] + 1) % kTrailPoints;
    trail_[who][size_t(head_[who])] = *p;
    count_[who] = std::min(count_[who] + 1, kTrailPoints);
  }
  if (!dragging_) turnSeconds_ += 0.01 * kSampleEvery;
  if (++sinceRender_ >= kRedrawEvery) {
    Render();
    return;
  }
  // Only the newest segments, at the angles the last picture was drawn with.
  const TLens lens = Lens();
  const TRotation rot(rendered_);
  for (int who = 1; who >= 0; --who) {
    if (count_[who] == 0) continue;
    const TPixelPlace b = Place(At(who, 0), rot, lens);
    const TPixelPlace a = count_[who] > 1 ? Place(At(who, 1), rot, lens) : b;
    DrawSegment(a, b, who, 256);
    // What it drew goes out at the next present: its box, two pixels wide.
    const int x0 = std::max(std::min(a.x, b.x), int(plot_.Left)), x1 = std::min(std::max(a.x, b.x) + 2, int(plot_.Right));
    const int y0 = std::max(std::min(a.y, b.y), int(plot_.Top)), y1 = std::min(std::max(a.y, b.y) + 2, int(plot_.Bottom));
    if (x0 >= x1 || y0 >= y1) continue;
    if (boxCount_ < kBoxes) {
      boxes_[boxCount_++] = Rect(x0, y0, x1, y1);
      continue;
    }
    const uint64_t bits = GroupSpan(x0, x1);
    for (int y = y0; y < y1; ++y) pending_[size_t(y)] |= bits;
    pendingAny_ = true;
  }
}

void TSpaceView::Present(TCanvas& canvas) {
  // The newest segments alone: a few small boxes, copied as they are, so neither the
  // copy nor the damage walks the picture's rows.
  if (!pendingAny_) {
    for (int i = 0; i < boxCount_; ++i) canvas.CopyRect(boxes_[i], picture_.Canvas(), boxes_[i]);
    boxCount_ = 0;
    return;
  }
  pendingAny_ = false;
  for (int i = 0; i < boxCount_; ++i) {
    const uint64_t bits = GroupSpan(boxes_[i].Left, boxes_[i].Right);
    for (int y = boxes_[i].Top; y < boxes_[i].Bottom; ++y) pending_[size_t(y)] |= bits;
  }
  boxCount_ = 0;
  const int h = picture_.Height(), w = picture_.Width();
  present_.Reset(h);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    uint64_t bits = pending_[size_t(y)];
    if (bits == 0) continue;
    any = true;
    pending_[size_t(y)] = 0;
    // A lone unmarked group between marked ones goes too: sixteen more pixels in one
    // copy cost less than a copy and a mark more.
    bits |= (bits << 1) & (bits >> 1);
    while (bits != 0) {
      const int g0 = std::countr_zero(bits);
      const int g1 = g0 + std::countr_one(bits >> g0);
      bits = g1 >= 64 ? 0 : bits & (~uint64_t(0) << g1);
      present_.MarkRow(int64_t(g0) << kGroupShift, std::min<int64_t>(int64_t(g1) << kGroupShift, std::max(w, 1)), y);
    }
  }
  if (any) CopyTouchedPixels(canvas, 0, 0, picture_, present_, none_);
}

void TSpaceView::MouseDown(int x, int y) {
  dragging_ = true;
  dragX_ = x;
  dragY_ = y;
  dragStart_ = Angles();
}

bool TSpaceView::MouseMove(int x, int y) {
  if (!dragging_) return false;
  const TAngles a = Dragged(dragStart_, x - dragX_, y - dragY_, picture_.Width());
  const TAngles now = Angles();
  if (a.yaw == now.yaw && a.pitch == now.pitch) return false;
  yawBase_ = a.yaw - AutoYaw(turnSeconds_);
  pitch_ = a.pitch;
  Render();
  return true;
}

void TSpaceView::MouseUp() { dragging_ = false; }
