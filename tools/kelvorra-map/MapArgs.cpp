/*
 * Turns a kelvorra-map command line into TMapOptions and writes such options back as a command
 * line that the same parser reads. ParseMapArgs takes the mode from the first word, reads the
 * options one by one, and only then fills in defaults and checks combinations, because whether a
 * knob may hold a range depends on --x and --y, which can come after it. SweepCommand and
 * ParseMapLine form the round trip, so the names, number forms and axis order used by the writer
 * have to match what the parser accepts. The tables here are constant, and a failure travels back
 * as one text in the result's error.
 */
#include "MapArgs.h"

#include <cstring>
#include <sstream>

#include "TraceArgs.h"
#include "io/ArgReader.h"

// The options are listed by hand. One that is added or renamed in ParseMapArgs has to be changed
// here and in kMapHelp as well.
const char* const kMapUsage =
    "usage: kelvorra-map [--x KNOB] [--y KNOB] [--fill A:B:STEP] [--leak A:B:STEP] [--friction A:B:STEP]\n"
    "                    [--valves M] [--seconds S] [--transient S] [--continue up|down] [--threads N]\n"
    "                    [--shard I/N] [--quiet]\n"
    "                    [--csv FILE] [--png FILE] [--svg FILE] [--pdf FILE] [--check-steps]\n"
    "                    [model options]\n"
    "       kelvorra-map merge [--csv FILE] [--png FILE] [--svg FILE] [--pdf FILE] [--] FILE.csv...\n"
    "       kelvorra-map bifurcation [--x KNOB] [--measure height|maxima|intervals] [knobs, times,\n"
    "                    --threads, --quiet, outputs as above]\n"
    "       kelvorra-map return-map [--fill X] [--leak X] [--friction X] [--valves M] [--seconds S]\n"
    "                    [--transient S] [outputs]\n"
    "       kelvorra-map section [--at passage|reversal|height-max] [one setting as return-map] [outputs]\n"
    "       kelvorra-map spectrum [--of speed|com] [one setting as return-map] [outputs]";

// The default ranges and fixed values are written out as text, while the parser takes them from
// kMapAxis, kDiagramAxis and kFixedValue in tenths. Change both together: leak's 0:10:0.5 is {0,
// 100, 5} there, and its fixed 0.5 is 5.
const char* const kMapHelp =
    "Runs the wheel from its start state at every point of a grid over two of the knobs fill,\n"
    "leak and friction (the third fixed) and classes the motion seen after the transient.\n"
    "\n"
    "  --x KNOB, --y KNOB  the map's axes, two of fill, leak, friction (default --x fill --y leak)\n"
    "  --fill A:B:STEP   fill rates in l/s, 0 .. 20.9 in tenths (default 0:20:1 as an axis, 15 fixed);\n"
    "                    A alone is one value, the only form a fixed knob takes\n"
    "  --leak A:B:STEP   leak rates in l/s, 0 .. 10.9 in tenths (default 0:10:0.5 as an axis, 0.5 fixed)\n"
    "  --friction A:B:STEP  dynamic friction 0 .. 4.0 in tenths (default 0:4:0.2 as an axis, 1.0 fixed),\n"
    "                    in N m/(rad/s)^2: the friction torque is it times the speed squared (the\n"
    "                    model's rim is 1 m, a litre of water 1 kg)\n"
    "  --valves M        open valves 0 .. 7: 1 left, 2 middle, 4 right (default 2)\n"
    "  --transient S     whole seconds of simulated time left out first, 0 .. 100000 (default 300)\n"
    "  --seconds S       whole seconds measured after it, 1 .. 100000 (default 120; return-map,\n"
    "                    section and spectrum 600)\n"
    "  --continue up|down  each cell starts from where the cell before it along the x axis\n"
    "                    (lower x for up, higher for down) ended, its knobs set anew, so\n"
    "                    hysteresis shows; the row's first cell starts as always. Rows run in\n"
    "                    parallel, so the table is the same for any thread count; no --shard\n"
    "  --threads N       worker threads, 1 .. 1024 (default: one per online processor)\n"
    "  --shard I/N       compute only every N-th grid point starting at point I (default 0/1)\n"
    "  --quiet           no progress line (it is drawn on stderr only when stderr is a terminal)\n"
    "  --csv FILE        write the table there instead of to standard output\n"
    "  --png FILE        also draw the map or diagram as a PNG picture\n"
    "  --check-steps     run the sweep at the model's step and at a finer one (classic: half\n"
    "                    the step; ideal rk4: half its step; dopri5: a hundredth of its\n"
    "                    tolerance) and list per cell both classes and exponents and whether\n"
    "                    they hold (the same class, exponents within 20 % or 0.02/s), with a\n"
    "                    closing # line counting the cells that hold\n"
    "  --svg FILE, --pdf FILE  the same picture as vector graphics, drawn by cairo (libcairo.so.2,\n"
    "                    Debian package libcairo2, loaded only when one of these is given)\n"
    "  merge FILE.csv... joins the shards of one sweep (all N of them) into one table and map;\n"
    "                    after -- every argument is a file name\n"
    "  bifurcation       runs along one knob (--x, default fill; default range 0:20.9:0.1, leak\n"
    "                    0:10.9:0.1 or friction 0:4:0.1) with the other two fixed, and lists for each\n"
    "                    value the height of the water's centre of mass at each of its maxima (rim\n"
    "                    radii, up positive; a maximum counts once the height has fallen 0.001 below\n"
    "                    it, so the bucket ripple adds none: --measure height, the default), every\n"
    "                    local maximum of |speed| above 0.1 rad/s (--measure maxima) or every time\n"
    "                    between two reversals (--measure intervals); columns: the knob's value, the\n"
    "                    measured value; a value at rest has one row reading rest\n"
    "  return-map        one setting: each local maximum of |speed| against the next, alone and with\n"
    "                    its sign (clockwise positive: the peaks both ways); columns: series\n"
    "                    (abs_speed or speed), n, max, next_max\n"
    "  section           one setting cut at each bucket passage (a bucket passes the top; --at\n"
    "                    passage, the default), at each reversal (the speed's zero crossing before\n"
    "                    it leaves the 0.1 rad/s band the other way; --at reversal) or at each\n"
    "                    maximum of the water's height (--at height-max: the Lorenz map); values\n"
    "                    interpolated inside the 10 ms frame; columns: n, t_s (simulated seconds),\n"
    "                    speed (rad/s), com_x and com_height (the water's centre of mass, rim radii),\n"
    "                    water_l (litres on the wheel), direction (1 clockwise, -1 anticlockwise)\n"
    "  spectrum          one setting: the power spectral density of the speed (--of speed, the\n"
    "                    default) or of the centre of mass sideways (--of com) over the last\n"
    "                    power-of-two frames of the window, mean removed, Hann window; a comment\n"
    "                    line gives the line share; columns: frequency_hz, psd (unit squared per Hz)\n"
    "\n"
    "After the transient, windows of --seconds run one after another until two in a row fall in\n"
    "the same class, at most 6 (kSettleWindows); the later one is measured, settled_s says from\n"
    "when the class held, and without two that agree the cell is not settled. transient names\n"
    "what came before: none, transient chaos (chaotic first, then not), or changed.\n"
    "Classes, from the speed in the measured window (one sample per 10 ms frame):\n"
    "  rest               |speed| stays below 0.1 rad/s (kRestSpeed)\n"
    "  stick-slip         it moves, but is at rest half of the time or more (kStickSlipShare 0.5):\n"
    "                     a stalled wheel moved by the stall nudge or by rare swings\n"
    "  regular pendulum   at least 3 reversals (the speed crosses from above 0.1 to below -0.1\n"
    "                     rad/s or back) whose half swings repeat after k = 1 .. 8 of them, each\n"
    "                     within 2 frames and 2 % of its peak |speed|; k is the period column\n"
    "  chaotic reversals  both measures say chaotic (below), no period, at least 3 reversals\n"
    "                     and at least 3 per 120 s (6 in 240 s): a rate, so a longer window does\n"
    "                     not turn a rarely reversing wheel into this class\n"
    "  regular rotation   one way (no reversal), neither measure says chaotic\n"
    "  chaotic rotation   both say chaotic, fewer reversals: one way or reversing now and then\n"
    "  measures disagree  no period, and one measure says chaotic while the other does not\n"
    "  not settled        a half of the window falls in another family than the whole (rest and\n"
    "                     stick-slip; the rotations, chaotic reversals and disagreeing measures;\n"
    "                     the pendulum), or the water rises steadily, over 2 litres along a\n"
    "                     fitted line explaining 70 % of its variance (still filling), or\n"
    "                     reversals with neither a period nor chaos\n"
    "Chaos is told by two measures, and only where both say so:\n"
    "  finite-size exponent  16 twin pairs started along the window's first part, each parted by\n"
    "                     3e-3 in a random direction of angle, speed and water (angle in bucket\n"
    "                     spacings, speed in spacings per second, water in full buckets of 10 l:\n"
    "                     above the 1e-3 of one step's inflow, below which the whole-degree valve\n"
    "                     windows make twins meaningless); the growth from 1e-2 to 1e-1 is timed,\n"
    "                     each pair followed up to 30 s; exponent = ln 10 x pairs that grew /\n"
    "                     seconds spent between the scales; chaotic above 0.1/s (kChaosExponent)\n"
    "  0-1 test          Gottwald and Melbourne's correlation method on the speed sampled every\n"
    "                     0.5 s over the run's last 360 s (the window and the transient's end),\n"
    "                     median K of 16 random frequencies in (pi/5, 4pi/5); chaotic above 0.5\n"
    "                     (kChaosK)\n"
    "Twins run only in windows whose class can depend on them (not at rest, nor at rest half the\n"
    "time: the exponent is nan there). Twins and frequencies are seeded by the cell's settings:\n"
    "the same bytes on any thread count.\n"
    "\n"
    "Columns: the two axes' values (fill and leak unless --x/--y chose others), class, reversals,\n"
    "rest_share (share of frames at rest), net_turns (clockwise positive), period (half swings,\n"
    "0: none), period_s (its time), mean interval between reversals (s), its coefficient of\n"
    "variation, fsle_per_s (the finite-size exponent, 1/s), fsle_low and fsle_high (its 95 %\n"
    "interval), fsle_used (share of the pairs that grew from 1e-2 to 1e-1), k01 (the 0-1 test's K),\n"
    "mean |speed| (rad/s), line share (the share of the speed's power in spectral lines: peaks\n"
    "100 times the median within 32 bins, with 3 bins each side; near 1 for periodic and\n"
    "quasi-periodic motion, low for chaos; nan without motion; needs a long window, 60 s or\n"
    "more), settled_s, transient. The first line is a comment with\n"
    "the command that computes the rows (read it with comment='#' in pandas or comment.char='#'\n"
    "in R). Bad input gives one line on stderr and exits with status 2.\n"
    "\n"
    "Every mode runs the model the options below choose (the classic by default); the # line\n"
    "names it, and merge joins only shards of one model. The ideal wheel's exponent comes from\n"
    "the same twin on its own state (angle, speed, waters; the continuum's twin is parted\n"
    "along the speed), which has no discrete decisions to leave out.\n";

namespace {
// Text the user typed goes through this before it is quoted in a message.
std::string Shown(const char* s) { return ShownArgument(s); }

// One knob value on that knob's grid, as every program of ours reads it.
bool KnobValue(const char* knob, const std::string& text, int& tenths) {
  // The rule is looked up by the option's spelling with its dashes, such as --fill or --valves. A
  // name without a rule fails just like a bad value, and on failure tenths keeps what it held. For
  // --valves the caller uses the number as the mask itself, not as tenths.
  const TKnobRule* rule = FindKnobRule(knob);
  long long v = 0;
  if (!rule || !ReadKnob(*rule, text.c_str(), v)) return false;
  tenths = int(v);
  return true;
}

// Both limits are inclusive. The value is written only on success, so a caller that goes on after
// a failure still sees its own starting value.
bool ParseWhole(const char* s, long long lo, long long hi, long long& value) {
  long long v = 0;
  if (!ParseWholeNumber(s, v) || v < lo || v > hi) return false;
  value = v;
  return true;
}

// Empty parts are kept: "1::2" gives "1", "" and "2", and an empty text gives one empty part. The
// result therefore has at least one element, and callers can rely on the number of parts being the
// number of separators plus one.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// "A:B:STEP" or "A"; empty string on success, else what is wrong.
std::string ParseAxis(const char* knob, const char* limits, const char* text, TAxis& axis) {
  // One part is a single value and three are a range; "0:20" with two parts is refused, since no
  // step is assumed.
  const std::vector<std::string> parts = Split(text, ':');
  const std::string name = knob;
  if (parts.size() != 1 && parts.size() != 3)
    return name + " must be A:B:STEP or a single value, not \"" + Shown(text) + "\"";
  // The step starts at 1 so that a single value, which brings none, passes the step checks below
  // and yields an axis whose Count() is 1. "15" for fill ends as {150, 150, 1}.
  int v[3] = {0, 0, 1};
  const char* what[3] = {"start", "end", "step"};
  for (size_t i = 0; i < parts.size(); ++i) {
    // The step is checked as a fill value: any tenth up to 20.9 is a step.
    if (!KnobValue(i == 2 ? "--fill" : knob, parts[i], v[i]))
      return name + " " + what[i] + " must be " + (i == 2 ? "a tenth 0.1 .. 20.9" : limits) + ", not \"" +
             Shown(parts[i].c_str()) + "\"";
  }
  if (parts.size() == 1) v[1] = v[0];
  // This has to come before the remainder below, which would divide by zero. Only a three-part
  // text can bring a step of 0, so parts[2] exists here.
  if (v[2] == 0) return name + " step must be above 0, not \"" + Shown(parts[2].c_str()) + "\"";
  // Equal ends pass: 5:5:1 is a range of one value.
  if (v[1] < v[0]) return name + " range " + Shown(text) + " is reversed: the end is below the start";
  // Keeps hi on the grid, so that TAxis::Count() divides without remainder and At(Count() - 1) is
  // hi. 0:20:1 gives 200 % 10 = 0 and passes; 0:1:0.3 gives 10 % 3 = 1 and is refused.
  if ((v[1] - v[0]) % v[2] != 0)
    return name + " range " + Shown(text) + " does not reach its end in whole steps";
  // The axis is written only after every check has passed, so a refused text leaves the caller's
  // axis unchanged.
  axis = TAxis{v[0], v[1], v[2]};
  return {};
}
}  // namespace

// The order follows the values of TKnob. These words are also the option names without their
// dashes, which is how ParseMapArgs gets from --leak to its index and SweepCommand back again.
const char* KnobName(int knob) {
  static const char* const names[kKnobCount] = {"fill", "leak", "friction"};
  return knob >= 0 && knob < kKnobCount ? names[knob] : "?";
}

// Searches KnobName's own table, so the two directions cannot drift apart. Only valid indices are
// tried, which means the "?" for a bad index does not count as a name.
int KnobFromName(const std::string& name) {
  for (int k = 0; k < kKnobCount; ++k)
    if (name == KnobName(k)) return k;
  return -1;
}

// Same order as KnobName. The text is for people only; the parser does not read it.
const char* KnobLabel(int knob) {
  static const char* const labels[kKnobCount] = {"fill rate, l/s", "leak, l/s", "friction, N m/(rad/s)^2"};
  return knob >= 0 && knob < kKnobCount ? labels[knob] : "?";
}

// An option that changes the computed rows has to be compared here too, or two different sweeps
// would pass for one. checkSteps and quiet do not take part.
bool TMapOptions::SameSweep(const TMapOptions& o) const {
  return mode == o.mode && fill == o.fill && leak == o.leak && friction == o.friction && xKnob == o.xKnob &&
         yKnob == o.yKnob && valveMask == o.valveMask && transientSeconds == o.transientSeconds &&
         seconds == o.seconds && measure == o.measure && section == o.section && spectrumOf == o.spectrumOf &&
         model == o.model && continueDir == o.continueDir;
}

// yKnob counts only in a sweep. In a bifurcation diagram it still holds its default, leak, which
// would otherwise pass for a second axis. The remaining modes have no axis at all.
bool TMapOptions::IsAxis(int k) const {
  return (mode == TMapMode::sweep && (k == xKnob || k == yKnob)) || (mode == TMapMode::bifurcation && k == xKnob);
}

// Counts the whole grid, whatever the shard. A default sweep has 21 fill rates (0 to 200 tenths by
// 10) times 21 leak rates (0 to 100 by 5), 441 points; a default diagram over fill has 210.
int TMapOptions::PointCount() const {
  switch (mode) {
    case TMapMode::bifurcation: return Knob(xKnob).Count();
    case TMapMode::returnMap:
    case TMapMode::section:
    case TMapMode::spectrum: return 1;
    default: return Knob(xKnob).Count() * Knob(yKnob).Count();
  }
}

// These spellings must stay the ones ParseMapArgs compares for --at, because SweepCommand writes
// them into a line that is parsed again.
const char* SectionKindName(TSectionKind k) {
  return k == TSectionKind::passage ? "passage" : k == TSectionKind::reversal ? "reversal" : "height-max";
}

// Works on whole numbers only, so nothing is rounded and the text stands for exactly the same
// tenths: 5 becomes "0.5" and 200 becomes "20.0". It expects values from 0 up, since the sign of
// the remainder would land after the point.
std::string Tenths(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

namespace {
// Writes the three-part form ParseAxis reads: {0, 100, 5} becomes "0.0:10.0:0.5".
std::string AxisText(const TAxis& a) { return Tenths(a.lo) + ":" + Tenths(a.hi) + ":" + Tenths(a.step); }

// Indexed by TKnob, so the first three entries of kKnobRules have to be fill, leak and friction in
// that order. The texts only serve ParseAxis's messages; the check itself is made by KnobValue.
const char* const kKnobLimits[kKnobCount] = {kKnobRules[0].range, kKnobRules[1].range, kKnobRules[2].range};
// The spellings must match those ParseMapArgs accepts for --measure, as SweepCommand writes them.
const char* MeasureName(TDiagramMeasure m) {
  return m == TDiagramMeasure::height ? "height" : m == TDiagramMeasure::maxima ? "maxima" : "intervals";
}
// Default axes of a sweep, in tenths and in TKnob order: {0, 40, 2} is friction 0 to 4.0 by 0.2,
// 21 values.
const TAxis kMapAxis[kKnobCount] = {{0, 200, 10}, {0, 100, 5}, {0, 40, 2}};
// Default axes of a diagram. With one knob instead of two the step can be the finest there is, a
// tenth.
const TAxis kDiagramAxis[kKnobCount] = {{0, 209, 1}, {0, 109, 1}, {0, 40, 1}};
// Values of the knobs that are not axes, in tenths: fill 15.0, leak 0.5, friction 1.0.
const int kFixedValue[kKnobCount] = {150, 5, 10};
}  // namespace

// Settings are written out even where they equal the defaults, so that a stored line keeps its
// meaning if a default changes; the axes of a fill and leak sweep are the exception. Threads,
// output files, --quiet and --check-steps are left out.
std::string SweepCommand(const TMapOptions& o) {
  std::string s = "kelvorra-map";
  if (o.mode == TMapMode::bifurcation) s += " bifurcation --x " + std::string(KnobName(o.xKnob));
  if (o.mode == TMapMode::returnMap) s += " return-map";
  if (o.mode == TMapMode::section) s += " section";
  if (o.mode == TMapMode::spectrum) s += " spectrum";
  // IsAxis decides the form, as it does when the line is parsed: an axis gets its range, a fixed
  // knob a single value, the form the parser accepts for it. A default sweep reads --fill
  // 0.0:20.0:1.0 --leak 0.0:10.0:0.5 --friction 1.0.
  for (int k = 0; k < kKnobCount; ++k)
    s += " --" + std::string(KnobName(k)) + " " + (o.IsAxis(k) ? AxisText(o.Knob(k)) : Tenths(o.Knob(k).lo));
  // The order matters: a sweep with leak along x and fill along y does name its axes, because
  // without them the line would be read with the two exchanged.
  if (o.mode == TMapMode::sweep && !(o.xKnob == kbFill && o.yKnob == kbLeak))
    s += " --x " + std::string(KnobName(o.xKnob)) + " --y " + KnobName(o.yKnob);
  // Writing --seconds in every case keeps the parser from putting in its own default, which is 120
  // or 600 depending on the mode.
  s += " --valves " + std::to_string(o.valveMask) + " --transient " + std::to_string(o.transientSeconds) +
       " --seconds " + std::to_string(o.seconds);
  s += ModelCommand(o.model);
  // The options from here on are written only for the mode that owns them, since the parser
  // refuses them in the others.
  if (o.mode == TMapMode::bifurcation)
    s += std::string(" --measure ") + MeasureName(o.measure);
  if (o.mode == TMapMode::section) s += std::string(" --at ") + SectionKindName(o.section);
  if (o.mode == TMapMode::spectrum) s += o.spectrumOf == TSpectrumOf::speed ? " --of speed" : " --of com";
  // A direction of 0 writes nothing: --continue knows only up and down, and leaving it out means
  // 0.
  if (o.mode == TMapMode::sweep && o.continueDir) s += o.continueDir > 0 ? " --continue up" : " --continue down";
  // Written even as 0/1. That does not clash with --continue, because the parser refuses the pair
  // only for a shard count above 1.
  if (o.mode == TMapMode::sweep)
    s += " --shard " + std::to_string(o.shardIndex) + "/" + std::to_string(o.shardCount);
  return s;
}

// The text starts with a comma, or is empty, so a caller can append it straight to a subtitle.
std::string ModelSubtitle(const TModelChoice& m) {
  if (m.PlainClassic()) return {};
  // kIdealContinuum is a marker held in the bucket count, so it is tested before the count is
  // printed as a number.
  if (m.ideal)
    return m.buckets == kIdealContinuum ? ", ideal model, continuum" : ", ideal model, " + std::to_string(m.buckets) + " buckets";
  return ", classic with" + ModelCommand(m);
}

// Stops at the first error. ok is set in two places only, after --help and after the last check;
// on failure the options hold whatever had been read by then. When an option with a value is
// repeated, the later one wins.
TMapArgsResult ParseMapArgs(int argc, const char* const* argv) {
  TMapArgsResult res;
  TMapOptions& o = res.options;
  // Fills in res and returns a copy of it, so that each check can leave with a single return.
  auto fail = [&](const std::string& msg) {
    res.error = "kelvorra-map: " + msg;
    return res;
  };
  int i = 1;
  const char* modeName = "a map sweep";
  // A mode is recognised only as the first word after the program name. Without one the mode stays
  // a sweep, and modeName is the wording the messages use.
  if (argc > 1 && std::strcmp(argv[1], "merge") == 0) {
    o.mode = TMapMode::merge;
    modeName = "merge";
  } else if (argc > 1 && std::strcmp(argv[1], "bifurcation") == 0) {
    o.mode = TMapMode::bifurcation;
    modeName = "bifurcation";
  } else if (argc > 1 && std::strcmp(argv[1], "return-map") == 0) {
    o.mode = TMapMode::returnMap;
    modeName = "return-map";
  } else if (argc > 1 && std::strcmp(argv[1], "section") == 0) {
    o.mode = TMapMode::section;
    modeName = "section";
  } else if (argc > 1 && std::strcmp(argv[1], "spectrum") == 0) {
    o.mode = TMapMode::spectrum;
    modeName = "spectrum";
  }
  // A mode other than sweep can only have come from argv[1], so reading starts behind that word.
  if (o.mode != TMapMode::sweep) i = 2;
  const bool merge = o.mode == TMapMode::merge;
  // Records which knobs the user set. The values cannot tell, because the options start out with
  // usable axes, and the defaults that finally apply are known only once mode and axes are.
  bool given[kKnobCount] = {false, false, false};
  bool secondsGiven = false;
  TModelArgs modelArgs;
  TArgReader args(argc, argv, i, false);
  while (args.Next()) {
    const std::string& arg = args.Name();
    // Reading goes on after --help, so a wrong option later in the line is still reported as an
    // error.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    // In merge, a word that does not begin with '-' is a shard file, an empty word included. In
    // the other modes such a word runs on to the unknown-option message below.
    if (merge && (arg.empty() || arg[0] != '-')) {
      o.inputs.push_back(arg);
      continue;
    }
    // Outside merge a closing -- is accepted as long as nothing follows it.
    if (arg == "--") {
      // Everything after it is a file name, even one that begins with '-'.
      if (!merge && args.More()) return fail(std::string(modeName) + " takes no file names; see --help");
      while (args.Next()) o.inputs.push_back(args.Word());
      break;
    }
    // This flag and --quiet take no value, so they are dealt with before the common path below,
    // which would take the next word as one.
    if (arg == "--check-steps") {
      if (o.mode != TMapMode::sweep) return fail("--check-steps belongs to a sweep, not to " + std::string(modeName));
      o.checkSteps = true;
      continue;
    }
    if (arg == "--quiet") {
      if (o.mode != TMapMode::sweep && o.mode != TMapMode::bifurcation)
        return fail("--quiet belongs to a sweep or a bifurcation diagram, not to " + std::string(modeName));
      o.quiet = true;
      continue;
    }
    // Model options are only collected in modelArgs here. Whether they fit together is judged by
    // CheckModelArgs after the loop, when all of them have been read.
    if (IsModelFlag(arg) || IsModelOption(arg)) {
      if (merge) return fail(arg + " belongs to a sweep, not to merge; the shards name their model");
      if (arg == "--describe") return fail("--describe belongs to kelvorra-trace, which prints the model's description");
      const char* value = nullptr;
      // The order of the && matters: TakeValue runs only for an option that has a value, so a
      // model flag does not swallow the word behind it and is passed on with a null value.
      if (IsModelOption(arg) && !(value = args.TakeValue())) return fail(arg + " needs a value");
      std::string err;
      if (!ParseModelOption(arg, value, modelArgs, err)) return fail(err);
      continue;
    }
    // An option with a value needs an entry here, one in fits if it is limited to some modes, and
    // a branch below. Without the branch it would be read and have no effect.
    const bool known = arg == "--fill" || arg == "--leak" || arg == "--friction" || arg == "--valves" ||
                       arg == "--seconds" || arg == "--transient" || arg == "--threads" || arg == "--shard" ||
                       arg == "--csv" || arg == "--png" || arg == "--x" || arg == "--y" || arg == "--measure" ||
                       arg == "--svg" || arg == "--pdf" || arg == "--at" || arg == "--of" || arg == "--continue";
    if (!known) return fail("unknown option \"" + Shown(args.Word()) + "\"; see --help");
    if (merge && arg != "--csv" && arg != "--png" && arg != "--svg" && arg != "--pdf")
      return fail(arg + " belongs to a sweep, not to merge; merge takes shard files, --csv, --png, --svg and --pdf");
    // Options not named here suit every mode that gets this far; merge has already been narrowed
    // to its output files. --y, for example, fails in a bifurcation diagram, while --valves falls
    // through to true.
    const bool fits = arg == "--x"       ? !o.OneSetting()
                      : arg == "--y"     ? o.mode == TMapMode::sweep
                      : arg == "--shard" || arg == "--continue" ? o.mode == TMapMode::sweep
                      : arg == "--threads" ? !o.OneSetting()
                      : arg == "--measure" ? o.mode == TMapMode::bifurcation
                      : arg == "--at"      ? o.mode == TMapMode::section
                      : arg == "--of"      ? o.mode == TMapMode::spectrum
                                           : true;
    if (!fits) return fail(arg + " does not apply to " + modeName + "; see --help");
    // Taken only after the mode check, so a misplaced option is reported as misplaced even when
    // its value is missing too.
    const char* text = args.TakeValue();
    if (!text) return fail(arg + " needs a value");
    long long v = 0;
    std::string err;
    if (arg == "--fill" || arg == "--leak" || arg == "--friction") {
      // Cutting the two dashes turns "--leak" into "leak", index 1. The three names tested above
      // are all in KnobName's table, so k is a valid index. A range is accepted for any knob at
      // this point; whether it may have one is decided after the loop.
      const int k = KnobFromName(arg.substr(2));
      err = ParseAxis(arg.c_str(), kKnobLimits[k], text, o.Knob(k));
      given[k] = true;
    } else if (arg == "--x" || arg == "--y") {
      // For an unknown name 0 is stored instead of -1, which would not fit the unsigned field. The
      // error set here ends the parse below before that 0 is used.
      const int k = KnobFromName(text);
      if (k < 0) err = arg + " must be fill, leak or friction, not \"" + Shown(text) + "\"";
      (arg == "--x" ? o.xKnob : o.yKnob) = static_cast<uint8_t>(k < 0 ? 0 : k);
    } else if (arg == "--measure") {
      if (std::strcmp(text, "height") == 0) o.measure = TDiagramMeasure::height;
      else if (std::strcmp(text, "maxima") == 0) o.measure = TDiagramMeasure::maxima;
      else if (std::strcmp(text, "intervals") == 0) o.measure = TDiagramMeasure::intervals;
      else err = "--measure must be height, maxima or intervals, not \"" + Shown(text) + "\"";
    } else if (arg == "--at") {
      if (std::strcmp(text, "passage") == 0) o.section = TSectionKind::passage;
      else if (std::strcmp(text, "reversal") == 0) o.section = TSectionKind::reversal;
      else if (std::strcmp(text, "height-max") == 0) o.section = TSectionKind::heightMax;
      else err = "--at must be passage, reversal or height-max, not \"" + Shown(text) + "\"";
    } else if (arg == "--of") {
      if (std::strcmp(text, "speed") == 0) o.spectrumOf = TSpectrumOf::speed;
      else if (std::strcmp(text, "com") == 0) o.spectrumOf = TSpectrumOf::com;
      else err = "--of must be speed or com, not \"" + Shown(text) + "\"";
    } else if (arg == "--continue") {
      if (std::strcmp(text, "up") == 0) o.continueDir = 1;
      else if (std::strcmp(text, "down") == 0) o.continueDir = -1;
      else err = "--continue must be up or down, not \"" + Shown(text) + "\"";
    } else if (arg == "--valves") {
      // The mask adds up the valves: 5 opens left (1) and right (4). As in the branches that
      // follow, the option is assigned even after a bad value, which does no harm because err ends
      // the parse.
      int m = 0;
      if (!KnobValue("--valves", text, m)) err = "--valves must be a whole number 0 .. 7, not \"" + Shown(text) + "\"";
      o.valveMask = m;
    } else if (arg == "--seconds") {
      if (!ParseWhole(text, 1, 100000, v)) err = "--seconds must be a whole number 1 .. 100000, not \"" + Shown(text) + "\"";
      o.seconds = static_cast<uint32_t>(v);
      secondsGiven = true;
    } else if (arg == "--transient") {
      if (!ParseWhole(text, 0, 100000, v))
        err = "--transient must be a whole number 0 .. 100000, not \"" + Shown(text) + "\"";
      o.transientSeconds = static_cast<uint32_t>(v);
    } else if (arg == "--threads") {
      if (!ParseWhole(text, 1, 1024, v)) err = "--threads must be a whole number 1 .. 1024, not \"" + Shown(text) + "\"";
      o.threads = static_cast<int>(v);
    } else if (arg == "--shard") {
      const std::vector<std::string> p = Split(text, '/');
      // The tests below run in order: the part count first, so that p[0] and p[1] exist, then both
      // numbers, then their relation. "3/8" gives shard 3 of 8; "8/8" is refused because shards
      // count from 0.
      long long si = 0, sn = 0;
      if (p.size() != 2 || !ParseWhole(p[1].c_str(), 1, 1000000, sn) || !ParseWhole(p[0].c_str(), 0, 999999, si) ||
          si >= sn)
        err = "--shard must be I/N with 0 <= I < N <= 1000000, not \"" + Shown(text) + "\"";
      o.shardIndex = static_cast<int>(si);
      o.shardCount = static_cast<int>(sn);
    } else if (arg == "--csv" || arg == "--png" || arg == "--svg" || arg == "--pdf") {
      // An empty path already has a meaning in the options, standard output or no picture, so it
      // cannot be accepted as a file name.
      if (*text == '\0') err = arg + " needs a file name";
      (arg == "--csv" ? o.csvPath : arg == "--png" ? o.pngPath : arg == "--svg" ? o.svgPath : o.pdfPath) = text;
    }
    // The single exit for errors in a value; the branches above only set err.
    if (!err.empty()) return fail(err);
  }
  // Help skips the checks and defaults below, so model and knobs are not settled in this result.
  if (o.help) {
    res.ok = true;
    return res;
  }
  if (const std::string e = CheckModelArgs(modelArgs); !e.empty()) return fail(e);
  o.model = modelArgs.choice;
  if (merge) {
    if (o.inputs.empty()) return fail("merge needs at least one shard file");
  } else {
    // Tested for a sweep only: a diagram with --x leak has both fields at leak, as its yKnob keeps
    // the default. In a sweep --x leak therefore needs a --y as well. FixedKnob() relies on the
    // two being different: 3 - 0 - 1 = 2, friction.
    if (o.mode == TMapMode::sweep && o.xKnob == o.yKnob)
      return fail("--x and --y both name " + std::string(KnobName(o.xKnob)) + "; a map needs two different knobs");
    // The options start with 120 seconds, the default for sweeps and diagrams. secondsGiven keeps
    // a 120 the user asked for from being replaced.
    if (o.OneSetting() && !secondsGiven) o.seconds = 600;
    // Each cell of a continued row needs the one before it: rows are not split.
    if (o.continueDir && o.shardCount > 1) return fail("--continue runs whole rows; it takes no --shard");
    // A cell goes on from the wheel state of the one before: the classic model's state.
    if (o.continueDir && !o.model.PlainClassic()) return fail("--continue runs the classic model only");
    // Settles each knob now that mode and axes are known. With --x friction and nothing else,
    // friction gets 0 to 4.0 by 0.2, leak stays the y axis with its default range, and fill is
    // fixed at 15.0.
    for (int k = 0; k < kKnobCount; ++k) {
      const bool axis = o.IsAxis(k);
      TAxis& a = o.Knob(k);
      const std::string name = KnobName(k);
      if (!given[k]) {
        a = axis ? (o.mode == TMapMode::sweep ? kMapAxis[k] : kDiagramAxis[k]) : TAxis{kFixedValue[k], kFixedValue[k], 1};
      } else if (!axis && a.Count() > 1) {
        // Only a sweep has a --y.
        const char* other = o.mode == TMapMode::sweep         ? ", or make it an axis with --x/--y"
                            : o.mode == TMapMode::bifurcation ? ", or make it the axis with --x"
                                                              : "";
        return fail("--" + name + " is fixed in " + (o.mode == TMapMode::returnMap ? std::string("a return map")
                                                     : o.OneSetting() ? "a " + std::string(modeName)
                                                                      : std::string(modeName)) +
                    " (give one value" + other + ")");
      } else if (!axis) {
        // A range of one value may carry any step: 5:5:2 arrives as {50, 50, 20}. Setting the step
        // to 1 makes it equal to a plain 5, which is what SweepCommand writes for it; otherwise
        // SameSweep would tell the two apart.
        a = TAxis{a.lo, a.lo, 1};
      }
    }
  }
  // Checked for merge as well, since it writes the same four kinds of file.
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--csv", &o.csvPath}, {"--png", &o.pngPath}, {"--svg", &o.svgPath}, {"--pdf", &o.pdfPath}};
  // Compares each pair once, by the text as given. Empty paths are skipped, or two outputs nobody
  // asked for would count as the same file.
  for (size_t a = 0; a < 4; ++a)
    for (size_t b = a + 1; b < 4; ++b)
      if (!outputs[a].second->empty() && *outputs[a].second == *outputs[b].second)
        return fail(std::string(outputs[a].first) + " and " + outputs[b].first + " name the same file");
  // --shard 0/1 passes, being the whole sweep.
  if (o.checkSteps && (o.shardCount != 1 || !o.pngPath.empty() || !o.svgPath.empty() || !o.pdfPath.empty()))
    return fail("--check-steps makes one table of its own: no --shard, no picture");
  res.ok = true;
  return res;
}

TMapArgsResult ParseMapLine(const std::string& line) {
  // Splits at any white space and knows no quoting, so a file name with a space would fall apart.
  // The lines SweepCommand writes name no files.
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  // The pointers refer to the strings in words, so they are collected only once words is complete:
  // growing it could move the strings. words also has to live until ParseMapArgs has returned.
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  // The empty test comes first, so words[0] exists when it is compared. The program name must
  // match exactly, without a path; the mode is not restricted here.
  if (argv.empty() || words[0] != "kelvorra-map") {
    TMapArgsResult r;
    r.error = "kelvorra-map: not a kelvorra-map sweep";
    return r;
  }
  return ParseMapArgs(static_cast<int>(argv.size()), argv.data());
}
