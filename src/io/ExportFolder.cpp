/*
 * Picks the folder for exports and creates files there under names not yet in use. CreateExportFd
 * and ReserveExportNames build a stamped base name and leave the counting to ReserveNumberedFiles,
 * which makes each file through CreateNewFd. Creating the file is itself the test for a free name,
 * so no other program can take it between a check and the creation. Descriptors handed back are
 * the caller's to close.
 */
#include "io/ExportFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "io/ReplacingFile.h"
#include "sim/TextLines.h"

namespace {

bool IsFolder(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" as user-dirs.dirs writes it.
std::string PicturesFromUserDirs(const std::string& home) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // Read as every text file of ours is: a FIFO or device there cannot hold the window up.
  std::string text;
  int err = 0;
  if (!ReadFileText(config + "/user-dirs.dirs", 65536, text, err)) return "";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The length test keeps the key's own opening quote from passing as the closing one, which
    // would make the length below wrap round.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    // 5 is the length of "$HOME": with home /home/u, "$HOME/Pictures" becomes /home/u/Pictures.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    return v;
  }
  return "";
}

}  // namespace

std::string ExportFolder() {
  const std::string home = Env("HOME");
  // The whole list is built before the loop, so user-dirs.dirs is read even when the first entry
  // is taken.
  for (const std::string& p : {Env("XDG_PICTURES_DIR"), home.empty() ? std::string() : PicturesFromUserDirs(home), home})
    if (IsFolder(p)) return p;
  return ".";
}

int CreateNewFd(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
}

bool WriteAll(int fd, const void* data, size_t size, int& err) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; EIO stands in for it, and stopping avoids an endless
      // loop.
      err = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

std::string ExportStamp(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return stamp;
}

// The suffixes must differ: two equal ones would collide with each other at every n and end in 0.
int ReserveNumberedFiles(const std::function<std::string(int)>& stem, const std::vector<std::string>& suffixes,
                         std::vector<std::string>& paths, std::vector<int>& fds, int& err, std::string& tried) {
  for (int n = 1; n <= kExportNameTries; ++n) {
    std::vector<std::string> made;
    std::vector<int> opened;
    bool taken = false;
    const std::string base = stem(n);
    for (const std::string& suffix : suffixes) {
      tried = base + suffix;
      const int fd = CreateNewFd(tried);
      if (fd < 0) {
        // Saved first, because close and unlink may overwrite errno.
        err = errno;
        for (int o : opened) close(o);
        // Removes only what this round made. If -1.png exists but -1.csv was free, the new -1.csv
        // goes again and both are tried with 2.
        for (const std::string& m : made) unlink(m.c_str());
        if (err != EEXIST) return -1;
        taken = true;
        break;
      }
      opened.push_back(fd);
      made.push_back(tried);
    }
    if (!taken) {
      paths = std::move(made);
      fds = std::move(opened);
      return 1;
    }
  }
  err = EEXIST;
  return 0;
}

int CreateExportFd(const std::string& what, const std::string& ext, std::string& path) {
  const std::string base = ExportFolder() + "/kelvorra-" + what + "-" + ExportStamp(std::time(nullptr));
  std::vector<std::string> paths;
  std::vector<int> fds;
  int err = 0;
  // The first try carries no number, so a second export within the same second ends in "-2".
  const int made = ReserveNumberedFiles([&](int n) { return n == 1 ? base : base + "-" + std::to_string(n); },
                                        {"." + ext}, paths, fds, err, path);
  if (made <= 0) {
    errno = err;
    return -1;
  }
  return fds[0];
}

// error and fds may be null, but paths is written through on success and must not be.
bool ReserveExportNames(const std::string& folder, std::time_t when, const std::vector<std::string>& suffixes,
                        std::vector<std::string>* paths, std::string* error, std::vector<int>* fds) {
  const std::string base = folder + "/kelvorra-" + ExportStamp(when) + "-";
  std::vector<std::string> made;
  std::vector<int> opened;
  std::string tried;
  int err = 0;
  const int r =
      ReserveNumberedFiles([&](int n) { return base + std::to_string(n); }, suffixes, made, opened, err, tried);
  if (r < 0) {
    if (error) *error = "cannot create " + QuotedName(tried) + ": " + std::strerror(err);
    return false;
  }
  if (r == 0) {
    if (error) *error = "no free name for an export in " + QuotedName(folder);
    return false;
  }
  *paths = made;
  if (fds) *fds = opened;
  else
    for (int fd : opened) close(fd);
  return true;
}
