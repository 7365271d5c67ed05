// A file written under a temporary name beside its final one and renamed into place only
// when complete, so a reader never sees a half-written file and a failure leaves none.
#pragma once

#include <cstdio>
#include <string>

class TReplacingFile {
 public:
  TReplacingFile() = default;
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  // An open, uncommitted file is removed.
  ~TReplacingFile();

  // Creates the temporary file in the directory of path. On failure *error says why.
  bool Open(const std::string& path, std::string* error);
  std::FILE* Stream() const { return stream_; }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return stream_ != nullptr; }

  // Flushes, closes and renames over path. On any failure the temporary file is removed.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; path is left as it was.
  void Discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string path_, temp_;
};
