#include "instruments/Speedometer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/Trig.h"

void TSpeedometer::Create() {
  Free();
  // Used when the window has no paint box to take the size from.
  int w = 181, h = 105;
  if (box_ != nullptr) {
    w = box_->Width();
    h = box_->Height();
  }
  face_ = new TBitmap();
  face_->PixelFormat = pf32bit;
  face_->SetSize(w, h);
  DrawFace();
}

void TSpeedometer::Free() {
  delete face_;
  face_ = nullptr;
}

namespace {

// Pivot of the needle; a point at angle theta (0 = left of the pivot, 90 = above it) and
// radius r lies at (pivotX - r cos theta, pivotY - r sin theta).
constexpr int kPivotX = 90;
constexpr int kPivotY = 95;
constexpr long double kNeedleLength = 75.0L;

struct TDialAngle {
  float sine;
  float cosine;
};

// Degrees to radians with the model's factor; the radians and their sine and cosine are
// held in single precision, as the dial's points were always computed.
TDialAngle DialAngle(long double degrees) {
  const float radians = float(degrees * DEG_TO_RAD);
  return TDialAngle{float(SinL(radians)), float(CosL(radians))};
}

TPoint DialPoint(const TDialAngle& a, long double rx, long double ry) {
  return TPoint{int(rintl(kPivotX - rx * a.cosine)), int(rintl(kPivotY - ry * a.sine))};
}

}  // namespace

TPoint SpeedNeedleEnd(float speed) {
  // Not limited to the scale: past 5 the needle keeps turning.
  return DialPoint(DialAngle(24.0L * fabsf(speed) + 30.0L), kNeedleLength, kNeedleLength);
}

TPoint DialTickInner(int i) { return DialPoint(DialAngle(30 + 12 * i), 75.0L, 75.0L); }
TPoint DialTickOuter(int i) { return DialPoint(DialAngle(30 + 12 * i), 80.0L, 80.0L); }

TPoint DialNumeralCorner(int n) {
  // The extra -n moves the higher numerals a little to the left.
  const TPoint p = DialPoint(DialAngle(30 + 24 * n), 90.0L, 95.0L);
  return TPoint{p.X - n, p.Y};
}

void TSpeedometer::DrawFace() {
  if (face_ == nullptr) return;
  TCanvas& c = face_->Canvas();

  c.Brush.Style = bsSolid;
  c.Brush.Color = SwapRedBlue(0xFFFFF0);
  c.FillRect(Rect(0, 0, face_->Width(), face_->Height()));

  c.Pen.Color = clBlack;
  c.Pen.Width = 1;
  c.Brush.Color = clBlack;
  c.Ellipse(84, 89, 97, 102);

  c.Pen.Width = 2;
  c.Font.Name = "arial";
  c.Font.Bold = true;
  c.Font.Height = 14;
  c.Font.Color = clBlack;
  c.Brush.Style = bsClear;

  // Ten chords between the ticks' inner points form the arc of the scale.
  for (int i = 0; i <= 10; ++i) {
    const TPoint p = DialTickInner(i);
    const TPoint q = DialTickOuter(i);
    if (i == 0) c.MoveTo(p.X, p.Y);
    else c.LineTo(p.X, p.Y);
    c.LineTo(q.X, q.Y);
    c.MoveTo(p.X, p.Y);
  }

  for (int n = 0; n <= 5; ++n) {
    const TPoint p = DialNumeralCorner(n);
    c.TextOut(p.X, p.Y, std::string(1, char('0' + n)));
  }

  c.Font.Height = 12;
  c.Font.Color = SwapRedBlue(0xA00000);
  c.TextOut(0, 0, "speed");
  c.TextOut(0, 10, "(m/sec)");
}

namespace {

// The pixels the needle from the pivot to end can cover: the 3-pixel pen reaches a pixel
// beyond its line, and the box keeps one more.
TRect NeedleBox(TPoint end) {
  return Rect(std::min(kPivotX, end.X) - 2, std::min(kPivotY, end.Y) - 2, std::max(kPivotX, end.X) + 3,
              std::max(kPivotY, end.Y) + 3);
}

}  // namespace

void TSpeedometer::Show(float speed) {
  TPaintBox* box = box_;
  if (box == nullptr) return;
  TCanvas& c = box->Canvas();
  const TPoint e = SpeedNeedleEnd(speed);
  if (face_ != nullptr) {
    const bool onFace = shown_.valid && shown_.box == box && shown_.face == face_->Id() &&
                        shown_.faceChanges == face_->Changes();
    if (face_->Transparent) {
      c.Draw(0, 0, *face_);
    } else if (onFace) {
      const TRect under = Intersect(NeedleBox(shown_.end), Rect(0, 0, face_->Width(), face_->Height()));
      const bool moved = shown_.end.X != e.X || shown_.end.Y != e.Y;
      if (moved && !under.IsEmpty()) c.CopyRect(under, face_->Canvas(), under);
    } else {
      // Only the needle moves; the rest of the face is not presented again.
      CopyChangedPixels(c, 0, 0, *face_);
    }
    shown_ = TShownNeedle{box, face_->Id(), face_->Changes(), e, !face_->Transparent};
  }

  c.Pen.Color = SwapRedBlue(0xA00000);
  c.Pen.Width = 3;
  c.MoveTo(kPivotX, kPivotY);
  c.LineTo(e.X, e.Y);
  c.Pen.Color = SwapRedBlue(0xFFFF00);
  c.Pen.Width = 1;
  c.MoveTo(kPivotX, kPivotY);
  c.LineTo(e.X, e.Y);
}

void TSpeedometer::Paint(const TWheelState& w) {
  shown_.valid = false;
  Show(w.wheelSpeed);
}
