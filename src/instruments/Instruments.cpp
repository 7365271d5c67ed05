/*
 * Connects the instruments to the form's controls and manages their bitmaps; Bind comes before
 * CreateBitmaps, which sizes the pictures from the bound boxes.
 */
#include "instruments/Instruments.h"

void TInstruments::Bind(TForm* form) {
  phase.Bind(form ? form->Find<TPaintBox>("phasePlotView") : nullptr);
  dial.Bind(form ? form->Find<TPaintBox>("speedDial") : nullptr);
  // Cleared before the null check, so no pointer into an earlier form survives.
  readouts = TReadouts{};
  if (form == nullptr) return;
  readouts.simTimeText = form->Find<TStaticText>("simTimeText");
  readouts.fillText = form->Find<TStaticText>("fillText");
  readouts.leakText = form->Find<TStaticText>("leakText");
}

void TInstruments::CreateBitmaps() {
  phase.Create();
  phase.DrawBackground();
  dial.Create();
}

void TInstruments::FreeBitmaps() {
  dial.Free();
  phase.Free();
}
