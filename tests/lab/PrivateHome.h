// A new home folder for one test, with the variables that could point exports elsewhere
// cleared; the folder goes and the variables come back when it ends, failed or not.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TPrivateHome {
 public:
  TPrivateHome() {
    for (const char* v : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
      unsetenv(v);
    }
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-home-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      Restore();
      throw std::runtime_error("no private home folder could be made");
    }
    path_ = tmpl;
    setenv("HOME", path_.c_str(), 1);
  }
  ~TPrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    Restore();
  }
  TPrivateHome(const TPrivateHome&) = delete;
  TPrivateHome& operator=(const TPrivateHome&) = delete;

  const std::string& Path() const { return path_; }

 private:
  void Restore() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  std::string path_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
