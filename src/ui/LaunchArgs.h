// The window program's command line, read by io/ArgReader: values on the knobs' grids and
// ranges, as the tools read them.
#pragma once

#include <cstdint>
#include <string>

#include "io/Result.h"

struct TLaunchOptions {
  // -1: as the program opens (the knob left where it is). A preset gives all four; an
  // explicit option overrides it, wherever it stands.
  int fillTenths = -1;        // 0 .. 209
  int leakTenths = -1;        // 0 .. 109
  int frictionPosition = -1;  // 0 .. 40
  int valveMask = -1;         // 0 .. 7
  int preset = -1;            // index into kPresets
  bool start = false;         // the run begins as the window opens
  bool slow = false;          // the slow toggle down
  bool fullScreen = false;    // the window opens filling the screen
  bool lab = false;           // the lab window opens with the main window
  bool help = false;
  bool version = false;
  std::string recordPath;  // record the run into this new file
  std::string replayPath;  // play this recording
  std::string statePath;   // open with this state file's wheel
  std::string mapPath;     // open the map window with this table of kelvorra-map
  bool Any() const {
    return fillTenths >= 0 || leakTenths >= 0 || frictionPosition >= 0 || valveMask >= 0 || preset >= 0 || start ||
           slow;
  }
};

struct TLaunchArgsResult : TResult {
  TLaunchOptions options;
};

// argv[0] is the program name and is skipped; a repeated option overrides an earlier one.
TLaunchArgsResult ParseLaunchArgs(int argc, const char* const* argv);

// What --help prints: the usage line, the options, the presets and the keys.
std::string LaunchHelp();
