// How the model hands things outwards. One style for everything: an interface whose
// methods do nothing by default. A caller overrides what it watches and passes the object
// to the model's functions; a null pointer watches nothing, and then the motion detector
// is not fed either (the headless tools neither show nor need it). The model calls these
// in the order of its step: the phase point first, then the detector's texts.
#pragma once

#include <cstdint>
#include <string>

class TModelHooks {
 public:
  virtual ~TModelHooks() = default;

  // The end of every physics step: the new angle (radians) and speed (rad/s).
  virtual void PlotPhasePoint(float /*angle*/, float /*speed*/) {}

  // A measured half swing or turn, simulated seconds ("##0.###" in the window).
  virtual void ShowCycleSeconds(double /*seconds*/) {}
  virtual void SetCycleText(const std::string& /*text*/) {}
  virtual void SetModeText(const std::string& /*text*/) {}
};
