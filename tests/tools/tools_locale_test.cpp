// kelvorra-trace's readers and writers under a locale that writes a decimal comma, as the
// Python module runs them after locale.setlocale(LC_ALL, "de_DE.UTF-8"): the same options, the
// same refusals and the same rows as in the C locale.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../CommaLocale.h"
#include "TraceArgs.h"
#include "TraceRun.h"

namespace {

TTraceArgsResult Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"kelvorra-trace"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseTraceArgs(int(argv.size()), argv.data());
}

// What a parse gives, as one comparable text (floats by their bits).
std::string Outcome(const TTraceArgsResult& r) {
  if (!r.ok) return "refused: " + r.error;
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return std::to_string(u);
  };
  std::string s = "angle " + bits(r.options.startAngle) + " perturb ";
  uint64_t p;
  std::memcpy(&p, &r.options.perturb, sizeof p);
  s += std::to_string(p) + " waters";
  for (int k = 0; k < r.options.watersGiven; ++k) s += " " + bits(r.options.startWaters[k]);
  return s;
}

std::string RunText(const TTraceOptions& o) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return "";
  EXPECT_EQ(RunTrace(o, f), 0);
  std::rewind(f);
  std::string s;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

TEST(TraceLocale, options_and_refusals_are_the_same_under_a_decimal_comma) {
  const std::vector<std::vector<std::string>> cases = {
      {"--angle", "0.5"},
      {"--angle", "6.283185", "--perturb", "-2.5e-7"},
      {"--waters", "1.5"},
      {"--waters", "0.25,1,2.5,3,4.75,5,6,7,8,9,10,0,0.5,9.99,1e-3"},
      {"--perturb", "1e-3"},
      {"--perturb=1E-6", "--angle=3.25"},
      {"--perturb", "1e-12"},  // below the angle's resolution: refused, naming both numbers
      {"--angle", "0,5"},
      {"--waters", "1,5"},  // two values, not fifteen
  };
  std::vector<std::string> inC;
  for (const auto& args : cases) inC.push_back(Outcome(Parse(args)));
  // The C locale's readings are the numbers written.
  EXPECT_EQ(Parse({"--angle", "0.5"}).options.startAngle, 0.5f);
  EXPECT_EQ(Parse({"--waters", "1.5"}).options.startWaters[14], 1.5f);
  EXPECT_EQ(Parse({"--perturb", "1e-3"}).options.perturb, 1e-3);
  EXPECT_EQ(Parse({"--perturb", "1e-12"}).error,
            "kelvorra-trace: --perturb 1e-12 is below the float resolution of the start angle (1.86e-09 rad)");

  TCommaLocaleScope comma;
  ASSERT_TRUE(comma.Ok());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Outcome(Parse(cases[i])), inC[i]) << cases[i][1];
}

TEST(TraceLocale, rows_are_the_c_locales_printf_under_a_decimal_comma) {
  TTraceOptions o;
  o.fillWhole = 15;
  o.leakTenths = 5;
  o.frames = 400;
  o.every = 7;
  o.extraColumns = true;
  const std::string inC = RunText(o);
  // Each row as printf writes it in the C locale, from the run's own numbers.
  TTraceRun run(o);
  std::string printed;
  for (int f = 0; f < 100; ++f) {
    run.Frame();
    const TWheelState& w = run.State();
    char want[800];
    int n = std::snprintf(want, sizeof want, "%u,%llu,%.9g,%.9g,%.9g,%.9g,%.9g", run.FrameNumber(), static_cast<unsigned long long>(w.simTimeMs),
                          double(w.wheelAngle), double(w.wheelSpeed), double(w.pumpAngle), double(w.fillRate),
                          double(w.reservoirLevel));
    for (int k = 0; k < BUCKET_COUNT; ++k) n += std::snprintf(want + n, sizeof want - size_t(n), ",%.9g", double(w.buckets[k].water));
    char row[768];
    const int got = FormatTraceRow(w, run.FrameNumber(), row, sizeof row);
    ASSERT_EQ(std::string(row, size_t(got)), std::string(want) + "\n");
    if (run.FrameNumber() % 7 == 0) {
      const TTraceExtra e = run.Extra();
      std::snprintf(want + n, sizeof want - size_t(n), ",%.9g,%.9g,%.9g,%.9g,%.9g\n", e.turns, e.comAcross, e.comUp,
                    e.water, e.inflow);
      printed += want;
    }
  }
  EXPECT_EQ(inC.substr(inC.find('\n') + 1, printed.size()), printed);

  TCommaLocaleScope comma;
  ASSERT_TRUE(comma.Ok());
  EXPECT_EQ(RunText(o), inC);
  // A row cut at its capacity is cut, never written past it.
  char small[12];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(FormatTraceRow(run.State(), 123456, small, 10), 10);
  EXPECT_EQ(small[10], '#');
  EXPECT_EQ(std::string(small, 10), "123456,100");
}
