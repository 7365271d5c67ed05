// The wheel's CSV columns: one name per column, and floats that read back to their bits.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "io/CsvRow.h"

namespace {

// Splits at commas only, without quoting. An empty field after a last comma would be lost, and a
// line end would stay inside the last field.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  std::string f;
  while (std::getline(in, f, ',')) out.push_back(f);
  return out;
}

TEST(WheelColumns, every_value_reads_back_to_its_bits) {
  // The hard cases for a text round trip: both zeros, the largest and smallest magnitudes, a
  // denormal, and fractions with no exact binary form.
  const float edge[] = {0.0f,           -0.0f,          0.1f,  -3.14159274f, FLT_MAX, -FLT_MAX, FLT_MIN,
                        FLT_TRUE_MIN,   1.0f / 3.0f,    200.0f, 1e-7f,       6.2831855f};
  TWheelColumns c;
  c.frame = UINT32_MAX;  // the widest counts either column can hold
  c.simTimeMs = UINT64_MAX;
  float* values[] = {&c.wheelAngle, &c.wheelSpeed, &c.pumpAngle, &c.fillRate, &c.reservoirLevel};
  std::vector<float> written;
  for (int i = 0; i < 5 + BUCKET_COUNT; ++i) {
    // Past the twelfth value the list starts again with the signs turned, so index 12 would give
    // 0.0 times -1, which is -0.0.
    const float v = edge[size_t(i) % std::size(edge)] * (i >= int(std::size(edge)) ? -1.0f : 1.0f);
    if (i < 5) *values[i] = v;
    else c.water[i - 5] = v;
    written.push_back(v);
  }
  char row[kWheelColumnsMax];
  // The text's extent comes from the return value, so the row needs no terminating zero.
  const std::string text(row, PutWheelColumns(row, c));
  ASSERT_LE(text.size(), size_t(kWheelColumnsMax));
  const std::vector<std::string> f = Fields(text);
  ASSERT_EQ(f.size(), 2u + 5 + BUCKET_COUNT) << text;
  EXPECT_EQ(f[0], "4294967295");
  EXPECT_EQ(f[1], "18446744073709551615");
  for (size_t i = 0; i < written.size(); ++i) {
    // The C library's reader is the judge, not our own.
    char* end = nullptr;
    const float back = std::strtof(f[i + 2].c_str(), &end);
    // The whole field must be read as a number; stray characters, even a line end after the last
    // column, would fail here.
    EXPECT_EQ(*end, '\0') << f[i + 2];
    // Bits are compared because -0.0 equals 0.0 as a float, so a lost sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(written[i])) << i << ": " << f[i + 2];
  }
}

TEST(WheelColumns, a_state_gives_its_columns_in_the_header_order) {
  TWheelState w{};
  w.simTimeMs = 1234;
  w.wheelAngle = 1.5f;
  w.wheelSpeed = -0.25f;
  w.pumpAngle = 2.0f;
  w.fillRate = 0.7f;
  w.reservoirLevel = 190.0f;
  // Each bucket gets its own level, such as 3.5 for bucket 3, so buckets written out of order show
  // up.
  for (int k = 0; k < BUCKET_COUNT; ++k) w.buckets[k].water = float(k) + 0.5f;
  char row[kWheelColumnsMax];
  const std::vector<std::string> f = Fields(std::string(row, PutWheelColumns(row, WheelColumns(w, 7))));
  const std::vector<std::string> names = Fields(kWheelColumnsHeader);
  ASSERT_EQ(names.size(), f.size());
  // Finds a field by its header name, which ties the order of the values to that of the names. A
  // missing name returns a text that no expectation matches, so the failure says which column was
  // absent.
  const auto at = [&](const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return f[i];
    return std::string("no column ") + name;
  };
  EXPECT_EQ(at("frame"), "7");
  EXPECT_EQ(at("sim_ms"), "1234");
  EXPECT_EQ(at("wheelAngle"), "1.5");
  EXPECT_EQ(at("wheelSpeed"), "-0.25");
  // Whole values carry no point or trailing zeros: 2.0f is written as "2".
  EXPECT_EQ(at("pumpAngle"), "2");
  EXPECT_EQ(at("reservoirLevel"), "190");
  for (int k = 0; k < BUCKET_COUNT; ++k) EXPECT_EQ(std::strtof(at("water" + std::to_string(k)).c_str(), nullptr), float(k) + 0.5f);
  EXPECT_EQ(std::string(kWheelColumnsLine.data()), std::string(kWheelColumnsHeader) + "\n");
}

}  // namespace
