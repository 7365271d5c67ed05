// kelvorra-trace --replay: a recording played through the window's own run control and
// input code, one CSV row per model event.
#pragma once

#include <cstdio>
#include <string>

#include "TraceArgs.h"
#include "sim/Recording.h"

// Reads the recording at path; false with "kelvorra-trace: PATH: line N: ..." when it
// cannot, or when playing it shows the run and the file part ways.
bool ReadTraceRecording(const std::string& path, TRecording& recording, std::string* error);

// The rows of the replay to out (every options.every-th model event, and the last);
// 0, or 1 if a write failed.
int ReplayTrace(const TTraceOptions& options, const TRecording& recording, std::FILE* out);
