// The instruments beside the machine view: phase plot, speedometer and the clock and rate
// readouts. They draw on controls of the main window, found once by name.
#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"

// The window's controls the instruments draw on; null until bound.
struct TInstrumentControls {
  TPaintBox* phaseBox = nullptr;  // phasePlotView, the phase plot
  TPaintBox* dialBox = nullptr;   // speedDial, the speedometer
  TStaticText* simTimeText = nullptr;
  TStaticText* fillText = nullptr;
  TStaticText* leakText = nullptr;
};
extern TInstrumentControls instrumentControls;

// Finds phasePlotView, speedDial, simTimeText, fillText and leakText on the form (a missing one
// stays null and what would draw on it does nothing). Call before anything below draws.
void BindInstruments(TForm* form);

// Each instrument's own bitmap, made and painted (the phase plot's background, the dial's
// face), and freed. Called by the window's creation and destruction, after BindInstruments.
void CreateInstrumentBitmaps();
void FreeInstrumentBitmaps();
