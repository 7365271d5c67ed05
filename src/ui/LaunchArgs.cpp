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
    // "--opt=value" is "--opt" "value", as the tools read it.
    const std::string word = argv[i];
    const size_t eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = eq == std::string::npos ? word : word.substr(0, eq);
    const char* arg = name.c_str();
    const bool inlineValue = eq != std::string::npos;
    // The value after the option: its inline one, else the next word (null if there is none).
    auto takeValue = [&]() -> const char* {
      if (inlineValue) return argv[i] + eq + 1;
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    bool* const flag = name == "--start"        ? &o.start
                       : name == "--slow"       ? &o.slow
                       : name == "--fullscreen" ? &o.fullScreen
                       : name == "--lab"        ? &o.lab
                       : name == "--help"       ? &o.help
                       : name == "--version"    ? &o.version
                                                : nullptr;
    if (flag) {
      if (inlineValue) {
        res.error = "kelvorra: " + name + " takes no value, not \"" + Shown(argv[i]) + "\"";
        return res;
      }
      *flag = true;
      continue;
    }
    if (name == "--record" || name == "--replay" || name == "--state") {
      const char* value = takeValue();
      if (!value || value[0] == '\0') {
        res.error = "kelvorra: " + name + " needs a file name";
        return res;
      }
      std::string& path = name == "--record" ? o.recordPath : name == "--replay" ? o.replayPath : o.statePath;
      path = value;
      continue;
    }
    if (name == "--preset") {
      const char* value = takeValue();
      if (!value) {
        res.error = "kelvorra: --preset needs a name: " + PresetNames();
        return res;
      }
      const TPreset* p = FindPreset(value);
      if (!p) {
        res.error = "kelvorra: --preset must be one of " + PresetNames() + ", not \"" + Shown(value) + "\"";
        return res;
      }
      o.preset = int(p - kPresets);
      continue;
    }
    const TValueOption* option = nullptr;
    for (const TValueOption& v : kValueOptions)
      if (std::strcmp(arg, v.name) == 0) option = &v;
    if (!option) {
      res.error = "kelvorra: unknown option \"" + Shown(argv[i]) + "\"; " + kUsage;
      return res;
    }
    const char* text = takeValue();
    if (!text) {
      res.error = std::string("kelvorra: ") + option->name + " needs a value: " + option->range;
      return res;
    }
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
