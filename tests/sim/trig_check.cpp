// trig-check [UNITS] [THREADS]: the model's sine and cosine against the C library's on
// every argument of UNITS units (default 30, about 115 million arguments; a unit is six
// model runs, about 2 million angles, 0.84 million drawing angles and 0.8 million of the
// uniform sweep) plus the edges of every interval, on THREADS threads (default 4). Prints the counts; exit status 1 on any difference.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/Trig.h"
#include "tests/sim/TrigArguments.h"

namespace {
struct TCounts {
  long args = 0, sinDiff = 0, cosDiff = 0;
};

std::mutex printLock;

void Check(long double x, TCounts& n) {
  ++n.args;
  const long double s = SinL(x), ls = sinl(x), c = CosL(x), lc = cosl(x);
  const bool sinOk = trigargs::Same(s, ls) || (std::isnan(s) && std::isnan(ls));
  const bool cosOk = trigargs::Same(c, lc) || (std::isnan(c) && std::isnan(lc));
  if (!sinOk) ++n.sinDiff;
  if (!cosOk) ++n.cosDiff;
  if ((!sinOk || !cosOk) && n.sinDiff + n.cosDiff <= 10) {
    std::lock_guard<std::mutex> g(printLock);
    std::printf("differs: x=%La sin %La/%La cos %La/%La\n", x, s, ls, c, lc);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const long units = argc > 1 ? std::atol(argv[1]) : 30;
  const unsigned hw = std::thread::hardware_concurrency();
  const int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(hw < 4 ? (hw ? hw : 1) : 4);
  if (units < 1 || threads < 1) {
    std::fprintf(stderr, "usage: trig-check [UNITS] [THREADS]\n");
    return 2;
  }
  std::atomic<long> next{0};
  std::vector<TCounts> counts(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      TCounts& n = counts[static_cast<size_t>(t)];
      auto use = [&](long double x) { Check(x, n); };
      if (t == 0) trigargs::Edges(4096, use);
      for (long u; (u = next++) < units;) {
        const uint64_t seed = 1000 + static_cast<uint64_t>(u);
        trigargs::ModelRuns(1, seed, use, u == 0);
        trigargs::DrawingAngles(2, seed, use);
        trigargs::Sweep(2, seed, use);
      }
    });
  }
  for (std::thread& th : pool) th.join();
  TCounts total;
  for (const TCounts& n : counts) {
    total.args += n.args;
    total.sinDiff += n.sinDiff;
    total.cosDiff += n.cosDiff;
  }
  std::printf("arguments=%ld sin_differences=%ld cos_differences=%ld\n", total.args, total.sinDiff, total.cosDiff);
  return total.sinDiff + total.cosDiff == 0 ? 0 : 1;
}
