// The model's own sine and cosine against the C library's sinl and cosl, bit for bit, on a
// sample of every kind of argument they meet (trig-check runs the full set).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/Trig.h"
#include "tests/sim/TrigArguments.h"

namespace {
std::string Hex(long double x) {
  char s[64];
  std::snprintf(s, sizeof s, "%La", x);
  return s;
}

// Every argument against the library; the first few differences named.
void ExpectLibraryResults(const std::vector<long double>& args) {
  ASSERT_FALSE(args.empty());
  long differences = 0;
  for (long double x : args) {
    const long double s = SinL(x), ls = sinl(x), c = CosL(x), lc = cosl(x);
    const bool sameSin = trigargs::Same(s, ls) || (std::isnan(s) && std::isnan(ls));
    const bool sameCos = trigargs::Same(c, lc) || (std::isnan(c) && std::isnan(lc));
    if (!sameSin || !sameCos) {
      if (++differences <= 5)
        ADD_FAILURE() << "x = " << Hex(x) << ": sin " << Hex(s) << " vs " << Hex(ls) << ", cos " << Hex(c) << " vs "
                      << Hex(lc);
    }
  }
  EXPECT_EQ(differences, 0) << "of " << args.size() << " arguments";
}

template <class G>
std::vector<long double> Collect(G&& generate) {
  std::vector<long double> v;
  generate([&](long double x) { v.push_back(x); });
  return v;
}
}  // namespace

TEST(TrigMatchesLibrary, ModelRunAngles) {
  ExpectLibraryResults(Collect([](auto use) { trigargs::ModelRuns(1, 1, use); }));
}

TEST(TrigMatchesLibrary, DrawingAngles) {
  ExpectLibraryResults(Collect([](auto use) { trigargs::DrawingAngles(2, 2, use); }));
}

TEST(TrigMatchesLibrary, UniformSweep) {
  ExpectLibraryResults(Collect([](auto use) { trigargs::Sweep(1, 3, use); }));
}

TEST(TrigMatchesLibrary, EdgesOfEveryInterval) {
  ExpectLibraryResults(Collect([](auto use) { trigargs::Edges(64, use); }));
}

// The arguments nearest to multiples of pi/2 leave the most cancellation to the
// reduction: a wrong bit there shows as a grossly wrong small result.
TEST(TrigMatchesLibrary, NearMultiplesOfHalfPi) {
  std::vector<long double> args;
  const long double halfPi = 1.57079632679489661923132169163975144L;
  for (int n = 1; n <= 10; ++n) {
    long double x = n * halfPi, up = x, down = x;
    for (int i = 0; i < 2000; ++i) {
      args.push_back(up = nextafterl(up, INFINITY));
      args.push_back(down = nextafterl(down, 0.0L));
    }
  }
  ExpectLibraryResults(args);
  // And the results there are what sin(r) ~ r says: the reduction lost no bits.
  for (long double x : args) {
    const long double s = SinL(x), c = CosL(x);
    EXPECT_LE(std::fmin(fabsl(s), fabsl(c)), 2100 * 16 * 0x1p-63L) << Hex(x);
  }
}
