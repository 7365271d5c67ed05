// Where what the user exports goes, and new files there that never replace an earlier one.
// Shared by everything the window writes on the user's behalf.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// $XDG_PICTURES_DIR, else the pictures folder of the user's user-dirs.dirs, else $HOME,
// else the working folder; only a folder that exists is taken.
std::string ExportFolder();

// The local time when as exported files are named by it: YYYYMMDD-HHMMSS.
std::string ExportStamp(std::time_t when);

// A new file "kelvorra-<what>-YYYYMMDD-HHMMSS[-N].<ext>" in the export folder, created so
// that an existing file is never opened (the counter goes on instead). Null with errno set
// when it cannot be made; path gets the file's name either way it tried last.
std::FILE* CreateExportFile(const std::string& what, const std::string& ext, std::string& path);

// A new file at exactly this path; null with errno EEXIST when one is there already.
std::FILE* CreateNewFile(const std::string& path);
