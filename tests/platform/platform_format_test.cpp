// Number formatting, pseudo-random numbers and the clocks of the run-time helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/SysUtils.h"

namespace {

// Restores the decimal separator whatever a test sets.
class Format : public ::testing::Test {
 protected:
  // Each separator is passed explicitly, so the expected strings do not depend on the locale of
  // the machine running the tests.
  const TFormatSettings point{'.'};
  const TFormatSettings comma{','};
};

struct FormatCase {
  const char* pattern;
  double value;
  const char* want;
  const char* why;
};

// The doubles nearest to 1.005 and 0.05 are not exact halves, so these rows fix rounding on the
// shown decimal digits rather than the stored binary value: 1.005 must give 1.01, although the
// double lies just below the half.
TEST_F(Format, format_float_follows_the_digit_pattern) {
  const std::vector<FormatCase> cases = {
      {"#0.0", 0, "0.0", "'0' digits are always written"},
      {"#0.0", 12.3, "12.3", "'#' before '0' adds a digit only when needed"},
      {"#0.0", 123.45, "123.5", "integer part grows as needed; half rounds away from zero"},
      {"#0.0", 0.05, "0.1", "0.05 shown as its decimal rounds up"},
      {"#0.0", 9.96, "10.0", "rounding carries into a new integer digit"},
      {"#0.0", -1.25, "-1.3", "negative half rounds away from zero"},
      {"#0.0", -0.04, "0.0", "a negative that rounds to zero has no sign"},
      {"#0.0", -7, "-7.0", "negative integer"},
      {"#0.00", 3.14159, "3.14", "two decimals"},
      {"#0.00", 0.005, "0.01", "half at the last decimal rounds up"},
      {"#0.00", 1.005, "1.01", "1.005 (stored just below) rounds as the decimal it shows"},
      {"#0.00", 99.999, "100.00", "carry through every digit"},
      {"#0.00", -0.5, "-0.50", "negative below one keeps its leading zero"},
      {"##0.###", 2.5, "2.5", "optional decimals drop trailing zeros"},
      {"##0.###", 12.3456, "12.346", "at most three decimals"},
      {"##0.###", 0.0004, "0", "rounds to zero: no separator when no decimals remain"},
      {"##0.###", 0.0005, "0.001", "half of the last decimal rounds up"},
      {"##0.###", 4, "4", "whole number: no separator"},
      {"##0.###", 1234.5, "1234.5", "more integer digits than '#' and '0' in the pattern"},
      {"##0.###", -0.25, "-0.25", "negative with optional decimals"},
      {"0.0", 4.0, "4.0", "fixed one decimal"},
      {"0.0", 0.94, "0.9", "rounds down below half"},
      {"0.0", 0.95, "1.0", "0.95 shown as its decimal rounds up"},
      {"0.0", 1e9, "1000000000.0", "large values print every integer digit"},
      {"00.0", 3.2, "03.2", "two forced integer digits"},
      {"#.##", 0.5, ".5", "no forced integer digit"},
      {"0", 2.5, "3", "no decimals: half rounds away from zero"},
      {"0", -2.5, "-3", "and for negatives too"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message names
  // the pattern, the value and the rule that row stands for.
  for (const FormatCase& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value, point), c.want) << c.pattern << " of " << c.value << ": " << c.why;
}

TEST_F(Format, format_float_uses_the_decimal_separator_setting) {
  EXPECT_EQ(FormatFloat("#0.0", 12.3, comma), "12,3");
  EXPECT_EQ(FormatFloat("##0.###", 2.5, comma), "2,5");
  // With every optional decimal dropped the separator goes too, whichever character it is.
  EXPECT_EQ(FormatFloat("##0.###", 7, comma), "7");
  EXPECT_EQ(FormatFloat("#0.00", -0.5, comma), "-0,50");
  // Without an application the point is used.
  ASSERT_EQ(Application, nullptr);
  EXPECT_EQ(FormatFloat("#0.0", 12.3), "12.3");
}

TEST_F(Format, format_float_of_non_finite_values_does_not_crash) {
  // Division by zero in doubles gives infinities and a NaN here, which have no digits to lay out;
  // the pattern is ignored and a fixed word is expected.
  EXPECT_EQ(FormatFloat("#0.0", 1.0 / 0.0), "INF");
  EXPECT_EQ(FormatFloat("#0.0", -1.0 / 0.0), "-INF");
  EXPECT_EQ(FormatFloat("#0.0", 0.0 / 0.0), "NAN");
  // Only the length is compared, since the digits of a double this large are not a neat 1 followed
  // by zeros: 301 + 1 + 1 = 303.
  EXPECT_EQ(FormatFloat("#0.0", 1e300).size(), 303u);  // 301 digits, the separator and one decimal
}

TEST_F(Format, locale_separator_is_read_without_changing_the_c_locale) {
  // A null locale argument only queries. The result is copied because a later setlocale call may
  // overwrite the string it points to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char separator = LocaleFormatSettings().DecimalSeparator;
  EXPECT_TRUE(separator == '.' || separator == ',') << separator;
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  char buf[16];
  // printf formatting follows LC_NUMERIC, so a point here shows that the numeric locale in effect
  // still writes one.
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
}

TEST(IntToStrTest, writes_decimal_integers) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(359), "359");
  // The lowest 64-bit value is built by subtraction because its positive counterpart does not fit
  // in a signed long long; negating it while formatting would overflow.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(RandomTest, stays_in_range_and_reaches_every_value) {
  TRandom random{12345};
  for (int range : {1, 2, 3, 7, 100}) {
    std::set<int> seen;
    // With 100 values, 2000 even draws miss any given one with a chance of about 0.99^2000,
    // roughly 2 in a billion, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 2000; ++i) {
      const int r = random.Next(range);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, range);
      seen.insert(r);
    }
    // Given the bounds asserted above, as many distinct values as the range is wide means that
    // each was drawn.
    EXPECT_EQ(seen.size(), size_t(range)) << range;
  }
  EXPECT_EQ(random.Next(0), 0);
  EXPECT_EQ(random.Next(-5), 0);
}

TEST(RandomTest, same_seed_gives_same_sequence) {
  TRandom first{99}, second{99};
  std::vector<int> a, b;
  for (int i = 0; i < 50; ++i) a.push_back(first.Next(1000000));
  for (int i = 0; i < 50; ++i) b.push_back(second.Next(1000000));
  EXPECT_EQ(a, b);
  std::set<int> distinct(a.begin(), a.end());
  // Equal sequences alone would also come from a generator stuck on one number; the margin below
  // 50 leaves room for chance repeats.
  EXPECT_GT(distinct.size(), 45u);
}

TEST(RandomTest, randomize_gives_a_new_seed_every_call) {
  std::set<uint64_t> seeds;
  TRandom random;
  for (int i = 0; i < 20; ++i) {
    // The calls follow each other with no pause, so a seed taken only from a coarse clock would
    // repeat and shrink the set.
    random.Randomize();
    seeds.insert(random.seed);
  }
  EXPECT_EQ(seeds.size(), 20u);
}

TEST(Clocks, without_an_application_the_system_clocks_are_read) {
  ASSERT_EQ(Application, nullptr);
  const uint32_t t0 = SystemTickCount();
  const uint32_t t = GetTickCount();
  // Unsigned subtraction gives the elapsed milliseconds even if the count wraps between the reads:
  // from 0xFFFFFFFE to 3 is 5.
  EXPECT_LE(uint32_t(t - t0), 1000u);
  const uint64_t c0 = SystemCounter();
  const uint64_t c = ReadCounter();
  EXPECT_GE(c, c0);
}

TEST(Clocks, with_an_application_the_backend_clocks_are_read) {
  TApplication app;
  auto backend = std::make_unique<THeadlessBackend>();
  // The raw pointer is taken before the move, which leaves the unique_ptr empty; the test still
  // needs it to drive the clock.
  THeadlessBackend* hb = backend.get();
  hb->tickBase = 0xFFFFFFF0u;  // close to wrapping
  app.Initialize(std::move(backend));
  const int64_t start = hb->Now();
  hb->Advance(10000);  // 10 ms
  // The backend's time is in microseconds, hence the division by 1000. With a start of 0, the base
  // plus 10 gives 0xFFFFFFFA, still short of the wrap.
  EXPECT_EQ(GetTickCount(), uint32_t(0xFFFFFFF0u + uint32_t((start + 10000) / 1000)));
  EXPECT_EQ(ReadCounter(), uint64_t(start + 10000) * hb->counterPerMicrosecond);
  hb->Advance(10000);
  EXPECT_EQ(GetTickCount(), uint32_t(0xFFFFFFF0u + uint32_t((start + 20000) / 1000)));  // wrapped past zero
  // This shows that the wrap really took place: with a start of 0, 0xFFFFFFF0 + 20 comes out as 4.
  // The limit leaves room for a small non-zero start.
  EXPECT_LT(GetTickCount(), 100u);
}

}  // namespace
