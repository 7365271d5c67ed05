// The window's wheel for the tests that drive the whole window: its session owns it, so
// once the window is gone the tests read the wheel as the window left it.
#pragma once

#include <memory>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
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

// A headless application with the main window made as the program makes it, a point as the
// decimal separator and the wheel kept past a close. The clock moves a millisecond a read
// while the frame timer starts, then a microsecond.
inline THeadlessBackend* StartHeadlessWindow(std::unique_ptr<TApplication>& app) {
  auto b = std::make_unique<THeadlessBackend>();
  THeadlessBackend* backend = b.get();
  app = std::make_unique<TApplication>();
  app->Initialize(std::move(b));
  Application->formatSettings.DecimalSeparator = '.';
  backend->advancePerRead = 1000;
  app->CreateForm<TMainWindow>();
  KeepWheelAtClose();
  backend->advancePerRead = 1;
  return backend;
}
