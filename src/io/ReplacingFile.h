// An output file of the tools. A missing or regular file is written under a temporary name
// beside it and renamed into place only when complete, so a reader never sees a half-written
// file and a failure leaves none; the replaced file's mode is kept. Anything else that can be
// written (a device, a FIFO, a terminal, a shell's >(...)) is opened and written itself, since
// replacing it would put a plain file where the system's own node was. A symbolic link stays:
// a link to a regular file has its target replaced, a link to a device or FIFO is written
// through, a link to nothing is refused.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

class TReplacingFile {
 public:
  TReplacingFile() = default;
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  // An open, uncommitted temporary file is removed.
  ~TReplacingFile();

  // Checks path and opens it for writing (a directory, a file that may not be written, a
  // missing folder are refused here, before any work). On failure *error says why.
  bool Open(const std::string& path, std::string* error);
  // Writes through fd, a new file the caller has just created and owns: no temporary file
  // and no name is opened again, Commit flushes it to the disk and closes it. The
  // descriptor is closed on failure too.
  bool Adopt(int fd, const std::string& path, std::string* error);
  std::FILE* Stream() const { return stream_; }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return stream_ != nullptr; }
  // True when both open files end up in the same place, however their paths are spelt.
  bool SameTarget(const TReplacingFile& other) const;

  // Writes size bytes; on failure *error names the file and the system's reason.
  bool Write(const void* data, size_t size, std::string* error);
  // Flushes and closes, then renames over path. On any failure the temporary file is removed.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; path is left as it was (a device or FIFO may
  // already have been written to).
  void Discard();

 private:
  std::string Failed(const char* what, int err) const;

  std::FILE* stream_ = nullptr;
  std::string path_;    // as given
  std::string target_;  // where the temporary file is renamed to; empty when written directly
  std::string temp_;
  std::string canonical_;  // the resolved target, to tell spellings of one file apart
  bool haveId_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool adopted_ = false;
  int writeErrno_ = 0;  // the first failed write's reason
  int slot_ = -1;       // in the list RemovePendingTempFiles works through
};

// A file name as a message shows it: as it is when it is plain printable text, otherwise in
// double quotes with the C escapes for quotes, backslashes and control bytes, so a name
// holding a newline keeps the message on one line.
std::string QuotedName(const std::string& name);

// Removes every temporary file that is open and not yet committed. Only unlink(2) is called,
// so a signal handler may call it; the files' streams are left alone.
void RemovePendingTempFiles();
