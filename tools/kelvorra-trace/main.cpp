// kelvorra-trace: runs the wheel model without a window and prints CSV.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "TraceArgs.h"
#include "TraceIdeal.h"
#include "TraceReplay.h"
#include "TraceRun.h"
#include "sim/TextLines.h"

int main(int argc, char** argv) {
  const TTraceArgsResult args = ParseTraceArgs(argc, argv);
  if (!args.ok) {
    std::fprintf(stderr, "%s\n", PrintableText(args.error).c_str());
    return 2;
  }
  if (args.options.help) {
    std::printf("%s\n\n%s%s", kTraceUsage, kTraceHelp, kModelHelp);
    return 0;
  }
  if (args.options.describe) {
    std::printf("%s\n", DescribeModel(args.options).c_str());
    return 0;
  }
  TRecording recording;
  if (!args.options.replayPath.empty()) {
    std::string error, warning;
    if (!ReadTraceRecording(args.options.replayPath, recording, &error, &warning)) {
      std::fprintf(stderr, "%s\n", PrintableText(error).c_str());
      return 2;
    }
    if (!warning.empty()) std::fprintf(stderr, "%s\n", PrintableText(warning).c_str());
  }
  // A state file is read whole before anything is written, so a bad one leaves no output.
  const TTraceRun* from = nullptr;
  TTraceRun fromState(args.options);
  if (!args.options.statePath.empty()) {
    TWheelState state;
    uint32_t frame = 0;
    std::string error;
    if (!ReadTraceState(args.options, state, frame, &error)) {
      std::fprintf(stderr, "%s\n", PrintableText(error).c_str());
      return 2;
    }
    // A stop before the state's own frame would never come: the run would go on for ever.
    if (args.options.stopAt != 0 && args.options.stopAt <= frame) {
      std::fprintf(stderr, "kelvorra-trace: --stop-at %u is not after the state's frame %u\n", args.options.stopAt,
                   frame);
      return 2;
    }
    fromState = TTraceRun(args.options, state, frame);
    if (!CheckFrameRoom(args.options, fromState, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    from = &fromState;
  }
  // A reader that goes away (a closed pipe) wanted no more output: the run ends quietly,
  // as other command-line tools do. Any other failed write is an error with its reason.
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write fails with EFBIG and is reported like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  errno = 0;
  int status = args.options.model.ideal         ? RunIdealTrace(args.options, stdout)
               : args.options.replayPath.empty() ? RunTrace(args.options, stdout, from)
                                                 : ReplayTrace(args.options, recording, stdout);
  int err = status != 0 ? (errno ? errno : EIO) : 0;
  if (std::fclose(stdout) != 0 && status == 0) {
    status = 1;
    err = errno ? errno : EIO;
  }
  if (status == 0) return 0;
  if (err == EPIPE) return 0;
  std::fprintf(stderr, "kelvorra-trace: writing the output failed: %s\n", std::strerror(err));
  return status;
}
