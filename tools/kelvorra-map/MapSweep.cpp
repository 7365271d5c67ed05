#include "MapSweep.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

TPointSettings PointSettings(const TMapOptions& o, int index) {
  TPointSettings p;
  const int leaks = o.leak.Count();
  p.fillTenths = o.fill.At(index / leaks);
  p.leakTenths = o.leak.At(index % leaks);
  p.frictionPosition = o.frictionPosition;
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
  r.stats = MeasurePoint(p);
  r.regime = ClassifyPoint(r.stats);
  return r;
}

int OnlineProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<int>(n) : 1;
}

namespace {
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void WorkerMain(const TMapOptions& o, const std::vector<int>& points, size_t first, size_t stride,
                             int fd) {
  for (size_t k = first; k < points.size(); k += stride) {
    const TPointResult r = ComputePoint(o, points[k]);
    if (!WriteAll(fd, &r, sizeof r)) _exit(1);
  }
  _exit(close(fd) == 0 ? 0 : 1);
}

struct TWorker {
  pid_t pid = -1;
  int fd = -1;
  std::vector<char> pending;  // bytes of a record not yet complete
};
}  // namespace

bool RunSweep(const TMapOptions& o, std::vector<TPointResult>& results, std::string* error) {
  const std::vector<int> points = ShardPoints(o);
  results.assign(points.size(), TPointResult{});
  if (points.empty()) return true;
  size_t workers = static_cast<size_t>(o.threads > 0 ? o.threads : OnlineProcessors());
  if (workers > points.size()) workers = points.size();

  std::fflush(nullptr);  // nothing buffered may be written twice by the children
  std::vector<TWorker> pool(workers);
  bool ok = true;
  std::string why;
  for (size_t w = 0; w < workers && ok; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      ok = false;
      why = std::string("cannot make a pipe: ") + std::strerror(errno);
      break;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      ok = false;
      why = std::string("cannot start a worker: ") + std::strerror(errno);
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      for (size_t v = 0; v < w; ++v) close(pool[v].fd);
      WorkerMain(o, points, w, workers, fds[1]);
    }
    close(fds[1]);
    pool[w].pid = pid;
    pool[w].fd = fds[0];
  }

  // Workers place their records by grid index; shard position follows from it.
  std::vector<bool> seen(points.size(), false);
  size_t received = 0;
  auto place = [&](const TPointResult& r) {
    const long pos = r.index < o.shardIndex ? -1 : (r.index - o.shardIndex) / o.shardCount;
    if (pos < 0 || static_cast<size_t>(pos) >= points.size() || points[size_t(pos)] != r.index || seen[size_t(pos)]) {
      ok = false;
      why = "a worker sent a result for a point it was not given";
      return;
    }
    seen[size_t(pos)] = true;
    results[size_t(pos)] = r;
    ++received;
  };
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> owner;
    for (size_t w = 0; w < pool.size(); ++w)
      if (pool[w].fd >= 0) {
        fds.push_back(pollfd{pool[w].fd, POLLIN, 0});
        owner.push_back(w);
      }
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ok = false;
      why = std::string("waiting for the workers failed: ") + std::strerror(errno);
      break;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      TWorker& wk = pool[owner[k]];
      char buf[sizeof(TPointResult) * 64];
      const ssize_t n = read(wk.fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(wk.fd);
        wk.fd = -1;
        continue;
      }
      wk.pending.insert(wk.pending.end(), buf, buf + n);
      size_t used = 0;
      for (; wk.pending.size() - used >= sizeof(TPointResult); used += sizeof(TPointResult)) {
        TPointResult r;
        std::memcpy(&r, wk.pending.data() + used, sizeof r);
        place(r);
      }
      wk.pending.erase(wk.pending.begin(), wk.pending.begin() + static_cast<long>(used));
    }
  }
  for (TWorker& wk : pool) {
    if (wk.fd >= 0) close(wk.fd);
    if (wk.pid <= 0) continue;
    int status = 0;
    while (waitpid(wk.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (ok) why = "a worker process failed";
      ok = false;
    }
    if (!wk.pending.empty() && ok) {
      ok = false;
      why = "a worker sent a truncated result";
    }
  }
  if (ok && received != points.size()) {
    ok = false;
    why = "the workers returned " + std::to_string(received) + " of " + std::to_string(points.size()) + " points";
  }
  if (!ok && error) *error = why;
  return ok;
}
