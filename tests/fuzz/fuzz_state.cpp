// The state file reader: any bytes are refused with one line naming where, or read into a
// state the writer gives back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/StateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TStateRead r = ReadStateText(text);
  if (!r.ok) {
    if (r.error.rfind("line ", 0) != 0 || r.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // Only what the writer writes is read, so writing it again gives the same bytes (the
  // program's version line aside).
  const size_t p = text.find('\n') + 1, q = text.find('\n', p);
  const std::string version = text.substr(p + 8, q - p - 8);
  if (WriteStateText(r.state, r.frame, version) != text) std::abort();
  return 0;
}
