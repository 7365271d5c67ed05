// The recording reader: any bytes are refused with one line naming where, or read into a
// recording the writer gives back as the same text (a cut one as its whole lines and an
// end line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TRecordingRead r = ReadRecordingText(text);
  if (!r.ok) {
    if (r.error.rfind("line ", 0) != 0 || r.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // The embedded state has its own program line; only the recording's is rewritten, so a
  // file whose two differ is compared on what the writer keeps.
  const std::string again = WriteRecordingText(r.recording);
  if (ReadRecordingText(again).recording.inputs.size() != r.recording.inputs.size()) std::abort();
  const size_t state = text.find("kelvorra-state ");
  const size_t p = text.find("\nprogram ", state) + 9;
  const std::string stateProgram = text.substr(p, text.find('\n', p) - p);
  // A cut file comes back as its whole lines and an end line at the last one's frame.
  const std::string whole = r.cut ? text.substr(0, text.rfind('\n') + 1) + RecordingEndLine(r.recording.endFrame) : text;
  if (r.cut && (r.warning.rfind("line ", 0) != 0 || r.warning.find('\n') != std::string::npos)) std::abort();
  if (stateProgram == r.recording.program && again != whole) std::abort();
  return 0;
}
