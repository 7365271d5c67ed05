/*
 * Turns the command line into a TLaunchOptions or one error message, and writes the text of
 * --help. ParseLaunchArgs reads the words one by one, keeping knob values apart from the preset;
 * after the last word it lays the preset down first, the explicit values over it, and then checks
 * which options may stand together. The first error returns at once with ok not set, so the
 * options count only when ok is true. LaunchHelp and the usage line draw on the tables of
 * HelpTables and the presets, so the wording lives in one place.
 */
#include "ui/LaunchArgs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/ArgReader.h"
#include "sim/Presets.h"
#include "ui/HelpTables.h"

namespace {

// The knobs, on the grids every program reads them on; the window names the valves too.
struct TValueOption {
  // A reference, so the rule must outlive this record; the rows made below refer to the elements
  // of kKnobRules.
  const TKnobRule& rule;
  const char* range;  // as the error message shows it
  // Names the field rather than an address, so the same row serves both the explicit values and
  // the final options.
  int TLaunchOptions::*field;
};

// Built where it is read: the knobs' rules live in another unit, so a table of them here
// would be filled in at start-up, writable memory.
std::array<TValueOption, 4> ValueOptions() {
  // The rows pair rules and fields by position: the order of kKnobRules must stay fill, leak,
  // friction, valves, or a value would be read by one knob's rule and stored in another's field.
  return {{
      {kKnobRules[0], kKnobRules[0].range, &TLaunchOptions::fillTenths},
      {kKnobRules[1], kKnobRules[1].range, &TLaunchOptions::leakTenths},
      {kKnobRules[2], kKnobRules[2].range, &TLaunchOptions::frictionPosition},
      {kKnobRules[3], "a whole number 0 .. 7 (1 left, 2 middle, 4 right)", &TLaunchOptions::valveMask},
  }};
}


std::string PresetNames() {
  std::string s;
  for (const TPreset& p : kPresets) s += (s.empty() ? "" : ", ") + std::string(p.name);
  return s;
}

std::string Usage() { return "usage: kelvorra " + OptionSynopsis(); }

std::string Shown(const char* s) { return ShownArgument(s); }

}  // namespace

TLaunchArgsResult ParseLaunchArgs(int argc, const char* const* argv) {
  TLaunchArgsResult res;
  TLaunchOptions& o = res.options;
  // Its knob fields start at -1, meaning not given, which is how the overlay after the loop tells
  // an explicit 0 from an absent option.
  TLaunchOptions given;  // the explicit values, laid over the preset's at the end
  const std::array<TValueOption, 4> options = ValueOptions();
  // "--opt=value" is "--opt" "value", as the tools read it.
  TArgReader args(argc, argv, 1, true);
  while (args.Next()) {
    const std::string& name = args.Name();
    const bool inlineValue = args.HasInlineValue();
    auto takeValue = [&] { return args.TakeValue(); };
    bool* const flag = name == "--start"        ? &o.start
                       : name == "--slow"       ? &o.slow
                       : name == "--fullscreen" ? &o.fullScreen
                       : name == "--lab"        ? &o.lab
                       : name == "--help"       ? &o.help
                       : name == "--version"    ? &o.version
                                                : nullptr;
    if (flag) {
      // A switch written as --start=1 is refused instead of having its value dropped unnoticed.
      if (inlineValue) {
        res.error = "kelvorra: " + name + " takes no value, not \"" + Shown(args.Word()) + "\"";
        return res;
      }
      *flag = true;
      continue;
    }
    if (name == "--record" || name == "--replay" || name == "--state" || name == "--map") {
      const char* value = takeValue();
      // An empty name is refused because an empty path in the options means the option was not
      // given; the checks after the loop rely on that.
      if (!value || value[0] == '\0') {
        res.error = "kelvorra: " + name + " needs a file name";
        return res;
      }
      std::string& path = name == "--record"   ? o.recordPath
                          : name == "--replay" ? o.replayPath
                          : name == "--map"    ? o.mapPath
                                               : o.statePath;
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
      // Keeps the index, not the values: they are copied after the loop, so a later --preset
      // replaces an earlier one completely.
      o.preset = int(p - kPresets);
      continue;
    }
    const TValueOption* option = nullptr;
    for (const TValueOption& v : options)
      if (name == v.rule.name) option = &v;
    if (!option) {
      res.error = "kelvorra: unknown option \"" + Shown(args.Word()) + "\"; " + Usage();
      return res;
    }
    const char* text = takeValue();
    if (!text) {
      res.error = std::string("kelvorra: ") + option->rule.name + " needs a value: " + option->range;
      return res;
    }
    long long v = 0;
    if (!ReadKnob(option->rule, text, v)) {
      res.error = std::string("kelvorra: ") + option->rule.name + " must be " + option->range + ", not \"" +
                  Shown(text) + "\"";
      return res;
    }
    given.*(option->field) = int(v);
  }
  // Done after all words are read, so order does not matter: --fill 0 before or after --preset
  // gives fillTenths 0 and the preset's other three values.
  if (o.preset >= 0) {
    const TPreset& p = kPresets[o.preset];
    o.fillTenths = p.fillTenths;
    o.leakTenths = p.leakTenths;
    o.frictionPosition = p.frictionPosition;
    o.valveMask = p.valveMask;
  }
  for (const TValueOption& v : options)
    if (given.*(v.field) >= 0) o.*(v.field) = given.*(v.field);
  // Read after the overlay, so a preset counts as settings too, through the four values it has
  // just filled in.
  const bool settings = o.fillTenths >= 0 || o.leakTenths >= 0 || o.frictionPosition >= 0 || o.valveMask >= 0;
  if (!o.replayPath.empty() && (settings || o.start || !o.statePath.empty() || !o.recordPath.empty())) {
    res.error = "kelvorra: --replay takes only --slow beside it: the recording holds the whole run";
    return res;
  }
  // A state file may still be combined with --start or --record; just the options that would
  // contradict its knobs and valves are refused.
  if (!o.statePath.empty() && settings) {
    res.error = "kelvorra: --state holds the knobs and valves; --fill, --leak, --friction, --valves and --preset "
                "cannot be given with it";
    return res;
  }
  res.ok = true;
  return res;
}

std::string LaunchHelp() {
  std::string s = Usage() + "\n\n";
  for (int i = 0; i < kOptionHelpCount; ++i) {
    const TOptionHelp& o = kOptionHelp[i];
    std::string name = std::string(o.name) + (*o.arg ? " " : "") + o.arg;
    // Pads to 15 columns, or by one space when the text is longer: "--fill X" has 8 characters and
    // gets 7 spaces.
    name.resize(std::max<size_t>(name.size() + 1, 15), ' ');
    s += "  " + name + o.does + "\n";
  }
  s += "\npresets (keys 1 .. 6):\n";
  int key = 1;
  for (const TPreset& p : kPresets) {
    std::string name = p.name;
    // resize also cuts, so a preset's name must stay under 18 characters to appear whole with a
    // space after it.
    name.resize(18, ' ');
    s += "  " + std::to_string(key++) + " " + name + p.description + "\n";
  }
  s += "\nkeys:\n";
  for (int i = 0; i < kKeyHelpCount; ++i) {
    std::string keys = kKeyHelp[i].keys;
    // Padded by characters shown, not bytes: the arrows and the minus are three bytes each.
    size_t shown = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "← →" is 7 bytes but 3
    // characters, so it gets 12 spaces.
    for (unsigned char c : keys) shown += (c & 0xC0) != 0x80;
    keys.append(shown < 15 ? 15 - shown : 1, ' ');
    s += "  " + keys + kKeyHelp[i].does + "\n";
  }
  return s;
}
