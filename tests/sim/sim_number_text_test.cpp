// The number text every file and tool uses, against the C library's printf and strtod in
// the C locale, and unchanged under a locale that writes a decimal comma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../CommaLocale.h"
#include "sim/NumberText.h"

namespace {

std::string Printf(const char* format, int precision, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, precision, v);
  return buf;
}

// Doubles of every kind: the floats the model holds, long decimals, the edges of both types.
std::vector<double> Samples() {
  std::vector<double> v = {0.0,
                           -0.0,
                           0.5,
                           6.28318548,
                           1e-3,
                           1.86264515e-9,
                           123456789.0,
                           1234567890.0,
                           1e16,
                           0.000123456789,
                           99999.99995,
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(20270101);
  for (int i = 0; i < 3000; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
    uint32_t fbits = uint32_t(bits >> 32);
    float f;
    std::memcpy(&f, &fbits, sizeof f);
    v.push_back(double(f));
    v.push_back(std::ldexp(double(rng() % 2000000) - 1000000, int(rng() % 40) - 20));
  }
  return v;
}

TEST(NumberText, writes_what_printf_writes_in_the_c_locale) {
  for (double v : Samples()) {
    for (int precision : {3, 6, 9, 17}) ASSERT_EQ(GeneralText(v, precision), Printf("%.*g", precision, v)) << v;
    if (std::isfinite(v) && std::fabs(v) < 1e30)
      for (int decimals : {0, 1, 2, 3}) ASSERT_EQ(FixedText(v, decimals), Printf("%.*f", decimals, v)) << v;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3Lg", 1.2345e-6L);
  EXPECT_EQ(GeneralText(1.2345e-6L, 3), buf);
}

TEST(NumberText, reads_what_strtod_reads_and_only_plain_decimals) {
  // Random words over the characters of numbers and of what strtod takes besides.
  std::mt19937 rng(7);
  const char alphabet[] = "0123456789..--eE+ xa";
  int accepted = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string s(1 + rng() % 14, ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    double mine = 12345;
    const bool read = ReadNumberText(s, mine);
    char* end = nullptr;
    const double theirs = std::strtod(s.c_str(), &end);
    const bool whole = !s.empty() && *end == '\0';
    bool plain = s.find_first_of(" xa") == std::string::npos;
    for (size_t k = 0; k < s.size(); ++k)
      if (s[k] == '+' && (k == 0 || (s[k - 1] != 'e' && s[k - 1] != 'E'))) plain = false;
    // strtod takes spaces, a leading plus and hexadecimal besides; of the rest the same.
    ASSERT_EQ(read, whole && plain) << '"' << s << '"';
    if (read) {
      ++accepted;
      ASSERT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0) << s;
    } else {
      ASSERT_EQ(mine, 12345) << s;
    }
  }
  EXPECT_GT(accepted, 1000);
  // Beyond either end of the range, as strtod: a zero of the sign, or infinity.
  struct TCase {
    const char* text;
    float want;
  } edges[] = {{"1e-50", 0.0f}, {"-1e-50", -0.0f}, {"1e39", INFINITY}, {"-1e39", -INFINITY}, {"1e-45", 1e-45f}};
  for (const TCase& c : edges) {
    float f = 7;
    ASSERT_TRUE(ReadNumberText(c.text, f)) << c.text;
    EXPECT_EQ(f, c.want) << c.text;
    EXPECT_EQ(std::signbit(f), std::signbit(c.want)) << c.text;
    EXPECT_EQ(f, std::strtof(c.text, nullptr)) << c.text;
  }
}

TEST(NumberText, keeps_the_point_under_a_locale_with_a_decimal_comma) {
  const std::vector<double> samples = Samples();
  std::vector<std::string> inC;
  for (double v : samples) inC.push_back(GeneralText(v) + " " + FixedText(std::fmod(v, 1e6), 2));
  TCommaLocaleScope comma;
  ASSERT_TRUE(comma.Ok());
  // The locale is in force: printf and strtod use the comma now.
  EXPECT_EQ(Printf("%.*g", 3, 0.5), "0,5");
  EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double v = samples[i];
    ASSERT_EQ(GeneralText(v) + " " + FixedText(std::fmod(v, 1e6), 2), inC[i]);
    double back = 0;
    if (std::isfinite(v)) {
      ASSERT_TRUE(ReadNumberText(GeneralText(v, 17), back)) << v;
      ASSERT_EQ(back, v);
    }
  }
  double comma_text = 0;
  EXPECT_FALSE(ReadNumberText("0,5", comma_text));
}

}  // namespace
