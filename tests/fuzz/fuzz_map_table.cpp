// The map window's table reader: any bytes are refused with one line naming the file, or
// read into a grid with one known class or none per cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/MapData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TMapRead r = ParseMapTable(text, "t.csv");
  if (!r.ok) {
    if (r.error.rfind("t.csv: ", 0) != 0 || r.error.find('\n') != std::string::npos || !r.regimes.empty())
      std::abort();
    return 0;
  }
  const TMapGrid& g = r.grid;
  if (g.fill.step < 1 || g.leak.step < 1 || g.fill.hi > 209 || g.leak.hi > 109) std::abort();
  if (r.regimes.size() != size_t(g.CellCount())) std::abort();
  for (int v : r.regimes)
    if (v < kCellUnknown || v >= kRegimeCount) std::abort();
  return 0;
}
