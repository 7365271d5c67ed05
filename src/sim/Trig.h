// The model's long-double sine and cosine: the same results, bit for bit, as the C
// library's sinl and cosl on x86-64, but with an exact integer argument reduction for
// |x| < 16 instead of the library's general multi-word one. Other arguments (and NaN,
// infinities) go to the library.
#pragma once

long double SinL(long double x);
long double CosL(long double x);
