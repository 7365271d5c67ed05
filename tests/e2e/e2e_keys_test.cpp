// The command line, the keys, the mouse wheel and the tooltips in a real window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"

namespace {

using e2e::Session;
using e2e::Shot;
using e2e::TextReader;

// Each test calls Open first; until then reader and session are null.
class Keys : public ::testing::Test {
 protected:
  void Open(const std::vector<std::string>& args = {}) {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    reader = &TextReader::Get();
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), args);
    ASSERT_TRUE(session->ok()) << session->error();
    session->Move(300, 400);  // the keys go to the window under the pointer
  }
  // Returns the last picture even when the time runs out, so a caller that depends on the status
  // must check it again. An unreadable status is an empty optional, which equals no text, and so
  // the polling goes on.
  Shot WaitForStatus(const std::string& status, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Shot s = session->Take();
    while (reader->ReadStatus(s) != status && std::chrono::steady_clock::now() < end) {
      Session::Sleep(50);
      s = session->Take();
    }
    return s;
  }
  // An unreadable clock fails the test without ending it, and -1 stands in for the time.
  long ClockMs(const Shot& s) {
    auto c = reader->ReadClock(s);
    EXPECT_TRUE(c.has_value());
    return c ? TextReader::ClockMilliseconds(*c) : -1;
  }
  TextReader* reader = nullptr;
  std::unique_ptr<Session> session;
};

TEST_F(Keys, the_command_line_opens_running_with_its_readouts) {
  Open({"--fill", "15", "--leak", "0.5", "--start"});
  const Shot s = WaitForStatus("running", 3000);
  EXPECT_EQ(reader->ReadStatus(s), "running");
  EXPECT_EQ(reader->ReadRate(s, "fillText"), TextReader::Decimal(15, 0));
  EXPECT_EQ(reader->ReadRate(s, "leakText"), TextReader::Decimal(0, 5));
}

TEST(KeysCommandLine, bad_input_exits_2_with_one_line_and_no_window) {
  // No display at all: a program that tried to open its window would fail otherwise.
  const std::string err = ::testing::TempDir() + "kelvorra_err.txt";
  auto word = [](const std::string& w) {  // one word for the shell, whatever the path holds
    std::string out = "'";
    // A quote inside the word closes the quoted string, adds an escaped quote and opens the string
    // again: it's becomes 'it'\''s'.
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  const std::string cmd = "env -u DISPLAY " + word(e2e::ProgramUnderTest()) + " --fill 99 2>" + word(err);
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so a normal exit must be established
  // before the code is taken out of it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  FILE* f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
  std::fclose(f);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("--fill"), std::string::npos) << text;
}

TEST_F(Keys, presets_space_stop_reset_arrows_and_plus_minus) {
  Open();
  session->Key("4");  // chaotic reversals
  Shot s = WaitForStatus("running", 2000);
  EXPECT_EQ(reader->ReadRate(s, "fillText"), TextReader::Decimal(15, 0));
  EXPECT_EQ(reader->ReadRate(s, "leakText"), TextReader::Decimal(0, 5));
  session->Key("space");
  s = WaitForStatus("paused", 2000);
  EXPECT_EQ(reader->ReadStatus(s), "paused");
  session->Key("space");
  EXPECT_EQ(reader->ReadStatus(WaitForStatus("running", 2000)), "running");
  // Stopping is not instant: the wheel passes through "stopping" first, hence the much longer wait
  // than for pause and resume.
  session->Key("s");
  EXPECT_EQ(reader->ReadStatus(WaitForStatus("stopped", 20000)), "stopped");
  session->Key("r");
  Session::Sleep(300);
  s = session->Take();
  // Reset puts the wheel at 1 degree, which is the base for the 2 expected after the tap on Right.
  EXPECT_EQ(reader->ReadAngle(s), 1);
  EXPECT_EQ(reader->ReadClock(s), "00:00:00:0");
  session->Key("Right");
  Session::Sleep(400);
  EXPECT_EQ(reader->ReadAngle(session->Take()), 2);  // a tap turns one degree
  session->Key("minus");
  session->Key("minus");
  Session::Sleep(300);
  // Reset keeps the preset's fill of 15.0, and each key press moves it by 0.1: two down give 14.8,
  // then one up gives 14.9.
  EXPECT_EQ(reader->ReadRate(session->Take(), "fillText"), TextReader::Decimal(14, 8));
  session->Key("plus");
  Session::Sleep(300);
  EXPECT_EQ(reader->ReadRate(session->Take(), "fillText"), TextReader::Decimal(14, 9));
}

TEST_F(Keys, a_wheel_notch_over_the_fill_knob_is_one_step) {
  Open();
  session->Wheel(947, 576, 1);
  Session::Sleep(300);
  // The expected value is absolute, so it rests on the fill the window opens with as well as on
  // the size of a notch.
  EXPECT_EQ(reader->ReadRate(session->Take(), "fillText"), TextReader::Decimal(1, 0));
}

// The wheel is not started, so the tooltip and the button under the pointer are what can change
// the picture. The pointer returns to the same spot before the last shot, which makes an exact
// comparison with the first one possible.
TEST_F(Keys, a_tooltip_comes_after_a_rest_and_leaves_the_pixels_as_they_were) {
  Open();
  session->Move(1080, 590);  // the window's plain face: no hint
  Session::Sleep(900);
  const Shot before = session->Take();
  session->Move(696, 540);   // the start button
  Session::Sleep(1000);
  const Shot shown = session->Take();
  EXPECT_GT(shown.Differences(before, 0, 0, before.width, before.height), 100);
  session->Move(1080, 590);
  Session::Sleep(300);
  const Shot after = session->Take();
  EXPECT_EQ(after.Differences(before, 0, 0, before.width, before.height), 0);
}

TEST_F(Keys, at_x8_the_clock_runs_8_simulated_seconds_a_second) {
  Open({"--fill", "15", "--leak", "0.5"});
  // One press gives x2 and three give x8; the speed is set before the start, so the whole run goes
  // at it.
  for (int i = 0; i < 3; ++i) session->Key("bracketright");
  session->Key("space");
  WaitForStatus("running", 2000);
  // Lets the run get going before the first reading, so the start itself is not part of the
  // measured span.
  Session::Sleep(500);
  const auto t0 = std::chrono::steady_clock::now();
  const long c0 = ClockMs(session->Take());
  Session::Sleep(3000);
  const long c1 = ClockMs(session->Take());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // A clock that advances 24000 ms in 3 wall seconds gives 8.0. The margin is 2 percent of that,
  // plus two clock steps of 0.1 s spread over the wall time: about 0.23 in all for 3 seconds.
  const double rate = (c1 - c0) / 1000.0 / wall;
  // The clock shows tenths; two readings over 3 s put the grid well inside the margin.
  EXPECT_NEAR(rate, 8.0, 0.16 + 0.2 / wall) << "simulated seconds per wall second";
}

}  // namespace
