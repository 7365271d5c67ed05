// Command line of kelvorra-trace, read by io/ArgReader. Standalone (no model code), so a
// fuzz harness can drive it directly.
#pragma once

#include <cstdint>
#include <string>

#include "io/ArgReader.h"
#include "io/Result.h"
#include "sim/ModelChoice.h"

struct TTraceOptions {
  int fillWhole = 0, fillTenths = 0;  // fill knobs: 0 .. 20 and 0 .. 9
  int leakWhole = 0, leakTenths = 0;  // leak knobs: 0 .. 10 and 0 .. 9
  int frictionPosition = 10;          // friction knob: 0 .. 40, friction = position * 0.1
  int valveMask = 2;                  // 0 .. 7
  uint32_t frames = 1000;             // 1 .. 100000000
  uint32_t every = 1;                 // 1 .. 100000000
  // 0: no stop. Otherwise the frame at which the stop command acts; the run then goes on
  // until the wheel rests with every bucket empty, however many frames that takes.
  uint32_t stopAt = 0;
  // The start state, set after the reset and the knobs, before the start command.
  bool angleSet = false;
  float startAngle = 0;                 // radians, 0 .. 2 pi (the reset leaves one degree)
  int watersGiven = 0;                  // 0, 1 (every bucket) or BUCKET_COUNT values
  float startWaters[15] = {};           // litres, 0 .. 10
  double perturb = 0;                   // radians added to the start angle: a twin
  bool extraColumns = false;            // turns, centre of mass, total water, inflow
  std::string statePath;                // a state file to start from instead of the start state
  std::string replayPath;               // a recording to play instead of a run
  TModelChoice model;                   // classic (default), switched classic or ideal
  bool describe = false;                // print the model's description and stop
  bool help = false;
};

// The error names the option and its range.
struct TTraceArgsResult : TResult {
  TTraceOptions options;
};

// argv[0] is the program name and is skipped. Accepts "--opt value" and "--opt=value"; a
// later repetition of an option overrides an earlier one.
TTraceArgsResult ParseTraceArgs(int argc, const char* const* argv);

// The usage line printed with an error, and the page --help prints after it.
extern const char* const kTraceUsage;
extern const char* const kTraceHelp;

// The model options both tools take: --model, --buckets, --stepper, --step, --tolerance (ideal),
// the physics switches and --substeps (classic), --describe.
struct TModelArgs {
  TModelChoice choice;
  std::string idealOnly, classicOnly;  // the last option given that belongs to one model
  bool describe = false;
};
bool IsModelFlag(const std::string& name);    // a model option without a value
bool IsModelOption(const std::string& name);  // a model option with one
// Reads one model option (value null for a flag); false with a one-line reason after the
// tool's name.
bool ParseModelOption(const std::string& name, const char* value, TModelArgs& m, std::string& error);
// The options fit together; empty, or the reason.
std::string CheckModelArgs(const TModelArgs& m);
// The options that select the model, each after a space; empty for the plain classic model.
std::string ModelCommand(const TModelChoice& m);
// What --help lists of them.
extern const char* const kModelHelp;
