// The lab's 3-D view: where the projection puts known points, how it turns by itself and
// under a drag, and what the picture shows of depth, the twin and its own bookkeeping.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lab/LabViews.h"
#include "lab/SpaceView.h"
#include "sim/Measures.h"
#include "sim/WheelState.h"

namespace {

using namespace space;
constexpr double kPi = 3.14159265358979323846;

struct ProjectCase {
  const char* why;
  TVec3 p;
  TAngles a;
  double x, y, depth;  // worked out by hand for the lens below
};

// Centre (100, 100), 50 pixels per cube unit, the eye 5 units in front.
constexpr TLens kLens{100, 100, 50, 5};

TEST(SpaceProjection, known_points_land_where_hand_computation_puts_them) {
  const ProjectCase cases[] = {
      {"the centre stays put", {0, 0, 0}, {0.7, -0.3}, 100, 100, 0},
      {"across, at the centre's depth: scale unchanged", {1, 0, 0}, {0, 0}, 150, 100, 0},
      {"up is up the screen", {0, 1, 0}, {0, 0}, 100, 50, 0},
      {"straight towards the eye: still the centre, nearest", {0, 0, 1}, {0, 0}, 100, 100, 1},
      {"near: perspective 5/4", {1, 0, 1}, {0, 0}, 162.5, 100, 1},
      {"far: perspective 5/6", {-1, 1, -1}, {0, 0}, 100 - 250.0 / 6, 100 - 250.0 / 6, -1},
      {"a quarter yaw turns the front face to the right", {0, 0, 1}, {kPi / 2, 0}, 150, 100, 0},
      {"and the right face to the back", {1, 0, 0}, {kPi / 2, 0}, 100, 100, -1},
      {"seen from above the top comes nearest", {0, 1, 0}, {0, kPi / 2}, 100, 100, 1},
      {"and the front face lies below the centre", {0, 0, 1}, {0, kPi / 2}, 100, 150, 0},
      {"yaw first, then pitch", {0, 0, 1}, {kPi / 2, kPi / 2}, 150, 100, 0},
      {"half a yaw mirrors across", {1, 0.5, 0}, {kPi, 0}, 50, 75, 0},
  };
  for (const ProjectCase& c : cases) {
    const TProjected q = Project(c.p, c.a, kLens);
    EXPECT_NEAR(q.x, c.x, 1e-9) << c.why;
    EXPECT_NEAR(q.y, c.y, 1e-9) << c.why;
    EXPECT_NEAR(q.depth, c.depth, 1e-9) << c.why;
  }
}

TEST(SpaceProjection, turning_keeps_every_distance_from_the_centre) {
  const TVec3 points[] = {{1, 0, 0}, {0.3, -0.8, 0.5}, {-1, 1, -1}, {0.01, 0, -0.9}};
  const TAngles angles[] = {{0.1, 0.2}, {-2.5, 1.5}, {4, -0.7}, {100, 0.01}};
  for (const TVec3& p : points)
    for (const TAngles& a : angles) {
      const TVec3 r = Rotate(p, a);
      EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, p.x * p.x + p.y * p.y + p.z * p.z, 1e-12);
    }
}

TEST(SpaceProjection, the_state_goes_speed_across_height_up_sideways_into_depth) {
  const TVec3 v = StateToCube(2.5, -0.25, 0.75);
  EXPECT_DOUBLE_EQ(v.x, 2.5 / kSpeedSpan);
  EXPECT_DOUBLE_EQ(v.y, 0.75);
  EXPECT_DOUBLE_EQ(v.z, -0.25);
}

TEST(SpaceTurn, the_turn_by_itself_goes_once_round_in_three_minutes) {
  const struct {
    double seconds, yaw;
  } cases[] = {{0, 0}, {45, kPi / 2}, {90, kPi}, {135, 3 * kPi / 2}, {225, kPi / 2}, {-45, 3 * kPi / 2}, {1e6 * 180 + 90, kPi}};
  for (const auto& c : cases) {
    const double a = AutoYaw(c.seconds);
    EXPECT_GE(a, 0) << c.seconds;
    EXPECT_LT(a, 2 * kPi) << c.seconds;
    EXPECT_NEAR(a, c.yaw, 1e-6) << c.seconds;
  }
  // A whole turn comes back to the start (from either side of zero).
  EXPECT_NEAR(std::cos(AutoYaw(180)), 1, 1e-12);
}

TEST(SpaceTurn, a_drag_across_the_view_turns_it_half_round_and_tilts_at_most_a_quarter) {
  const struct {
    const char* why;
    int dx, dy, width;
    double yaw, pitch;  // from a start of (1, 0.2)
  } cases[] = {
      {"no move", 0, 0, 400, 1, 0.2},
      {"the whole width right", 400, 0, 400, 1 + kPi, 0.2},
      {"half the width left", -200, 0, 400, 1 - kPi / 2, 0.2},
      {"down tilts the top nearer", 0, 100, 400, 1, 0.2 + kPi / 4},
      {"far down stops at seen from above", 0, 1000, 400, 1, kPi / 2},
      {"far up stops at seen from below", 0, -1000, 400, 1, -kPi / 2},
      {"a view without width does not divide by it", 1, 0, 0, 1 + kPi, 0.2},
  };
  for (const auto& c : cases) {
    const TAngles a = Dragged(TAngles{1, 0.2}, c.dx, c.dy, c.width);
    EXPECT_NEAR(a.yaw, c.yaw, 1e-12) << c.why;
    EXPECT_NEAR(a.pitch, c.pitch, 1e-12) << c.why;
  }
}

// The height by the angle sum against the measures' bucket-by-bucket sum through the
// library's cosine: the angles cover every quadrant, both signs, the trig kernel's
// reduction limit and beyond it. The float the view keeps differs by a unit of its last
// place at most.
TEST(SpaceState, the_height_is_the_measures_centre_of_mass) {
  const float angles[] = {0.0f, 0.3f, -0.3f, 1.5707964f, 3.1415927f, -2.9f, 4.8f, 6.2831855f, 7.0f, -15.9f, 16.0f, 40.5f, -1e4f};
  const TComHeight height;
  for (float angle : angles)
    for (int fill = 0; fill < 4; ++fill) {
      TWheelState w = LoadTimeWheelState();
      w.wheelAngle = angle;
      for (int k = 0; k < BUCKET_COUNT; ++k)
        w.buckets[k].water = fill == 0 ? 0.0f                       // empty: no centre of mass, 0
                             : fill == 1 ? (k == 4 ? 7.5f : 0.0f)   // one bucket alone: its cosine
                             : fill == 2 ? 10.0f                    // all full: the axle
                                         : float(k * 37 % 11) * 0.913f;
      const double expected = CentreOfMassY(w), got = height(w);
      EXPECT_NEAR(got, expected, 1e-14) << "angle " << angle << " fill " << fill;
      if (std::abs(expected) > 1e-6) {  // off the axle, where the float's sign is sure
        EXPECT_LE(std::abs(std::bit_cast<int32_t>(float(got)) - std::bit_cast<int32_t>(float(expected))), 1)
            << "angle " << angle << " fill " << fill;
      }
      if (fill == 1) {
        EXPECT_NEAR(got, std::cos(4 * double(BUCKET_SPACING) + angle), 1e-12) << angle;
      }
      if (fill == 0) {
        EXPECT_EQ(got, 0.0);
      }
    }
}

// ---- the picture ----

bool Bluish(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 40 && (p & 0xFF) > ((p >> 8) & 0xFF) + 40; }
bool Orangeish(uint32_t p) { return ((p >> 16) & 0xFF) > (p & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 30; }

// Pixels of the cube's part (the legend below it has both colours in its words).
int Count(const TSpaceView& v, bool (*test)(uint32_t)) {
  const TRect a = v.PlotArea();
  int n = 0;
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x) n += test(v.Picture().ScanLine(y)[x]);
  return n;
}

// A view looking straight at the front, with one point of the wheel at p.
struct TOnePoint {
  explicit TOnePoint(TSpacePoint p) {
    view.SetSize(400, 570);
    view.SetAngles(TAngles{0, 0});
    view.Add(p, nullptr);
    view.Render();
  }
  TSpaceView view;
};

// Pixels in the 5 x 5 square round (x, y) that are not paper or grid-coloured.
int TrailPixelsAround(const TBitmap& b, int x, int y, uint32_t* darkest) {
  int n = 0;
  *darkest = 0xFFFFFF;
  for (int yy = y - 2; yy <= y + 2; ++yy)
    for (int xx = x - 2; xx <= x + 2; ++xx) {
      const uint32_t p = b.ScanLine(yy)[xx] & 0xFFFFFF;
      if (!Bluish(p)) continue;
      ++n;
      if ((p >> 16) < (*darkest >> 16)) *darkest = p;
    }
  return n;
}

TEST(SpaceView, a_point_lands_on_its_projected_pixel_and_nearer_is_darker_and_wider) {
  // The same spot on the screen's left half, once on the near face and once on the far.
  const TOnePoint near({-2.5f, 1.0f, 0.3f}), far({-2.5f, -1.0f, 0.3f});
  const TLens lens = near.view.Lens();
  // (The point's frame turned the view a hair by itself.)
  const TProjected qn = Project(StateToCube(-2.5, 1.0, 0.3), near.view.Angles(), lens);
  const TProjected qf = Project(StateToCube(-2.5, -1.0, 0.3), far.view.Angles(), lens);
  uint32_t dn = 0, df = 0;
  const int nn = TrailPixelsAround(near.view.Picture(), int(std::lround(qn.x)), int(std::lround(qn.y)), &dn);
  const int nf = TrailPixelsAround(far.view.Picture(), int(std::lround(qf.x)), int(std::lround(qf.y)), &df);
  EXPECT_TRUE(Bluish(near.view.Picture().ScanLine(int(std::lround(qn.y)))[int(std::lround(qn.x))]));
  EXPECT_TRUE(Bluish(far.view.Picture().ScanLine(int(std::lround(qf.y)))[int(std::lround(qf.x))]));
  EXPECT_GT(nn, nf) << "the near point is drawn wider";
  EXPECT_EQ(nf, 1);
  EXPECT_LT(dn >> 16, df >> 16) << "the near point is stronger, the far one paler";
  // Perspective: the near point lies farther out from the centre than the far one.
  EXPECT_LT(qn.x, qf.x);
}

// Turned any way, the cube keeps its corners inside the plot: each corner's pixel by the
// projection, and in the picture nothing of the cube on the plot's outermost columns
// (where a cut edge would run along them).
TEST(SpaceView, the_cube_keeps_every_corner_inside_the_plot_at_every_angle) {
  for (auto [w, h] : {std::pair{400, 570}, {300, 400}, {570, 400}, {120, 100}}) {
    TSpaceView v;
    v.SetSize(w, h);
    const TRect a = v.PlotArea();
    const TLens lens = v.Lens();
    int worst = 1 << 30;  // the least room left to an edge, pixels
    for (double yaw = 0; yaw < 2 * kPi; yaw += 0.02)
      for (double pitch = -kPitchLimit; pitch <= kPitchLimit + 1e-9; pitch += kPitchLimit / 16)
        for (int c = 0; c < 8; ++c) {
          const TProjected q = Project(TVec3{c & 1 ? 1.0 : -1.0, c & 2 ? 1.0 : -1.0, c & 4 ? 1.0 : -1.0}, TAngles{yaw, pitch}, lens);
          const int x = int(std::lround(q.x)), y = int(std::lround(q.y));
          worst = std::min({worst, x - a.Left, a.Right - 1 - x, y - a.Top, a.Bottom - 1 - y});
        }
    EXPECT_GE(worst, 0) << w << " x " << h;
    EXPECT_LE(worst, 3) << "the cube fills the plot at its widest, " << w << " x " << h;
    // Where the corners reached out furthest before, and the turns near them.
    for (const TAngles& at : {TAngles{5.5, -1.2}, TAngles{5.5, -kPitchLimit}, TAngles{2.4, 0.35}, TAngles{0.8, 0.6}, TAngles{3.9, 0}}) {
      v.SetAngles(at);
      int touched = 0;
      for (int y = a.Top; y < a.Bottom; ++y)
        for (int x : {int(a.Left), int(a.Right) - 1}) touched += (v.Picture().ScanLine(y)[x] & 0xFFFFFF) != lab::kPaper;
      EXPECT_EQ(touched, 0) << w << " x " << h << " at yaw " << at.yaw << ", pitch " << at.pitch;
    }
  }
}

// A segment reaches both its projected ends without a gap, steep or flat, near or far.
TEST(SpaceView, a_segment_joins_its_two_points) {
  const TSpacePoint from{0.0f, 0.0f, 0.0f};
  const TSpacePoint to[] = {{2.0f, 0.0f, 0.1f}, {0.3f, 0.0f, -0.6f}, {-1.7f, 0.9f, 0.4f}, {1.1f, -0.9f, -0.2f}};
  for (const TSpacePoint& p : to) {
    TSpaceView v;
    v.SetSize(400, 570);
    v.SetAngles(TAngles{0, 0});
    v.Add(from, nullptr);
    v.Add(p, nullptr);
    v.Render();
    const TProjected a = Project(StateToCube(from.speed, from.comAcross, from.comUp), v.Angles(), v.Lens());
    const TProjected b = Project(StateToCube(p.speed, p.comAcross, p.comUp), v.Angles(), v.Lens());
    const int ax = int(std::lround(a.x)), ay = int(std::lround(a.y)), bx = int(std::lround(b.x)), by = int(std::lround(b.y));
    EXPECT_TRUE(Bluish(v.Picture().ScanLine(ay)[ax])) << p.speed;
    EXPECT_TRUE(Bluish(v.Picture().ScanLine(by)[bx])) << p.speed;
    // Every column (or row, for a steep one) between them holds a trail pixel.
    const bool flat = std::abs(bx - ax) >= std::abs(by - ay);
    const int n = flat ? std::abs(bx - ax) : std::abs(by - ay);
    for (int k = 0; k <= n; ++k) {
      bool found = false;
      for (int j = -3; j <= 3 && !found; ++j) {
        const int along = flat ? std::min(ax, bx) + k : std::min(ay, by) + k;
        const int x = flat ? along : ax + (bx - ax) * (along - ay) / (by - ay) + j;
        const int y = flat ? (bx == ax ? ay : ay + (by - ay) * (along - ax) / (bx - ax)) + j : along;
        found = Bluish(v.Picture().ScanLine(y)[x]);
      }
      EXPECT_TRUE(found) << "a gap " << k << " of " << n << " along, to speed " << p.speed;
    }
  }
}

// A fast loop with few points on it: the picture follows the curve through them, worked
// out here densely from the projected points, both ways round: no part of the curve
// without a trail pixel beside it (the straight chords of a coarse drawing leave the
// curve by several pixels), no trail pixel away from the curve.
TEST(SpaceView, a_fast_stretch_is_drawn_along_its_curve_not_as_corners) {
  TSpaceView v;
  v.SetSize(400, 570);
  std::vector<TSpacePoint> points;
  for (int k = 0; k <= 16; ++k)  // two loops of eight points, flat on the front face
    points.push_back({float(4.5 * std::cos(k * kPi / 4)), 0.0f, float(0.9 * std::sin(k * kPi / 4))});
  for (const TSpacePoint& p : points) v.Add(p, nullptr);
  v.SetAngles(TAngles{0, 0});
  std::vector<TProjected> q;
  for (const TSpacePoint& p : points) q.push_back(Project(StateToCube(p.speed, p.comAcross, p.comUp), v.Angles(), v.Lens()));
  // Catmull-Rom through q, the ends' missing neighbours taken as the ends themselves.
  std::vector<std::pair<double, double>> curve;
  const int n = int(q.size());
  for (int i = 0; i + 1 < n; ++i) {
    const TProjected &p0 = q[size_t(std::max(i - 1, 0))], &p1 = q[size_t(i)], &p2 = q[size_t(i + 1)],
                     &p3 = q[size_t(std::min(i + 2, n - 1))];
    for (int s = 0; s < 200; ++s) {
      const double t = s / 200.0, t2 = t * t, t3 = t2 * t;
      auto at = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - 3 * c + d - a) * t3);
      };
      curve.push_back({at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y)});
    }
  }
  const TBitmap& b = v.Picture();
  int bare = 0, stray = 0;
  for (auto [x, y] : curve) {
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx)
        found = Bluish(b.ScanLine(int(std::lround(y)) + dy)[int(std::lround(x)) + dx]);
    bare += !found;
  }
  const TRect a = v.PlotArea();
  for (int y = a.Top; y < a.Bottom; ++y)
    for (int x = a.Left; x < a.Right; ++x) {
      if (!Bluish(b.ScanLine(y)[x])) continue;
      double nearest = 1e9;
      for (auto [cx, cy] : curve) nearest = std::min(nearest, std::max(std::abs(cx - x), std::abs(cy - y)));
      stray += nearest > 1.5;
    }
  EXPECT_EQ(bare, 0) << "of " << curve.size() << " places along the curve";
  EXPECT_EQ(stray, 0);
}

// A wandering state, fed through the view's own sampling.
std::vector<TSpacePoint> Wander(int n) {
  std::vector<TSpacePoint> v;
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    v.push_back({float(4 * std::sin(t)), float(0.8 * std::sin(1.3 * t)), float(0.7 * std::cos(0.7 * t))});
  }
  return v;
}

// Views too small for their cube, or for anything, draw what fits and nothing outside.
TEST(SpaceView, a_view_too_small_for_its_cube_draws_without_fault) {
  const std::vector<TSpacePoint> points = Wander(100);
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {10, 10}, {400, 60}, {400, 71}, {30, 570}}) {
    TSpaceView v;
    v.SetSize(w, h);
    TBitmap screen;
    screen.SetSize(w, h);
    for (const TSpacePoint& p : points) {
      v.Add(p, &p);
      v.Present(screen.Canvas());
    }
    v.MouseDown(0, 0);
    v.MouseMove(5, 5);
    v.MouseUp();
    EXPECT_EQ(v.Picture().Width(), w);
    EXPECT_EQ(v.Picture().Height(), h);
    const TRect a = v.PlotArea();
    // Outside the plot the picture is its background, the title and the legend, whatever was drawn.
    TSpaceView empty;
    empty.SetSize(w, h);
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (y < a.Top || y >= a.Bottom || x < a.Left || x >= a.Right)
          differ += v.Picture().ScanLine(y)[x] != empty.Picture().ScanLine(y)[x];
    EXPECT_EQ(differ, 0) << w << " x " << h;
  }
}

// What the view presents is its picture, whichever way each frame was drawn (the
// newest segment alone, or all afresh) and however many came between presents, and a
// picture drawn afresh over an old one leaves nothing of it.
TEST(SpaceView, presenting_keeps_the_screen_equal_to_the_picture_and_redrawing_leaves_no_trace) {
  TSpaceView a;
  a.SetSize(300, 400);
  TBitmap screen;
  screen.SetSize(300, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x) screen.ScanLine(y)[x] = 0x00123456;  // sentinel
  const std::vector<TSpacePoint> points = Wander(1200);
  for (size_t i = 0; i < points.size(); ++i) {
    const TSpacePoint twin{points[i].speed * 0.9f, -points[i].comAcross, points[i].comUp};
    a.Add(points[i], i > 600 ? &twin : nullptr);
    // Later on, several points between presents: more new segments than are kept apart.
    const bool check = i % 97 == 0 || i == points.size() - 1;
    if (i < 800 || i % 11 == 0 || check) a.Present(screen.Canvas());
    if (check) {
      int differ = 0;
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 300; ++x) differ += screen.ScanLine(y)[x] != a.Picture().ScanLine(y)[x];
      ASSERT_EQ(differ, 0) << "after point " << i;
    }
  }
  // The points still in the trail, drawn on a fresh view at the same angles.
  TSpaceView b;
  b.SetSize(300, 400);
  for (size_t i = points.size() - TSpaceView::kTrailPoints; i < points.size(); ++i) {
    const TSpacePoint twin{points[i].speed * 0.9f, -points[i].comAcross, points[i].comUp};
    b.Add(points[i], i > 600 ? &twin : nullptr);
  }
  a.SetAngles(TAngles{0.4, 0.3});
  b.SetAngles(TAngles{0.4, 0.3});
  int differ = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x) differ += a.Picture().ScanLine(y)[x] != b.Picture().ScanLine(y)[x];
  EXPECT_EQ(differ, 0);
  EXPECT_GT(Count(a, Orangeish), 50) << "the twin in its own colour";
}

TEST(SpaceView, a_new_twin_drops_the_old_ones_trail_and_a_new_run_both) {
  TSpaceView v;
  v.SetSize(400, 570);
  v.Follow(1, 1);
  const std::vector<TSpacePoint> points = Wander(300);
  for (const TSpacePoint& p : points) v.Add(p, &p);
  v.Render();
  EXPECT_EQ(v.TrailSize(0), 300);
  EXPECT_EQ(v.TrailSize(1), 300);
  v.Follow(1, 1);  // the same run and twin: both kept
  EXPECT_EQ(v.TrailSize(1), 300);
  v.Follow(1, 2);
  EXPECT_EQ(v.TrailSize(0), 300);
  EXPECT_EQ(v.TrailSize(1), 0);
  EXPECT_EQ(Count(v, Orangeish), 0);
  EXPECT_GT(Count(v, Bluish), 200);
  v.Follow(2, 2);
  EXPECT_EQ(v.TrailSize(0), 0);
  EXPECT_EQ(Count(v, Bluish), 0);
  // The trail keeps its length however long the run.
  for (int i = 0; i < 3; ++i)
    for (const TSpacePoint& p : points) v.Add(p, nullptr);
  EXPECT_EQ(v.TrailSize(0), TSpaceView::kTrailPoints);
}

TEST(SpaceView, it_turns_by_itself_with_the_running_frames_but_not_while_dragged) {
  TSpaceView v;
  v.SetSize(400, 570);
  TWheelState w{};
  w.wheelSpeed = 1;
  const double yaw0 = v.Angles().yaw;
  for (int i = 0; i < 4500; ++i) v.Frame(w, nullptr);  // 45 simulated seconds
  EXPECT_NEAR(v.TurnSeconds(), 45, 1e-9);
  EXPECT_NEAR(std::remainder(v.Angles().yaw - yaw0, 2 * kPi), kPi / 2, 1e-9);
  EXPECT_EQ(v.TrailSize(0), TSpaceView::kTrailPoints) << "15 s of points kept";

  // A drag of a quarter of the width turns a quarter of half round; frames meanwhile
  // do not turn it further; after it the turn goes on from there.
  v.MouseDown(200, 300);
  const TAngles start = v.Angles();
  EXPECT_TRUE(v.MouseMove(300, 300));
  EXPECT_FALSE(v.MouseMove(300, 300)) << "no move, nothing drawn";
  EXPECT_NEAR(v.Angles().yaw - start.yaw, kPi / 4, 1e-9);
  for (int i = 0; i < 400; ++i) v.Frame(w, nullptr);
  EXPECT_NEAR(v.Angles().yaw - start.yaw, kPi / 4, 1e-9);
  v.MouseUp();
  EXPECT_FALSE(v.MouseMove(350, 350)) << "a move without the button turns nothing";
  for (int i = 0; i < 400; ++i) v.Frame(w, nullptr);
  EXPECT_NEAR(v.Angles().yaw - start.yaw, kPi / 4 + AutoYaw(4), 1e-9);
}

}  // namespace
