// Ctrl+S: a picture of every open window and the run so far as CSV, into a folder the
// user can find, never over an earlier export.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "lab/LabRecord.h"
#include "run/ExportFolder.h"

class TBitmap;


// Reserves a new file in folder for every suffix, named
// kelvorra-<YYYYmmdd-HHMMSS>-<n><suffix> with one n for all of them, the least from 1 up
// for which every one of them could be created anew (O_EXCL): an earlier export is never
// written over, whoever made it. The files are left empty. False, with *error, when
// none could be made.
bool ReserveExportNames(const std::string& folder, std::time_t when, const std::vector<std::string>& suffixes,
                        std::vector<std::string>* paths, std::string* error);

// The run as CSV: kelvorra-trace's columns, then the water's centre of mass sideways
// (rim radii) and the twin's angle, speed, centre of mass and its Separation from the
// wheel (empty when no twin ran in that frame). Floats read back to the same bits.
bool WriteRunCsv(const TLabRecord& record, const std::string& path, std::string* error);
extern const char* const kRunCsvHeader;  // with its newline

struct TExportResult {
  bool ok = false;
  std::string folder;
  std::vector<std::string> files;
  std::string error;
};

// Writes each picture (suffix, bitmap) as PNG and the run as CSV into ExportFolder() (or
// folder, when given). A failure removes what this export had made.
TExportResult ExportRun(const std::vector<std::pair<std::string, const TBitmap*>>& pictures, const TLabRecord& record,
                        std::time_t when, const std::string& folder = "");
