// The map window in a real X server under a window manager: key M opens it, and a click
// on a cell puts that cell's fill and leak on the main window and starts the wheel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"

namespace fs = std::filesystem;

namespace {

using e2e::Session;
using e2e::Shot;
using e2e::TextReader;

// Three fills by three leaks; every cell a class of its own colour where it matters.
const char* const kTable =
    "# kelvorra-map --fill 5.0:19.0:7.0 --leak 0.5:6.5:3.0 --friction 1.0 --valves 2 --transient 10 --seconds 20 "
    "--shard 0/1\n"
    "fill,leak,class,reversals\n"
    "5.0,0.5,rest,0\n5.0,3.5,rest,0\n5.0,6.5,rest,0\n"
    "12.0,0.5,chaotic reversals,9\n12.0,3.5,chaotic rotation,0\n12.0,6.5,regular pendulum,40\n"
    "19.0,0.5,not settled,0\n19.0,3.5,measures disagree,0\n19.0,6.5,stick-slip,0\n";

// The map window's cells: a 3 x 3 grid of 60-pixel squares from (84, 68), leak upwards.
struct Point {
  int x, y;
};
Point CellCentre(int fillIndex, int leakIndex) { return {84 + fillIndex * 60 + 30, 68 + (2 - leakIndex) * 60 + 30}; }

class MapE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    reader = &TextReader::Get();
    char tmpl[] = "/tmp/kelvorra-e2e-map-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home = tmpl;
    std::ofstream(home + "/map.csv") << kTable;
  }
  void TearDown() override {
    if (HasFailure() && session && session->ok()) {
      session->Take().SavePpm("e2e_map_main.ppm");
      if (map) session->Take(map).SavePpm("e2e_map_map.ppm");
    }
    session.reset();
    fs::remove_all(home);
  }

  TextReader* reader = nullptr;
  // The program under a window manager, showing the table written for the test.
  void StartWithMap() {
    e2e::SessionSetup setup;
    setup.args = {"--map", home + "/map.csv"};
    setup.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_PICTURES_DIR="};
    setup.windowManager = true;
    session = std::make_unique<Session>(e2e::ProgramUnderTest(), setup);
    ASSERT_TRUE(session->ok()) << session->error();
    map = session->FindWindow("Kelvorra map", 5000);
  }
  std::unique_ptr<Session> session;
  unsigned long map = 0;
  std::string home;
};

TEST_F(MapE2e, key_M_opens_the_map_and_a_click_on_a_cell_runs_it) {
  StartWithMap();
  ASSERT_NE(map, 0u) << "--map opened no map window";
  session->Close(map);
  for (int i = 0; i < 50 && session->Viewable(map); ++i) Session::Sleep(100);
  ASSERT_FALSE(session->Viewable(map));

  session->Key("m", session->MainWindow());
  map = session->FindWindow("Kelvorra map", 5000);
  ASSERT_NE(map, 0u) << "key M opened no map window";
  Shot before = session->Take();
  ASSERT_EQ(reader->ReadStatus(before), "stopped");

  session->Raise(map);
  const Point p = CellCentre(1, 0);  // fill 12.0, leak 0.5
  session->Drag(map, p.x, p.y, p.x, p.y, 1);
  // The map may stand over the main window's readouts.
  session->Raise(session->MainWindow());
  Shot after = session->Take();
  for (int i = 0; i < 50 && reader->ReadStatus(after) != "running"; ++i) {
    Session::Sleep(100);
    after = session->Take();
  }
  EXPECT_EQ(reader->ReadStatus(after), "running");
  EXPECT_EQ(reader->ReadRate(after, "fillText"), TextReader::Decimal(12, 0));
  EXPECT_EQ(reader->ReadRate(after, "leakText"), TextReader::Decimal(0, 5));
  const auto clock0 = reader->ReadClock(after);
  Session::Sleep(600);
  const auto clock1 = reader->ReadClock(session->Take());
  ASSERT_TRUE(clock0 && clock1);
  EXPECT_GT(TextReader::ClockMilliseconds(*clock1), TextReader::ClockMilliseconds(*clock0)) << "the wheel runs";
}

TEST_F(MapE2e, key_M_brings_an_open_map_back_over_the_main_window) {
  StartWithMap();
  ASSERT_NE(map, 0u);
  session->Raise(session->MainWindow());
  ASSERT_TRUE(session->StandsOver(session->MainWindow(), map));
  session->Key("m", session->MainWindow());
  bool over = false;
  for (int i = 0; i < 50 && !(over = session->StandsOver(map, session->MainWindow())); ++i) Session::Sleep(100);
  EXPECT_TRUE(over) << "M left the open map under the main window";
}

}  // namespace
