#include "instruments/Instruments.h"

TInstrumentControls instrumentControls;

void BindInstruments(TForm* form) {
  instrumentControls = TInstrumentControls{};
  if (form == nullptr) return;
  instrumentControls.phaseBox = form->Find<TPaintBox>("PaintBox2");
  instrumentControls.dialBox = form->Find<TPaintBox>("PaintBox3");
  instrumentControls.simtimetext = form->Find<TStaticText>("simtimetext");
  instrumentControls.filltext = form->Find<TStaticText>("filltext");
  instrumentControls.leaktext = form->Find<TStaticText>("leaktext");
}
