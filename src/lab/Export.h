// Ctrl+S: a picture of every open window and the run so far as CSV, into a folder the
// user can find, never over an earlier export.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "io/ExportFolder.h"
#include "io/Result.h"
#include "run/LabRecord.h"

class TBitmap;
class TReplacingFile;


// The run as CSV: kelvorra-trace's columns, then the water's centre of mass sideways
// (rim radii) and the twin's angle, speed, centre of mass and its PhaseSeparation from the
// wheel (empty when no twin ran in that frame); where the ideal companion ran in any of the
// frames, its angle, speed, centre of mass and IdealSeparation from the wheel as well.
// Floats and the companion's doubles read back to the same bits.
bool WriteRunCsv(const TLabRecord& record, const std::string& path, std::string* error);
// The same into an open file, left uncommitted.
bool WriteRunCsv(const TLabRecord& record, TReplacingFile& file, std::string* error);
std::string RunCsvHeader(bool ideal = false);  // with its newline

// The run's reversal histograms (TLabRecord::Histograms) as CSV, one row a bin of each:
// which histogram, the bin's edges (from inclusive, to exclusive; seconds or whole turns)
// and its count.
bool WriteReversalCsv(const TLabRecord& record, TReplacingFile& file, std::string* error);
std::string ReversalCsvHeader();  // with its newline

struct TExportResult : TResult {
  std::string folder;
  std::vector<std::string> files;
};

// Writes each picture (suffix, bitmap) as PNG, the run as CSV and its reversal histograms
// as CSV into ExportFolder() (or folder, when given). A failure, lack of memory included, removes what this export had made.
TExportResult ExportRun(const std::vector<std::pair<std::string, const TBitmap*>>& pictures, const TLabRecord& record,
                        std::time_t when, const std::string& folder = "");
// The writing half: every picture, then the CSV, each through its reserved descriptor
// (fds as ReserveExportNames gave them, for the pictures' suffixes, then "-run.csv" and
// "-reversals.csv"; all are closed here).
TExportResult WriteReservedExport(const std::vector<std::pair<std::string, const TBitmap*>>& pictures,
                                  const TLabRecord& record, const std::vector<std::string>& paths,
                                  const std::vector<int>& fds, const std::string& folder);
