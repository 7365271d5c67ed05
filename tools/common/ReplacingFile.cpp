/*
 * Writes go to a uniquely named temporary file next to the target, and Commit renames it over the
 * target once flush and close have succeeded. stream_ and temp_ record what is still pending; both
 * are cleared after Commit, so the Discard in the destructor then does nothing. Open discards a
 * pending file before starting another.
 */
#include "ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

TReplacingFile::~TReplacingFile() { Discard(); }

bool TReplacingFile::Open(const std::string& path, std::string* error) {
  Discard();
  if (path.empty()) {
    if (error) *error = "empty file name";
    return false;
  }
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".tmp-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with its NUL
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  // The mask can be read just by setting it, so the old value is put back at once. A mask of 022
  // gives mode 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  temp_ = name.data();
  if (!stream_) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  path_ = path;
  return true;
}

bool TReplacingFile::Commit(std::string* error) {
  if (!stream_) {
    if (error) *error = "no file is open";
    return false;
  }
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // Saved because fclose may overwrite the errno of a failed flush.
  const int savedErrno = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    if (error) *error = "writing " + path_ + " failed: " + std::strerror(written ? errno : savedErrno);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    if (error) *error = "cannot replace " + path_ + ": " + std::strerror(errno);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void TReplacingFile::Discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}
