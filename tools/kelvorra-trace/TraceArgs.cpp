/*
 * Turns the command line of a trace run into TTraceOptions, or into one line saying what is wrong.
 * ParseTraceArgs reads the words once, checking each value by itself, and leaves the model options
 * to ParseModelOption, which collects them in a TModelArgs. Options may come in any order, so
 * rules about which of them go together are checked only after the last word. The model functions
 * know nothing of the trace options and report errors without a program name, which the caller
 * puts in front. ModelCommand goes the other way, from a model choice back to option text.
 */
#include "TraceArgs.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/NumberText.h"

// The ranges are written out by hand here, in kTraceHelp and in kOptionList, so a changed limit in
// the rule tables must be changed in all three texts.
const char* const kTraceUsage =
    "usage: kelvorra-trace [--fill 0..20.9] [--leak 0..10.9] [--friction 0..4.0] [--valves 0..7] "
    "[--frames 1..100000000] [--every 1..100000000] [--stop-at 1..100000000] [--angle RAD] [--waters L[,L...]] "
    "[--perturb RAD] [--state FILE] [--replay FILE] [--extra] [--model classic|ideal] [--buckets N|continuum] "
    "[--stepper rk4|dopri5] [--step S] [--tolerance T] [--describe] [--real-leak] [--momentum-inflow] "
    "[--spill-free] [--double-state] [--substeps K] [--help]";

const char* const kTraceHelp =
    "Runs the wheel model headless from its start state, as the window runs it after a press\n"
    "of start, and prints one CSV row per chosen frame (10 ms of simulated time each).\n"
    "Options take their value as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "  --fill X       fill rate set on the knobs, l/s, 0 .. 20.9 in tenths (default 0)\n"
    "  --leak X       leak rate of every bucket, l/s, 0 .. 10.9 in tenths (default 0)\n"
    "  --friction X   dynamic friction, 0 .. 4.0 in tenths (default 1.0)\n"
    "  --valves M     open valves 0 .. 7: 1 left, 2 middle, 4 right (default 2)\n"
    "  --frames N     running frames, 1 .. 100000000 (default 1000)\n"
    "  --every K      print every K-th frame, 1 .. 100000000 (default 1)\n"
    "  --stop-at F    press stop at frame F; rows go on until the drained wheel rests\n"
    "  --angle RAD    start angle of bucket 0, radians 0 .. 6.283185 (default: one degree)\n"
    "  --waters L     start water of every bucket, litres 0 .. 10: one value for all, or 15\n"
    "                 values separated by commas, bucket 0 first (default: empty)\n"
    "  --perturb RAD  radians added to the start angle, -3.1416 .. 3.1416 (1e-6 allowed): the\n"
    "                 twin of a run; the angle is a float, so at one degree the smallest step\n"
    "                 is 1.86e-9 rad and anything that rounds to no change is refused\n"
    "  --state FILE   start from a state file (README: state files) instead of the start state;\n"
    "                 the file holds the knobs, so --fill .. --waters are refused with it; a\n"
    "                 running state runs on, a paused one resumes, a stopped one starts as the\n"
    "                 start button would, a draining one drains on; --perturb moves its angle\n"
    "  --replay FILE  play a recording the window made (README: recordings) and print one row\n"
    "                 per model event: running frames, drain frames, turn steps and drain ends,\n"
    "                 the frame column counting them; only --every goes with it\n"
    "  --extra        five more columns: turns (unwrapped angle / 2 pi), com_across and com_up\n"
    "                 (centre of mass of the water, rim radii, right and up), water (litres on\n"
    "                 the wheel), inflow (l/s the streams delivered into buckets during the\n"
    "                 frame; what spills over a full bucket is left out)\n"
    "\n"
    "The inflow follows the knobs in a ramp of 0.05 l/s a frame, and the pump pulses it: a\n"
    "poured bucket gets |cos(pump angle)| x 1.5 x fill rate per second, so the inflow beats twice\n"
    "per crank turn. Where the float sum of the ramp's steps ends a rounding error above the\n"
    "setting, the ramp takes it back down, so fillRate settles at the setting or 0.05 below it\n"
    "(5 settles at 4.95, 2.5 at 2.5).\n"
    "Bad input is one line on stderr and exit status 2.\n";

namespace {

// An option whose value is read as a whole number, or as a count of tenths. ParseTraceArgs
// switches on a row's position in kOptions, so the rows and the case labels there must keep the
// same order.
struct TOptionRule {
  const char* name;
  bool tenths;         // one decimal allowed
  long long lo, hi;    // in tenths when tenths is set
  const char* range;   // as the error message shows it
};

// The knobs first, as every program reads them.
const TOptionRule kOptions[] = {
    {kKnobRules[0].name, kKnobRules[0].tenths, 0, kKnobRules[0].hi, kKnobRules[0].range},
    {kKnobRules[1].name, kKnobRules[1].tenths, 0, kKnobRules[1].hi, kKnobRules[1].range},
    {kKnobRules[2].name, kKnobRules[2].tenths, 0, kKnobRules[2].hi, kKnobRules[2].range},
    {kKnobRules[3].name, kKnobRules[3].tenths, 0, kKnobRules[3].hi, kKnobRules[3].range},
    {"--frames", false, 1, 100000000, "a whole number 1 .. 100000000"},
    {"--every", false, 1, 100000000, "a whole number 1 .. 100000000"},
    {"--stop-at", false, 1, 100000000, "a whole number 1 .. 100000000"},
};

std::string Shown(const char* s) { return ShownArgument(s); }
}  // namespace

namespace {
// Ends the message for an unknown option, so a new option should be added here as well as where it
// is parsed.
const char* const kOptionList =
    "options: --fill 0 .. 20.9, --leak 0 .. 10.9, --friction 0 .. 4.0, --valves 0 .. 7, "
    "--frames 1 .. 100000000, --every 1 .. 100000000, --stop-at 1 .. 100000000, --angle, --waters, --perturb, "
    "--state, --replay, --extra, --model, --buckets, --stepper, --step, --tolerance, --describe, --real-leak, "
    "--momentum-inflow, --spill-free, --double-state, --substeps, --help";

// The start-state options, whose values are reals.
struct TRealRule {
  const char* name;
  // Both ends are allowed. For a comma list they apply to each value separately.
  double lo, hi;
  const char* range;
};
const TRealRule kReals[] = {
    {"--angle", 0.0, 6.283185, "radians 0 .. 6.283185"},
    {"--waters", 0.0, 10.0, "litres 0 .. 10, one value or 15 separated by commas"},
    {"--perturb", -3.1416, 3.1416, "radians -3.1416 .. 3.1416"},
};
}  // namespace

// Stops at the first error with res.error set; res.ok becomes true only at the two successful
// ends, so the options mean nothing without it. An option given twice keeps its last value, except
// that model switches add up.
TTraceArgsResult ParseTraceArgs(int argc, const char* const* argv) {
  TTraceArgsResult res;
  TTraceOptions& o = res.options;
  std::string startGiven;  // the last option given that sets the knobs or the start state
  std::string besideReplay;  // the last option given that a replay does not take
  TModelArgs modelArgs;
  // "--opt=value" is "--opt" "value".
  TArgReader args(argc, argv, 1, true);
  while (args.Next()) {
    const std::string& name = args.Name();
    const bool inlineValue = args.HasInlineValue();
    // Noted before the name is known to be an option at all. That does no harm, since an unknown
    // one returns with its own error before the replay check after the loop.
    if (name != "--every" && name != "--replay" && name != "--help") besideReplay = name;
    if (name == "--help" || name == "--extra") {
      // A flag takes no value, so --extra=1 is refused instead of having its value dropped.
      if (inlineValue) {
        res.error = "kelvorra-trace: " + name + " takes no value, not \"" + Shown(args.Word()) + "\"";
        return res;
      }
      (name == "--help" ? o.help : o.extraColumns) = true;
      continue;
    }
    // Model options are in neither table below, so they must be caught before that lookup or they
    // would be reported as unknown.
    if (IsModelFlag(name) || IsModelOption(name)) {
      const bool takesValue = IsModelOption(name);
      if (!takesValue && inlineValue) {
        res.error = "kelvorra-trace: " + name + " takes no value, not \"" + Shown(args.Word()) + "\"";
        return res;
      }
      // A flag passes null, which ParseModelOption does not read for flags.
      const char* valueText = takesValue ? args.TakeValue() : nullptr;
      if (takesValue && !valueText) {
        res.error = "kelvorra-trace: " + name + " needs a value";
        return res;
      }
      std::string err;
      if (!ParseModelOption(name, valueText, modelArgs, err)) {
        res.error = "kelvorra-trace: " + err;
        return res;
      }
      continue;
    }
    if (name == "--state" || name == "--replay") {
      std::string& path = name == "--state" ? o.statePath : o.replayPath;
      const char* what = name == "--state" ? "a state file" : "a recording";
      const char* given = args.TakeValue();
      if (!given) {
        res.error = "kelvorra-trace: " + name + " needs a value: " + what;
        return res;
      }
      path = given;
      // An empty path stands for an option that was not given in the checks after the loop, so an
      // empty name cannot be let through.
      if (path.empty()) {
        res.error = "kelvorra-trace: " + name + " needs a file name";
        return res;
      }
      continue;
    }
    const TOptionRule* option = nullptr;
    const TRealRule* real = nullptr;
    for (const TOptionRule& s : kOptions)
      if (name == s.name) option = &s;
    for (const TRealRule& s : kReals)
      if (name == s.name) real = &s;
    // From here on exactly one kind of rule applies, and real decides which parser reads the
    // value.
    if (!option && !real) {
      res.error = "kelvorra-trace: unknown option \"" + Shown(args.Word()) + "\"; " + kOptionList;
      return res;
    }
    const char* range = option ? option->range : real->range;
    // The options that a state file replaces. --perturb is left out on purpose: it may be given
    // with --state and then moves the file's angle.
    if (name == "--fill" || name == "--leak" || name == "--friction" || name == "--valves" || name == "--angle" ||
        name == "--waters")
      startGiven = name;
    const char* given = args.TakeValue();
    if (!given) {
      res.error = "kelvorra-trace: " + name + " needs a value: " + range;
      return res;
    }
    const std::string value = given;
    const char* text = value.c_str();
    // Sets the error and returns a copy of the result, so that a bad value can end the parse with
    // one return statement.
    auto refuse = [&] {
      res.error = "kelvorra-trace: " + name + " must be " + range + ", not \"" + Shown(text) + "\"";
      return res;
    };
    if (real) {
      std::vector<double> values;
      std::string cur;
      // Runs one step past the last character, so the end of the text closes a piece just as a
      // comma does: for "1,2" the pieces are parsed at k = 1 and k = 3.
      for (size_t k = 0; k <= value.size(); ++k) {
        if (k == value.size() || value[k] == ',') {
          double v = 0;
          if (!ParseDecimal(cur.c_str(), v) || v < real->lo || v > real->hi) return refuse();
          values.push_back(v);
          cur.clear();
        } else {
          cur += value[k];
        }
      }
      if (name == "--waters") {
        if (values.size() != 1 && values.size() != 15) return refuse();
        // 1 or 15 from here; 0 means the option was not given, which the check for the ideal model
        // relies on.
        o.watersGiven = static_cast<int>(values.size());
        // A single value is copied to all 15 buckets, otherwise value k goes to bucket k.
        for (int k = 0; k < 15; ++k) o.startWaters[k] = static_cast<float>(values[values.size() == 1 ? 0 : size_t(k)]);
      } else if (values.size() != 1) {
        // The split above accepts commas for every real option, so --angle 1,2 gets this far and
        // is refused here.
        return refuse();
      } else if (name == "--angle") {
        // A flag of its own, because 0 is a valid angle and cannot stand for "not given".
        o.angleSet = true;
        o.startAngle = static_cast<float>(values[0]);
      } else {
        o.perturb = values[0];
      }
      continue;
    }
    long long v = 0;
    bool parsed = option->tenths ? ParseTenths(text, v) : ParseWholeNumber(text, v);
    // Checked before the value is narrowed below; the largest frame count, 100000000, fits an int.
    if (!parsed || v < option->lo || v > option->hi) return refuse();
    const int iv = static_cast<int>(v);
    // The row's index in kOptions picks the field: --frames is row 4, for example.
    switch (option - kOptions) {
      // The knobs hold whole litres and tenths apart: 12.3 is parsed as 123 and stored as 12 and
      // 3.
      case 0: o.fillWhole = iv / 10; o.fillTenths = iv % 10; break;
      case 1: o.leakWhole = iv / 10; o.leakTenths = iv % 10; break;
      // Kept as one position in tenths and not split like fill and leak, so 4.0 is stored as 40.
      case 2: o.frictionPosition = iv; break;
      case 3: o.valveMask = iv; break;
      case 4: o.frames = static_cast<uint32_t>(v); break;
      case 5: o.every = static_cast<uint32_t>(v); break;
      case 6: o.stopAt = static_cast<uint32_t>(v); break;
    }
  }
  // --state and the model options count as well, since besideReplay was noted for each of them.
  // The message names the last one given: with --fill 5 --replay FILE --frames 9 that is --frames.
  if (!o.replayPath.empty() && !besideReplay.empty()) {
    res.error = "kelvorra-trace: " + besideReplay + " cannot be given with --replay, whose file holds the whole run";
    return res;
  }
  if (!o.statePath.empty() && !startGiven.empty()) {
    res.error = "kelvorra-trace: " + startGiven + " cannot be given with --state, whose file holds the knobs and the start";
    return res;
  }
  // Had to wait for the end of the loop, as --model may come after the options that depend on it.
  const std::string modelError = CheckModelArgs(modelArgs);
  if (!modelError.empty()) {
    res.error = "kelvorra-trace: " + modelError;
    return res;
  }
  o.model = modelArgs.choice;
  o.describe = modelArgs.describe;
  if (o.model.ideal) {
    // Finds the first given option, in this order, that the ideal model does not take. stopAt can
    // be compared with 0 because its range starts at 1. --angle and --perturb are refused only for
    // the continuum; with point buckets they stay allowed.
    const char* classicOnly = !o.statePath.empty() ? "--state"
                              : o.stopAt != 0      ? "--stop-at"
                              : o.watersGiven      ? "--waters"
                              : o.extraColumns     ? "--extra"
                              : (o.perturb != 0 || o.angleSet) && o.model.buckets == kIdealContinuum
                                  ? (o.angleSet ? "--angle" : "--perturb")
                                  : nullptr;
    if (classicOnly) {
      res.error = std::string("kelvorra-trace: ") + classicOnly + " is not taken by --model ideal" +
                  (o.model.buckets == kIdealContinuum ? " --buckets continuum" : "");
      return res;
    }
    // Returns before the check below, which is about the classic model's float angle.
    res.ok = true;
    return res;
  }
  // With --state the start angle comes from the file and is not known here, so the check covers
  // only runs from the start state.
  if (o.perturb != 0 && o.statePath.empty()) {
    // The angle is a float: a perturbation below its resolution would make no twin at all.
    const float angle = o.angleSet ? o.startAngle : 0.0174532905f;  // the reset's one degree
    double shifted = static_cast<double>(angle) + o.perturb;
    // One turn is enough, since the angle is at least 0 and the perturbation at least -3.1416.
    // From one degree, -0.1 gives about -0.0825 and then about 6.2006.
    if (shifted < 0) shifted += 6.28318548;
    // The sum is made in double and rounded once. Near one degree neighbouring floats lie 1.86e-9
    // apart, so adding 1e-10 rounds back to the same angle and is refused.
    if (static_cast<float>(shifted) == angle) {
      // The resolution shown is the gap to the next float above the angle; 10 serves only as a
      // direction, being larger than any angle accepted.
      res.error = "kelvorra-trace: --perturb " + GeneralText(o.perturb, 6) +
                  " is below the float resolution of the start angle (" +
                  GeneralText(static_cast<double>(std::nextafter(angle, 10.0f) - angle), 3) + " rad)";
      return res;
    }
  }
  res.ok = true;
  return res;
}

// kelvorra-map prints this text at the end of its own help, so it has to hold for both tools. The
// limits repeat those checked in ParseModelOption.
const char* const kModelHelp =
    "  --model M      classic (default: the window's model, bit for bit) or ideal: the continuous\n"
    "                 Malkus wheel in double precision with point buckets or the continuum,\n"
    "                 leak proportional to each bucket's water, viscous friction and inflow that\n"
    "                 conserves angular momentum, integrated by Boost.Odeint. The knobs map to it\n"
    "                 as: each open valve a stream of fill l/s (raised-cosine profile, the classic\n"
    "                 window's width at half height); K = leak / 10 per s (a full 10 l bucket\n"
    "                 leaks the knob's l/s); nu = 1 + friction (the classic's friction torque at\n"
    "                 1 rad/s); I = 15 litres at the rim. sigma = (nu + Q) / (K I + Q),\n"
    "                 rho = pi g q1 / (K^2 (nu + Q)), Q the inflow and q1 its first cosine mode\n"
    "  --buckets N    ideal: 8 .. 64 point buckets (default 15), or continuum: the Fourier modes\n"
    "                 the torque sees, exactly the Lorenz equations with b = 1 once the water settles\n"
    "  --stepper S    ideal: rk4 (default, fixed step) or dopri5 (adaptive Dormand-Prince)\n"
    "  --step S       ideal: the RK4 step, seconds 0.00001 .. 0.01 (default 0.001)\n"
    "  --tolerance T  ideal: dopri5's absolute and relative tolerance, 1e-14 .. 0.001 (default 1e-9)\n"
    "  --describe     print the model's one-line description (ideal: with sigma, rho, the Hopf\n"
    "                 threshold and the steady rotation) and stop\n"
    "Physics switches on the classic model, for sensitivity studies (each off by default):\n"
    "  --real-leak        the speed correction counts only water that actually leaves, not the\n"
    "                     nominal leak of empty buckets\n"
    "  --momentum-inflow  water arriving at rest takes its share of angular momentum (the speed\n"
    "                     scales by the inertia's ratio, not its square root)\n"
    "  --spill-free       water spilt over a full bucket never joins the wheel and brakes nothing\n"
    "  --double-state     angle, speed and waters kept in double precision between steps\n"
    "  --substeps K       every 1 ms step split into K steps, 1 .. 100 (default 1); with a float\n"
    "                     state the creep of a nearly stuck wheel is lost to rounding at small\n"
    "                     steps, so give --double-state with it\n"
    "A run on any model but the plain classic one begins with a # line describing the model.\n";

namespace {
// Ties a switch's option name to its bit. IsModelFlag, ParseModelOption and ModelCommand all walk
// the table of these, so a new row is recognised, set and written back without further code.
struct TSwitchName {
  const char* name;
  uint8_t bit;
};
const TSwitchName kSwitchNames[] = {{"--real-leak", psRealLeak},
                                    {"--momentum-inflow", psMomentumInflow},
                                    {"--spill-free", psSpillFree},
                                    {"--double-state", psDoubleState}};
}  // namespace

// True for the model options that take no value. --describe is tested by itself because it asks
// for output and has no bit in the table.
bool IsModelFlag(const std::string& name) {
  if (name == "--describe") return true;
  for (const TSwitchName& s : kSwitchNames)
    if (name == s.name) return true;
  return false;
}

// True for the model options that take a value. Each name here needs its own branch in
// ParseModelOption, which otherwise reports it as unknown.
bool IsModelOption(const std::string& name) {
  return name == "--model" || name == "--buckets" || name == "--stepper" || name == "--step" ||
         name == "--tolerance" || name == "--substeps";
}

// Applies one option to m; on false, error is set and the setting concerned keeps its earlier
// value. It does not judge whether options fit together but notes in classicOnly or idealOnly
// which model an option belongs to, for CheckModelArgs.
bool ParseModelOption(const std::string& name, const char* value, TModelArgs& m, std::string& error) {
  TModelChoice& c = m.choice;
  if (name == "--describe") {
    m.describe = true;
    return true;
  }
  for (const TSwitchName& s : kSwitchNames)
    if (name == s.name) {
      // Bits are added to those already set, so switches combine and repeating one changes
      // nothing.
      c.switches = static_cast<uint8_t>(c.switches | s.bit);
      m.classicOnly = name;
      return true;
    }
  // A missing value becomes empty text, so the comparisons and parsers below have a string to work
  // on.
  const std::string v = value ? value : "";
  auto refuse = [&](const char* range) {
    error = name + " must be " + range + ", not \"" + Shown(v.c_str()) + "\"";
    return false;
  };
  double d = 0;
  long long n = 0;
  if (name == "--model") {
    // --model itself leaves no note in classicOnly or idealOnly, so a later --model simply
    // replaces an earlier one.
    if (v == "classic") c.ideal = false;
    else if (v == "ideal") c.ideal = true;
    else return refuse("classic or ideal");
  } else if (name == "--buckets") {
    // The continuum is stored as a special value in place of a bucket count, so code that reads
    // buckets must test for it first. The range in the message is plain text and must follow
    // kIdealMinBuckets and kIdealMaxBuckets.
    if (v == "continuum") c.buckets = kIdealContinuum;
    else if (ParseWholeNumber(v.c_str(), n) && n >= kIdealMinBuckets && n <= kIdealMaxBuckets) c.buckets = int(n);
    else return refuse("a whole number 8 .. 64 or continuum");
    // Noted whatever the value, so even the default, --buckets 15, is refused with the classic
    // model.
    m.idealOnly = name;
  } else if (name == "--stepper") {
    if (v == "rk4") c.stepper = TIdealStepper::rk4;
    else if (v == "dopri5") c.stepper = TIdealStepper::dopri5;
    else return refuse("rk4 or dopri5");
    m.idealOnly = name;
  } else if (name == "--step") {
    // The range test is negated as a whole so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!ParseDecimal(v.c_str(), d) || !(d >= 1e-5 && d <= 0.01)) return refuse("seconds 0.00001 .. 0.01");
    c.step = d;
    m.idealOnly = name;
  } else if (name == "--tolerance") {
    if (!ParseDecimal(v.c_str(), d) || !(d >= 1e-14 && d <= 1e-3)) return refuse("1e-14 .. 0.001");
    c.tolerance = d;
    m.idealOnly = name;
  } else if (name == "--substeps") {
    // The upper limit also keeps the value well inside an int.
    if (!ParseWholeNumber(v.c_str(), n) || n < 1 || n > 100) return refuse("a whole number 1 .. 100");
    c.substeps = int(n);
    m.classicOnly = name;
  } else {
    // Reached only when a caller passes a name for which both IsModelFlag and IsModelOption are
    // false.
    error = "unknown option \"" + Shown(name.c_str()) + "\"";
    return false;
  }
  return true;
}

// Call it once all options are read: --buckets 20 --model ideal is as good as the other order.
// Empty text means that the options fit together. --describe leaves no note, so it goes with
// either model.
std::string CheckModelArgs(const TModelArgs& m) {
  if (m.choice.ideal && !m.classicOnly.empty())
    return m.classicOnly + " is a switch of the classic model, not of --model ideal";
  if (!m.choice.ideal && !m.idealOnly.empty()) return m.idealOnly + " belongs to --model ideal";
  return {};
}

// Each option is written with a space in front, so the result can be appended directly to a
// command. The plain classic model gives empty text.
std::string ModelCommand(const TModelChoice& c) {
  std::string s;
  if (c.ideal) {
    s += " --model ideal --buckets ";
    s += c.buckets == kIdealContinuum ? std::string("continuum") : std::to_string(c.buckets);
    char buf[64];
    // Only the setting that the chosen stepper uses is written. The general format keeps it short:
    // 0.001 stays 0.001 and 1e-9 becomes 1e-09.
    if (c.stepper == TIdealStepper::rk4) std::snprintf(buf, sizeof buf, " --stepper rk4 --step %.9g", c.step);
    else std::snprintf(buf, sizeof buf, " --stepper dopri5 --tolerance %.9g", c.tolerance);
    s += buf;
    // The switches and substeps below belong to the classic model, and CheckModelArgs refuses them
    // beside --model ideal.
    return s;
  }
  // Switches come out in table order, not in the order they were given, so equal choices give
  // equal text: real leak with 10 substeps is " --real-leak --substeps 10".
  for (const TSwitchName& sw : kSwitchNames)
    if (c.switches & sw.bit) s += std::string(" ") + sw.name;
  if (c.substeps != 1) s += " --substeps " + std::to_string(c.substeps);
  return s;
}
