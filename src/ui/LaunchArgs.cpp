#include "ui/LaunchArgs.h"

#include <algorithm>
#include <cstring>

#include "TraceArgs.h"
#include "sim/Presets.h"
#include "ui/HelpTables.h"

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


std::string PresetNames() {
  std::string s;
  for (const TPreset& p : kPresets) s += (s.empty() ? "" : ", ") + std::string(p.name);
  return s;
}

const std::string kUsage = "usage: kelvorra " + OptionSynopsis();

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
  std::string s = kUsage + "\n\n";
  for (int i = 0; i < kOptionHelpCount; ++i) {
    const TOptionHelp& o = kOptionHelp[i];
    std::string name = std::string(o.name) + (*o.arg ? " " : "") + o.arg;
    name.resize(std::max<size_t>(name.size() + 1, 15), ' ');
    s += "  " + name + o.does + "\n";
  }
  s += "\npresets (keys 1 .. 6):\n";
  int key = 1;
  for (const TPreset& p : kPresets) {
    std::string name = p.name;
    name.resize(18, ' ');
    s += "  " + std::to_string(key++) + " " + name + p.description + "\n";
  }
  s += "\nkeys:\n";
  for (int i = 0; i < kKeyHelpCount; ++i) {
    std::string keys = kKeyHelp[i].keys;
    // Padded by characters shown, not bytes: the arrows and the minus are three bytes each.
    size_t shown = 0;
    for (unsigned char c : keys) shown += (c & 0xC0) != 0x80;
    keys.append(shown < 15 ? 15 - shown : 1, ' ');
    s += "  " + keys + kKeyHelp[i].does + "\n";
  }
  return s;
}
