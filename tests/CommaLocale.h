// A locale that writes 0,5 for a half (de_DE.UTF-8), for the tests that every number the
// model reads or writes keeps the C locale's form whatever locale the process runs under.
// Where the system has none, it is made with localedef in a temporary folder; where that
// fails too, the test fails (it never passes by skipping) and says what to install.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

namespace comma_locale_detail {
inline bool MakeWithLocaledef(const std::string& folder) {
  const std::string out = folder + "/" + kCommaLocaleName;
  const char* argv[] = {"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "localedef", &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  // localedef warns (status 1) about the locale sources' style yet writes the locale.
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}
}  // namespace comma_locale_detail

// Makes de_DE.UTF-8 loadable by name (by setlocale and newlocale) in this process; false,
// with a test failure naming the package, when it cannot be had.
inline bool CommaLocaleAvailable() {
  static const bool available = [] {
    if (locale_t l = newlocale(LC_ALL_MASK, kCommaLocaleName, locale_t(0))) {
      freelocale(l);
      return true;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string folder = (fs::temp_directory_path(ec) / "kelvorra-locale-XXXXXX").string();
    if (ec || mkdtemp(folder.data()) == nullptr) return false;
    // The folder stays while the process runs: setlocale loads the files when it is called.
    static const struct TRemoved {
      std::string path;
      ~TRemoved() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    } removed{folder};
    if (!comma_locale_detail::MakeWithLocaledef(folder)) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    locale_t l = newlocale(LC_ALL_MASK, kCommaLocaleName, locale_t(0));
    if (l == locale_t(0)) return false;
    freelocale(l);
    return true;
  }();
  if (!available)
    ADD_FAILURE() << "the locale " << kCommaLocaleName
                  << " is missing and localedef could not make it: install the Debian package locales "
                     "(scripts/install-deps does, and generates the locale)";
  return available;
}

// The process's locale set to de_DE.UTF-8 (as setlocale(LC_ALL, ...) in a program embedding
// the model sets it) for the scope's life, then back to the C locale.
class TCommaLocaleScope {
 public:
  TCommaLocaleScope() {
    ok_ = CommaLocaleAvailable() && std::setlocale(LC_ALL, kCommaLocaleName) != nullptr;
    if (ok_) ok_ = std::string(localeconv()->decimal_point) == ",";
    if (!ok_) ADD_FAILURE() << "could not switch to " << kCommaLocaleName;
  }
  ~TCommaLocaleScope() { std::setlocale(LC_ALL, "C"); }
  TCommaLocaleScope(const TCommaLocaleScope&) = delete;
  TCommaLocaleScope& operator=(const TCommaLocaleScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
};
