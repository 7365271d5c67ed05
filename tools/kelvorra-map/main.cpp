// kelvorra-map: a regime map of the wheel over two of its knobs, bifurcation diagrams,
// return maps, sections and spectra.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <exception>
#include <new>

#include <unistd.h>

#include "MapArgs.h"
#include "MapCheck.h"
#include "MapDiagram.h"
#include "MapFigure.h"
#include "MapOutput.h"
#include "MapProgress.h"
#include "MapSection.h"
#include "MapSweep.h"
#include "MapVector.h"
#include "io/PngWrite.h"
#include "TraceArgs.h"
#include "io/ReplacingFile.h"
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
    std::printf("%s\n\n%s%s", kMapUsage, kMapHelp, kModelHelp);
    return 0;
  }
  std::signal(SIGPIPE, SIG_IGN);
  EndSweepsOnSignals();

  // Outputs are opened before the work, so a path that cannot be written costs nothing;
  // until committed, new and regular files live under temporary names and vanish on any failure.
  TReplacingFile csv, png, svg, pdf;
  std::string error;
  // A missing cairo is found before any work, as an unwritable file is.
  if ((!o.svgPath.empty() || !o.pdfPath.empty()) && !LoadCairo(&error)) return Refuse("kelvorra-map: " + error);
  const std::pair<const char*, TReplacingFile*> outputs[] = {{"--csv", &csv}, {"--png", &png}, {"--svg", &svg}, {"--pdf", &pdf}};
  const std::string* paths[] = {&o.csvPath, &o.pngPath, &o.svgPath, &o.pdfPath};
  for (size_t i = 0; i < 4; ++i)
    if (!paths[i]->empty() && !outputs[i].second->Open(*paths[i], &error)) return Refuse("kelvorra-map: " + error);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (outputs[i].second->IsOpen() && outputs[j].second->IsOpen() && outputs[i].second->SameTarget(*outputs[j].second))
        return Refuse(std::string("kelvorra-map: ") + outputs[i].first + " and " + outputs[j].first + " name the same file");

  std::string table;
  // The picture, drawn on whatever surfaces were asked for.
  int width = 0, height = 0;
  std::function<void(TPainter&)> paint;
  if (o.mode == TMapMode::bifurcation) {
    auto columns = std::make_shared<std::vector<TDiagramColumn>>();
    if (!RunWithProgress(o, size_t(o.PointCount()), "values", [&](std::string* why, std::atomic<size_t>* done) {
          return RunBifurcation(o, *columns, why, done);
        }))
      return 1;
    table = FormatDiagram(o, *columns);
    width = kDiagramWidth, height = kDiagramHeight;
    paint = [&o, columns](TPainter& c) { PaintDiagram(c, o, *columns); };
  } else if (o.mode == TMapMode::returnMap) {
    auto map = std::make_shared<TReturnMap>(ComputeReturnMap(o));
    table = FormatReturnMap(o, *map);
    width = kReturnMapWidth, height = kReturnMapHeight;
    paint = [&o, map](TPainter& c) { PaintReturnMap(c, o, *map); };
  } else if (o.mode == TMapMode::section || o.mode == TMapMode::spectrum) {
    auto run = std::make_shared<TSectionRun>(MeasureSections(FixedSettings(o), o.mode == TMapMode::spectrum));
    if (o.mode == TMapMode::section) {
      table = FormatSection(o, *run);
      width = kSectionWidth, height = kSectionHeight;
      paint = [&o, run](TPainter& c) { PaintSection(c, o, *run); };
    } else {
      auto spectrum = std::make_shared<TSpectrum>(SpectrumOf(o, *run));
      table = FormatSpectrum(o, *spectrum);
      width = kSpectrumWidth, height = kSpectrumHeight;
      paint = [&o, spectrum](TPainter& c) { PaintSpectrum(c, o, *spectrum); };
    }
  } else if (o.checkSteps) {
    const TMapOptions fine = FinerSteps(o);
    std::vector<TPointResult> coarseCells, fineCells;
    if (!RunWithProgress(o, 2 * ShardPointCount(o), "cells", [&](std::string* why, std::atomic<size_t>* done) {
          return RunSweep(o, coarseCells, why, done) && RunSweep(fine, fineCells, why, done);
        }))
      return 1;
    table = FormatStepCheck(o, coarseCells, fineCells);
  } else {
    auto sweep = std::make_shared<TMapOptions>(o);
    std::vector<std::string> rows;
    auto regimes = std::make_shared<std::vector<int>>();
    if (o.mode == TMapMode::merge) {
      TMergedSweep merged;
      if (!MergeShards(o.inputs, merged, &error)) return Refuse("kelvorra-map: " + error);
      *sweep = merged.sweep;
      rows = std::move(merged.rows);
      *regimes = std::move(merged.regimes);
    } else {
      std::vector<TPointResult> results;
      if (!RunWithProgress(o, ShardPointCount(o), "cells", [&](std::string* why, std::atomic<size_t>* done) {
            return RunSweep(o, results, why, done);
          }))
        return 1;
      regimes->assign(size_t(o.PointCount()), -1);
      for (const TPointResult& r : results) {
        rows.push_back(FormatRow(r));
        (*regimes)[size_t(r.index)] = r.regime;
      }
    }
    table = FormatTable(*sweep, rows);
    MapPictureSize(*sweep, width, height);
    paint = [sweep, regimes](TPainter& c) { PaintMap(c, *sweep, *regimes); };
  }
  TPicture bmp;
  if (png.IsOpen()) {
    TPicturePainter painter(bmp, width, height);
    paint(painter);
  }
  if (png.IsOpen() && !WritePng(PixelsOf(bmp), png, &error)) return Refuse("kelvorra-map: " + error);
  if (svg.IsOpen() && !WriteVectorFigure(TVectorFormat::svg, width, height, paint, svg, &error))
    return Refuse("kelvorra-map: " + error);
  if (pdf.IsOpen() && !WriteVectorFigure(TVectorFormat::pdf, width, height, paint, pdf, &error))
    return Refuse("kelvorra-map: " + error);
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
  for (TReplacingFile* figure : {&png, &svg, &pdf})
    if (figure->IsOpen() && !figure->Commit(&error)) return Refuse("kelvorra-map: " + error);
  return 0;
}
