#include "TraceReplay.h"

#include "TraceRun.h"
#include "run/Replay.h"

bool ReadTraceRecording(const std::string& path, TRecording& recording, std::string* error, std::string* warning) {
  std::string why, cut;
  if (ReadCheckedRecording(path, recording, why, &cut)) {
    if (warning) *warning = cut.empty() ? "" : "kelvorra-trace: warning: " + cut;
    return true;
  }
  if (error) *error = "kelvorra-trace: " + why;
  return false;
}

int ReplayTrace(const TTraceOptions& o, const TRecording& recording, std::FILE* out) {
  if (std::fputs(kTraceHeader, out) == EOF) return 1;
  bool failed = false;
  char row[768];
  TWheelState last = recording.start;
  auto put = [&](const TWheelState& w, uint32_t frame) {
    if (failed) return;
    const int n = FormatTraceRow(w, frame, row, sizeof row);
    if (std::fwrite(row, 1, size_t(n), out) != size_t(n)) failed = true;
  };
  uint32_t lastFrame = recording.startFrame;
  // A write that fails (the reader has gone) ends the replay: nobody is left to read it.
  ReplayHeadless(recording, [&](const TWheelState& w, uint32_t frame) {
    lastFrame = frame;
    last = w;
    if (frame % o.every == 0) put(w, frame);
    return !failed;
  });
  // The last event is always shown, so the output ends on the recording's last state.
  if (lastFrame != recording.startFrame && lastFrame % o.every != 0) put(last, lastFrame);
  if (failed) return 1;
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
