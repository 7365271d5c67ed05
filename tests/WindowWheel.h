// The window's wheel for the tests that drive the whole window: its session owns it, so
// once the window is gone the tests read the wheel as the window left it.
#pragma once

#include "sim/WheelState.h"
#include "ui/MainWindow.h"

namespace window_wheel {
inline TWheelState closedWheel;
}  // namespace window_wheel

inline TWheelState& TheWheel() { return MainWindow() ? MainWindow()->session.wheel : window_wheel::closedWheel; }

// Keeps the wheel as the main window leaves it, for the checks after a close.
inline void KeepWheelAtClose() {
  TMainWindow* w = MainWindow();
  w->OnDestroy = [w, destroy = w->OnDestroy](TObject* s) {
    window_wheel::closedWheel = w->session.wheel;
    if (destroy) destroy(s);
  };
}
