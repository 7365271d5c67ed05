// kelvorra-trace's other models: the ideal wheel's table and description, and the classic
// wheel with physics switches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "OutputLines.h"
#include "TraceTestSupport.h"
#include "sim/IdealModel.h"

namespace {
// Runs the trace tool with chosen arguments and checks the text it prints. The ideal model's table
// is split into numbers by Numbers and checked row by row, while its description is read by key
// through After and compared with values computed here. The last test compares whole outputs of
// the classic model, with and without switches.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) v.push_back(std::strtod(cell.c_str(), nullptr));
  return v;
}

// The number after "key " in a description line.
double After(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + " ");
  // NAN fails every EXPECT_NEAR, so a missing key cannot pass as a number.
  if (at == std::string::npos) return NAN;
  return std::strtod(line.c_str() + at + key.size() + 1, nullptr);
}
}  // namespace

TEST(TraceModel, IdealTableNamesItsModelAndHoldsItsWaters) {
  struct TCase {
    std::vector<std::string> args;
    size_t columns;
    const char* lastColumn;
  };
  // Six leading columns, frame to water, then one for each bucket: 24 buckets give 30 columns
  // ending in water23. The continuum has two more instead, 8 in all, and no --buckets means 15.
  const TCase cases[] = {
      {{"--buckets", "24"}, 6 + 24, "water23"},
      {{"--buckets", "8", "--stepper", "dopri5", "--tolerance", "1e-8"}, 6 + 8, "water7"},
      {{"--buckets", "continuum"}, 8, "mode_cos1"},
      {{}, 6 + 15, "water14"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"--model", "ideal", "--fill", "15", "--leak", "0.5", "--frames", "2000",
                                     "--every", "500"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TProcessResult r = RunTraceTool(args);
    SCOPED_TRACE(c.lastColumn);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // A description, a header, and 2000 / 500 = 4 rows.
    ASSERT_EQ(lines.size(), 2u + 4u);
    EXPECT_EQ(lines[0].rfind("# model ideal: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("frame,sim_ms,wheelAngle,wheelSpeed,inflow,water,", 0), 0u);
    // Header names parse as 0, which is enough to count the columns.
    EXPECT_EQ(Numbers(lines[1]).size(), c.columns);
    EXPECT_EQ(lines[1].substr(lines[1].rfind(',') + 1), c.lastColumn);
    for (size_t i = 2; i < lines.size(); ++i) {
      const std::vector<double> v = Numbers(lines[i]);
      ASSERT_EQ(v.size(), c.columns);
      // Rows start at line index 2, which is frame 500, not 0; index 5 is frame 2000. A frame is
      // 10 ms.
      EXPECT_EQ(v[0], 500.0 * double(i - 1));
      EXPECT_EQ(v[1], 10 * v[0]);
      EXPECT_GE(v[2], 0);
      EXPECT_LT(v[2], 2 * M_PI);
      if (c.columns != 8) {  // the waters add up to the water column
        double sum = 0;
        for (size_t k = 6; k < v.size(); ++k) sum += v[k];
        EXPECT_NEAR(sum, v[5], 1e-9 * v[5]);
      }
    }
  }
}

TEST(TraceModel, DescriptionStatesTheLorenzValuesOfTheMapping) {
  // sigma = (nu + Q) / (K I + Q) and rho = pi g q1 / (K^2 (nu + Q)) with K = leak / 10,
  // nu = 1 + friction, I = 15, written out here from the help's mapping.
  const TProcessResult r =
      RunTraceTool({"--model", "ideal", "--fill", "6", "--leak", "2", "--friction", "3.0", "--describe"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  // With these inputs sigma = 10 / 9, about 1.11, and rho is about 146.5, so the steady rotation
  // is about 2.41. A sigma not above 2 is what makes the line say there is no hopf value.
  const double K = 0.2, nu = 4, Q = 6, I = 15;
  const double w = 13 * M_PI / 180, q1 = Q / M_PI * std::sin(w) / w * M_PI * M_PI / (M_PI * M_PI - w * w);
  const double sigma = (nu + Q) / (K * I + Q), rho = M_PI * 9.8 * q1 / (K * K * (nu + Q));
  EXPECT_NEAR(After(lines[0], "sigma"), sigma, 1e-5 * sigma) << lines[0];
  EXPECT_NEAR(After(lines[0], "rho"), rho, 1e-5 * rho) << lines[0];
  EXPECT_NEAR(After(lines[0], "steady rotation"), K * std::sqrt(rho - 1), 1e-5) << lines[0];
  EXPECT_NE(lines[0].find("hopf none (sigma <= 2)"), std::string::npos) << lines[0];

  const TProcessResult classic = RunTraceTool({"--describe"});
  EXPECT_EQ(classic.out, "# model classic: 15 buckets, float state, step 1 ms (the window's model, bit for bit)\n");
}

TEST(TraceModel, SwitchesAreNamedAndTheirAbsenceIsTheClassicRun) {
  const std::vector<std::string> base = {"--fill", "15", "--leak", "0.5", "--frames", "600", "--every", "50"};
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return RunTraceTool(a);
  };
  // Spelling out the defaults must change nothing, so the whole output is compared, not just the
  // rows.
  const TProcessResult classic = run({}), one = run({"--substeps", "1", "--model", "classic"});
  EXPECT_EQ(classic.out, one.out);
  for (const char* sw : {"--real-leak", "--momentum-inflow", "--double-state"}) {
    const TProcessResult r = run({sw});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // substr(2) drops the dashes: --real-leak is looked for as real-leak.
    EXPECT_NE(lines[0].find(std::string(sw).substr(2)), std::string::npos) << lines[0];
    // The table after the description line is the classic's format, with other values.
    EXPECT_NE(r.out.substr(r.out.find('\n') + 1), classic.out) << sw;
    // The one line more is the description, which the plain classic run does not print.
    EXPECT_EQ(Lines(r.out).size(), Lines(classic.out).size() + 1);
  }
}
