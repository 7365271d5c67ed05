#include "ui/LaunchArgs.h"

#include <cstring>

#include "TraceArgs.h"
#include "sim/Presets.h"

namespace {

struct TValueOption {
  const char* name;
  bool tenths;        // one decimal allowed
  long long hi;       // in tenths when tenths is set; 0 is the low end of every range
  const char* range;  // as the error message shows it
  int TLaunchOptions::*field;
};

const TValueOption kValueOptions[] = {
    {"--fill", true, 209, "0 .. 20.9 with at most one decimal", &TLaunchOptions::fillTenths},
    {"--leak", true, 109, "0 .. 10.9 with at most one decimal", &TLaunchOptions::leakTenths},
    {"--friction", true, 40, "0 .. 4.0 with at most one decimal", &TLaunchOptions::frictionPosition},
    {"--valves", false, 7, "a whole number 0 .. 7 (1 left, 2 middle, 4 right)", &TLaunchOptions::valveMask},
};

const char* const kUsage =
    "usage: kelvorra [--fill 0..20.9] [--leak 0..10.9] [--friction 0..4.0] [--valves 0..7] [--preset NAME] "
    "[--start] [--slow] [--fullscreen] [--lab] [--state FILE] [--record FILE] [--replay FILE] [--help] [--version]";

std::string PresetNames() {
  std::string s;
  for (const TPreset& p : kPresets) s += (s.empty() ? "" : ", ") + std::string(p.name);
  return s;
}

std::string Shown(const char* s) {
  // Keeps the message on one line whatever the argument holds.
  std::string out;
  for (const char* p = s; *p && out.size() < 40; ++p) out += (*p >= ' ' && *p != 0x7f) ? *p : '?';
  return out;
}

}  // namespace

TLaunchArgsResult ParseLaunchArgs(int argc, const char* const* argv) {
  TLaunchArgsResult res;
  TLaunchOptions& o = res.options;
  TLaunchOptions given;  // the explicit values, laid over the preset's at the end
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--start") == 0) {
      o.start = true;
      continue;
    }
    if (std::strcmp(arg, "--slow") == 0) {
      o.slow = true;
      continue;
    }
    if (std::strcmp(arg, "--fullscreen") == 0) {
      o.fullScreen = true;
      continue;
    }
    if (std::strcmp(arg, "--lab") == 0) {
      o.lab = true;
      continue;
    }
    if (std::strcmp(arg, "--help") == 0) {
      o.help = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      o.version = true;
      continue;
    }
    if (std::strcmp(arg, "--record") == 0 || std::strcmp(arg, "--replay") == 0 || std::strcmp(arg, "--state") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        res.error = std::string("kelvorra: ") + arg + " needs a file name";
        return res;
      }
      std::string& path = std::strcmp(arg, "--record") == 0   ? o.recordPath
                          : std::strcmp(arg, "--replay") == 0 ? o.replayPath
                                                               : o.statePath;
      path = argv[++i];
      continue;
    }
    if (std::strcmp(arg, "--preset") == 0) {
      if (i + 1 >= argc) {
        res.error = "kelvorra: --preset needs a name: " + PresetNames();
        return res;
      }
      const char* name = argv[++i];
      const TPreset* p = FindPreset(name);
      if (!p) {
        res.error = "kelvorra: --preset must be one of " + PresetNames() + ", not \"" + Shown(name) + "\"";
        return res;
      }
      o.preset = int(p - kPresets);
      continue;
    }
    const TValueOption* option = nullptr;
    for (const TValueOption& v : kValueOptions)
      if (std::strcmp(arg, v.name) == 0) option = &v;
    if (!option) {
      res.error = "kelvorra: unknown option \"" + Shown(arg) + "\"; " + kUsage;
      return res;
    }
    if (i + 1 >= argc) {
      res.error = std::string("kelvorra: ") + option->name + " needs a value: " + option->range;
      return res;
    }
    const char* text = argv[++i];
    long long v = 0;
    const bool parsed = option->tenths ? ParseTenths(text, v) : ParseWholeNumber(text, v);
    if (!parsed || v > option->hi) {
      res.error = std::string("kelvorra: ") + option->name + " must be " + option->range + ", not \"" +
                  Shown(text) + "\"";
      return res;
    }
    given.*(option->field) = int(v);
  }
  if (o.preset >= 0) {
    const TPreset& p = kPresets[o.preset];
    o.fillTenths = p.fillTenths;
    o.leakTenths = p.leakTenths;
    o.frictionPosition = p.frictionPosition;
    o.valveMask = p.valveMask;
  }
  for (const TValueOption& v : kValueOptions)
    if (given.*(v.field) >= 0) o.*(v.field) = given.*(v.field);
  const bool settings = o.fillTenths >= 0 || o.leakTenths >= 0 || o.frictionPosition >= 0 || o.valveMask >= 0;
  if (!o.replayPath.empty() && (settings || o.start || !o.statePath.empty() || !o.recordPath.empty())) {
    res.error = "kelvorra: --replay takes only --slow beside it: the recording holds the whole run";
    return res;
  }
  if (!o.statePath.empty() && settings) {
    res.error = "kelvorra: --state holds the knobs and valves; --fill, --leak, --friction, --valves and --preset "
                "cannot be given with it";
    return res;
  }
  res.ok = true;
  return res;
}

std::string LaunchHelp() {
  std::string s = std::string(kUsage) +
                  "\n\n"
                  "  --fill X       fill rate, litres per second, 0 .. 20.9 (the fill knobs)\n"
                  "  --leak X       leak of every bucket, litres per second, 0 .. 10.9\n"
                  "  --friction X   dynamic friction, 0 .. 4.0 (opens at 1.0)\n"
                  "  --valves M     open inlet valves: 1 left + 2 middle + 4 right (opens at 2)\n"
                  "  --preset NAME  a named setting; --fill, --leak, --friction, --valves override it\n"
                  "  --start        start the wheel as the window opens\n"
                  "  --slow         open at half speed\n"
                  "  --fullscreen   open filling the screen (F11 switches, Escape leaves)\n"
                  "  --lab          open the lab window too (key L opens and closes it)\n"
                  "  --state FILE   open with the wheel of a state file (key E writes one)\n"
                  "  --record FILE  record the run into FILE, a new file (Ctrl+R records into the export folder)\n"
                  "  --replay FILE  play a recording; only the run speed and pause act while it plays\n"
                  "\npresets (keys 1 .. 6):\n";
  int key = 1;
  for (const TPreset& p : kPresets) {
    std::string name = p.name;
    name.resize(18, ' ');
    s += "  " + std::to_string(key++) + " " + name + p.description + "\n";
  }
  s += "\nkeys: space start, pause, resume; S stop; R reset; left/right turn the stopped wheel;\n"
       "  + - fill by a tenth; Ctrl with + - the leak; Alt with + - the friction; 7 8 9 the left, middle\n"
       "  and right valve; [ ] run speed 1/2, 1, 2, 4, 8; E save the state; Ctrl+R record; L the lab;\n"
       "  T its twin; Ctrl+S save pictures and the run; F1 help; F11 full screen; Escape leaves it\n";
  return s;
}
