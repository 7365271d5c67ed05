// The one way an input reaches the model: the window's controls and keys, the replay in
// the window and kelvorra-trace's replay all call ApplyInput, so a replay takes exactly the
// path the input took when it was recorded.
#pragma once

#include "sim/Recording.h"

// Watches the inputs the model takes (a recorder); told before the input acts, so the
// model frame it is given is the one the input took effect at.
class TInputObserver {
 public:
  virtual ~TInputObserver() = default;
  virtual void InputTaken(const TInput& input) = 0;
};
void SetInputObserver(TInputObserver* observer);

// Applies the input to the window's wheel: commands through the run control, settings to
// the record, then the window shows it. False (nothing changed, nobody told) when the
// wheel's state does not take it, as a start while running.
bool ApplyInput(const TInput& input);
