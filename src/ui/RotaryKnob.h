// A knob seen edge-on, like a thumb wheel: a ribbed cylinder in a bevelled frame,
// dragged along one axis to step an integer position between 0 and maximum.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Controls.h"
#include "platform/Graphics.h"

enum TKnobOrientation : uint8_t { koHorizontal = 0, koVertical = 1 };

using TRotationChange = std::function<void(TObject* source, uint8_t position)>;
using TKnobPaintEvent = std::function<void(TObject* source)>;

class TRotaryKnob : public TGraphicControl {
 public:
  explicit TRotaryKnob(TComponent* owner);
  ~TRotaryKnob() override;

  // Published properties; every setter but the events' ends by repainting at once.
  TKnobOrientation orientation() const { return orientation_; }
  void SetOrientation(TKnobOrientation value);
  TColor bordercolor1() const { return bordercolor1_; }
  void SetBordercolor1(TColor value);
  TColor bordercolor2() const { return bordercolor2_; }
  void SetBordercolor2(TColor value);
  TColor cylinderColor() const { return cylinderColor_; }
  void SetCylinderColor(TColor value);
  uint8_t borderwidth() const { return borderwidth_; }
  void SetBorderwidth(uint8_t value);
  uint8_t notchwidth() const { return notchwidth_; }
  void SetNotchwidth(uint8_t value);
  uint8_t notchSpacing() const { return notchSpacing_; }
  void SetNotchSpacing(uint8_t value);
  TColor notchColor() const { return notchColor_; }
  void SetNotchColor(TColor value);
  uint8_t position() const { return position_; }
  void SetPosition(uint8_t value);  // no clamping to maximum, no onChange
  uint8_t maximum() const { return maximum_; }
  void SetMaximum(uint8_t value);
  uint8_t pixelratio() const { return pixelratio_; }
  void SetPixelratio(uint8_t value);

  int16_t pixelPosition() const { return pixelPosition_; }
  int16_t pixelMaximum() const { return pixelMaximum_; }
  bool isDragging() const { return dragging; }

  // The picture being composed; null before the first paint. An onButtonPaint handler
  // draws on it before it is copied to the screen.
  TBitmap* ButtonBitmap() const { return buttonBitmap.get(); }

  TNotifyEvent OnEnter;
  TNotifyEvent OnLeave;
  TRotationChange onChange;  // only from dragging or the wheel, after position has changed
  TKnobPaintEvent onButtonPaint;

  // Composes the picture off-screen and copies it to the control's canvas.
  void PaintButton();

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // One notch moves the knob as a drag of pixelratio pixels does (away from the user:
  // up or right), firing onChange the same way.
  void MouseWheel(TShiftState shift, int wheelDelta, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  // Moves the ribs by travel pixels (positive raises), steps the position, repaints.
  void MoveBy(int travel);
  std::unique_ptr<TBitmap> buttonBitmap;
  bool dragging = false;
  int16_t lastX = 0;
  int16_t lastY = 0;
  TKnobOrientation orientation_ = koVertical;
  TColor bordercolor1_ = 0x404040;
  TColor bordercolor2_ = 0x808080;
  TColor cylinderColor_ = 0xC0C0C0;
  uint8_t borderwidth_ = 2;
  uint8_t notchwidth_ = 5;
  uint8_t notchSpacing_ = 5;
  TColor notchColor_ = 0x000000;
  uint8_t pixelratio_ = 10;
  int16_t pixelPosition_ = 0;
  int16_t pixelMaximum_ = 105;
  uint8_t position_ = 0;
  uint8_t maximum_ = 10;
};
