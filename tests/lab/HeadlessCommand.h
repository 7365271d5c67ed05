// The window's run machine over a wheel, run headless: a command from the test's own code
// is followed by every step it leads to; one given from inside a step only acts.
#pragma once

#include <cstdint>

#include "run/RunControl.h"

namespace headless {
inline TRunMachine* running = nullptr;
inline bool stepping = false;
}  // namespace headless

inline void Command(uint8_t code) {
  const bool outer = !headless::stepping;
  headless::stepping = true;
  headless::running->Command(code);
  if (outer) headless::running->RunToRest();
  if (outer) headless::stepping = false;
}
