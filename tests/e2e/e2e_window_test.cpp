// The program as a user meets it in a real window: pointer events through the X server,
// pictures of the window read back, texts read by rendering them with the program's code.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "e2e/Harness.h"
#include "e2e/TextReader.h"

namespace {

using e2e::Session;
using e2e::Shot;
using e2e::TextReader;

// Window client coordinates of what the tests touch and look at.
struct Box {
  int x0, y0, x1, y1;
};
constexpr int kSceneX = 8, kSceneY = 8;  // machineView
constexpr Box Scene(int x0, int y0, int x1, int y1) {
  return {kSceneX + x0, kSceneY + y0, kSceneX + x1, kSceneY + y1};
}
constexpr Box kMachineView = Scene(0, 0, 640, 760);
constexpr Box kLamp = Scene(100, 640, 140, 680);
constexpr Box kLeftStream = Scene(247, 72, 254, 102);
constexpr Box kMiddleStream = Scene(297, 62, 304, 92);
constexpr Box kRightStream = Scene(347, 72, 354, 102);
constexpr Box kReservoir = Scene(240, 660, 520, 740);
// The wheel and its buckets, below the streams and above the pump.
constexpr Box kWheel = Scene(60, 110, 560, 500);
constexpr Box kPhasePlot = {664, 72, 664 + 440, 72 + 440};
constexpr Box kWhole = {0, 0, 1119, 782};
constexpr Box kValveHotspot[3] = {Scene(241, 16, 277, 52), Scene(291, 16, 327, 52), Scene(341, 16, 377, 52)};

struct Point {
  int x, y;
};
constexpr Point kStart = {696, 540}, kPause = {696, 580}, kStop = {696, 620};
constexpr Point kLeftTurn = {686, 30}, kRightTurn = {787, 30};
constexpr Point kSlow = {862, 29};
constexpr Point kFillWhole = {947, 576}, kFillTenths = {980, 576};
constexpr Point kLeakWhole = {947, 724}, kLeakTenths = {980, 724}, kFriction = {1087, 724};
constexpr Point kClearClock = {999, 55}, kClearPlot = {1095, 527};

constexpr uint32_t kReservoirWater = 0x00C0FF;
constexpr uint32_t kStreamBlue = 0x0000FF;

Point Centre(const Box& b) { return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}; }
int Differences(const Shot& a, const Shot& b, const Box& r) { return a.Differences(b, r.x0, r.y0, r.x1, r.y1); }
int Count(const Shot& s, uint32_t colour, const Box& r) { return s.Count(colour, r.x0, r.y0, r.x1, r.y1); }

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::MissingTools(), "") << "end-to-end tests need these tools";
    reader = &TextReader::Get();
    session = std::make_unique<Session>(e2e::ProgramUnderTest());
    ASSERT_TRUE(session->ok()) << session->error();
  }
  void TearDown() override {
    if (HasFailure() && session && session->ok()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      session->Take().SavePpm("e2e_" + name + ".ppm");
    }
  }

  void Click(Point p, int button = 1) { session->Click(p.x, p.y, button); }
  // Drags a vertical knob by dy pixels (negative: up) from its centre.
  void DragKnob(Point p, int dy) { session->Drag(p.x, p.y, p.x, p.y + dy, 10); }

  // Takes pictures until the condition holds or the time is up; the last picture.
  Shot WaitFor(const std::function<bool(const Shot&)>& done, int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Shot s = session->Take();
    while (!done(s) && std::chrono::steady_clock::now() < deadline) {
      Session::Sleep(50);
      s = session->Take();
    }
    return s;
  }
  Shot WaitForStatus(const std::string& status, int milliseconds) {
    return WaitFor([&](const Shot& s) { return reader->ReadStatus(s) == status; }, milliseconds);
  }
  long ClockMs(const Shot& s) {
    auto clock = reader->ReadClock(s);
    EXPECT_TRUE(clock.has_value()) << "the clock shows no readable time";
    return clock ? TextReader::ClockMilliseconds(*clock) : -1;
  }
  // Sets the fill rate to its top, 20.0, and starts the wheel.
  void StartFilling() {
    DragKnob(kFillWhole, -250);
    Click(kStart);
  }

  TextReader* reader = nullptr;
  std::unique_ptr<Session> session;
};

TEST_F(Window, appears_with_title_size_and_reset_readouts) {
  EXPECT_EQ(session->Title(), "Kelvorra");
  int w = 0, h = 0;
  session->ClientSize(&w, &h);
  EXPECT_EQ(w, 1119);
  EXPECT_EQ(h, 782);
  Shot s = session->Take();
  EXPECT_EQ(reader->ReadStatus(s), "stopped");
  EXPECT_EQ(reader->ReadAngle(s), 1);  // one degree clockwise of the top
  EXPECT_EQ(reader->ReadClock(s), "00:00:00:0");
  EXPECT_EQ(reader->ReadRate(s, "fillText"), TextReader::Decimal(0, 0));
  EXPECT_EQ(reader->ReadRate(s, "leakText"), TextReader::Decimal(0, 0));
  EXPECT_EQ(reader->Read(s, "frictionText", {TextReader::Decimal(1, 0)}), TextReader::Decimal(1, 0));
  // The reader must not accept just anything.
  EXPECT_EQ(reader->Read(s, "angleText", {"2", "-1", ""}), std::nullopt);
}

TEST_F(Window, dragging_the_fill_knobs_changes_the_fill_readout) {
  struct Drag {
    Point knob;
    int dy;  // pointer travel, pixels; ten pixels per step
    int whole, tenths;
  } drags[] = {
      {kFillWhole, -35, 3, 0},
      {kFillTenths, -55, 3, 5},
      {kFillWhole, -12, 4, 0},  // whole units reset the tenths
      {kFillWhole, 25, 2, 0},
      {kFillTenths, -500, 2, 9},  // clamped at the top
      {kFillWhole, -500, 20, 0},
  };
  for (const Drag& d : drags) {
    DragKnob(d.knob, d.dy);
    const std::string expected = TextReader::Decimal(d.whole, d.tenths);
    SCOPED_TRACE("expecting " + expected);
    Shot s = WaitFor([&](const Shot& shot) { return reader->ReadRate(shot, "fillText") == expected; }, 1000);
    EXPECT_EQ(reader->ReadRate(s, "fillText"), expected);
    EXPECT_EQ(reader->ReadRate(s, "leakText"), TextReader::Decimal(0, 0));
  }
}

TEST_F(Window, start_lights_the_lamp_pours_water_and_sets_everything_moving) {
  // A stream also falls from the right nozzle once its valve is open.
  Click(Centre(kValveHotspot[2]));
  Session::Sleep(100);
  Shot before = session->Take();
  ASSERT_EQ(Count(before, kStreamBlue, kRightStream), 0) << "a stream falls before the start";
  StartFilling();
  Session::Sleep(1500);
  Shot a = session->Take();
  Session::Sleep(500);
  Shot b = session->Take();

  EXPECT_EQ(reader->ReadStatus(a), "running");
  EXPECT_GT(Differences(before, a, kLamp), 200) << "the lamp is not lit";
  EXPECT_EQ(Differences(a, b, kLamp), 0) << "the lit lamp flickers";
  EXPECT_GT(Count(a, kStreamBlue, kMiddleStream), 20) << "no stream under the open middle valve";
  EXPECT_GT(Count(a, kStreamBlue, kRightStream), 20) << "no stream under the opened right valve";
  EXPECT_EQ(Count(a, kStreamBlue, kLeftStream), 0) << "a stream under the closed left valve";
  EXPECT_LT(Count(a, kReservoirWater, kReservoir), Count(before, kReservoirWater, kReservoir))
      << "the reservoir did not go down, so the buckets hold no water";
  EXPECT_LT(Count(b, kReservoirWater, kReservoir), Count(a, kReservoirWater, kReservoir));
  EXPECT_GT(Differences(a, b, kWheel), 0) << "the wheel and its water stand still";
  EXPECT_GT(Differences(before, a, kPhasePlot), 0) << "the phase plot draws nothing";
  // The full top bucket stands just right of the top; the wheel tips away from it slowly
  // at first, so the trail needs a while to leave the plot's centre pixel.
  bool plotMoves = false;
  Shot previous = b;
  for (int i = 0; i < 30 && !plotMoves; ++i) {
    Session::Sleep(250);
    Shot next = session->Take();
    plotMoves = Differences(previous, next, kPhasePlot) > 0;
    previous = next;
  }
  EXPECT_TRUE(plotMoves) << "the phase plot stands still";

  const long t1 = ClockMs(a), t2 = ClockMs(b);
  EXPECT_GT(t1, 0);
  EXPECT_GT(t2, t1) << "the clock does not count";
}

TEST_F(Window, pause_freezes_the_picture_and_resume_continues) {
  StartFilling();
  Session::Sleep(800);
  Click(kPause);
  Shot paused = WaitForStatus("paused", 1000);
  ASSERT_EQ(reader->ReadStatus(paused), "paused");
  Session::Sleep(100);  // the frame that was under way when pause came
  Shot a = session->Take();
  Session::Sleep(500);
  Shot b = session->Take();
  EXPECT_EQ(Differences(a, b, kWhole), 0) << "the paused picture changes";
  const long frozen = ClockMs(a);
  EXPECT_GT(frozen, 0);

  Click(kPause);
  Shot resumed = WaitForStatus("running", 1000);
  EXPECT_EQ(reader->ReadStatus(resumed), "running");
  Session::Sleep(500);
  Shot c = session->Take();
  EXPECT_GT(ClockMs(c), frozen) << "the clock did not go on from the paused time";
  EXPECT_GT(Differences(b, c, kMachineView), 0);
}

TEST_F(Window, stop_empties_the_buckets_and_brings_the_wheel_to_rest) {
  Shot before = session->Take();
  StartFilling();
  Session::Sleep(1500);
  Shot filled = session->Take();
  ASSERT_LT(Count(filled, kReservoirWater, kReservoir), Count(before, kReservoirWater, kReservoir));
  Click(kStop);
  Shot stopped = WaitForStatus("stopped", 15000);
  ASSERT_EQ(reader->ReadStatus(stopped), "stopped");
  // All the water is back in the reservoir and the lamp is out.
  EXPECT_EQ(Count(stopped, kReservoirWater, kReservoir), Count(before, kReservoirWater, kReservoir));
  EXPECT_EQ(Differences(before, stopped, kLamp), 0);
  EXPECT_EQ(Count(stopped, kStreamBlue, kMiddleStream), 0);
  auto angle = reader->ReadAngle(stopped);
  EXPECT_TRUE(angle.has_value()) << "the final angle is not shown";
  Session::Sleep(400);
  Shot later = session->Take();
  EXPECT_EQ(Differences(stopped, later, kWhole), 0) << "the stopped wheel still moves";
  // The set fill rate outlives the stop.
  EXPECT_EQ(reader->ReadRate(later, "fillText"), TextReader::Decimal(20, 0));
}

TEST_F(Window, turn_buttons_turn_the_stopped_wheel) {
  Shot start = session->Take();
  ASSERT_EQ(reader->ReadAngle(start), 1);
  struct Turn {
    Point button;
    int expected;  // a short click turns by exactly one degree
  } clicks[] = {{kRightTurn, 2}, {kLeftTurn, 1}, {kLeftTurn, 0}, {kLeftTurn, -1}};
  for (const Turn& t : clicks) {
    Click(t.button);
    Shot s = WaitFor([&](const Shot& shot) { return reader->ReadAngle(shot) == t.expected; }, 1000);
    EXPECT_EQ(reader->ReadAngle(s), t.expected);
  }
  // Held, it goes on turning: one degree at once, then one after each shortening wait.
  session->Move(kRightTurn.x, kRightTurn.y);
  session->Down();
  Session::Sleep(1200);
  session->Up();
  Session::Sleep(400);
  Shot held = session->Take();
  auto angle = reader->ReadAngle(held);
  ASSERT_TRUE(angle.has_value());
  EXPECT_GE(*angle, 2);
  EXPECT_GT(Differences(start, held, kWheel), 0) << "the wheel is drawn where it was";
  EXPECT_EQ(reader->ReadStatus(held), "stopped");
  Session::Sleep(300);
  EXPECT_EQ(reader->ReadAngle(session->Take()), angle) << "the wheel turns on after the release";
}

TEST_F(Window, clicking_a_valve_handle_flips_it_and_clicking_again_flips_it_back) {
  for (int valve = 0; valve < 3; ++valve) {
    SCOPED_TRACE("valve " + std::to_string(valve));
    const Point p = Centre(kValveHotspot[valve]);
    session->Move(p.x, p.y);
    Session::Sleep(150);
    Shot a = session->Take();
    Click(p);
    Session::Sleep(200);
    Shot b = session->Take();
    EXPECT_GT(Differences(a, b, kValveHotspot[valve]), 50) << "the handle did not move";
    for (int other = 0; other < 3; ++other) {
      if (other == valve) continue;
      EXPECT_EQ(Differences(a, b, kValveHotspot[other]), 0) << "valve " << other << " moved too";
    }
    Click(p);
    Session::Sleep(200);
    Shot c = session->Take();
    EXPECT_EQ(Differences(a, c, kMachineView), 0) << "the second click did not restore the handle";
  }
}

TEST_F(Window, closing_the_middle_valve_stops_its_stream) {
  StartFilling();
  Session::Sleep(800);
  ASSERT_GT(Count(session->Take(), kStreamBlue, kMiddleStream), 0);
  Click(Centre(kValveHotspot[1]));
  Session::Sleep(200);
  EXPECT_EQ(Count(session->Take(), kStreamBlue, kMiddleStream), 0);
  Click(Centre(kValveHotspot[1]));
  Session::Sleep(200);
  EXPECT_GT(Count(session->Take(), kStreamBlue, kMiddleStream), 0);
}

TEST_F(Window, slow_mode_halves_the_pace_of_the_simulated_clock) {
  Click(kStart);
  Session::Sleep(300);
  // Simulated milliseconds per real millisecond over a real interval.
  auto pace = [&](int milliseconds) {
    Shot s0 = session->Take();
    auto r0 = std::chrono::steady_clock::now();
    Session::Sleep(milliseconds);
    Shot s1 = session->Take();
    auto r1 = std::chrono::steady_clock::now();
    const double real = std::chrono::duration<double, std::milli>(r1 - r0).count();
    return double(ClockMs(s1) - ClockMs(s0)) / real;
  };
  const double normal = pace(1500);
  Click(kSlow);
  Session::Sleep(200);
  const double slow = pace(1500);
  Click(kSlow);
  Session::Sleep(200);
  const double normalAgain = pace(1000);
  ASSERT_GT(normal, 0.5) << "the clock barely runs";
  ASSERT_GT(slow, 0.0);
  EXPECT_NEAR(normal / slow, 2.0, 0.4) << "normal " << normal << ", slow " << slow;
  EXPECT_NEAR(normalAgain / slow, 2.0, 0.5) << "normal again " << normalAgain << ", slow " << slow;
}

// A user's whole session, ending with the close button: the program must end with status
// 0, which under LeakSanitizer also means that it leaked nothing.
TEST_F(Window, a_scripted_session_of_clicks_and_drags_ends_cleanly) {
  DragKnob(kFillWhole, -80);
  DragKnob(kFillTenths, -30);
  DragKnob(kLeakWhole, -20);
  DragKnob(kLeakTenths, -45);
  DragKnob(kFriction, 60);
  Click(kRightTurn);
  Click(kLeftTurn, 3);
  Click(kStart);
  Session::Sleep(600);
  Click(Centre(kValveHotspot[0]));
  Click(Centre(kValveHotspot[2]), 2);
  DragKnob(kFillWhole, 40);
  Click(kSlow);
  Click(kClearClock);
  Click(kClearPlot);
  Click(kPause);
  Session::Sleep(200);
  Click(kStop);  // ignored while paused
  Click(kPause, 3);
  Session::Sleep(300);
  Click(kSlow);
  Click(kStart);  // ignored while running
  Click(kStop);
  Shot stopped = WaitForStatus("stopped", 15000);
  EXPECT_EQ(reader->ReadStatus(stopped), "stopped");
  session->Move(kRightTurn.x, kRightTurn.y);
  session->Down();
  Session::Sleep(400);
  session->Close();
  EXPECT_EQ(session->WaitExit(5000), 0);
}

// A burst far beyond what SDL's queue holds: SIGTERM and the close button still end the
// program (SDL's quit went missing in a full queue, and a close waited for the whole burst).
TEST_F(Window, a_burst_of_40000_clicks_and_keys_leaves_sigterm_and_the_close_heard) {
  StartFilling();
  session->Flood(40000, 29);
  kill(session->pid(), SIGTERM);
  EXPECT_NE(session->WaitExit(15000), -1) << "still running 15 s after SIGTERM";
}

TEST_F(Window, a_close_after_a_burst_of_20000_clicks_and_keys_ends_the_program) {
  StartFilling();
  session->Flood(20000, 7);
  session->Close();
  EXPECT_EQ(session->WaitExit(30000), 0) << "still running 30 s after the close";
}

// The close button ends the program with status 0 in every run state.
struct CloseCase {
  const char* name;
  std::function<void(Window&)> enter;  // brings the program into the state
  const char* status;                  // statusText just before the close
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseIn : public Window, public ::testing::WithParamInterface<CloseCase> {
 public:
  void Enter() { GetParam().enter(*this); }
  using Window::Click;
  using Window::StartFilling;
  Session& S() { return *session; }
};

TEST_P(CloseIn, ends_the_program_with_status_0_within_two_seconds) {
  Enter();
  EXPECT_EQ(reader->ReadStatus(session->Take()), GetParam().status);
  session->Close();
  EXPECT_EQ(session->WaitExit(2000), 0);
}

// Another client destroying the window is a close: the program does not run on unseen.
TEST_P(CloseIn, a_window_destroyed_from_outside_ends_the_program_as_a_close_does) {
  Enter();
  session->DestroyFromOutside(session->MainWindow());
  EXPECT_EQ(session->WaitExit(2000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRunState, CloseIn,
    ::testing::Values(
        CloseCase{"stopped", [](Window&) {}, "stopped"},
        CloseCase{"running",
                  [](Window& w) {
                    static_cast<CloseIn&>(w).StartFilling();
                    Session::Sleep(500);
                  },
                  "running"},
        CloseCase{"paused",
                  [](Window& w) {
                    auto& c = static_cast<CloseIn&>(w);
                    c.StartFilling();
                    Session::Sleep(500);
                    c.Click(kPause);
                    Session::Sleep(200);
                  },
                  "paused"},
        // Water in the buckets makes the drain last; the close waits for its end.
        CloseCase{"stopping",
                  [](Window& w) {
                    auto& c = static_cast<CloseIn&>(w);
                    c.StartFilling();
                    Session::Sleep(1500);
                    c.Click(kStop);
                  },
                  "stopping"},
        // The turn button is still held when the close comes.
        CloseCase{"turning",
                  [](Window& w) {
                    auto& c = static_cast<CloseIn&>(w);
                    c.S().Move(kRightTurn.x, kRightTurn.y);
                    Session::Sleep(30);
                    c.S().Down();
                    Session::Sleep(400);
                  },
                  "stopped"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
