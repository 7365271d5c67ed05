// The headless run behind kelvorra-trace: the model driven as the window would drive it,
// one CSV row per chosen frame.
#pragma once

#include <cstdio>

#include "TraceArgs.h"

// Program-load state, reset, the knob settings, start, then the running frames.
void PrepareTraceRun(const TTraceOptions& options);
// One running frame without drawing: ten steps, the fill ramp, 10 ms on the clock.
void TraceFrame();

extern const char* const kTraceHeader;  // with its newline
// Writes one row for the current state; returns the bytes written into row (no NUL needed).
int FormatTraceRow(uint32_t frame, char* row, int capacity);

// The whole run to out. 0 on success, 1 if a write failed.
int RunTrace(const TTraceOptions& options, std::FILE* out);
