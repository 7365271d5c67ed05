#include "MapSweep.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>


TPointSettings FixedSettings(const TMapOptions& o) {
  TPointSettings p;
  for (int k = 0; k < kKnobCount; ++k) SetKnob(p, k, o.Knob(k).lo);
  p.valveMask = o.valveMask;
  p.transientFrames = o.transientSeconds * 100;
  p.measuredFrames = o.seconds * 100;
  p.model = o.model;
  // Both steps of a check measure alike, so only the step differs between them.
  p.throughInterface = o.checkSteps;
  p.stop = o.stop;
  return p;
}

void SetKnob(TPointSettings& p, int knob, int tenths) {
  (knob == kbFill ? p.fillTenths : knob == kbLeak ? p.leakTenths : p.frictionPosition) = tenths;
}

TPointSettings PointSettings(const TMapOptions& o, int index) {
  TPointSettings p = FixedSettings(o);
  const int ys = o.Knob(o.yKnob).Count();
  // With 5 y values, index 13 is x position 2 and y position 3.
  SetKnob(p, o.xKnob, o.Knob(o.xKnob).At(index / ys));
  SetKnob(p, o.yKnob, o.Knob(o.yKnob).At(index % ys));
  return p;
}

size_t ShardPointCount(const TMapOptions& o) {
  const int n = o.PointCount();
  // Rounds up, to agree with the stride in ShardPoints: 10 points, shard index 1 of 3 give (10 - 1
  // + 2) / 3 = 3, the points 1, 4 and 7.
  return o.shardIndex < n ? size_t((n - o.shardIndex + o.shardCount - 1) / o.shardCount) : 0;
}

std::vector<int> ShardPoints(const TMapOptions& o) {
  std::vector<int> points;
  points.reserve(ShardPointCount(o));
  for (int i = o.shardIndex; i < o.PointCount(); i += o.shardCount) points.push_back(i);
  return points;
}

TPointResult ComputePoint(const TMapOptions& o, int index, const TWheelState* start, TWheelState* end) {
  TPointResult r = SettledPoint(PointSettings(o, index), start, end);
  r.index = index;
  r.xKnob = o.xKnob;
  r.yKnob = o.yKnob;
  return r;
}

int OnlineProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<int>(n) : 1;
}

bool ParallelFor(size_t count, int threads, const std::function<void(size_t)>& work, std::string* error,
                 std::atomic<size_t>* done) {
  if (count == 0) return true;
  size_t workers = static_cast<size_t>(threads > 0 ? threads : OnlineProcessors());
  if (workers > count) workers = count;

  // Each thread takes the next item not yet taken, so a slow corner of the grid does not
  // hold the others up; the work puts its result at the item's place, so the order never
  // depends on the threads.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex whyLock;
  std::string why;
  auto run = [&] {
    try {
      for (size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < count;) {
        work(k);
        if (done) done->fetch_add(1, std::memory_order_relaxed);
      }
    } catch (const std::bad_alloc&) {
      // Said as the tool says it wherever else memory runs out.
      std::lock_guard<std::mutex> hold(whyLock);
      if (!failed.exchange(true)) why = "out of memory";
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> hold(whyLock);
      if (!failed.exchange(true)) why = std::string("a worker thread failed: ") + e.what();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  try {
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still compute every item.
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failed && error) *error = why;
  return !failed;
}

bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error,
              std::atomic<size_t>* done) {
  const std::vector<int> points = ShardPoints(o);
  results.assign(points.size(), TPointResult{});
  if (!o.continueDir)
    return ParallelFor(
        points.size(), o.threads, [&](size_t k) { results[k] = ComputePoint(o, points[k]); }, error, done);
  // A continued sweep (whole, never sharded) runs each row along x in order, each cell from
  // the end of the one before it; rows run in parallel.
  const int xs = o.Knob(o.xKnob).Count(), ys = o.Knob(o.yKnob).Count();
  return ParallelFor(
      size_t(ys), o.threads,
      [&](size_t y) {
        TWheelState last{};
        for (int i = 0; i < xs; ++i) {
          const int x = o.continueDir > 0 ? i : xs - 1 - i;
          const int index = x * ys + int(y);
          TWheelState end{};
          results[size_t(index)] = ComputePoint(o, index, i > 0 ? &last : nullptr, &end);
          last = end;
          if (done && i + 1 < xs) done->fetch_add(1, std::memory_order_relaxed);
        }
      },
      error, done);
}
