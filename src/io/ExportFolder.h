// Where what the user exports goes, and new files there that never replace an earlier one.
// Shared by everything the window writes on the user's behalf.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// $XDG_PICTURES_DIR, else the pictures folder of the user's user-dirs.dirs, else $HOME,
// else the working folder; only a folder that exists is taken.
std::string ExportFolder();

// The local time when as exported files are named by it: YYYYMMDD-HHMMSS.
std::string ExportStamp(std::time_t when);

// How far an export's number counts before the folder is taken as full.
constexpr int kExportNameTries = 9999;

// New files stem(n) + suffix, one per suffix, for the least n from 1 up to
// kExportNameTries for which every one of them could be created anew (CreateNewFd): an
// earlier file is never opened, whoever made it. Their names and open descriptors come
// back. On failure none is left: -1 with err and tried (the name that failed), or 0 when
// every n was taken.
int ReserveNumberedFiles(const std::function<std::string(int)>& stem, const std::vector<std::string>& suffixes,
                         std::vector<std::string>& paths, std::vector<int>& fds, int& err, std::string& tried);

// A new file "kelvorra-<what>-YYYYMMDD-HHMMSS[-N].<ext>" in the export folder, created so
// that an existing file is never opened (the counter goes on instead). Its descriptor, or
// -1 with errno set when it cannot be made; path gets the name it tried last.
int CreateExportFd(const std::string& what, const std::string& ext, std::string& path);

// Reserves a new file in folder for every suffix, named
// kelvorra-<YYYYmmdd-HHMMSS>-<n><suffix> with one n for all of them, as
// ReserveNumberedFiles does. The files are left empty; with fds, their open descriptors
// come back (the caller closes them), otherwise they are closed. False, with *error, when
// none could be made.
bool ReserveExportNames(const std::string& folder, std::time_t when, const std::vector<std::string>& suffixes,
                        std::vector<std::string>* paths, std::string* error, std::vector<int>* fds = nullptr);

// A new file at exactly this path, for writing: O_EXCL and O_NOFOLLOW, so neither a file
// nor a link someone put there is ever opened. -1 with errno (EEXIST when a name is there).
// Whatever is written goes through this descriptor; the name is not opened again.
int CreateNewFd(const std::string& path);

// write(2) until all of data is written; false with err when a write fails.
bool WriteAll(int fd, const void* data, size_t size, int& err);
