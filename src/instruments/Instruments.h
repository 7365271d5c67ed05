// The instruments beside the machine view: phase plot, speedometer and the clock and rate
// readouts. They draw on controls of the main window, found once by name.
#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"

// The window's controls the instruments draw on; null until bound.
struct TInstrumentControls {
  TPaintBox* phaseBox = nullptr;  // PaintBox2, the phase plot
  TPaintBox* dialBox = nullptr;   // PaintBox3, the speedometer
  TStaticText* simtimetext = nullptr;
  TStaticText* filltext = nullptr;
  TStaticText* leaktext = nullptr;
};
extern TInstrumentControls instrumentControls;

// Finds PaintBox2, PaintBox3, simtimetext, filltext and leaktext on the form (a missing one
// stays null and what would draw on it does nothing). Call before anything below draws.
void BindInstruments(TForm* form);
