// Inputs reach the model through TRunMachine::ApplyInput (run/RunControl.h): the window's
// controls and keys, the replay in the window and kelvorra-trace's replay, so a replay
// takes the path the input took when it was recorded. Loading a whole state (a state file,
// a recording's start) replaces the wheel instead; it is not an input.
#pragma once

#include "run/RunControl.h"
#include "sim/Recording.h"
