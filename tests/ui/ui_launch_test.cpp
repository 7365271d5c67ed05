// The window's command line: values on the knobs' grids, presets, and one line for bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/Presets.h"
#include "ui/LaunchArgs.h"

namespace {

// Runs the launch argument parser on short argument lists and checks the options or the error text
// it returns. Parse puts a program name in front, since the parser expects one as its first
// argument, and passes the count and array as main would. Good input is compared field by field,
// with numbers held as whole tenths; bad input must give a single line that names the option. The
// last test covers the plain flags and the help text.
TLaunchArgsResult Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kelvorra");
  return ParseLaunchArgs(int(args.size()), args.data());
}

}  // namespace

TEST(LaunchArgs, NoArgumentsChangeNothing) {
  // The parser still receives one argument here, the program name, so this is a launch without
  // options and not an empty array.
  const TLaunchArgsResult r = Parse({});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.options.Any());
}

TEST(LaunchArgs, GoodInputReadsOntoTheGrids) {
  // For the numbers -1 means that nothing was given, while 0 is a real setting, as the row with
  // zeros shows.
  struct Case {
    std::vector<const char*> args;
    int fill, leak, friction, valves;
    bool start, slow;
  };
  // Values are held in tenths, so 20.9 becomes 209 and 0.5 becomes 5; valves is a plain whole
  // number. In the row with leak 2 before the preset, 20 must survive although the preset comes
  // later, so overriding does not depend on order.
  const Case cases[] = {
      {{"--fill", "15", "--leak", "0.5", "--start"}, 150, 5, -1, -1, true, false},
      {{"--fill", "20.9", "--leak", "10.9", "--friction", "4.0", "--valves", "7"}, 209, 109, 40, 7, false, false},
      {{"--fill", "0", "--friction", "0", "--valves", "0", "--slow"}, 0, -1, 0, 0, false, true},
      {{"--fill", "3", "--fill", "4.5"}, 45, -1, -1, -1, false, false},  // the later one wins
      // A preset gives every setting; an explicit value overrides it on either side.
      {{"--preset", "regular-pendulum"}, 180, 70, 10, 2, false, false},
      {{"--leak", "2", "--preset", "chaotic-reversals", "--friction", "1.5"}, 150, 20, 15, 2, false, false},
      // "--opt=value" as the tools take it, mixed with the spaced form.
      {{"--fill=15", "--leak", "0.5", "--valves=7", "--start"}, 150, 5, -1, 7, true, false},
      {{"--preset=regular-pendulum", "--friction=1.5"}, 180, 70, 15, 2, false, false},
  };
  for (const Case& c : cases) {
    // Parse works on its own copy, so c.args still begins with the first option and not with the
    // program name.
    const TLaunchArgsResult r = Parse(c.args);
    SCOPED_TRACE(c.args.front());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.fillTenths, c.fill);
    EXPECT_EQ(r.options.leakTenths, c.leak);
    EXPECT_EQ(r.options.frictionPosition, c.friction);
    EXPECT_EQ(r.options.valveMask, c.valves);
    EXPECT_EQ(r.options.start, c.start);
    EXPECT_EQ(r.options.slow, c.slow);
  }
}

TEST(LaunchArgs, EachFileOptionNamesItsOwnFile) {
  for (const char* option : {"--record", "--replay", "--state", "--map", "--record=a=file", "--replay=a=file",
                             "--state=a=file", "--map=a=file"}) {
    // The file name itself contains an equals sign. Only the first one may separate option and
    // value: "--record=a=file" is the option --record with the path "a=file".
    const bool inlineValue = std::string(option).find('=') != std::string::npos;
    const TLaunchArgsResult r = inlineValue ? Parse({option}) : Parse({option, "a=file"});
    ASSERT_TRUE(r.ok) << option << ": " << r.error;
    const std::string want = "a=file", name = std::string(option).substr(0, std::string(option).find('='));
    option = name.c_str();
    // Each path is compared for every option, so a name stored in the wrong field fails twice:
    // once where it is missing and once where it turns up.
    EXPECT_EQ(r.options.recordPath, std::string(option) == "--record" ? want : "") << option;
    EXPECT_EQ(r.options.replayPath, std::string(option) == "--replay" ? want : "") << option;
    EXPECT_EQ(r.options.statePath, std::string(option) == "--state" ? want : "") << option;
    EXPECT_EQ(r.options.mapPath, std::string(option) == "--map" ? want : "") << option;
  }
}

TEST(LaunchArgs, BadInputIsOneLineNamingTheOption) {
  struct Case {
    std::vector<const char*> args;
    const char* names;
  };
  // The numeric rows sit just past the accepted ends of the good cases: 20.9 passes and 21 fails
  // for fill, 10.9 and 11.0 for leak, 4.0 and 4.1 for friction, 7 and 8 for valves. The text in
  // the second column need only occur somewhere in the message.
  const Case cases[] = {
      {{"--fill", "99"}, "--fill"},          // above the range
      {{"--fill", "21"}, "--fill"},
      {{"--leak", "11.0"}, "--leak"},
      {{"--friction", "4.1"}, "--friction"},
      {{"--valves", "8"}, "--valves"},
      {{"--fill", "1.25"}, "--fill"},        // off the tenths grid
      {{"--fill", "-1"}, "--fill"},
      {{"--fill", "1e1"}, "--fill"},
      {{"--fill", " 5"}, "--fill"},
      {{"--valves", "1.0"}, "--valves"},     // whole numbers only
      {{"--fill"}, "--fill"},                // no value
      {{"--preset"}, "--preset"},
      {{"--preset", "chaos"}, "--preset"},
      {{"--speed", "2"}, "--speed"},          // unknown
      {{"-f", "2"}, "-f"},
      {{"--fill", "5\n--leak"}, "--fill"},    // a newline in the value stays out of the line
      {{"--fill="}, "--fill"},                // an empty inline value
      {{"--fill=99"}, "--fill"},
      {{"--preset=chaos"}, "--preset"},
      {{"--state="}, "--state needs a file name"},
      {{"--map"}, "--map needs a file name"},
      {{"--start=1"}, "--start takes no value"},  // a flag takes none
      {{"--lab=yes"}, "--lab takes no value"},
      {{"--fil=5"}, "--fil=5"},
  };
  for (const Case& c : cases) {
    const TLaunchArgsResult r = Parse(c.args);
    SCOPED_TRACE(std::string(c.args.front()) + (c.args.size() > 1 ? std::string(" ") + c.args[1] : ""));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.names), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // rfind with start 0 can match only at the very beginning, so this requires the message to
    // open with the program name.
    EXPECT_EQ(r.error.rfind("kelvorra: ", 0), 0u) << r.error;
  }
}

TEST(LaunchArgs, HelpAndVersionAndTheHelpText) {
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"--fullscreen"}).options.fullScreen);
  EXPECT_FALSE(Parse({"--slow"}).options.fullScreen);
  EXPECT_TRUE(Parse({"--version"}).options.version);
  const std::string help = LaunchHelp();
  // Runs over the preset table itself, so a preset added there without appearing in the help text
  // fails here.
  for (const TPreset& p : kPresets) EXPECT_NE(help.find(p.name), std::string::npos) << p.name;
  EXPECT_NE(help.find("--preset NAME"), std::string::npos);
  EXPECT_NE(help.find("--fullscreen"), std::string::npos);
  EXPECT_NE(help.find("F11"), std::string::npos);
}
