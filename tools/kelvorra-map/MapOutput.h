// The table and the picture of a sweep, and the joining of shard tables.
#pragma once

#include <string>
#include <vector>

#include "MapArgs.h"
#include "sim/MapRun.h"

#include "Picture.h"

class TPicture;
class TPainter;

extern const int kMapColumns;
// The column names of the sweep's table, with the newline: its two axes first, then what was
// measured at each point.
std::string MapHeader(const TMapOptions& sweep);
// "friction 1.0", "fill 15.0 l/s": a knob held fixed, as a title names it.
std::string FixedKnobText(int knob, int tenths);

// One CSV row, with its newline: the point's values of its sweep's two axes first.
std::string FormatRow(const TPointResult& r);
// The comment naming the sweep, the header, then the rows as given.
std::string FormatTable(const TMapOptions& sweep, const std::vector<std::string>& rows);

// A whole sweep read back from shard tables: one row and one class per grid index.
struct TMergedSweep {
  TMapOptions sweep;  // shard 0/1
  std::vector<std::string> rows;
  std::vector<int> regimes;
};
// Reads and checks the tables of every shard of one sweep (each shard exactly once).
bool MergeShards(const std::vector<std::string>& files, TMergedSweep& merged, std::string* error);

// Draws the map: one cell per grid point coloured by class (-1: not computed), axes with
// tick labels, a legend and a title naming the fixed settings.
void DrawMap(TPicture& bmp, const TMapOptions& sweep, const std::vector<int>& regimes);
void PaintMap(TPainter& c, const TMapOptions& sweep, const std::vector<int>& regimes);
// The size DrawMap gives the picture.
void MapPictureSize(const TMapOptions& sweep, int& width, int& height);
// Where grid point index is drawn in the picture.
TBox MapCellRect(const TMapOptions& sweep, int index);
