// The trace tool's other models: the ideal continuous wheel, and the line that names the
// model a run used.
#pragma once

#include <cstdio>
#include <string>

#include "TraceArgs.h"
#include "sim/IdealModel.h"

// The ideal wheel's parameters for the knobs and model options given.
TIdealParams IdealParamsFor(const TTraceOptions& options);
// One line, without its newline, beginning "# model ": the model, its step, and for the
// ideal wheel its parameters, sigma, rho, the Hopf threshold and the steady rotation.
std::string DescribeModel(const TTraceOptions& options);
// The ideal run's columns, with the newline.
std::string IdealTraceHeader(const TIdealParams& p);
// The ideal run: the description line, the header, one row per chosen frame. 0 on
// success, 1 if a write failed.
int RunIdealTrace(const TTraceOptions& options, std::FILE* out);
