// The README, the help page and --help list the same keys and options as the program's own
// tables, in the same order: a key or option added, removed or renamed in one place and not
// in the others fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/HelpTables.h"
#include "ui/LaunchArgs.h"

namespace {

// A file that can't be opened gives an empty string and no error here; the callers' checks for an
// empty table or usage line then fail the test. Binary mode keeps the bytes as stored, since the
// markers searched for contain "\n".
std::string Slurp(const std::string& relative) {
  std::ifstream in(std::string(KELVORRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text between the first `from` and the first `to` after it; empty when either is missing.
std::string Between(const std::string& s, const std::string& from, const std::string& to) {
  const size_t a = s.find(from);
  if (a == std::string::npos) return "";
  // The search starts past the end of `from`, so a `to` that also occurs inside `from` can't match
  // there: "<h2>" finds the next heading, not the one that opens the section.
  const size_t b = s.find(to, a + from.size());
  return b == std::string::npos ? "" : s.substr(a + from.size(), b - a - from.size());
}

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

std::string DecodeEntities(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&larr;", "←"}, {"&rarr;", "→"}, {"&minus;", "−"}, {"&frac12;", "½"}, {"&amp;", "&"}};
  // "&amp;" is decoded last, so "&amp;larr;" ends as the text "&larr;" and not as an arrow.
  for (const auto& [entity, text] : entities)
    for (size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::strlen(entity), text);
  return s;
}

std::vector<std::string> TableKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeyHelpCount; ++i) keys.push_back(kKeyHelp[i].keys);
  return keys;
}

std::vector<std::string> TableOptions() {
  std::vector<std::string> names;
  for (int i = 0; i < kOptionHelpCount; ++i) names.push_back(kOptionHelp[i].name);
  return names;
}

// Every "--name" that opens a bracket or a cell, in order.
std::vector<std::string> OptionNames(const std::string& text, const std::string& opener) {
  std::vector<std::string> names;
  for (size_t at = text.find(opener + "--"); at != std::string::npos; at = text.find(opener + "--", at + 1)) {
    // `end` starts on the first dash, so the dashes stay in the name. With the opener "[", "[--abc
    // N]" gives "--abc": the scan runs from 1 to the space at 6.
    size_t end = at + opener.size();
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    names.push_back(text.substr(at + opener.size(), end - at - opener.size()));
  }
  return names;
}

TEST(HelpLists, the_readme_keys_table_is_the_programs) {
  // A blank line has to follow the table, or nothing is found. The last row loses its newline,
  // which getline accepts.
  const std::string table = Between(Slurp("README.md"), "| key | what it does |\n|---|---|\n", "\n\n");
  ASSERT_FALSE(table.empty()) << "the README's keys table was not found";
  std::vector<std::string> keys;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.rfind("| ", 0), 0u) << line;
    // The first cell runs from offset 2 to the next bar: in "| F1 | help |" that bar is at 5, so
    // "F1 " is cut out and trimmed to "F1".
    keys.push_back(Trim(line.substr(2, line.find('|', 2) - 2)));
  }
  EXPECT_EQ(keys, TableKeys());
}

TEST(HelpLists, the_help_pages_keys_table_is_the_programs) {
  const std::string page = Between(Slurp("docs/site/math/waterwheel.html"), "<h2>Keys and presets</h2>", "<h2>");
  const std::string table = Between(page, "<tr><th>Key</th><th>What it does</th></tr>", "</table>");
  ASSERT_FALSE(table.empty()) << "the help page's keys table was not found";
  std::vector<std::string> keys;
  for (size_t at = table.find("<tr><td>"); at != std::string::npos; at = table.find("<tr><td>", at + 1)) {
    // 8 is the length of "<tr><td>", so only the first cell of a row is read.
    const size_t from = at + 8;
    keys.push_back(DecodeEntities(table.substr(from, table.find("</td>", from) - from)));
  }
  EXPECT_EQ(keys, TableKeys());
}

TEST(HelpLists, every_option_is_in_the_readme_the_help_page_and_help) {
  std::string usage = Between(Slurp("README.md"), "`kelvorra [", "`");
  ASSERT_FALSE(usage.empty()) << "the README's usage line was not found";
  // The marker that found the usage line took the first "[" with it; it is put back so that the
  // first option is matched too.
  EXPECT_EQ(OptionNames("[" + usage, "["), TableOptions()) << "README usage line";

  const std::string page =
      Between(Slurp("docs/site/math/waterwheel.html"), "<tr><th>Option</th><th>What it does</th></tr>", "</table>");
  ASSERT_FALSE(page.empty()) << "the help page's options table was not found";
  // The opener spans the row's start, so an option mentioned in a description isn't counted.
  EXPECT_EQ(OptionNames(page, "<tr><td><code>"), TableOptions()) << "help page";

  const std::string help = LaunchHelp();
  EXPECT_EQ(OptionNames(Between(help, "usage: kelvorra ", "\n"), "["), TableOptions()) << "--help usage line";
  // Keys are only looked for here, not compared in order. The spaces around each one keep it from
  // matching inside a longer word.
  for (int i = 0; i < kKeyHelpCount; ++i)
    EXPECT_NE(help.find(std::string("  ") + kKeyHelp[i].keys + " "), std::string::npos) << kKeyHelp[i].keys;
}

TEST(HelpLists, every_listed_option_is_one_the_command_line_takes) {
  for (int i = 0; i < kOptionHelpCount; ++i) {
    const TOptionHelp& o = kOptionHelp[i];
    const std::string arg = o.arg;
    // A value is passed only when the option's `arg` isn't empty; anything but NAME or FILE gets
    // "1".
    const char* value = arg == "NAME" ? "rest" : arg == "FILE" ? "some.file" : "1";
    std::vector<const char*> argv = {"kelvorra", o.name};
    if (!arg.empty()) argv.push_back(value);
    // Each option is parsed on its own, so a refusal points to that option.
    const TLaunchArgsResult r = ParseLaunchArgs(int(argv.size()), argv.data());
    EXPECT_TRUE(r.ok) << o.name << ": " << r.error;
  }
  const char* unknown[] = {"kelvorra", "--no-such-option"};
  EXPECT_FALSE(ParseLaunchArgs(2, unknown).ok) << "the check above can fail";
}

}  // namespace
