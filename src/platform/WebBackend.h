// The page's backend: each window a canvas in the page, input from the canvas's pointer
// and wheel events and the page's keys, the browser's clock. Nothing here waits: the
// browser calls the program once an animation frame.
#pragma once

#include <memory>

#include "platform/Backend.h"

class TWebBackend : public IBackend {
 public:
  // The clock the program reads: the browser's, unless pinned. A frame run late, within
  // one animation frame, starts at the time it was due and runs on from there, so frames
  // keep their 10 ms spacing and their measured cost.
  virtual void PinClock(double microseconds) = 0;
  virtual void UnpinClock() = 0;
  virtual double RealMicroseconds() = 0;
};

std::unique_ptr<TWebBackend> CreateWebBackend();
