// kelvorra-map's table, its merge and its progress line under a locale that writes a decimal
// comma (as the Python module may run them): the C locale's text, read back alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../CommaLocale.h"
#include "MapOutput.h"
#include "MapProgress.h"
#include "MapSweep.h"

TEST(MapLocale, table_merge_and_progress_are_the_same_under_a_decimal_comma) {
  TMapOptions o;
  o.fill = TAxis{95, 150, 55};
  o.leak = TAxis{5, 15, 10};
  o.transientSeconds = 1;
  o.seconds = 3;
  o.threads = 2;
  std::vector<TPointResult> results;
  std::string error;
  ASSERT_TRUE(RunSweep(o, results, &error)) << error;
  std::vector<std::string> rows;
  for (const TPointResult& r : results) rows.push_back(FormatRow(r));
  const std::string table = FormatTable(o, rows);
  // A row as printf writes it in the C locale.
  const TPointStats& s = results[0].stats;
  char want[400];
  std::snprintf(want, sizeof want,
                "9.5,0.5,%s,%u,%.9g,%.9g,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%s\n",
                RegimeName(TRegime(results[0].regime)), s.reversals, s.restShare, s.netTurns, s.period,
                s.periodSeconds, s.meanInterval, s.cv, s.fsle, s.fsleLow, s.fsleHigh, s.fsleUsed, s.k01, s.meanSpeed,
                s.lineShare, results[0].settledSeconds, TransientName(results[0].transient));
  EXPECT_EQ(rows[0], want);
  const std::string progress = ProgressText(3, 4, 1.6, "cells");
  EXPECT_EQ(progress, "3 of 4 cells, 1.88 cells/s, 1 s left");

  const std::string path =
      (std::filesystem::temp_directory_path() / ("kelvorra-map-locale-" + std::to_string(getpid()) + ".csv")).string();
  std::ofstream(path) << table;
  TCommaLocaleScope comma;
  ASSERT_TRUE(comma.Ok());
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(FormatRow(results[i]), rows[i]);
  EXPECT_EQ(ProgressText(3, 4, 1.6, "cells"), progress);
  TMergedSweep merged;
  const bool ok = MergeShards({path}, merged, &error);
  std::filesystem::remove(path);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(merged.rows, rows);
}
