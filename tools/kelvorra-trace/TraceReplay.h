// kelvorra-trace --replay: a recording played through the window's own run control and
// input code, one CSV row per model event.
#pragma once

#include <cstdio>
#include <string>

#include "TraceArgs.h"
#include "sim/Recording.h"

// Reads the recording at path; false with "kelvorra-trace: PATH: line N: ..." when it
// cannot, or when playing it shows the run and the file part ways. A file cut short before
// its end line is read up to its last whole line, and *warning says so (else it is empty).
bool ReadTraceRecording(const std::string& path, TRecording& recording, std::string* error,
                        std::string* warning = nullptr);

// The rows of the replay to out (every options.every-th model event, and the last);
// 0, or 1 if a write failed.
int ReplayTrace(const TTraceOptions& options, const TRecording& recording, std::FILE* out);
