// Reading the line-oriented text files the model writes (state files, recordings): one
// reader of lines, words and whole numbers, so every such file is read by the same rules.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The file at path, read whole into text, or up to a little past limit bytes: longer is
// not one of ours, and is not read to its end. False with err set to why (the opening's
// errno, or EIO for a failed read).
inline bool ReadFileText(const std::string& path, size_t limit, std::string& text, int& err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    err = errno;
    return false;
  }
  char buf[1 << 16];
  for (size_t n; text.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) err = EIO;
  return ok;
}

// Hands out text line by line, numbering them from 1. A line must end in a newline and be at
// most maxLength bytes; the files are short, and a longer line is not one of ours.
class TLineReader {
 public:
  explicit TLineReader(const std::string& text, size_t maxLength = 400) : text_(text), max_(maxLength) {}
  // The next line; false (with the line number moved on all the same) when there is none
  // that ends in a newline within maxLength bytes.
  bool Next() {
    ++lineNo_;
    if (pos_ >= text_.size()) return false;
    const size_t nl = text_.find('\n', pos_);
    if (nl == std::string::npos || nl - pos_ > max_) return false;
    line_ = text_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    return true;
  }
  const std::string& Line() const { return line_; }
  int LineNo() const { return lineNo_; }
  void SetLineNo(int n) { lineNo_ = n; }
  // Where the unread text begins; Skip moves it on by whole lines already read elsewhere.
  size_t Pos() const { return pos_; }
  void SkipTo(size_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The unread text holds a newline (so a failed Next met a line that was too long).
  bool NewlineAhead() const { return text_.find('\n', pos_) != std::string::npos; }

 private:
  const std::string& text_;
  size_t max_;
  size_t pos_ = 0;
  int lineNo_ = 0;
  std::string line_;
};

// A line's words, split at every single space (so two spaces make an empty word).
inline std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0;
  for (;;) {
    const size_t j = line.find(' ', i);
    w.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return w;
}

// A whole number as std::to_string writes it: digits, no sign, no leading zero, 0 .. hi.
inline bool ReadWrittenWhole(const std::string& s, unsigned long long hi, unsigned long long& v) {
  if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) return false;
  unsigned long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const unsigned d = unsigned(c - '0');
    if (n > (~0ULL - d) / 10) return false;
    n = n * 10 + d;
  }
  if (n > hi) return false;
  v = n;
  return true;
}
