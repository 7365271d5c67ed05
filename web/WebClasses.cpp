// The map tool's classification of one cell, run on the page's own build of the model (the
// same library and WebAssembly arithmetic as the page), for the page's test to hold
// against the desktop's kelvorra-map.
#include <emscripten.h>

#include <cstdio>

#include "sim/MapRun.h"

// The class of a cell as kelvorra-map prints it, settled the way the tool settles it;
// ideal: the ideal wheel (default buckets and stepper) instead of the classic one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelvorra_cell_class(int fillTenths, int leakTenths, int frictionPosition,
                                                                 int valveMask, int transientSeconds, int seconds,
                                                                 int ideal) {
  TPointSettings p;
  p.fillTenths = fillTenths;
  p.leakTenths = leakTenths;
  p.frictionPosition = frictionPosition;
  p.valveMask = valveMask;
  p.transientFrames = uint32_t(transientSeconds) * 100;
  p.measuredFrames = uint32_t(seconds) * 100;
  p.model.ideal = ideal != 0;
  const TPointResult r = SettledPoint(p);
  return RegimeName(TRegime(r.regime));
}
