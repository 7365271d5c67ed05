/*
 * Works out the address the help pages are opened from. HelpRoot asks the system for the
 * executable's own path, HelpRootFor looks for a site installed beside that executable, and
 * ConfiguredRoot takes over with the build's root when the path or the page is not found. A local
 * folder found either way goes through FileUrl, so its address comes out percent-encoded.
 */
#include "ui/HelpRoot.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#ifndef KELVORRA_HELP_ROOT
#error "KELVORRA_HELP_ROOT must name the configured root of the help site"
#endif

namespace fs = std::filesystem;

std::string FileUrl(const std::string& absolutePath) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolutePath) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += char(c);
    } else {
      // c is unsigned, so both halves index hex within 0 .. 15: a space (0x20) becomes %20, and a
      // two-byte UTF-8 letter C3 A9 becomes %C3%A9.
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

std::string ConfiguredRoot(const std::string& configured) {
  const std::string scheme = "file://";
  if (configured.rfind(scheme, 0) != 0) return configured;
  const std::string path = configured.substr(scheme.size());
  std::error_code ec;
  if (path.empty() || path[0] != '/' || !fs::is_directory(path, ec)) return configured;
  return FileUrl(path);
}

std::string HelpRootFor(const std::string& exePath, const std::string& fallback) {
  fs::path exe(exePath);
  if (!exe.is_absolute()) return ConfiguredRoot(fallback);
  fs::path bin = exe.parent_path();
  if (bin.filename() != "bin") return ConfiguredRoot(fallback);
  fs::path site = bin.parent_path() / "share" / "kelvorra" / "site";
  std::error_code ec;
  // Looks for the page itself, not just the folder, so an empty or partial site directory still
  // falls back.
  if (!fs::is_regular_file(site / "math" / "waterwheel.html", ec)) return ConfiguredRoot(fallback);
  return FileUrl(site.lexically_normal().string());
}

std::string HelpRoot() {
  // /proc/self/exe names the executable itself, whatever link or PATH entry started it.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ConfiguredRoot(KELVORRA_HELP_ROOT);
  return HelpRootFor(exe.string(), KELVORRA_HELP_ROOT);
}
