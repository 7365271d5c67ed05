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
// that an existing file is never opened (the counter goes on instead). Its descriptor, or
// -1 with errno set when it cannot be made; path gets the name it tried last.
int CreateExportFd(const std::string& what, const std::string& ext, std::string& path);

// A new file at exactly this path, for writing: O_EXCL and O_NOFOLLOW, so neither a file
// nor a link someone put there is ever opened. -1 with errno (EEXIST when a name is there).
// Whatever is written goes through this descriptor; the name is not opened again.
int CreateNewFd(const std::string& path);

// write(2) until all of data is written; false with err when a write fails.
bool WriteAll(int fd, const void* data, size_t size, int& err);
