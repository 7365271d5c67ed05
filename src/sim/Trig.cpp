#include "sim/Trig.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
#include "sim/TrigTables.inc"

using u128 = unsigned __int128;

constexpr long double kSmall = 0.1484375L;  // below it the kernels are one polynomial

// An 80-bit number as its explicit 64-bit mantissa and its sign-and-exponent word.
struct TParts {
  uint64_t mant;
  uint16_t signExp;
};

TParts Split(long double x) {
  TParts p;
  std::memcpy(&p.mant, &x, sizeof p.mant);
  std::memcpy(&p.signExp, reinterpret_cast<const char*>(&x) + sizeof p.mant, sizeof p.signExp);
  return p;
}

// mant * 2^(exp - 63), mant with its top bit set (or zero for a zero).
long double Join(uint64_t mant, int exp, bool negative) {
  long double x = 0;
  if (mant == 0) return negative ? -x : x;
  const uint16_t se = static_cast<uint16_t>((exp + 16383) | (negative ? 0x8000 : 0));
  std::memcpy(&x, &mant, sizeof mant);
  std::memcpy(reinterpret_cast<char*>(&x) + sizeof mant, &se, sizeof se);
  return x;
}

// The table node nearest to |x| (0.1484375 <= |x| < 0.79), as the kernels pick it:
// round(128 |x|) with halves up, read off the bits so no rounding-mode switch is needed.
int NodeIndex(long double absx) {
  const TParts p = Split(absx);
  const int exp = (p.signExp & 0x7fff) - 16383;  // -3 .. -1
  const uint64_t twice = p.mant >> (55 - exp);     // floor(256 |x|)
  return static_cast<int>((twice + 1) >> 1) - 19;
}

long double NodeArg(int index) { return static_cast<long double>(index + 19) * 0x1p-7L; }

// Small-interval parts of the table kernels; l = |x| - h, |l| <= 1/256.
struct TSmall {
  long double sinL;
  long double cosLm1;
};

TSmall SmallParts(long double l) {
  const long double* s = kSinSmallCoeffs;
  const long double* c = kCosSmallCoeffs;
  const long double z = l * l;
  return {l * (1.0L + z * (s[0] + z * (s[1] + z * (s[2] + z * (s[3] + z * s[4]))))),
          z * (c[0] + z * (c[1] + z * (c[2] + z * (c[3] + z * c[4]))))};
}

// sin(x + y) for |x| <= about pi/4, y the tail of a reduced argument (used only when
// hasTail; the one-polynomial range does not read it). The order of every operation is
// the library's: a reordering changes last bits.
long double KernelSin(long double x, long double y, bool hasTail) {
  const long double absx = fabsl(x);
  if (absx < kSmall) {
    if (absx < 0x1p-33L) return x;
    const long double* p = kSinCoeffs;
    const long double z = x * x;
    return x + (x * (z * (p[0] + z * (p[1] + z * (p[2] + z * (p[3] + z * (p[4] + z * (p[5] + z * (p[6] + z * p[7])))))))));
  }
  const int index = NodeIndex(absx);
  const long double h = NodeArg(index);
  const long double l = hasTail ? (x < 0 ? -y : y) - (h - absx) : absx - h;
  const TSmall t = SmallParts(l);
  const long double* v = kNodeValues[index];  // sin hi, sin lo, cos hi, cos lo
  const long double r = v[0] + (v[1] + (v[0] * t.cosLm1) + (v[2] * t.sinL));
  return x < 0 ? -r : r;
}

long double KernelCos(long double x, long double y) {
  if (std::signbit(x)) {
    x = -x;
    y = -y;
  }
  if (x < kSmall) {
    if (x < 0x1p-33L) return 1.0L;
    const long double* q = kCosCoeffs;
    const long double z = x * x;
    return 1.0L + (z * (q[0] + z * (q[1] + z * (q[2] + z * (q[3] + z * (q[4] + z * (q[5] + z * (q[6] + z * q[7]))))))));
  }
  const int index = NodeIndex(x);
  const long double h = NodeArg(index);
  const long double l = y - (h - x);
  const TSmall t = SmallParts(l);
  const long double* v = kNodeValues[index];
  return v[2] + (v[3] - (v[0] * t.sinL - v[2] * t.cosLm1));
}

// Whether the library's kernels take x as it is: |x| up to the first 32 mantissa bits of
// pi/4 (a little above pi/4 itself).
bool NoReduction(TParts p) {
  const int se = p.signExp & 0x7fff;
  return se < 0x3ffe || (se == 0x3ffe && (p.mant >> 32) <= 0xc90fdaa2u);
}

bool InRange(TParts p) { return (p.signExp & 0x7fff) < 16383 + 4; }  // |x| < 16

// x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4, y0 the nearest 80-bit number to the
// reduced argument and y1 the nearest to what it leaves. |x| in (pi/4, 16).
// |x| * 2/pi in fixed point from 256 bits of 2/pi leaves at least 175 good bits of the
// fraction even for the argument nearest a multiple of pi/2 (about 2^-75 away).
int Reduce(long double x, long double& y0, long double& y1) {
  const TParts p = Split(x);
  const bool negative = p.signExp & 0x8000;
  const int exp = (p.signExp & 0x7fff) - 16383;  // -1 .. 3
  const uint64_t m = p.mant;

  // T = m * 2/pi * 2^256, five words, most significant first.
  const u128 p0 = static_cast<u128>(m) * kTwoOverPiWords[0];
  const u128 p1 = static_cast<u128>(m) * kTwoOverPiWords[1];
  const u128 p2 = static_cast<u128>(m) * kTwoOverPiWords[2];
  const u128 p3 = static_cast<u128>(m) * kTwoOverPiWords[3];
  uint64_t w[5];
  w[4] = static_cast<uint64_t>(p3);
  u128 acc = (p3 >> 64) + static_cast<uint64_t>(p2);
  w[3] = static_cast<uint64_t>(acc);
  acc = (acc >> 64) + (p2 >> 64) + static_cast<uint64_t>(p1);
  w[2] = static_cast<uint64_t>(acc);
  acc = (acc >> 64) + (p1 >> 64) + static_cast<uint64_t>(p0);
  w[1] = static_cast<uint64_t>(acc);
  w[0] = static_cast<uint64_t>((acc >> 64) + (p0 >> 64));

  // |x| * 2/pi = T * 2^(exp - 63 - 256): the integer part is the top exp + 1 bits of w[0].
  const int sh = exp + 1;  // 0 .. 4
  uint64_t n = 0;
  uint64_t f[4];
  if (sh == 0) {
    for (int i = 0; i < 4; ++i) f[i] = w[i];
  } else {
    n = w[0] >> (64 - sh);
    for (int i = 0; i < 4; ++i) f[i] = (w[i] << sh) | (w[i + 1] >> (64 - sh));
  }
  // Nearest multiple: a fraction of a half or more counts from the next one down.
  bool below = false;
  if (f[0] >> 63) {
    ++n;
    below = true;
    bool borrow = true;  // 2^256 - f: invert, add one
    for (int i = 3; i >= 0; --i) {
      f[i] = ~f[i] + (borrow ? 1 : 0);
      borrow = borrow && f[i] == 0;
    }
  }

  // Normalise the fraction to 128 bits g, |fraction| = g * 2^(-128 - lz).
  int lz = 0;
  while (f[0] == 0 && lz < 192) {
    f[0] = f[1];
    f[1] = f[2];
    f[2] = f[3];
    f[3] = 0;
    lz += 64;
  }
  if (f[0] == 0) {  // x exactly a multiple of pi/2 cannot be, but stay defined
    y0 = y1 = 0;
  } else {
    const int z = __builtin_clzll(f[0]);
    uint64_t g1 = f[0], g0 = f[1];
    if (z) {
      g1 = (f[0] << z) | (f[1] >> (64 - z));
      g0 = (f[1] << z) | (f[2] >> (64 - z));
    }
    lz += z;

    // r = g * pi/2 * 2^(-255 - lz), the top 192 bits of the 256-bit product.
    const uint64_t q1 = kHalfPiWords[0], q0 = kHalfPiWords[1];
    const u128 a = static_cast<u128>(g0) * q0;
    const u128 b = static_cast<u128>(g1) * q0;
    const u128 c = static_cast<u128>(g0) * q1;
    const u128 d = static_cast<u128>(g1) * q1;
    u128 mid = (a >> 64) + static_cast<uint64_t>(b) + static_cast<uint64_t>(c);
    uint64_t r1 = static_cast<uint64_t>(mid);
    mid = (mid >> 64) + (b >> 64) + (c >> 64) + static_cast<uint64_t>(d);
    uint64_t r2 = static_cast<uint64_t>(mid);
    uint64_t r3 = static_cast<uint64_t>((mid >> 64) + (d >> 64));
    int rexp = -lz;
    if (!(r3 >> 63)) {
      r3 = (r3 << 1) | (r2 >> 63);
      r2 = (r2 << 1) | (r1 >> 63);
      r1 <<= 1;
      --rexp;
    }
    // Round to 64 bits, to nearest (an exact tie would need pi rational).
    const bool up = (r2 >> 63) && ((r2 << 1) != 0 || r1 != 0 || (r3 & 1));
    uint64_t hi = r3;
    int hiExp = rexp;
    // What rounding leaves, r2:r1 below the last bit of hi, as a magnitude.
    uint64_t t1 = r2, t0 = r1;
    if (up) {
      if (++hi == 0) {
        hi = 1ULL << 63;
        ++hiExp;
      }
      t0 = ~t0 + 1;
      t1 = ~t1 + (t0 == 0 ? 1 : 0);
    }
    const bool yNeg = negative != below;
    y0 = Join(hi, hiExp, yNeg);
    int tExp = rexp - 64;  // t1's top bit weighs 2^(rexp - 64)
    if (t1 == 0) {
      t1 = t0;
      t0 = 0;
      tExp -= 64;
    }
    if (t1 == 0) {
      y1 = 0;
    } else {
      const int tz = __builtin_clzll(t1);
      if (tz) t1 = (t1 << tz) | (t0 >> (64 - tz));
      y1 = Join(t1, tExp - tz, yNeg != up);
    }
  }
  const int q = static_cast<int>(n & 3);
  return negative ? -q : q;
}
}  // namespace

long double SinL(long double x) {
  const TParts p = Split(x);
  if (NoReduction(p)) return KernelSin(x, 0, false);
  if (!InRange(p)) return sinl(x);
  long double y0, y1;
  switch (Reduce(x, y0, y1) & 3) {
    case 0: return KernelSin(y0, y1, true);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1, true);
    default: return -KernelCos(y0, y1);
  }
}

long double CosL(long double x) {
  const TParts p = Split(x);
  if (NoReduction(p)) return KernelCos(x, 0);
  if (!InRange(p)) return cosl(x);
  long double y0, y1;
  switch (Reduce(x, y0, y1) & 3) {
    case 0: return KernelCos(y0, y1);
    case 1: return -KernelSin(y0, y1, true);
    case 2: return -KernelCos(y0, y1);
    default: return KernelSin(y0, y1, true);
  }
}
