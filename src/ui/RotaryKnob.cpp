#include "ui/RotaryKnob.h"

#include <cmath>
#include <numbers>

namespace {
// Distance along the circumference, from the cylinder's top, of the pixel row (or
// column) k of a cylinder of radius a seen edge-on: a times arccos((a - k) / a).
int ArcOf(int k, int a) {
  long double angle;
  if (k == a) {
    angle = std::numbers::pi_v<long double> / 2.0L;
  } else {
    const long double d = static_cast<long double>(a - k);
    const long double ra = static_cast<long double>(a);
    angle = atanl(sqrtl(ra * ra - d * d) / d);
    if (d < 0.0L) angle += std::numbers::pi_v<long double>;
  }
  return static_cast<int>(rintl(static_cast<long double>(a) * angle));
}

}  // namespace

TRotaryKnob::TRotaryKnob(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(Left(), Top(), 30, 120);
}

TRotaryKnob::~TRotaryKnob() { buttonBitmap.reset(); }

void TRotaryKnob::SetOrientation(TKnobOrientation value) {
  const bool swap = (value == koHorizontal && Width() < Height()) || (value == koVertical && Height() < Width());
  if (swap) SetBounds(Left(), Top(), Height(), Width());
  orientation_ = value;
  PaintButton();
}

void TRotaryKnob::SetBordercolor1(TColor value) {
  bordercolor1_ = value;
  PaintButton();
}

void TRotaryKnob::SetBordercolor2(TColor value) {
  bordercolor2_ = value;
  PaintButton();
}

void TRotaryKnob::SetCylinderColor(TColor value) {
  cylinderColor_ = value;
  PaintButton();
}

void TRotaryKnob::SetBorderwidth(uint8_t value) {
  // A bevel of half the width or more would cover the whole knob.
  borderwidth_ = value < Width() / 2 ? value : 0;
  PaintButton();
}

void TRotaryKnob::SetNotchwidth(uint8_t value) {
  notchwidth_ = value;
  PaintButton();
}

void TRotaryKnob::SetNotchSpacing(uint8_t value) {
  notchSpacing_ = value;
  PaintButton();
}

void TRotaryKnob::SetNotchColor(TColor value) {
  notchColor_ = value;
  PaintButton();
}

void TRotaryKnob::SetPosition(uint8_t value) {
  // Not clamped: stored settings apply position before maximum.
  position_ = value;
  pixelPosition_ = static_cast<int16_t>(int(value) * int(pixelratio_));
  PaintButton();
}

void TRotaryKnob::SetMaximum(uint8_t value) {
  maximum_ = value;
  if (maximum_ < position_) {
    position_ = maximum_;
    pixelPosition_ = static_cast<int16_t>(int(maximum_) * int(pixelratio_));
  }
  pixelMaximum_ = static_cast<int16_t>(int(pixelratio_) * (int(maximum_) + 1) - 1);
  PaintButton();
}

void TRotaryKnob::SetPixelratio(uint8_t value) {
  pixelratio_ = value;
  pixelPosition_ = static_cast<int16_t>(int(position_) * int(value));
  pixelMaximum_ = static_cast<int16_t>(int(value) * (int(maximum_) + 1) - 1);
  PaintButton();
}

void TRotaryKnob::PaintButton() {
  const int W = Width();
  const int H = Height();
  // Kept between paints; only a change of the control's size resizes it.
  if (!buttonBitmap) {
    buttonBitmap = std::make_unique<TBitmap>();
    buttonBitmap->PixelFormat = pf32bit;
  }
  if (buttonBitmap->Width() != W) buttonBitmap->SetWidth(W);
  if (buttonBitmap->Height() != H) buttonBitmap->SetHeight(H);

  TCanvas& c = buttonBitmap->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = cylinderColor_;
  c.FillRect(Rect(0, 0, W, H));
  c.Pen.Width = 1;

  for (int i = 0; i < borderwidth_; ++i) {
    c.Pen.Color = bordercolor1_;
    c.MoveTo(W - 1 - i, i);
    c.LineTo(i, i);
    c.LineTo(i, H - 1 - i);
    c.Pen.Color = bordercolor2_;
    c.LineTo(W - 1 - i, H - 1 - i);
    c.LineTo(W - 1 - i, i);
  }

  c.Pen.Color = notchColor_;
  const int b = borderwidth_;
  const int period = int(notchSpacing_) + int(notchwidth_);
  if (period == 0) {
    // No rib pattern can be formed; a plain cylinder rather than a division by zero.
  } else if (orientation_ == koVertical) {
    const int a = H / 2;
    for (int j = b; j <= H - b - 1; ++j) {
      if ((ArcOf(j, a) + pixelPosition_) % period < notchwidth_) {
        c.MoveTo(b, j);
        c.LineTo(W - b, j);
      }
    }
  } else {
    // The phase runs from the top step down, so dragging right moves the ribs right.
    const int a = W / 2;
    const int q = int(pixelMaximum_) - int(pixelPosition_);
    for (int i = b; i <= W - b - 1; ++i) {
      if ((q + ArcOf(i, a)) % period < notchwidth_) {
        c.MoveTo(i, b);
        c.LineTo(i, H - b);
      }
    }
  }

  if (onButtonPaint) onButtonPaint(this);
  Canvas().Draw(0, 0, *buttonBitmap);
}

void TRotaryKnob::Paint() { PaintButton(); }

void TRotaryKnob::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  dragging = true;
  lastX = static_cast<int16_t>(x);
  lastY = static_cast<int16_t>(y);
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TRotaryKnob::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging) return;
  const int dx = x - lastX;
  const int dy = y - lastY;
  lastX = static_cast<int16_t>(x);
  lastY = static_cast<int16_t>(y);
  MoveBy(orientation_ == koHorizontal ? dx : -dy);
}

void TRotaryKnob::MouseWheel(TShiftState shift, int wheelDelta, int x, int y) {
  TGraphicControl::MouseWheel(shift, wheelDelta, x, y);
  // Bounded so a burst of notches cannot overflow the pixel arithmetic.
  if (wheelDelta > 100) wheelDelta = 100;
  if (wheelDelta < -100) wheelDelta = -100;
  if (wheelDelta != 0) MoveBy(wheelDelta * int(pixelratio_));
}

void TRotaryKnob::MoveBy(int travel) {
  // Pointer up raises a vertical knob; clamping on every move means travel beyond
  // either end is never stored up.
  int p = pixelPosition_;
  p += travel;
  if (p < 0)
    p = 0;
  else if (p > pixelMaximum_)
    p = pixelMaximum_;
  pixelPosition_ = static_cast<int16_t>(p);
  const int n = pixelratio_ ? p / pixelratio_ : 0;
  if (n != position_) {
    position_ = static_cast<uint8_t>(n);
    if (onChange) onChange(this, position_);
  }
  // Also without a new step: the ribs follow every pixel of motion.
  PaintButton();
}

void TRotaryKnob::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  dragging = false;
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TRotaryKnob::MouseEnter() {
  TGraphicControl::MouseEnter();
  if (OnEnter && !ComponentStateDesigning) OnEnter(this);
}

void TRotaryKnob::MouseLeave() {
  TGraphicControl::MouseLeave();
  if (OnLeave && !ComponentStateDesigning) OnLeave(this);
}
