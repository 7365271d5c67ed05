// The instruments beside the machine view: phase plot, speedometer and the clock and rate
// readouts. They draw on controls of the main window, found once by name, and read the
// model only through what they are handed.
#pragma once

#include "instruments/PhasePlot.h"
#include "instruments/Readouts.h"
#include "instruments/Speedometer.h"
#include "platform/Forms.h"

struct TInstruments {
  TPhasePlot phase;
  TSpeedometer dial;
  TReadouts readouts;

  // Finds phasePlotView, speedDial, simTimeText, fillText and leakText on the form (a
  // missing one stays null and what would draw on it does nothing). Call before anything
  // draws.
  void Bind(TForm* form);
  // Each instrument's own bitmap, made and painted (the phase plot's background, the
  // dial's face), and freed.
  void CreateBitmaps();
  void FreeBitmaps();
};
