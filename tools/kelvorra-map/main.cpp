// kelvorra-map: a regime map of the wheel over two of its knobs, bifurcation diagrams and
// return maps.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <unistd.h>

#include "MapArgs.h"
#include "MapDiagram.h"
#include "MapOutput.h"
#include "MapProgress.h"
#include "MapSweep.h"
#include "PngWrite.h"
#include "ReplacingFile.h"
#include "platform/Graphics.h"
#include "sim/TextLines.h"

namespace {
// Messages may quote what the user or a file gave: escaped, never raw to the terminal.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", PrintableText(message).c_str());
  return 2;
}

// An interrupted sweep leaves no half-written file: the temporary files go, and the whole
// process, every worker thread with it, ends at once with the shell's status for a signal.
// A SIGXFSZ the kernel sends for our own write past a file-size limit is let through as
// the write's failure (EFBIG), which the output's own error path reports and cleans up.
extern "C" void EndOnSignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  RemovePendingTempFiles();
  EraseProgressLine();
  _exit(128 + sig);
}

// A crash removes the temporary files too, then goes on as the crash it is (a core dump).
extern "C" void CleanUpOnCrash(int sig) {
  RemovePendingTempFiles();
  EraseProgressLine();
  signal(sig, SIG_DFL);
  raise(sig);
}

// An exception nobody caught (lack of memory in a worker thread): no temporary file stays.
[[noreturn]] void EndOnUncaught() {
  RemovePendingTempFiles();
  EraseProgressLine();
  const char* what = "kelvorra-map: ended by an unexpected error\n";
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    what = "kelvorra-map: out of memory\n";
  } catch (...) {
  }
  [[maybe_unused]] const ssize_t n = write(2, what, std::strlen(what));
  _exit(1);
}

constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                               SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

void EndSweepsOnSignals() {
  struct sigaction a {};
  a.sa_sigaction = EndOnSignal;
  a.sa_flags = SA_SIGINFO;
  sigemptyset(&a.sa_mask);
  for (int sig : kEndSignals) sigaddset(&a.sa_mask, sig);
  // One the sweep was started ignoring (nohup's SIGHUP, a background job's SIGINT) stays so.
  for (int sig : kEndSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    sigaction(sig, &a, nullptr);
  }
  struct sigaction c {};
  c.sa_handler = CleanUpOnCrash;
  c.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&c.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &c, nullptr);
  std::set_terminate(EndOnUncaught);
}

// run(why, done) with a progress line of count units on stderr; false, with the reason
// printed, when it failed.
template <class TRun>
bool RunWithProgress(const TMapOptions& o, size_t count, const char* unit, TRun run) {
  std::atomic<size_t> done{0};
  TProgressLine progress(2, o.quiet, count, unit, done);
  std::string why;
  const bool ran = run(&why, &done);
  progress.Finish();
  if (!ran) std::fprintf(stderr, "kelvorra-map: %s\n", why.c_str());
  return ran;
}
}  // namespace

int main(int argc, char** argv) {
  const TMapArgsResult args = ParseMapArgs(argc, argv);
  if (!args.ok) return Refuse(args.error);
  const TMapOptions& o = args.options;
  if (o.help) {
    std::printf("%s\n\n%s", kMapUsage, kMapHelp);
    return 0;
  }
  std::signal(SIGPIPE, SIG_IGN);
  EndSweepsOnSignals();

  // Outputs are opened before the work, so a path that cannot be written costs nothing;
  // until committed, new and regular files live under temporary names and vanish on any failure.
  TReplacingFile csv, png;
  std::string error;
  if (!o.csvPath.empty() && !csv.Open(o.csvPath, &error)) return Refuse("kelvorra-map: " + error);
  if (!o.pngPath.empty() && !png.Open(o.pngPath, &error)) return Refuse("kelvorra-map: " + error);
  if (csv.IsOpen() && png.IsOpen() && csv.SameTarget(png))
    return Refuse("kelvorra-map: --csv and --png name the same file");

  std::string table;
  TBitmap bmp;
  if (o.mode == TMapMode::bifurcation) {
    std::vector<TDiagramColumn> columns;
    if (!RunWithProgress(o, size_t(o.PointCount()), "values", [&](std::string* why, std::atomic<size_t>* done) {
          return RunBifurcation(o, columns, why, done);
        }))
      return 1;
    table = FormatDiagram(o, columns);
    if (png.IsOpen()) DrawDiagram(bmp, o, columns);
  } else if (o.mode == TMapMode::returnMap) {
    const TReturnMap map = ComputeReturnMap(o);
    table = FormatReturnMap(o, map);
    if (png.IsOpen()) DrawReturnMap(bmp, o, map);
  } else {
    TMapOptions sweep = o;
    std::vector<std::string> rows;
    std::vector<int> regimes;
    if (o.mode == TMapMode::merge) {
      TMergedSweep merged;
      if (!MergeShards(o.inputs, merged, &error)) return Refuse("kelvorra-map: " + error);
      sweep = merged.sweep;
      rows = std::move(merged.rows);
      regimes = std::move(merged.regimes);
    } else {
      std::vector<TPointResult> results;
      if (!RunWithProgress(o, ShardPointCount(o), "cells", [&](std::string* why, std::atomic<size_t>* done) {
            return RunSweep(o, results, why, done);
          }))
        return 1;
      regimes.assign(size_t(o.PointCount()), -1);
      for (const TPointResult& r : results) {
        rows.push_back(FormatRow(r));
        regimes[size_t(r.index)] = r.regime;
      }
    }
    table = FormatTable(sweep, rows);
    if (png.IsOpen()) DrawMap(bmp, sweep, regimes);
  }
  if (png.IsOpen() && !WritePng(bmp, png, &error)) return Refuse("kelvorra-map: " + error);
  if (csv.IsOpen()) {
    if (!csv.Write(table.data(), table.size(), &error) || !csv.Commit(&error)) return Refuse("kelvorra-map: " + error);
  } else {
    errno = 0;
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() || std::fflush(stdout) != 0) {
      const int e = errno ? errno : EIO;
      // A reader that stopped reading (head, a closed pager) wanted no more: no complaint.
      if (e != EPIPE) return Refuse(std::string("kelvorra-map: writing the table failed: ") + std::strerror(e));
    }
  }
  if (png.IsOpen() && !png.Commit(&error)) return Refuse("kelvorra-map: " + error);
  return 0;
}
