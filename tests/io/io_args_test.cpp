// The command-line reader every program uses: how words split into options and values, and
// the number forms the knobs and counts accept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/ArgReader.h"

namespace {

// Each option with the value it took ("-" for none), as the reader hands them out.
std::vector<std::string> Read(const std::vector<const char*>& words, bool inlineValues,
                              const std::vector<std::string>& takingValues) {
  // The reader is told to start at index 1, so "prog" only fills the program's place and is not
  // handed out as an option. That is why no words at all give an empty list.
  std::vector<const char*> argv = {"prog"};
  argv.insert(argv.end(), words.begin(), words.end());
  TArgReader r(int(argv.size()), argv.data(), 1, inlineValues);
  std::vector<std::string> out;
  while (r.Next()) {
    // The "=" is noted before any value is taken, so an item shows where its value came from:
    // "--fill=15" becomes "--fill=:15", while "--fill" followed by "15" becomes "--fill:15".
    std::string item = r.Name() + (r.HasInlineValue() ? "=" : "");
    bool takes = false;
    // The reader isn't told which options have values; the caller decides by asking for one. An
    // option outside this list leaves the next word to be read as an option of its own.
    for (const std::string& t : takingValues) takes = takes || t == r.Name();
    if (takes) {
      const char* v = r.TakeValue();
      // A null value and an empty one must stay apart: "--fill=" ends as "--fill=:", but a last
      // "--fill" with nothing after it ends as "--fill:-".
      item += v ? std::string(":") + v : std::string(":-");
    }
    out.push_back(item);
  }
  return out;
}

TEST(ArgReader, words_split_into_options_and_their_values) {
  struct Case {
    const char* why;
    std::vector<const char*> words;
    bool inlineValues;
    std::vector<std::string> expected;
  };
  // "--start" is left out on purpose, so the cases can show an option that takes nothing next to
  // ones that do.
  const std::vector<std::string> valued = {"--fill", "--csv"};
  const Case cases[] = {
      {"a value in the next word", {"--fill", "15", "--start"}, true, {"--fill:15", "--start"}},
      {"a value after =", {"--fill=15", "--start"}, true, {"--fill=:15", "--start"}},
      {"an empty value after =", {"--fill="}, true, {"--fill=:"}},
      {"only the first = splits", {"--csv=a=b"}, true, {"--csv=:a=b"}},
      {"a value that looks like an option is still the value", {"--fill", "--start"}, true, {"--fill:--start"}},
      {"the last option without its value", {"--start", "--fill"}, true, {"--start", "--fill:-"}},
      {"= in a word that is no option splits nothing", {"-x=1", "a=b"}, true, {"-x=1", "a=b"}},
      {"a program without inline values keeps the word whole", {"--fill=15"}, false, {"--fill=15"}},
      {"nothing at all", {}, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.words, c.inlineValues, valued), c.expected) << c.why;
}

// Both parsers get the same text. Tenths allow one decimal after a point, whole numbers allow
// digits alone, so "15.0" is 150 tenths but no whole number.
TEST(ArgReader, knob_and_count_numbers_take_only_their_plain_forms) {
  struct Case {
    const char* text;
    bool tenthsOk;
    // The value times ten, which keeps one decimal exact in an integer: "20.9" is 209. Where the
    // matching flag is false, the number is a filler and isn't compared.
    long long tenths;
    bool wholeOk;
    long long whole;
  };
  const Case cases[] = {
      {"15", true, 150, true, 15},
      {"15.0", true, 150, false, 0},
      {"0.5", true, 5, false, 0},
      {"20.9", true, 209, false, 0},
      {"1.25", false, 0, false, 0},   // a second decimal is off the grid
      {"15.", false, 0, false, 0},
      {".5", false, 0, false, 0},
      {"-1", false, 0, false, 0},
      {"+1", false, 0, false, 0},
      {" 1", false, 0, false, 0},
      {"1 ", false, 0, false, 0},
      {"1e1", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"0,5", false, 0, false, 0},    // a comma locale's half is no number here
      {"999999999999", true, 9999999999990, true, 999999999999},
      {"1000000000000", false, 0, false, 0},  // thirteen digits: refused long before overflow
  };
  for (const Case& c : cases) {
    // No accepted form is negative, so -1 can't pass for a result: a parser that said yes without
    // storing anything would fail the comparison below.
    long long t = -1, w = -1;
    EXPECT_EQ(ParseTenths(c.text, t), c.tenthsOk) << '"' << c.text << '"';
    if (c.tenthsOk) EXPECT_EQ(t, c.tenths) << c.text;
    EXPECT_EQ(ParseWholeNumber(c.text, w), c.wholeOk) << '"' << c.text << '"';
    if (c.wholeOk) EXPECT_EQ(w, c.whole) << c.text;
  }
}

TEST(ArgReader, decimals_are_plain_and_finite) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // A minus sign is accepted but a plus is not, and a point needs digits on both sides. An
  // exponent may use either case of the letter, but needs digits after it.
  const Case cases[] = {
      {"1", true, 1},         {"-0.5", true, -0.5},   {"1e-6", true, 1e-6}, {"2.5E-3", true, 2.5e-3},
      {"6.283185", true, 6.283185},
      {"1e-1234", false, 0},  // four exponent digits
      {"1.", false, 0},       {".5", false, 0},       {"+1", false, 0},     {"1e", false, 0},
      {"nan", false, 0},      {"inf", false, 0},      {"0x1p3", false, 0},  {"1,5", false, 0},
      {"", false, 0},         {"-", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << '"' << c.text << '"';
    // Compared exactly, without a tolerance: the parsed text must give the same double as the
    // compiler's literal.
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ArgReader, knobs_keep_their_grids_and_ranges) {
  struct Case {
    const char* knob;
    const char* text;
    bool ok;
    long long value;
  };
  // Refusals here come from the range as well as the form: "21" is a good number, but fill stops
  // short of it, with 20.9 (209 tenths) still accepted. Valves are read as whole numbers, so 7
  // stays 7 and isn't scaled to 70.
  const Case cases[] = {
      {"--fill", "20.9", true, 209},   {"--fill", "21", false, 0},     {"--fill", "0", true, 0},
      {"--leak", "10.9", true, 109},   {"--leak", "11.0", false, 0},   {"--friction", "4.0", true, 40},
      {"--friction", "4.1", false, 0}, {"--valves", "7", true, 7},     {"--valves", "8", false, 0},
      {"--valves", "2.0", false, 0},   // the valves are a whole mask
  };
  for (const Case& c : cases) {
    // An unknown name gives null, so the assertion has to stop the test before the rule is
    // dereferenced below.
    const TKnobRule* rule = FindKnobRule(c.knob);
    ASSERT_NE(rule, nullptr) << c.knob;
    long long v = -1;
    EXPECT_EQ(ReadKnob(*rule, c.text, v), c.ok) << c.knob << " " << c.text;
    if (c.ok) EXPECT_EQ(v, c.value) << c.knob << " " << c.text;
  }
  EXPECT_EQ(FindKnobRule("--seconds"), nullptr);
}

TEST(ArgReader, arguments_shown_in_messages_stay_on_one_short_line) {
  EXPECT_EQ(ShownArgument("--fil"), "--fil");
  // Newline, tab and the delete character each become one question mark, so the length stays the
  // same and a message can't be broken over lines.
  EXPECT_EQ(ShownArgument("a\nb\tc\x7f"), "a?b?c?");
  const std::string longWord(100, 'x');
  // A long word is cut to its first 40 characters, with no mark added for the 60 dropped.
  EXPECT_EQ(ShownArgument(longWord.c_str()), std::string(40, 'x'));
}

}  // namespace
