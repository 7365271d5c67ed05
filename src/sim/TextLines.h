// Reading the line-oriented text files the model writes (state files, recordings): one
// reader of lines, words and whole numbers, so every such file is read by the same rules.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Why ReadFileText refused a file, beside the system's errno values.
constexpr int kReadNotRegular = -1;  // a FIFO, device or socket: not read, so nothing can block
constexpr int kReadTooLong = -2;     // longer than the limit: not one of ours

// The file at path, read whole into text. Only a regular file is read (a folder says so, a
// FIFO or device is refused without waiting for a writer), and only up to limit bytes:
// longer is not one of ours and is refused. False with err set to why (an errno value or
// one of the kRead codes above); ReadFailure words it.
inline bool ReadFileText(const std::string& path, size_t limit, std::string& text, int& err) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st {};
  err = 0;
  if (fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = kReadNotRegular;
  else if (uint64_t(st.st_size) > limit) err = kReadTooLong;
  char buf[1 << 16];
  while (err == 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno == EISDIR ? EISDIR : EIO;
    if (n <= 0) break;
    if (text.size() + size_t(n) > limit) err = kReadTooLong;
    else text.append(buf, size_t(n));
  }
  close(fd);
  if (err != 0) text.clear();
  return err == 0;
}

// A failed ReadFileText's err as a message's reason.
inline std::string ReadFailure(int err, size_t limit) {
  if (err == kReadNotRegular) return "not a regular file (a FIFO, device or socket is not read)";
  if (err == kReadTooLong)
    return "longer than " + (limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes") +
           ", the most such a file may hold; not read";
  if (err == EISDIR) return "is a folder, not a file";
  return std::strerror(err);
}

// Text as a message may show it on a terminal or in the window: control characters (C0, DEL,
// C1) and bytes that are not UTF-8 become \xNN (a NUL too, so nothing cuts the message);
// printable UTF-8 stays as it is.
inline std::string PrintableText(const std::string& s) {
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) {
      escape(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence outside U+0080 .. U+009F is kept whole.
    const size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (ok) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xc2 && c1 < 0xa0) ok = false;                 // C1 controls
      if ((c == 0xe0 && c1 < 0xa0) || (c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 > 0x8f) || (c == 0xed && c1 > 0x9f))
        ok = false;  // overlong, beyond U+10FFFF or a surrogate
    }
    if (!ok) {
      escape(c);
      ++i;
      continue;
    }
    out.append(s, i, len);
    i += len;
  }
  return out;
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
