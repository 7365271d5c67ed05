#include "io/ReplacingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Temporary names a signal handler may remove. A slot is claimed (1) while its name is
// copied in and only read once ready (2), so a handler never sees half a name.
constexpr int kPendingSlots = 16;
char pendingNames[kPendingSlots][PATH_MAX];
std::atomic<int> pendingState[kPendingSlots];

int AddPending(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    int expected = 0;
    if (!pendingState[i].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(pendingNames[i], name.c_str(), name.size() + 1);
    pendingState[i].store(2);
    return i;
  }
  return -1;
}

void DropPending(int& slot) {
  if (slot >= 0) pendingState[slot].store(0);
  slot = -1;
}

std::string Canonical(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string s = real;
    std::free(real);
    return s;
  }
  return {};
}

// A new file "<prefix>XXXXXX" with a random tail, created exclusively and never through a
// link planted at the name; the descriptor, or -1 with errno.
int CreateUniqueFile(const std::string& prefix, std::string& made) {
  static const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char r[6] = {};
    if (getrandom(r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r)) {
      const uint64_t t = uint64_t(getpid()) * 2654435761u + uint64_t(attempt) * 40503u + uint64_t(clock());
      for (int i = 0; i < 6; ++i) r[i] = uint8_t(t >> (8 * i));
    }
    made = prefix;
    for (unsigned char c : r) made += letters[c % 62];
    const int fd = open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The folder part and the name part; "" folder for a bare name.
void SplitPath(const std::string& path, std::string& dir, std::string& base) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    base = path;
  } else {
    dir = path.substr(0, slash + 1);
    base = path.substr(slash + 1);
  }
}
}  // namespace

std::string QuotedName(const std::string& name) {
  bool plain = !name.empty();
  for (unsigned char c : name)
    if (c <= ' ' || c == 0x7f || c == '"' || c == '\\' || c == '\'') plain = false;
  if (plain) return name;
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : name) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < ' ' || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

void RemovePendingTempFiles() {
  for (int i = 0; i < kPendingSlots; ++i)
    if (pendingState[i].load() == 2) unlink(pendingNames[i]);
}

TReplacingFile::~TReplacingFile() { Discard(); }

std::string TReplacingFile::Failed(const char* what, int err) const {
  return std::string(what) + " " + QuotedName(path_) + ": " + std::strerror(err);
}

bool TReplacingFile::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  target_.clear();
  canonical_.clear();
  haveId_ = false;
  writeErrno_ = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("empty file name");

  struct stat st{};
  bool exists = true;
  bool link = false;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(Failed("cannot write", errno));
    exists = false;
  } else if (S_ISLNK(st.st_mode)) {
    if (stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return fail(QuotedName(path) + " is a symbolic link to a missing file");
      return fail(Failed("cannot write", errno));
    }
    link = true;
  }
  if (exists && S_ISDIR(st.st_mode)) return fail(Failed("cannot write", EISDIR));

  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or terminal: written as it is. Opening a FIFO waits for its reader.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(Failed("cannot write", errno));
    struct stat opened{};
    fstat(fd, &opened);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      const int e = errno;
      close(fd);
      return fail(Failed("cannot write", e));
    }
    canonical_ = Canonical(path);
    haveId_ = true;
    dev_ = opened.st_dev;
    ino_ = opened.st_ino;
    return true;
  }

  // A link to a regular file stays a link: the file it names is the one replaced.
  std::string target = path;
  if (link) {
    target = Canonical(path);
    if (target.empty()) return fail(Failed("cannot write", errno));
  }
  // The file replaced must be one its owner lets us write, as a shell's > would demand.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(Failed("cannot write", errno));
  std::string dir, base;
  SplitPath(target, dir, base);
  if (base.empty() || base == "." || base == "..") return fail(Failed("cannot write", EISDIR));
  // Room for the suffix within the longest name a folder takes.
  std::string made;
  const int fd = CreateUniqueFile(dir + base.substr(0, 200) + ".tmp-", made);
  if (fd < 0) return fail(Failed("cannot create", errno));
  temp_ = made;
  slot_ = AddPending(temp_);
  if (exists) {
    // The owner too where we may (root replacing a user's file); elsewhere it is ours already.
    [[maybe_unused]] const int owned = fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 0777);
    haveId_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  } else {
    // The temporary file is made private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    const int e = errno;
    close(fd);
    Discard();
    return fail(Failed("cannot create", e));
  }
  target_ = target;
  const std::string realDir = Canonical(dir.empty() ? "." : dir);
  canonical_ = realDir.empty() ? target : realDir + "/" + base;
  return true;
}

bool TReplacingFile::Adopt(int fd, const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  target_.clear();
  canonical_.clear();
  haveId_ = false;
  writeErrno_ = 0;
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    const int e = errno;
    close(fd);
    if (error) *error = Failed("cannot write", e);
    return false;
  }
  adopted_ = true;
  return true;
}

bool TReplacingFile::SameTarget(const TReplacingFile& other) const {
  if (haveId_ && other.haveId_ && dev_ == other.dev_ && ino_ == other.ino_) return true;
  return !canonical_.empty() && canonical_ == other.canonical_;
}

bool TReplacingFile::Write(const void* data, size_t size, std::string* error) {
  if (!stream_) {
    if (error) *error = "no file is open";
    return false;
  }
  errno = 0;
  if (std::fwrite(data, 1, size, stream_) == size) return true;
  if (writeErrno_ == 0) writeErrno_ = errno ? errno : EIO;
  if (error) *error = "writing " + QuotedName(path_) + " failed: " + std::strerror(writeErrno_);
  return false;
}

bool TReplacingFile::Commit(std::string* error) {
  if (!stream_) {
    if (error) *error = "no file is open";
    return false;
  }
  errno = 0;
  int err = writeErrno_;
  if ((std::fflush(stream_) != 0 || std::ferror(stream_)) && err == 0) err = errno ? errno : EIO;
  if (err == 0 && (!temp_.empty() || adopted_) && fsync(fileno(stream_)) != 0 && errno != EINVAL) err = errno;
  if (std::fclose(stream_) != 0 && err == 0) err = errno;
  stream_ = nullptr;
  adopted_ = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    Discard();
    return false;
  };
  if (err != 0) return fail("writing " + QuotedName(path_) + " failed: " + std::strerror(err));
  if (!temp_.empty()) {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(Failed("cannot replace", errno));
    temp_.clear();
    DropPending(slot_);
  }
  return true;
}

void TReplacingFile::Discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  adopted_ = false;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  DropPending(slot_);
}
