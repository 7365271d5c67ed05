// The speedometer: a 120-degree dial from 0 to 5 over a pivot, with a needle for the
// magnitude of the wheel's speed.
#pragma once

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Types.h"
#include "sim/WheelState.h"

// Dial geometry, in pixels of the dial: where the needle for a speed ends, the inner and
// outer points of tick i (0 .. 10, every half unit), the top-left corner of numeral n (0 .. 5).
TPoint SpeedNeedleEnd(float speed);
TPoint DialTickInner(int i);
TPoint DialTickOuter(int i);
TPoint DialNumeralCorner(int n);

class TSpeedometer {
 public:
  TSpeedometer() = default;
  TSpeedometer(const TSpeedometer&) = delete;
  TSpeedometer& operator=(const TSpeedometer&) = delete;
  ~TSpeedometer() { Free(); }

  // The paint box it draws on (speedDial), or null.
  void Bind(TPaintBox* box) { box_ = box; }
  // Makes the face the size of the paint box and paints it; frees it (null after).
  void Create();
  void Free();
  // The dial face, painted only by DrawFace.
  TBitmap* Face() const { return face_; }
  // Paints the face (once, at start-up).
  void DrawFace();
  // Copies the face to the paint box and draws the needle for |speed| over it.
  void Show(float speed);
  // Paint handler of speedDial: the face with the needle for the wheel's speed.
  void Paint(const TWheelState& w);

 private:
  TPaintBox* box_ = nullptr;
  TBitmap* face_ = nullptr;
  // The needle Show last drew over the whole face, so the next call need only put the
  // face back under it: looking through the whole face every frame costs more than the
  // rest of the dial. Anything else that paints the dial goes through Paint, which
  // forgets it.
  struct TShownNeedle {
    const TPaintBox* box = nullptr;
    uint64_t face = 0, faceChanges = 0;
    TPoint end{};
    bool valid = false;
  } shown_;
};
