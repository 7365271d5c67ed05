/*
 * Binds the window's controls and manages the two off-screen bitmaps, which take their sizes from
 * the bound boxes.
 */
#include "instruments/Instruments.h"

#include "instruments/PhasePlot.h"
#include "instruments/Speedometer.h"

TInstrumentControls instrumentControls;

void BindInstruments(TForm* form) {
  // Cleared first, so a null form leaves no pointers from an earlier binding.
  instrumentControls = TInstrumentControls{};
  if (form == nullptr) return;
  instrumentControls.phaseBox = form->Find<TPaintBox>("phasePlotView");
  instrumentControls.dialBox = form->Find<TPaintBox>("speedDial");
  instrumentControls.simTimeText = form->Find<TStaticText>("simTimeText");
  instrumentControls.fillText = form->Find<TStaticText>("fillText");
  instrumentControls.leakText = form->Find<TStaticText>("leakText");
}

void CreateInstrumentBitmaps() {
  CreatePhaseBitmap();
  // Needed here because CreateDialBitmap paints its own face but CreatePhaseBitmap does not.
  DrawPhaseBackground();
  CreateDialBitmap();
}

void FreeInstrumentBitmaps() {
  FreeDialBitmap();
  FreePhaseBitmap();
}
