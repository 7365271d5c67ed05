// Recording, replay and state files in the main window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/SysUtils.h"
#include "io/ExportFolder.h"
#include "run/Input.h"
#include "sim/Presets.h"
#include "sim/Rates.h"
#include "sim/StateFile.h"
#include "sim/TextLines.h"
#include "ui/MainWindow.h"

namespace {

// The knob positions (in tenths) that give this rate; the readers take only grid values.
int TenthsOf(float rate, int maxTenths) {
  // Each setting goes through the same conversion that SetSettings uses, so exact float equality
  // can hit: t = 37 is tried as whole 3, tenths 7.
  for (int t = 0; t <= maxTenths; ++t)
    if (RateFromKnobs(t / 10, t % 10) == rate) return t;
  // A rate that matches no setting up to maxTenths is shown as 0.
  return 0;
}
int FrictionPositionOf(float friction) {
  for (int p = 0; p <= 40; ++p)
    if (FrictionFromKnob(p) == friction) return p;
  return 0;
}

bool ReadWhole(const std::string& path, size_t limit, std::string& text, std::string& error) {
  int err = 0;
  if (ReadFileText(path, limit, text, err)) return true;
  error = path + ": " + ReadFailure(err, limit);
  return false;
}

const char* const kVersion = KELVORRA_VERSION;

}  // namespace

// Names and file contents in a status are shown escaped, never as raw control bytes.
// Room for the caption inside the box's frame.
std::string TMainWindow::FitStatus(const std::string& text) {
  return FitTextInMiddle(statusText->Font, text, statusText->Width() - 4);
}

void TMainWindow::Status(const std::string& s, bool log) {
  const std::string text = PrintableText(s);
  statusWhole = text;
  const std::string shown = FitStatus(text);
  statusText->SetCaption(shown);
  statusText->Hint = shown == text ? statusHint : text;
  if (log || shown != text) std::fprintf(stderr, "kelvorra: %s\n", text.c_str());
}

bool TMainWindow::UserInput(const TInput& in) {
  if (Replaying()) {
    // A replay takes only its pace from the user: the speed, and a pause that holds it.
    if (in.kind == inSpeed) {
      SetRunSpeed(in.value);
      return true;
    }
    if (in.kind == inPause || in.kind == inResume || in.kind == inStart) {
      session.replay->SetHeld(!session.replay->Held());
      Status(session.replay->Held() ? "replay held" : "replay");
    }
    return false;
  }
  return session.run.ApplyInput(in);
}

void TMainWindow::ShowInput(const TInput& in) {
  switch (in.kind) {
    case inFill:
    case inLeak:
    case inFriction:
    case inPreset:
      ShowWheelSettings();
      break;
    case inValves:
      if (session.wheel.runState != rsRunning) DrawScene();
      break;
    case inClearClock:
      ShowSimTime();
      break;
    case inClearPlot:
      DrawPhaseBackground();
      RefreshPhasePlot();
      break;
    case inSpeed:
      SetRunSpeed(in.value);
      break;
    case inWater:
      // The lab's views follow the water's centre of mass too.
      if (runLink) runLink->DrawScene();
      break;
    default:
      break;
  }
}

void TMainWindow::ShowWheelSettings() {
  const int fill = TenthsOf(session.wheel.fillRateSet, 209), leak = TenthsOf(session.wheel.leakRate, 109);
  // A knob already there is left alone: one being dragged keeps its place between notches.
  auto put = [](TRotaryKnob* k, int position) {
    if (k->position() != position) k->SetPosition(uint8_t(position));
  };
  put(fillWholeKnob, fill / 10);
  put(fillTenthsKnob, fill % 10);
  put(leakWholeKnob, leak / 10);
  put(leakTenthsKnob, leak % 10);
  put(frictionKnob, FrictionPositionOf(session.wheel.dynFriction));
  ShowRates();
  frictionText->SetCaption(FormatFloat("0.0", session.wheel.dynFriction));
  if (session.wheel.runState != rsRunning) DrawScene();
}

bool TMainWindow::BeginRecording(const std::string& path, std::string& error) {
  std::string made = path;
  const int fd = path.empty() ? CreateExportFd("recording", "rec", made) : CreateNewFd(path);
  if (fd < 0) {
    error = "cannot record into " + made + ": " + std::strerror(errno);
    return false;
  }
  session.recorder = std::make_unique<TRecorder>(session.run, [this] { return RunSpeed(); });
  session.recorder->onFailed = [this](const std::string& why) { Status("recording failed: " + why, true); };
  session.recorder->Begin(fd, made, kVersion);
  if (session.recorder->Failed()) {
    // Not even the head went in: nothing is left and nothing goes on recording.
    error = "recording failed: " + session.recorder->Error();
    session.recorder->End();
    return false;
  }
  return true;
}

void TMainWindow::EndRecording() {
  if (!session.recorder || !session.recorder->Recording()) return;
  const bool began = session.recorder->Started();
  const bool ok = session.recorder->End();
  if (!began)
    Status("nothing recorded");
  else
    Status(ok ? "recording saved to " + session.recorder->Path() : "recording failed: " + session.recorder->Error(), true);
}

void TMainWindow::ToggleRecording() {
  if (Replaying()) return;
  if (session.recorder && session.recorder->Recording()) {
    EndRecording();
    return;
  }
  std::string error;
  if (!BeginRecording("", error)) {
    Status(error, true);
    return;
  }
  Status(session.recorder->Started() ? "recording to " + session.recorder->Path() : "recording once the wheel rests or runs",
         session.recorder->Started());
}

void TMainWindow::ExportState() {
  std::string path;
  const int fd = CreateExportFd("state", "state", path);
  if (fd < 0) {
    Status("cannot save the state: " + path + ": " + std::strerror(errno), true);
    return;
  }
  const std::string text = WriteStateText(session.wheel, session.run.ModelEvents(), kVersion);
  int err = 0;
  bool saved = WriteAll(fd, text.data(), text.size(), err);
  if (saved && fsync(fd) != 0 && errno != EINVAL) {
    saved = false;
    err = errno;
  }
  if (close(fd) != 0 && saved) {
    saved = false;
    err = errno;
  }
  // The file is new and ours: what could not be written whole is not left half there.
  if (!saved) unlink(path.c_str());
  Status(saved ? "state saved to " + path : "saving the state failed: " + path + ": " + std::strerror(err), true);
}

std::string TMainWindow::LoadState(const std::string& path) {
  std::string text, error;
  if (!ReadWhole(path, 65536, text, error)) return error;
  const TStateRead r = ReadStateText(text);
  if (!r.ok) return path + ": " + r.error;
  session.run.Halt();
  session.wheel = r.state;
  // A running state runs on, as kelvorra-trace runs it: a request to end its loop (a close
  // in the frame it was saved) belonged to the session that wrote it.
  if (session.wheel.runState == rsRunning) session.wheel.stopRequest = false;
  session.run.SetModelEvents(r.frame);
  ShowWheelSettings();
  ShowSimTime();
  DrawScene();
  static const char* const kNames[] = {"stopped", "running", "paused", "stopping"};
  Status(kNames[session.wheel.runState]);
  angleText->SetCaption(IntToStr(AngleReadout(session.wheel.wheelAngle)));
  angleFollows = session.wheel.runState == rsRunning;
  session.run.Continue();
  return "";
}

std::string TMainWindow::PrepareReplay(const std::string& path) {
  TRecording recording;
  std::string why;
  // The window stays unseen while a recording is checked: a long one is checked as it plays.
  constexpr uint32_t kCheckedBeforeShowing = 20000;
  if (!ReadCheckedRecording(path, recording, why, &replayWarning, kCheckedBeforeShowing)) return why;
  session.replay = std::make_unique<TReplay>(session.run, recording, true);
  session.replay->onSpeed = [this](int speed) { SetRunSpeed(speed); };
  session.replay->onEnd = [this, path, cutAt = recording.endFrame] {
    // The status box is short: the whole account goes to stderr (a long recording is
    // checked as it plays; a cut one's warning went there as the replay began).
    if (!session.replay->Error().empty()) {
      std::fprintf(stderr, "kelvorra: %s\n", PrintableText(path + ": " + session.replay->Error()).c_str());
      Status("replay: " + session.replay->Error());
    } else {
      Status(replayWarning.empty() ? "replay ended" : "replay cut short at " + std::to_string(cutAt));
    }
  };
  if (!replayWarning.empty()) std::fprintf(stderr, "kelvorra: warning: %s\n", PrintableText(replayWarning).c_str());
  return "";
}

void TMainWindow::PlayReplay() {
  if (!session.replay) return;
  session.replay->Begin();
  // A recording begun mid-run carries on without a start, as a state file does.
  angleFollows = session.wheel.runState == rsRunning;
  if (angleFollows) angleText->SetCaption(IntToStr(AngleReadout(session.wheel.wheelAngle)));
  ShowWheelSettings();
  ShowSimTime();
  DrawPhaseBackground();
  RefreshPhasePlot();
  DrawScene();
  Status(replayWarning.empty() ? "replay" : "replay (cut short)");
}
