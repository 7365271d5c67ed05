// What a reader or writer of ours gives back when it can fail: ok, or an error of one line
// (no newline) saying why, ready to be shown. Results that carry a value derive from it.
#pragma once

#include <string>
#include <utility>

struct TResult {
  bool ok = false;
  std::string error;

  explicit operator bool() const { return ok; }
  static TResult Done() { return TResult{true, {}}; }
  static TResult Failed(std::string why) { return TResult{false, std::move(why)}; }
};
