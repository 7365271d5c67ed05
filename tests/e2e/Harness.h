// Drives the real program in a private X server: pointer events through xdotool,
// pictures of the window read back through Xlib, the close button as a window manager
// sends it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

// An RGB picture of the window's client area.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Pixels of the rectangle [x0, x1) x [y0, y1) that differ between two shots.
  int Differences(const Shot& other, int x0, int y0, int x1, int y1) const;
  // Pixels of the rectangle equal to colour.
  int Count(uint32_t colour, int x0, int y0, int x1, int y1) const;
  void SavePpm(const std::string& path) const;
};

// Empty when every tool is there; otherwise names the Debian package that is missing.
std::string MissingTools();

// The program the sessions run: the build's own, or the one KELVORRA_E2E_PROGRAM names
// (the leak check runs the same tests against the instrumented build).
std::string ProgramUnderTest();

// How a session's X server is set up.
struct SessionSetup {
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value, added to or replacing the program's environment
  std::string screen = "1400x900x24";
  // A window manager frames, places and stacks the windows, as on a desktop: evilwm, which
  // brings no fonts or image libraries with it that would change what other tests see.
  bool windowManager = false;
};

// A window's outer rectangle on the screen (the frame included), right and bottom exclusive.
struct Outer {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class Session {
 public:
  // Starts Xvfb on a free display with a screen of the given size (WxHxDEPTH) and the
  // program on it, and waits for its window.
  explicit Session(const std::string& program, const std::vector<std::string>& args = {},
                   const std::string& screen = "1400x900x24");
  // The same with NAME=value settings added to (or replacing those of) its environment.
  Session(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);
  Session(const std::string& program, const SessionSetup& setup);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return window_ != 0; }
  const std::string& error() const { return error_; }

  std::string Title();
  void ClientSize(int* w, int* h);
  // Where the window's client area stands on the screen.
  void ClientPlace(int* x, int* y);

  // Pointer actions in window client coordinates.
  void Move(int x, int y);
  void Down(int button = 1);
  void Up(int button = 1);
  void Click(int x, int y, int button = 1);
  // Presses at (x0, y0), moves in steps to (x1, y1), releases.
  void Drag(int x0, int y0, int x1, int y1, int steps = 10);
  // The same in another of the program's windows, in its client coordinates.
  void Drag(unsigned long window, int x0, int y0, int x1, int y1, int steps = 10);

  // A key by its X name ("space", "3", "Left"), pressed and released; or held down or up.
  // Without a window manager the keys go to the window under the pointer.
  void Key(const std::string& name);
  void KeyDown(const std::string& name);
  void KeyUp(const std::string& name);
  // Wheel notches at (x, y): positive away from the user.
  void Wheel(int x, int y, int notches);

  Shot Take();
  // Sends WM_DELETE_WINDOW, as a window manager's close button does.
  void Close();

  // The program's main window, and another of its top-level windows: the first viewable
  // one whose title begins with titlePrefix, waited for up to milliseconds; 0 if none.
  unsigned long MainWindow() const { return window_; }
  unsigned long FindWindow(const std::string& titlePrefix, int milliseconds);
  // Puts the window above the program's others (windows overlap on the test screen, and
  // a picture shows only what is on top), then lets the program repaint what it uncovered.
  void Raise(unsigned long window);
  // True when upper stands above lower in the screen's stacking order.
  bool StandsOver(unsigned long upper, unsigned long lower);
  // True while the window is there and viewable.
  bool Viewable(unsigned long window);
  // The window's client area on the screen, and with the frame the window manager says
  // it drew (_NET_FRAME_EXTENTS; none without a window manager).
  void ClientPlace(unsigned long window, int* x, int* y);
  Outer OuterRect(unsigned long window);
  // The screen's area for windows (_NET_WORKAREA), the whole screen without a window manager.
  Outer WorkArea();
  // Asks for a new client size or place, as a user dragging the frame would (xdotool).
  void Resize(unsigned long window, int w, int h);
  void MoveTo(unsigned long window, int x, int y);
  std::string Title(unsigned long window);
  void ClientSize(unsigned long window, int* w, int* h);
  Shot Take(unsigned long window);
  void Close(unsigned long window);
  // Destroys the window from this connection, as another client (xdotool, a window
  // manager) can, without asking the program.
  void DestroyFromOutside(unsigned long window);
  // Sends count clicks and key presses at once to the main window, as fast as the X server
  // takes them: presses and releases at random places and of the window's keys.
  void Flood(int count, unsigned seed);
  // Gives window the keyboard focus and types keys there (xdotool's names: "l",
  // "ctrl+s").
  void Key(const std::string& keys, unsigned long window);
  // Waits up to milliseconds for the program to end; its exit status, or -1 if it is
  // still running, or 128 + signal if a signal ended it.
  int WaitExit(int milliseconds);
  bool Running();
  pid_t pid() const { return program_; }

  static void Sleep(int milliseconds);

 private:
  bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr);
  void Start(const std::string& program, const SessionSetup& setup);
  bool StartWindowManager();
  std::vector<std::string> env_;  // settings added to the program's environment
  std::string display_;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  pid_t program_ = -1;
  int exitStatus_ = -1;
  _XDisplay* dpy_ = nullptr;
  unsigned long window_ = 0;
  std::string error_;
};

}  // namespace e2e
