// The speedometer: a 120-degree dial from 0 to 5 over a pivot, with a needle for the
// magnitude of the wheel's speed.
#pragma once

#include "platform/Graphics.h"
#include "platform/Types.h"

// The dial face, the size of speedDial, painted only by DrawSpeedDial.
extern TBitmap* dialBitmap;
// Creates dialBitmap and paints the face; frees it (null after).
void CreateDialBitmap();
void FreeDialBitmap();

// Dial geometry, in pixels of the dial: where the needle for a speed ends, the inner and
// outer points of tick i (0 .. 10, every half unit), the top-left corner of numeral n (0 .. 5).
TPoint SpeedNeedleEnd(float speed);
TPoint DialTickInner(int i);
TPoint DialTickOuter(int i);
TPoint DialNumeralCorner(int n);

// Paints the face into dialBitmap (once, at start-up).
void DrawSpeedDial();
// Copies the face to speedDial and draws the needle for |speed| over it.
void ShowSpeed(float speed);
// Paint handler of speedDial: the face with the needle for the current wheel speed.
void SpeedDialPaint();
