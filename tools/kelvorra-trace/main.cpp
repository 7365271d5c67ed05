// kelvorra-trace: runs the wheel model without a window and prints CSV.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "TraceArgs.h"
#include "TraceRun.h"

int main(int argc, char** argv) {
  const TTraceArgsResult args = ParseTraceArgs(argc, argv);
  if (!args.ok) {
    std::fprintf(stderr, "%s\n", args.error.c_str());
    return 2;
  }
  if (args.options.help) {
    std::printf("%s\n\n%s", kTraceUsage, kTraceHelp);
    return 0;
  }
  // A reader that goes away (a closed pipe) is a failed write, not a fatal signal.
  std::signal(SIGPIPE, SIG_IGN);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  int status = RunTrace(args.options, stdout);
  if (std::fclose(stdout) != 0) status = 1;
  if (status != 0) std::fprintf(stderr, "kelvorra-trace: writing the output failed: %s\n", std::strerror(errno));
  return status;
}
