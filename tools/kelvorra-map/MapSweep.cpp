#include "MapSweep.h"

#include <unistd.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

TPointSettings PointSettings(const TMapOptions& o, int index) {
  TPointSettings p;
  int knob[kKnobCount] = {o.fill.lo, o.leak.lo, o.friction.lo};
  const int ys = o.Knob(o.yKnob).Count();
  knob[o.xKnob] = o.Knob(o.xKnob).At(index / ys);
  knob[o.yKnob] = o.Knob(o.yKnob).At(index % ys);
  p.fillTenths = knob[kbFill];
  p.leakTenths = knob[kbLeak];
  p.frictionPosition = knob[kbFriction];
  p.valveMask = o.valveMask;
  p.transientFrames = o.transientSeconds * 100;
  p.measuredFrames = o.seconds * 100;
  return p;
}

std::vector<int> ShardPoints(const TMapOptions& o) {
  std::vector<int> points;
  for (int i = o.shardIndex; i < o.PointCount(); i += o.shardCount) points.push_back(i);
  return points;
}

TPointResult ComputePoint(const TMapOptions& o, int index) {
  const TPointSettings p = PointSettings(o, index);
  TPointResult r;
  r.index = index;
  r.fillTenths = p.fillTenths;
  r.leakTenths = p.leakTenths;
  r.frictionPosition = p.frictionPosition;
  r.xKnob = o.xKnob;
  r.yKnob = o.yKnob;
  r.stats = MeasurePoint(p);
  r.regime = ClassifyPoint(r.stats);
  return r;
}

int OnlineProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<int>(n) : 1;
}

bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error) {
  const std::vector<int> points = ShardPoints(o);
  results.assign(points.size(), TPointResult{});
  if (points.empty()) return true;
  size_t workers = static_cast<size_t>(o.threads > 0 ? o.threads : OnlineProcessors());
  if (workers > points.size()) workers = points.size();

  // Each thread takes the next point not yet taken, so a slow corner of the grid does not
  // hold the others up; results land at their point's place, so the order never depends
  // on the threads.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex whyLock;
  std::string why;
  auto work = [&] {
    try {
      for (size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < points.size();)
        results[k] = ComputePoint(o, points[k]);
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> hold(whyLock);
      if (!failed.exchange(true)) why = std::string("a worker thread failed: ") + e.what();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  try {
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for still compute every point.
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failed && error) *error = why;
  return !failed;
}
