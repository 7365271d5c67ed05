// Sine and cosine of the model's angles in long double.
//
// The C library's sinl and cosl bring any argument beyond a quarter of pi into range with
// a multi-precision division by pi/2, which costs three times the sine itself; the frame
// loop takes some 180 of them every frame. The model's angles lie within a few turns, so
// here the quarter turns are taken off with pi/2 held in three parts (the products exact,
// the result good to far below a long double's last place) and the library is asked only
// for |y| <= pi/4. The results agree with sinl and cosl to within a unit in the last place
// of a long double; rounded to the floats the model keeps they are the same.
#pragma once

long double WheelSin(long double x);
long double WheelCos(long double x);
