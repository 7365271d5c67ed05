// Every preset is what it is called by the map's own classifier: under the map's defaults
// (300 s transient, 120 s windows) its class is its name in every window up to 1500 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim/MapRun.h"
#include "sim/Presets.h"

class PresetClass : public ::testing::TestWithParam<int> {};

TEST_P(PresetClass, is_its_name_window_after_window_for_1200_s) {
  const TPreset& preset = kPresets[GetParam()];
  const int expected = RegimeFromName(preset.title);
  ASSERT_GE(expected, 0) << preset.title << " is no class name";
  TPointSettings p;
  p.fillTenths = preset.fillTenths;
  p.leakTenths = preset.leakTenths;
  p.frictionPosition = preset.frictionPosition;
  p.valveMask = preset.valveMask;
  p.transientFrames = 30000;
  p.measuredFrames = 12000;
  const std::vector<TPointStats> windows = MeasureWindows(p, 10, nullptr, nullptr);
  ASSERT_EQ(windows.size(), 10u);
  for (size_t i = 0; i < windows.size(); ++i) {
    const TPointStats& s = windows[i];
    EXPECT_EQ(RegimeName(ClassifyPoint(s)), std::string(preset.title))
        << "window from " << 300 + 120 * i << " s: fsle " << s.fsle << " K " << s.k01 << " reversals "
        << s.reversals << " period " << s.period << " rest " << s.restShare;
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetClass, ::testing::Range(0, kPresetCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string n = kPresets[info.param].name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });
