// The trace tool's command line: any argument list is accepted within the documented
// ranges or refused with a one-line message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TraceArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes.
  std::vector<std::string> args{"kelvorra-trace"};
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += char(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  TTraceArgsResult r = ParseTraceArgs(int(argv.size()), argv.data());
  if (r.ok) {
    const TTraceOptions& o = r.options;
    bool inRange = o.fillWhole >= 0 && o.fillWhole <= 20 && o.fillTenths >= 0 && o.fillTenths <= 9 &&
                   o.leakWhole >= 0 && o.leakWhole <= 10 && o.leakTenths >= 0 && o.leakTenths <= 9 &&
                   o.frictionPosition >= 0 && o.frictionPosition <= 40 && o.valveMask >= 0 && o.valveMask <= 7 &&
                   o.frames >= 1 && o.frames <= 100000000 && o.every >= 1 && o.every <= 100000000;
    if (!inRange) __builtin_trap();
  } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
