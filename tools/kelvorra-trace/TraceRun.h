// The headless run behind kelvorra-trace: the model driven as the window would drive it,
// one CSV row per chosen frame.
#pragma once

#include <cstdio>

#include "TraceArgs.h"
#include "sim/WheelState.h"

// Program-load state, reset, the knob settings, start: the state the first frame runs from.
TWheelState TraceStartState(const TTraceOptions& options);

extern const char* const kTraceHeader;  // with its newline
// Writes one row for the state w; returns the bytes written into row (no NUL needed).
int FormatTraceRow(const TWheelState& w, uint32_t frame, char* row, int capacity);

// The whole run to out: options.frames running frames, or, with a stop, the running frames
// before it and then the drain to its end. 0 on success, 1 if a write failed.
int RunTrace(const TTraceOptions& options, std::FILE* out);
