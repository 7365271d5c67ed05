// Command line of kelvorra-map. No model code, so tests can call it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Knob values along one axis, in tenths: lo, lo + step, ..., hi.
struct TAxis {
  int lo = 0, hi = 0, step = 1;
  int Count() const { return (hi - lo) / step + 1; }
  int At(int i) const { return lo + i * step; }
  bool operator==(const TAxis&) const = default;
};

struct TMapOptions {
  TAxis fill{0, 200, 10};  // 0 .. 20 l/s in steps of 1
  TAxis leak{0, 100, 5};   // 0 .. 10 l/s in steps of 0.5
  int frictionPosition = 10;
  int valveMask = 2;
  uint32_t transientSeconds = 300;
  uint32_t seconds = 120;
  int threads = 0;  // 0: one worker per online processor
  int shardIndex = 0, shardCount = 1;
  std::string csvPath;  // empty: standard output
  std::string pngPath;  // empty: no picture
  bool help = false;
  bool merge = false;
  std::vector<std::string> inputs;  // merge: the shard files

  // Equal sweeps: the same grid, settings and times (threads, shard and files aside).
  bool SameSweep(const TMapOptions& o) const;
  int PointCount() const { return fill.Count() * leak.Count(); }
};

struct TMapArgsResult {
  bool ok = false;
  TMapOptions options;
  std::string error;  // one line without a newline
};

// argv[0] is the program name. "merge" as the first argument selects merging.
TMapArgsResult ParseMapArgs(int argc, const char* const* argv);
// Splits a line at spaces and parses it as a command line (argv[0] included).
TMapArgsResult ParseMapLine(const std::string& line);

// "12.5" for 125 tenths.
std::string Tenths(int tenths);
// The options of a sweep as the command that computes it, shard included.
std::string SweepCommand(const TMapOptions& o);

extern const char* const kMapUsage;
extern const char* const kMapHelp;
