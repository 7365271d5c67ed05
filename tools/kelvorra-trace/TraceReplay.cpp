#include "TraceReplay.h"

#include <cerrno>
#include <cstring>

#include "TraceRun.h"
#include "run/Replay.h"
#include "sim/TextLines.h"

bool ReadTraceRecording(const std::string& path, TRecording& recording, std::string* error) {
  std::string text;
  int err = 0;
  // Longer than any run a window records in a day is not one of ours.
  const bool readOk = ReadFileText(path, 64u << 20, text, err);
  const std::string name = "kelvorra-trace: " + path + ": ";
  if (!readOk) {
    if (error) *error = name + std::strerror(err);
    return false;
  }
  const TRecordingRead r = ReadRecordingText(text);
  if (!r.ok) {
    if (error) *error = name + r.error;
    return false;
  }
  // Played once without output, so a file that parts from its run prints nothing.
  const std::string parted = ReplayHeadless(r.recording, nullptr);
  if (!parted.empty()) {
    if (error) *error = name + parted;
    return false;
  }
  recording = r.recording;
  return true;
}

int ReplayTrace(const TTraceOptions& o, const TRecording& recording, std::FILE* out) {
  if (std::fputs(kTraceHeader, out) == EOF) return 1;
  bool failed = false;
  char row[768];
  auto put = [&](uint32_t frame) {
    if (failed) return;
    const int n = FormatTraceRow(wheel, frame, row, sizeof row);
    if (std::fwrite(row, 1, size_t(n), out) != size_t(n)) failed = true;
  };
  uint32_t last = recording.startFrame;
  // A write that fails (the reader has gone) ends the replay: nobody is left to read it.
  ReplayHeadless(recording, [&](uint32_t frame) {
    last = frame;
    if (frame % o.every == 0) put(frame);
    return !failed;
  });
  // The last event is always shown, so the output ends on the recording's last state.
  if (last != recording.startFrame && last % o.every != 0) put(last);
  if (failed) return 1;
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
