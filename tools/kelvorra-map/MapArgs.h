// Command line of kelvorra-map. No model code, so tests can call it directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "io/Result.h"
#include "sim/ModelChoice.h"

// Knob values along one axis, in tenths: lo, lo + step, ..., hi.
struct TAxis {
  int lo = 0, hi = 0, step = 1;
  int Count() const { return (hi - lo) / step + 1; }
  int At(int i) const { return lo + i * step; }
  bool operator==(const TAxis&) const = default;
};

// The three knobs a map or a diagram can run along; the valves stay a fixed mask.
enum TKnob : uint8_t { kbFill = 0, kbLeak = 1, kbFriction = 2 };
constexpr int kKnobCount = 3;
// "fill", "leak", "friction"; -1 from KnobFromName for anything else.
const char* KnobName(int knob);
int KnobFromName(const std::string& name);
// "fill rate, l/s" and the like, for axis labels.
const char* KnobLabel(int knob);

enum class TMapMode : uint8_t {
  sweep,        // the regime map over two knobs
  merge,        // joining a sweep's shard tables
  bifurcation,  // maxima or reversal intervals along one knob
  returnMap,    // successive maxima at one setting
  section,      // a Poincare section of one setting
  spectrum,     // a power spectrum of one setting
};

// Where a section cuts the run: each bucket passage (the wheel turns one bucket spacing),
// each reversal, each maximum of the water's centre-of-mass height.
enum class TSectionKind : uint8_t { passage, reversal, heightMax };
// What a spectrum is taken of.
enum class TSpectrumOf : uint8_t { speed, com };

// What a bifurcation diagram plots at each value of its knob: the water's height at each
// of its maxima (a section), every maximum of |speed|, or the times between reversals.
enum class TDiagramMeasure : uint8_t { height, maxima, intervals };

struct TMapOptions {
  TMapMode mode = TMapMode::sweep;
  TAxis fill{0, 200, 10};   // 0 .. 20 l/s in steps of 1
  TAxis leak{0, 100, 5};    // 0 .. 10 l/s in steps of 0.5
  TAxis friction{10, 10, 1};
  uint8_t xKnob = kbFill, yKnob = kbLeak;  // a sweep's axes; a diagram runs along xKnob
  int valveMask = 2;
  uint32_t transientSeconds = 300;
  uint32_t seconds = 120;
  TDiagramMeasure measure = TDiagramMeasure::height;
  TSectionKind section = TSectionKind::passage;
  TSpectrumOf spectrumOf = TSpectrumOf::speed;
  int8_t continueDir = 0;  // --continue: +1 up, -1 down the x axis; 0: each cell from the start state
  int threads = 0;  // 0: one worker per online processor
  int shardIndex = 0, shardCount = 1;
  TModelChoice model;   // classic unless --model and its options chose otherwise
  bool checkSteps = false;  // a sweep at two step sizes, compared cell by cell
  bool quiet = false;   // no progress line
  std::string csvPath;  // empty: standard output
  std::string pngPath;  // empty: no picture
  std::string svgPath, pdfPath;  // empty: no vector figure
  bool help = false;
  std::vector<std::string> inputs;  // merge: the shard files
  // Not an option: the flag of a caller that may end the work early (MapStop.h); not owned.
  const std::atomic<bool>* stop = nullptr;

  TAxis& Knob(int k) { return k == kbFill ? fill : k == kbLeak ? leak : friction; }
  const TAxis& Knob(int k) const { return k == kbFill ? fill : k == kbLeak ? leak : friction; }
  // The knob not on a sweep's axes.
  int FixedKnob() const { return 3 - xKnob - yKnob; }
  // Knob k runs over a range (a sweep's two axes, a diagram's one) rather than holding one
  // value. The sweep line is written and parsed back by this one rule, or merge would not
  // read its shards.
  bool IsAxis(int k) const;
  // Equal sweeps: the same grid, settings and times (threads, shard and files aside).
  bool SameSweep(const TMapOptions& o) const;
  // One setting rather than a range: a return map, a section, a spectrum.
  bool OneSetting() const { return mode == TMapMode::returnMap || mode == TMapMode::section || mode == TMapMode::spectrum; }
  // Grid points of a sweep, values of a diagram, 1 for one setting.
  int PointCount() const;
};

struct TMapArgsResult : TResult {
  TMapOptions options;
};

// argv[0] is the program name. "merge", "bifurcation", "return-map", "section" or "spectrum" as the first argument
// selects that mode.
TMapArgsResult ParseMapArgs(int argc, const char* const* argv);
// Splits a line at spaces and parses it as a command line (argv[0] included).
TMapArgsResult ParseMapLine(const std::string& line);

// "passage", "reversal", "height-max", as --at takes them.
const char* SectionKindName(TSectionKind k);
// "12.5" for 125 tenths.
std::string Tenths(int tenths);
// The options of a sweep, a diagram or a return map as the command that computes it (a
// sweep's shard included). A default sweep over fill and leak names no axes.
std::string SweepCommand(const TMapOptions& o);

// ", ideal model, 24 buckets" and the like for a picture's subtitle; empty for the plain classic.
std::string ModelSubtitle(const TModelChoice& m);

extern const char* const kMapUsage;
extern const char* const kMapHelp;
