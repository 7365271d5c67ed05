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
class TReplacingFile;


// Reserves a new file in folder for every suffix, named
// kelvorra-<YYYYmmdd-HHMMSS>-<n><suffix> with one n for all of them, the least from 1 up
// for which every one of them could be created anew (O_EXCL): an earlier export is never
// written over, whoever made it, and never a link (O_NOFOLLOW). The files are left empty;
// with fds, their open descriptors come back (the caller closes them), otherwise they are
// closed. False, with *error, when none could be made.
bool ReserveExportNames(const std::string& folder, std::time_t when, const std::vector<std::string>& suffixes,
                        std::vector<std::string>* paths, std::string* error, std::vector<int>* fds = nullptr);

// The run as CSV: kelvorra-trace's columns, then the water's centre of mass sideways
// (rim radii) and the twin's angle, speed, centre of mass and its PhaseSeparation from the
// wheel (empty when no twin ran in that frame). Floats read back to the same bits.
bool WriteRunCsv(const TLabRecord& record, const std::string& path, std::string* error);
// The same into an open file, left uncommitted.
bool WriteRunCsv(const TLabRecord& record, TReplacingFile& file, std::string* error);
extern const char* const kRunCsvHeader;  // with its newline

struct TExportResult {
  bool ok = false;
  std::string folder;
  std::vector<std::string> files;
  std::string error;
};

// Writes each picture (suffix, bitmap) as PNG and the run as CSV into ExportFolder() (or
// folder, when given). A failure, lack of memory included, removes what this export had made.
TExportResult ExportRun(const std::vector<std::pair<std::string, const TBitmap*>>& pictures, const TLabRecord& record,
                        std::time_t when, const std::string& folder = "");
// The writing half: every picture, then the CSV, each through its reserved descriptor
// (fds as ReserveExportNames gave them, for the pictures' suffixes and then "-run.csv";
// all are closed here).
TExportResult WriteReservedExport(const std::vector<std::pair<std::string, const TBitmap*>>& pictures,
                                  const TLabRecord& record, const std::vector<std::string>& paths,
                                  const std::vector<int>& fds, const std::string& folder);
