// The lab's 3-D view: the state as a point in (signed speed, centre of mass across,
// centre of mass up), speed across the screen and the centre of mass's height up it, so
// the front view is the textbook's butterfly and a quarter turn shows the centre of mass
// alone. The picture turns slowly by itself while the wheel runs and follows a drag;
// nearer points are drawn brighter and wider, farther ones paler, and the trail fades
// with age towards the paper.
//
// Every point adds and presents only its newest segment; the whole picture is drawn
// afresh a few times a second (or at once for a drag), restoring and presenting only
// the column groups that were drawn, so it costs the frame no more than the flat
// butterfly does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Damage.h"
#include "platform/Graphics.h"
#include "sim/WheelState.h"
struct TLabSample;

namespace space {

// A point in the view's cube, each coordinate -1 .. 1 at the cube's faces: x across
// (right), y up, z towards the viewer.
struct TVec3 {
  double x = 0, y = 0, z = 0;
};

// Yaw turns about the cube's up axis (positive: the front face turns to the right);
// pitch tilts the cube's top towards the viewer (positive: seen from above).
struct TAngles {
  double yaw = 0, pitch = 0;  // radians
};

// Where the cube lands: its centre at (cx, cy), scale pixels per cube unit at the
// centre's depth, the eye distance cube units in front of the centre.
struct TLens {
  double cx = 0, cy = 0, scale = 1, distance = 5;
};

// A projected point: pixel position and depth, -1 .. 1 across the cube (+1 nearest).
struct TProjected {
  double x = 0, y = 0, depth = 0;
};

// Speed shown from -kSpeedSpan to kSpeedSpan rad/s across the cube; the centre of mass
// -1 .. 1 rim radii on the other two axes.
constexpr double kSpeedSpan = 5.0;
// The turn by itself, rad/s of simulated time: once round in three minutes, slow enough
// that a picture drawn afresh two and a half times a second moves less than a degree.
constexpr double kAutoTurnRate = 6.283185307179586 / 180.0;
// A drag across the whole view turns it half round; pitch stays within a quarter turn.
constexpr double kPitchLimit = 1.5707963267948966;

// The turn of given angles as a matrix, worked out once for the many points of a picture.
struct TRotation {
  explicit TRotation(const TAngles& a);
  double xx, xz, yx, yy, yz, zx, zy, zz;
};

TVec3 StateToCube(double speed, double comAcross, double comUp);
TVec3 Rotate(const TVec3& p, const TAngles& a);
TVec3 Rotate(const TVec3& p, const TRotation& r);
TProjected Project(const TVec3& p, const TAngles& a, const TLens& lens);
TProjected Project(const TVec3& p, const TRotation& r, const TLens& lens);
// The yaw the view has turned by itself after seconds of running, 0 .. 2 pi.
double AutoYaw(double seconds);
// The angles after a drag of (dx, dy) pixels from start on a view width pixels wide:
// right turns the front to the right, down tilts the top towards the viewer.
TAngles Dragged(const TAngles& start, int dx, int dy, int width);

}  // namespace space

// One wheel's state as the 3-D view shows it.
struct TSpacePoint {
  float speed = 0;      // rad/s, clockwise positive
  float comAcross = 0;  // rim radii, right of the axle positive
  float comUp = 0;      // rim radii, above the axle positive
};
// The centre of mass as the lab computes it for its butterfly.
TSpacePoint SpacePointOf(const TWheelState& w);
// CentreOfMassY through the angle sum: the buckets' offsets' trig worked out once, so a
// wheel costs two trig calls instead of one a bucket (the library's were over a fifth of
// the view's frame). It agrees to a few units of the last place of a double.
class TComHeight {
 public:
  TComHeight();
  double operator()(const TWheelState& w) const;  // rim radii, above the axle positive

 private:
  long double cos_[BUCKET_COUNT], sin_[BUCKET_COUNT];
};

class TSpaceView {
 public:
  // A point every few frames: a loop of the attractor still gets some thirty points.
  static constexpr int kSampleEvery = 5;
  // Points kept per wheel: 15 simulated seconds.
  static constexpr int kTrailPoints = 1500 / kSampleEvery;
  // Points between pictures drawn afresh (the turn and the fade); in between only the
  // newest segment is added.
  static constexpr int kRedrawEvery = 8;
  // Straight pieces a span of the trail's curve is drawn in at most.
  static constexpr int kMaxPieces = 12;

  TSpaceView();
  void SetSize(int width, int height);
  // Drops the trails: a new run. The twin's alone: a new twin.
  void Clear();
  void ClearTwin();
  // Keeps the trails of this run and twin (a record's RunId and TwinId), drops others',
  // and draws the picture afresh.
  void Follow(uint32_t runId, uint32_t twinId);
  // One frame of the wheel (and of the twin, null when none runs); every kSampleEvery-th
  // frame becomes a point.
  void Frame(const TWheelState& wheel, const TWheelState* twin);
  // The same with the speeds and the centre of mass across that the lab's record took
  // of this frame (its newest sample), so only the height is worked out here.
  void Frame(const TWheelState& wheel, const TWheelState* twin, const TLabSample& newest);
  // One point of the wheel (and of the twin).
  void Add(const TSpacePoint& wheel, const TSpacePoint* twin);
  // Copies what changed since the last call onto canvas at (0, 0).
  void Present(TCanvas& canvas);
  // Draws the whole picture afresh now.
  void Render();

  // Dragging: true when the angles changed (the picture is drawn afresh then).
  void MouseDown(int x, int y);
  bool MouseMove(int x, int y);
  void MouseUp();
  bool Dragging() const { return dragging_; }

  space::TAngles Angles() const;
  // Angles set by hand (the turn by itself goes on from them).
  void SetAngles(const space::TAngles& a);
  space::TLens Lens() const;
  // The cube's part of the picture (the title above it, the legend below).
  TRect PlotArea() const { return plot_; }
  // Seconds the view has turned by itself (running frames, not while dragged).
  double TurnSeconds() const { return turnSeconds_; }
  int TrailSize(int who) const { return count_[who]; }
  const TBitmap& Picture() const { return picture_; }

 private:
  struct TPixelPlace {
    int x, y;
    double depth;
  };
  void DrawBackground();
  void RestoreDrawn();
  void DrawCube();
  void DrawTrail(int who);
  void DrawSegment(const TPixelPlace& a, const TPixelPlace& b, int who, int strength);
  void Line(int x0, int y0, int x1, int y1, uint32_t pixel, bool wide);
  void Plot(int x, int y, uint32_t pixel);
  void MarkText(int x, int y, int w, int h);
  void AxisLabel(const space::TVec3& at, int which);
  static TPixelPlace Place(const TSpacePoint& p, const space::TRotation& r, const space::TLens& lens);
  const TSpacePoint& At(int who, int age) const;  // age 0 the newest

  TComHeight height_;
  TBitmap picture_, background_;
  TBitmap labels_[3];  // the axes' names on paper
  uint32_t shades_[2][257];  // each trail's colour on paper by strength 0 .. 256
  std::vector<space::TProjected> projected_;  // a trail's points while it is drawn
  // Column groups of 16 per row (as TTouchMap counts them): drawn over the paper since
  // it was last restored, and changed since the last present.
  std::vector<uint64_t> drawn_, pending_;
  bool pendingAny_ = false;
  // Boxes changed since the last present beside the groups, while they are few.
  static constexpr int kBoxes = 8;
  TRect boxes_[kBoxes];
  int boxCount_ = 0;
  TTouchMap present_, none_;
  TRect plot_{};  // the cube's part of the picture
  std::vector<TSpacePoint> trail_[2];
  int head_[2] = {};   // slot of the newest point
  int count_[2] = {};
  double turnSeconds_ = 0;
  double yawBase_ = -0.5, pitch_ = 0.35;  // radians
  int sinceRender_ = 0;
  int sinceSample_ = 0;
  uint32_t runId_ = ~0u, twinId_ = ~0u;
  bool dragging_ = false;
  int dragX_ = 0, dragY_ = 0;
  space::TAngles dragStart_;
  space::TAngles rendered_;  // the angles the picture was last drawn at
};
