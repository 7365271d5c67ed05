/*
 * Compiles the inline sine and cosine once as ordinary callable functions.
 */
#include "sim/Trig.h"

#include "sim/TrigKernel.h"

long double SinL(long double x) { return SinLInline(x); }
long double CosL(long double x) { return CosLInline(x); }
