// Record a run in a real window with real input, replay it in the window, and the state
// files saved at the end of both are the same bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"
#include "sim/StateFile.h"

namespace {
using e2e::Session;
using e2e::Shot;
using e2e::TextReader;

// Records a run made with real keys, clicks and wheel notches, replays it in a second program
// start, and compares the state files saved at the end of each. Both starts share one temporary
// folder, which holds the recording and the exports. A new export is noticed by the count of state
// files going up, so each save must be told how many were there before.
std::vector<std::string> StateFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // The size test comes first because size() - 6 would wrap around for a shorter name.
      if (n.size() > 6 && n.compare(n.size() - 6, 6, ".state") == 0) names.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  // readdir promises no order; SaveState takes the last name as the newest, which needs later
  // files to sort later.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that can't be opened reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Record : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    reader = &TextReader::Get();
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : P_tmpdir) + "/kelvorra-e2e-rec-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // The program's export folder.
    setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    // The session goes before its folder is removed, so the program is not left using it.
    session.reset();
    unsetenv("XDG_PICTURES_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void Open(const std::vector<std::string>& args) {
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), args);
    ASSERT_TRUE(session->ok()) << session->error();
    session->Move(300, 400);  // the keys go to the window under the pointer
  }
  bool WaitForStatus(const std::string& status, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (reader->ReadStatus(session->Take()).value_or("") != status) {
      if (std::chrono::steady_clock::now() > end) return false;
      Session::Sleep(50);
    }
    return true;
  }
  // E, then the newest state file's text once it is there.
  std::string SaveState(size_t before) {
    session->Key("e");
    // Gives up after 100 rounds of 50 ms, about 5 s; the count check below then fails.
    for (int i = 0; i < 100 && StateFiles(dir).size() == before; ++i) Session::Sleep(50);
    const std::vector<std::string> files = StateFiles(dir);
    EXPECT_EQ(files.size(), before + 1);
    return files.empty() ? "" : Read(files.back());
  }
  TextReader* reader = nullptr;
  std::unique_ptr<Session> session;
  std::string dir;
};

TEST_F(Record, a_recorded_window_run_replays_in_the_window_to_the_same_state_file) {
  const std::string rec = dir + "/run.rec";
  Open({"--record", rec});
  session->Key("4");  // chaotic reversals, running
  Session::Sleep(1200);
  session->Key("bracketright");  // x2
  Session::Sleep(800);
  session->Click(8 + 259, 8 + 34);  // the middle valve closes
  Session::Sleep(300);
  session->Click(8 + 309, 8 + 34);  // the right one opens
  session->Move(300, 400);
  session->Wheel(928 + 19, 528 + 48, 2);  // fill up two
  Session::Sleep(600);
  session->Key("space");  // pause
  Session::Sleep(400);
  session->Key("space");  // resume
  Session::Sleep(700);
  session->Key("s");
  ASSERT_TRUE(WaitForStatus("stopped", 20000));
  // Held and let go as two events, since the recording must show both a turn and a release.
  session->KeyDown("Left");
  Session::Sleep(900);
  session->KeyUp("Left");
  Session::Sleep(300);
  const std::string recorded = SaveState(0);
  session->Close();
  // The recording is read only after the program has exited, when nothing more can be added to it.
  EXPECT_EQ(session->WaitExit(5000), 0);
  session.reset();

  const std::string text = Read(rec);
  ASSERT_EQ(text.rfind("kelvorra-recording 1\n", 0), 0u) << text;
  // "valves" and "fill" end in a space because their values follow and are not checked here.
  for (const char* input : {" preset chaotic-reversals\n", " speed 2\n", " valves ", " fill ", " pause\n",
                            " resume\n", " stop\n", " turn left\n", " release\n"})
    EXPECT_NE(text.find(input), std::string::npos) << input << " in\n" << text;

  Open({"--replay", rec});
  ASSERT_TRUE(WaitForStatus("replay ended", 30000)) << reader->ReadStatus(session->Take()).value_or("?");
  // The first run's state file is still in the folder, hence 1.
  const std::string replayed = SaveState(1);
  EXPECT_EQ(replayed, recorded);
  // Two empty texts would be equal as well; this line shows that a real state was compared.
  EXPECT_NE(recorded.find("runState 0\n"), std::string::npos) << recorded;
  session->Close();
  EXPECT_EQ(session->WaitExit(5000), 0);
}

// A recording whose program was killed outright (SIGKILL: nothing can end it) has no end
// line; it replays in the window up to its last line and the status says where it stopped.
TEST_F(Record, a_recording_of_a_killed_window_replays_up_to_its_last_line) {
  const std::string rec = dir + "/killed.rec";
  Open({"--record", rec, "--fill", "15", "--leak", "0.5"});
  session->Key("bracketright");  // x2
  session->Key("space");         // start
  Session::Sleep(700);
  session->Key("space");  // pause
  Session::Sleep(300);
  ASSERT_EQ(kill(session->pid(), SIGKILL), 0);
  session->WaitExit(5000);
  session.reset();
  const std::string text = Read(rec);
  ASSERT_NE(text.find(" pause\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" end\n"), std::string::npos) << text;
  const size_t last = text.rfind('\n', text.size() - 2) + 1;
  const std::string frame = text.substr(last, text.find(' ', last) - last);

  Open({"--replay", rec});
  const std::string want = "replay cut short at " + frame;
  const std::vector<std::string> said = {want, "replay ended", "replay", "replay: running", "replay: paused"};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<std::string> status;
  while ((status = reader->Read(session->Take(), "statusText", said)) != want && std::chrono::steady_clock::now() < end)
    Session::Sleep(50);
  EXPECT_EQ(status.value_or("?"), want);
  session->Close();
  EXPECT_EQ(session->WaitExit(5000), 0);
}

// Water by hand: a drag up on a stopped bucket fills it in the picture at once, E's state
// file holds the water, the wheel let go moves off, and the recording of it all replays in
// the window to the same state file.
TEST_F(Record, a_drag_on_a_stopped_bucket_fills_it_and_the_wheel_let_go_moves_off) {
  const std::string rec = dir + "/hand.rec";
  Open({"--record", rec});
  // Bucket 3 at the start angle (73 degrees) hangs at (491, 222) of the machine view; the
  // middle of its picture, in the window.
  const int x = 8 + 491, y = 8 + 222 + 40;
  auto water = [](const Shot& s, int cx, int cy) { return s.Count(0x0000FF, cx - 19, cy - 30, cx + 21, cy + 31); };
  EXPECT_EQ(water(session->Take(), x, y), 0);
  session->Drag(x, y, x, y - 60, 12);
  Session::Sleep(300);
  // Sixty pixels up fill it: a column of water as wide as the bucket.
  EXPECT_GT(water(session->Take(), x, y), 1500);

  const TStateRead filled = ReadStateText(SaveState(0));
  ASSERT_TRUE(filled.ok) << filled.error;
  for (int k = 0; k < BUCKET_COUNT; ++k) EXPECT_EQ(filled.state.buckets[k].water, k == 3 ? 10.0f : 0.0f) << k;
  EXPECT_EQ(filled.state.reservoirLevel, 190.0f);
  EXPECT_EQ(filled.state.wheelSpeed, 0.0f);

  session->Move(300, 400);
  session->Key("space");
  Session::Sleep(800);
  session->Key("s");
  ASSERT_TRUE(WaitForStatus("stopped", 20000));
  const std::string recorded = SaveState(1);
  const TStateRead after = ReadStateText(recorded);
  ASSERT_TRUE(after.ok) << after.error;
  // The full bucket right of the top turned the wheel clockwise, far from where it stood.
  EXPECT_GT(after.state.wheelAngle - filled.state.wheelAngle, 0.2f);
  session->Close();
  EXPECT_EQ(session->WaitExit(5000), 0);
  session.reset();

  const std::string text = Read(rec);
  EXPECT_NE(text.find(" bucket 3 water 10.0\n"), std::string::npos) << text;
  Open({"--replay", rec});
  ASSERT_TRUE(WaitForStatus("replay ended", 30000)) << reader->ReadStatus(session->Take()).value_or("?");
  EXPECT_EQ(SaveState(2), recorded);
  session->Close();
  EXPECT_EQ(session->WaitExit(5000), 0);
}

}  // namespace
