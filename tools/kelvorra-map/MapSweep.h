// The grid of a sweep, its shards, and the threads that compute it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "MapArgs.h"
#include "sim/MapRun.h"

// o's valves and times, every knob at the first value of its range (a fixed knob's only one).
TPointSettings FixedSettings(const TMapOptions& o);
// One knob (TKnob) of a point, in tenths (friction as its position). KnobOf reads a
// TPointSettings or a TPointResult, which name the knobs alike.
void SetKnob(TPointSettings& p, int knob, int tenths);
template <class TPoint>
int KnobOf(const TPoint& p, int knob) {
  return knob == kbFill ? p.fillTenths : knob == kbLeak ? p.leakTenths : p.frictionPosition;
}

// Grid points are numbered x-major: index = x position * y count + y position (fill and leak
// unless o chose other axes).
TPointSettings PointSettings(const TMapOptions& o, int index);
// The grid indices of o's shard, in increasing order.
std::vector<int> ShardPoints(const TMapOptions& o);
// How many there are, without listing them.
size_t ShardPointCount(const TMapOptions& o);
// One run of the model at a grid point, settled and classified; from start (a continued
// sweep's cell before) instead of the start state when given, its end left in *end.
TPointResult ComputePoint(const TMapOptions& o, int index, const TWheelState* start = nullptr,
                          TWheelState* end = nullptr);

// The online processors, at least 1.
int OnlineProcessors();

// Calls work(0) .. work(count - 1) on up to threads threads of this process (0: one per
// online processor), each item exactly once, counting finished items in *done when given.
// False, with *error saying why, when a worker threw.
bool ParallelFor(size_t count, int threads, const std::function<void(size_t)>& work, std::string* error,
                 std::atomic<size_t>* done = nullptr);

// Computes the shard's points on o.threads threads of this process (or one per online
// processor), each with its own model values, and returns them in shard order; *done, when
// given, counts the points finished so far (for a progress line on another thread).
bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error,
              std::atomic<size_t>* done = nullptr);
