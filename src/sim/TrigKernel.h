// The model's sine and cosine as inline code, for the loops that want them without a
// call: the physics step's bucket loop keeps its angles and results in registers instead
// of passing 80-bit values through memory. SinL and CosL (sim/Trig.h) are the same code.
#pragma once

#include <cmath>
#include <cstdint>

// The reduction and kernels are built on the x87 80-bit format; elsewhere (the page's
// WebAssembly) long double is another format and the C library's functions serve.
#if defined(__x86_64__)
namespace trigkernel {
#include "sim/TrigTables.inc"

using u128 = unsigned __int128;

inline constexpr long double kSmall = 0.1484375L;  // below it the kernels are one polynomial

// 2^-k, exact as doubles for every k the routines scale by.
inline constexpr auto kPow2 = [] {
  struct {
    double v[448];
  } t{};
  double p = 1.0;
  for (double& e : t.v) {
    e = p;
    p *= 0.5;
  }
  return t;
}();

// The 80-bit constants as two doubles each, hi + lo exactly (hi rounded to 53 bits leaves
// at most 11 in lo): two 8-byte loads and an add cost a third of one 10-byte x87 load.
template <size_t N>
struct TPairs {
  double hi[N];
  double lo[N];
};

template <size_t N>
inline constexpr TPairs<N> Pairs(const long double (&c)[N]) {
  TPairs<N> t{};
  for (size_t i = 0; i < N; ++i) {
    t.hi[i] = static_cast<double>(c[i]);
    t.lo[i] = static_cast<double>(c[i] - static_cast<long double>(t.hi[i]));
  }
  return t;
}

inline constexpr auto kSinPairs = Pairs(kSinCoeffs);
inline constexpr auto kCosPairs = Pairs(kCosCoeffs);
inline constexpr auto kSinSmallPairs = Pairs(kSinSmallCoeffs);
inline constexpr auto kCosSmallPairs = Pairs(kCosSmallCoeffs);
inline constexpr auto kHalfPiPairs = Pairs(kHalfPiParts);
inline constexpr double kTwoOverPiDouble = static_cast<double>(kTwoOverPi);
// The short reduction vouches for reduced arguments below it (a double, for a cheap load).
inline constexpr double kShortReduceLimit = 0.78539816339;
inline constexpr auto kNodePairs = [] {
  struct {
    double hi[83][4];
    double lo[83][4];
  } t{};
  for (int i = 0; i < 83; ++i)
    for (int j = 0; j < 4; ++j) {
      t.hi[i][j] = static_cast<double>(kNodeValues[i][j]);
      t.lo[i][j] = static_cast<double>(kNodeValues[i][j] - static_cast<long double>(t.hi[i][j]));
    }
  return t;
}();

// A pointer the compiler cannot see through, so it loads the pairs instead of folding
// them back into 80-bit constants.
template <class T>
[[gnu::always_inline]] inline const T* Opaque(const T* p) {
  asm("" : "+r"(p));
  return p;
}

// The constant number i of a table of pairs.
template <class P>
[[gnu::always_inline]] inline long double At(const P& pairs, int i) {
  const double* hi = Opaque(pairs.hi);
  const double* lo = Opaque(pairs.lo);
  return static_cast<long double>(hi[i]) + lo[i];
}

// The long double held as bits is moved to and from integers by conversions, not through
// memory: the x87 store of 10 bytes does not forward to a narrower or split load, and each
// such stall costs more than the conversions.
[[gnu::always_inline]] inline int64_t RoundToInt64(long double v) {
  int64_t i;
  asm("fistpll %0" : "=m"(i) : "t"(v) : "st");
  return i;
}

// mant * 2^(exp - 63) exactly, mant with its top bit set; 0 <= 63 - exp < 448.
[[gnu::always_inline]] inline long double Join(uint64_t mant, int exp) {
  const long double half = static_cast<long double>(static_cast<int64_t>(mant >> 1));
  const long double m = (half + half) + static_cast<long double>(static_cast<int>(mant & 1));
  const int k = 63 - exp;
  return m * kPow2.v[k];
}

// The mantissa m of |x| = m * 2^(exp - 63) as an integer, exp (-1 .. 3) given. m / 4
// rounds to at most 2^62, which an int64 holds (m / 2 could round to 2^63).
[[gnu::always_inline]] inline uint64_t Mantissa(long double absx, int exp) {
  const long double quarter = absx * (kPow2.v[exp + 2] * 0x1p63);  // m / 4, exact
  const int64_t i = RoundToInt64(quarter);
  const long double rest = quarter - static_cast<long double>(i);  // a multiple of 1/4 in -1/2 .. 1/2, exact
  // Modulo 2^64: 4 i may be 2^64 itself when the rest is negative.
  return static_cast<uint64_t>(i) * 4 + static_cast<uint64_t>(RoundToInt64(rest * 4.0L));
}

// Adding 1.5 * 2^63 to v (|v| < 2^62) and taking it off again leaves v rounded to a whole
// number, halves to even, as a conversion to an integer rounds it; but in two additions
// instead of a trip through an integer register, which on this path costs the latency of
// ten of them.
inline constexpr float kRoundingShift = 0x1.8p63f;

[[gnu::always_inline]] inline long double RoundToWhole(long double v) {
  return (v + kRoundingShift) - kRoundingShift;
}

// The table node nearest to |x| (0.1484375 <= |x| < 0.79), as the kernels pick it:
// round(128 |x|) with halves up; its index into the table and its value.
struct TNode {
  int index;
  long double arg;
};

[[gnu::always_inline]] inline TNode Node(long double absx) {
  const long double u = absx * 128.0L;  // exact
  long double r = RoundToWhole(u);
  if (u - r == 0.5L) r += 1.0L;  // a half that went down to even goes up
  return {static_cast<int>(RoundToInt64(r)) - 19, r * 0x1p-7L};
}

// The kernels, in the library's order of operations (a reordering changes last bits).
// Below 0.1484375 each is one polynomial in x; above, sin and cos of the nearest node h
// from the table and of l = |x| - h (|l| <= 1/256) combined.
[[gnu::always_inline]] inline long double SinSmall(long double x) {
  if (fabsl(x) < 0x1p-33L) return x;
  const long double p0 = At(kSinPairs, 0), p1 = At(kSinPairs, 1), p2 = At(kSinPairs, 2), p3 = At(kSinPairs, 3);
  const long double p4 = At(kSinPairs, 4), p5 = At(kSinPairs, 5), p6 = At(kSinPairs, 6), p7 = At(kSinPairs, 7);
  const long double z = x * x;
  return x + (x * (z * (p0 + z * (p1 + z * (p2 + z * (p3 + z * (p4 + z * (p5 + z * (p6 + z * p7)))))))));
}

[[gnu::always_inline]] inline long double CosSmall(long double x) {
  if (fabsl(x) < 0x1p-33L) return 1.0L;
  const long double q0 = At(kCosPairs, 0), q1 = At(kCosPairs, 1), q2 = At(kCosPairs, 2), q3 = At(kCosPairs, 3);
  const long double q4 = At(kCosPairs, 4), q5 = At(kCosPairs, 5), q6 = At(kCosPairs, 6), q7 = At(kCosPairs, 7);
  const long double z = x * x;
  return 1.0L + (z * (q0 + z * (q1 + z * (q2 + z * (q3 + z * (q4 + z * (q5 + z * (q6 + z * q7))))))));
}

struct TSmall {
  long double sinL;
  long double cosLm1;
};

[[gnu::always_inline]] inline TSmall SmallParts(long double l) {
  const long double s0 = At(kSinSmallPairs, 0), s1 = At(kSinSmallPairs, 1), s2 = At(kSinSmallPairs, 2);
  const long double s3 = At(kSinSmallPairs, 3), s4 = At(kSinSmallPairs, 4);
  const long double c0 = At(kCosSmallPairs, 0), c1 = At(kCosSmallPairs, 1), c2 = At(kCosSmallPairs, 2);
  const long double c3 = At(kCosSmallPairs, 3), c4 = At(kCosSmallPairs, 4);
  const long double z = l * l;
  return {l * (1.0L + z * (s0 + z * (s1 + z * (s2 + z * (s3 + z * s4))))),
          z * (c0 + z * (c1 + z * (c2 + z * (c3 + z * c4))))};
}

// sin |x| and cos |x| from node index and l.
[[gnu::always_inline]] inline long double SinTable(int index, long double l) {
  const TSmall t = SmallParts(l);
  const double* hi = Opaque(kNodePairs.hi[index]);
  const double* lo = Opaque(kNodePairs.lo[index]);
  // sin h, its remainder, cos h
  const long double v0 = static_cast<long double>(hi[0]) + lo[0], v1 = static_cast<long double>(hi[1]) + lo[1];
  const long double v2 = static_cast<long double>(hi[2]) + lo[2];
  return v0 + (v1 + (v0 * t.cosLm1) + (v2 * t.sinL));
}

[[gnu::always_inline]] inline long double CosTable(int index, long double l) {
  const TSmall t = SmallParts(l);
  const double* hi = Opaque(kNodePairs.hi[index]);
  const double* lo = Opaque(kNodePairs.lo[index]);
  // sin h, cos h, its remainder
  const long double v0 = static_cast<long double>(hi[0]) + lo[0], v2 = static_cast<long double>(hi[2]) + lo[2];
  const long double v3 = static_cast<long double>(hi[3]) + lo[3];
  return v2 + (v3 - (v0 * t.sinL - v2 * t.cosLm1));
}

// A reduced argument y0 + y1 as the kernels read it: |y0| when below the table, else
// the node and l = (|y0| - h) + y1 * sign(y0), rounded once as the library rounds it.
struct TReduced {
  int quadrant;  // n & 3, of -n for a negative x
  bool negative; // y0 < 0
  int index;     // -1 below the table
  long double small;
  long double l;
};

// The library's kernels take x as it is up to the first 32 mantissa bits of pi/4 (a
// little above pi/4 itself): below the next long double, which a double holds.
inline constexpr long double kNoReductionLimit = 0xc90fdaa3p-32L;

// x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4, y0 the nearest 80-bit number to the
// reduced argument and y1 what it leaves, as the kernels read them. |x| in (pi/4, 16).
// |x| * 2/pi in fixed point from 256 bits of 2/pi leaves at least 175 good bits of the
// fraction even for the argument nearest a multiple of pi/2 (about 2^-75 away).
[[gnu::noinline]] inline TReduced Reduce(long double x) {
  const bool negative = x < 0;
  const long double absx = fabsl(x);
  const int exp = -1 + (absx >= 1.0L) + (absx >= 2.0L) + (absx >= 4.0L) + (absx >= 8.0L);
  const uint64_t m = Mantissa(absx, exp);

  // T = m * 2/pi * 2^256, five words w0 (most significant) .. w4. Scalars, not arrays:
  // a vectorised shift of words just stored stalls on store forwarding.
  const u128 p0 = static_cast<u128>(m) * kTwoOverPiWords[0];
  const u128 p1 = static_cast<u128>(m) * kTwoOverPiWords[1];
  const u128 p2 = static_cast<u128>(m) * kTwoOverPiWords[2];
  const u128 p3 = static_cast<u128>(m) * kTwoOverPiWords[3];
  const uint64_t w4 = static_cast<uint64_t>(p3);
  u128 acc = (p3 >> 64) + static_cast<uint64_t>(p2);
  const uint64_t w3 = static_cast<uint64_t>(acc);
  acc = (acc >> 64) + (p2 >> 64) + static_cast<uint64_t>(p1);
  const uint64_t w2 = static_cast<uint64_t>(acc);
  acc = (acc >> 64) + (p1 >> 64) + static_cast<uint64_t>(p0);
  const uint64_t w1 = static_cast<uint64_t>(acc);
  const uint64_t w0 = static_cast<uint64_t>((acc >> 64) + (p0 >> 64));

  // |x| * 2/pi = T * 2^(exp - 63 - 256): the integer part is the top exp + 1 bits of w0,
  // the fraction f0 .. f3 the 256 bits after them.
  const int sh = exp + 1;  // 0 .. 4
  uint64_t n = 0;
  uint64_t f0 = w0, f1 = w1, f2 = w2, f3 = w3;
  if (sh != 0) {
    n = w0 >> (64 - sh);
    f0 = (w0 << sh) | (w1 >> (64 - sh));
    f1 = (w1 << sh) | (w2 >> (64 - sh));
    f2 = (w2 << sh) | (w3 >> (64 - sh));
    f3 = (w3 << sh) | (w4 >> (64 - sh));
  }
  // Nearest multiple: a fraction of a half or more counts from the next one up.
  const bool below = f0 >> 63;
  if (below) {
    ++n;
    // 2^256 - f: invert, add one.
    f3 = ~f3 + 1;
    uint64_t carry = f3 == 0;
    f2 = ~f2 + carry;
    carry &= f2 == 0;
    f1 = ~f1 + carry;
    carry &= f1 == 0;
    f0 = ~f0 + carry;
  }

  // Normalise the fraction to 128 bits g1:g0, |fraction| = g * 2^(-128 - lz). At least
  // one of f0, f1 is nonzero: no argument below 16 lies within 2^-128 of a multiple.
  int lz = 0;
  if (f0 == 0) {
    f0 = f1;
    f1 = f2;
    f2 = f3;
    lz = 64;
  }
  if (f0 == 0) {
    f0 = f1;
    f1 = f2;
    f2 = 0;
    lz += 64;
  }
  const int z = f0 ? __builtin_clzll(f0) : 0;
  uint64_t g1 = f0, g0 = f1;
  if (z) {
    g1 = (f0 << z) | (f1 >> (64 - z));
    g0 = (f1 << z) | (f2 >> (64 - z));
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
  TReduced out;
  out.negative = negative != below;
  const int q = static_cast<int>(n & 3);
  out.quadrant = (negative ? -q : q) & 3;
  // |y0| = hi * 2^(hiExp - 63); the table starts at 0.1484375 = 19 * 2^-7.
  if (hiExp < -3 || (hiExp == -3 && hi < 0x98ULL << 56)) {
    out.index = -1;
    out.small = Join(hi, hiExp);
    out.l = 0;
    return out;
  }
  const uint64_t twice = hi >> (55 - hiExp);  // floor(256 |y0|)
  out.index = static_cast<int>((twice + 1) >> 1) - 19;
  out.small = 0;
  // |y0| - h exactly, in units of |y0|'s last bit (|y0 - h| <= 2^-8 fits with room).
  const uint64_t node = static_cast<uint64_t>(out.index + 19) << (56 - hiExp);
  const long double diff = static_cast<long double>(static_cast<int64_t>(hi - node)) * kPow2.v[63 - hiExp];
  long double tail = 0;  // y1 * sign(y0)
  int tExp = rexp - 64;  // t1's top bit weighs 2^(rexp - 64)
  if (t1 == 0) {
    t1 = t0;
    t0 = 0;
    tExp -= 64;
  }
  if (t1 != 0) {
    const int tz = __builtin_clzll(t1);
    if (tz) t1 = (t1 << tz) | (t0 >> (64 - tz));
    tail = Join(t1, tExp - tz);
    if (up) tail = -tail;
  }
  out.l = tail + diff;
  return out;
}

// The same reduction in x87 arithmetic (Cody and Waite), for all but the few arguments it
// cannot vouch for: false for those near a multiple of pi/2 (the cancellation eats its
// bits) or next to an odd multiple of pi/4 (its n may be off by one there). pi/2 comes
// in three parts, n * the first two exact (60 bits each, n < 16); t + tail then carries
// the reduced argument to about 2^-127 of itself, as the integer reduction does.
[[gnu::always_inline]] inline bool ShortReduce(long double x, TReduced& out) {
  const long double absx = fabsl(x);
  // A double 2/pi is enough: where it picks the wrong n, the reduced argument is within
  // 1e-14 of pi/4 and refused below.
  const long double nl = RoundToWhole(absx * *Opaque(&kTwoOverPiDouble));
  const int64_t n = RoundToInt64(nl);  // exact: for the quadrant, off the arithmetic's path
  const long double a = absx - nl * At(kHalfPiPairs, 0);  // exact: within a factor 2 of n * part
  const long double b = nl * At(kHalfPiPairs, 1);
  const long double t = a - b;
  const long double e = (a - t) - b;  // what t lost, exactly (|a| >= |b|)
  const long double tail = e - nl * At(kHalfPiPairs, 2);
  const long double y0 = t + tail;
  const long double absy0 = fabsl(y0);
  if (!(absy0 > 0x1p-30L && absy0 < kShortReduceLimit)) return false;
  const long double y1 = (t - y0) + tail;
  const bool negative = x < 0;
  out.negative = negative != (y0 < 0);
  out.quadrant = static_cast<int>((negative ? -n : n) & 3);
  if (absy0 < kSmall) {
    out.index = -1;
    out.small = absy0;
    out.l = 0;
    return true;
  }
  const TNode node = Node(absy0);
  out.index = node.index;
  out.small = 0;
  out.l = (y0 < 0 ? -y1 : y1) + (absy0 - node.arg);  // the difference exact
  return true;
}

// What is left of a sine or cosine once the argument is reduced: which kernel, on what,
// and the sign of the result. Every kernel is odd or even, so each runs on a magnitude.
struct TKernelCall {
  enum : uint8_t { kSinSmall, kCosSmall, kSinTable, kCosTable, kSinLibrary, kCosLibrary } kind;
  bool negate;
  int index;
  long double arg;  // |x| or l; x itself for the library
};

[[gnu::always_inline]] inline TKernelCall Prepare(long double x, bool cosine) {
  TKernelCall c;
  const long double absx = fabsl(x);
  if (absx < kNoReductionLimit) {
    const bool small = absx < kSmall;
    const TNode node = Node(absx);
    c.index = small ? 0 : node.index;
    // The small sine takes x itself, which keeps the sign of a zero.
    c.arg = small ? (cosine ? absx : x) : absx - node.arg;
    c.kind = cosine ? (small ? c.kCosSmall : c.kCosTable) : (small ? c.kSinSmall : c.kSinTable);
    c.negate = !cosine && !small && x < 0;
    return c;
  }
  if (!(absx < 16.0L)) {
    c.kind = cosine ? c.kCosLibrary : c.kSinLibrary;
    c.negate = false;
    c.index = 0;
    c.arg = x;
    return c;
  }
  TReduced y;
  if (!ShortReduce(x, y)) y = Reduce(x);
  const bool small = y.index < 0;
  c.index = small ? 0 : y.index;
  c.arg = small ? y.small : y.l;
  // sin: sin y, cos y, -sin y, -cos y by quadrant; cos: cos y, -sin y, -cos y, sin y.
  const bool sineKernel = (y.quadrant & 1) == (cosine ? 1 : 0);
  const bool flip = cosine ? (y.quadrant == 1 || y.quadrant == 2) : y.quadrant >= 2;
  c.kind = sineKernel ? (small ? c.kSinSmall : c.kSinTable) : (small ? c.kCosSmall : c.kCosTable);
  c.negate = flip != (sineKernel && y.negative);
  return c;
}

[[gnu::always_inline]] inline long double Evaluate(const TKernelCall& c) {
  long double r;
  switch (c.kind) {
    case TKernelCall::kSinSmall: r = SinSmall(c.arg); break;
    case TKernelCall::kCosSmall: r = CosSmall(c.arg); break;
    case TKernelCall::kSinTable: r = SinTable(c.index, c.arg); break;
    case TKernelCall::kCosTable: r = CosTable(c.index, c.arg); break;
    case TKernelCall::kSinLibrary: return sinl(c.arg);
    default: return cosl(c.arg);
  }
  return c.negate ? -r : r;
}

}  // namespace trigkernel

[[gnu::always_inline]] inline long double SinLInline(long double x) {
  return trigkernel::Evaluate(trigkernel::Prepare(x, false));
}
[[gnu::always_inline]] inline long double CosLInline(long double x) {
  return trigkernel::Evaluate(trigkernel::Prepare(x, true));
}
#else
namespace trigkernel {
template <class T>
inline const T* Opaque(const T* p) {
  return p;
}
}  // namespace trigkernel
inline long double SinLInline(long double x) { return sinl(x); }
inline long double CosLInline(long double x) { return cosl(x); }
#endif
