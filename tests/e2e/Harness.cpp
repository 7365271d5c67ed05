/*
 * Starting a session brings up Xvfb, an optional window manager and then the program under test,
 * and ends once a window with the expected title is viewable. Input goes through short-lived
 * xdotool processes, while window queries, pictures and synthetic events use one Xlib connection
 * held for the whole session. Setup reports trouble through a stored error text and a main window
 * left at 0 rather than by throwing, so a caller checks that before it goes on. Waits are polling
 * loops with deadlines or short fixed sleeps, because the program gives no signal when it has
 * finished painting. The destructor stops whatever was started, with the X server last.
 */
#include "e2e/Harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

// Splits PATH at the colons and tests each entry in turn. With "/bin:/usr/bin" (13 characters) the
// first pass tries "/bin/Xvfb" and moves start to 5; the second finds no colon, takes the rest,
// and start becomes 14, which ends the loop.
bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Builds the null-terminated array that posix_spawn expects. The pointers refer to the strings in
// args, so args must outlive the result and stay unchanged while it is used. The const_cast only
// satisfies the signature; posix_spawn does not write to the strings.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// The environment with DISPLAY replaced, and the extra settings in place of any of the
// same name.
struct Env {
  std::vector<std::string> strings;
  std::vector<char*> ptrs;
  explicit Env(const std::string& display, const std::vector<std::string>& extra = {}) {
    auto overridden = [&](const char* e) {
      if (std::strncmp(e, "DISPLAY=", 8) == 0) return true;
      for (const std::string& x : extra) {
        const size_t eq = x.find('=');
        // The comparison includes the '=' sign, so an extra setting "PATH=/x" replaces PATH but
        // leaves a variable such as PATHEXT alone. An extra entry without '=' replaces nothing.
        if (eq != std::string::npos && std::strncmp(e, x.c_str(), eq + 1) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!overridden(*e)) strings.emplace_back(*e);
    for (const std::string& x : extra) strings.push_back(x);
    strings.push_back("DISPLAY=" + display);
    // Pointers are taken only once the list is complete: a later push_back could reallocate the
    // vector and move the characters of short strings.
    for (auto& s : strings) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
};

// A request on a window that is already gone (the program has just ended) must not end
// the test: Xlib's default handler exits the process.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The first viewable window the test accepts, searched among the root's children and,
// under a window manager, inside the frames it put the programs' windows in.
template <class TAccept>
Window FindTitled(Display* dpy, TAccept accept, Window under = 0, int depth = 0) {
  if (under == 0) under = DefaultRootWindow(dpy);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, under, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a;
    // A window can vanish between the tree query and this one; with IgnoreXErrors installed the
    // call then just returns 0 and the window is skipped. Unmapped windows are passed over with
    // their whole subtree, as nothing inside them can be viewable.
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    // A rejected window may be a frame, so its children are searched too. The limit allows the
    // root's children (depth 0) and four levels below them, which keeps the search out of deep
    // widget trees.
    if (accept(children[i])) found = children[i];
    else if (depth < 4) found = FindTitled(dpy, accept, children[i], depth + 1);
  }
  if (children) XFree(children);
  return found;
}

// A 32-bit cardinal list property of a window, empty when it has none.
std::vector<long> Cardinals(Display* dpy, Window w, const char* name) {
  std::vector<long> v;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length 64 counts 32-bit units, so at most 64 values are read. A property that is absent or
  // of another type still returns Success but with no items, which gives an empty list.
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 64, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    // Xlib delivers format 32 data as an array of long, even where long has 64 bits, so reading it
    // as uint32_t would give wrong values there.
    const long* p = reinterpret_cast<const long*>(data);
    v.assign(p, p + count);
  }
  if (data) XFree(data);
  return v;
}

}  // namespace

std::string ProgramUnderTest() {
  const char* p = std::getenv("KELVORRA_E2E_PROGRAM");
  // A variable that is set but empty counts as unset, and the path compiled in is used.
  return p && *p ? p : KELVORRA_BINARY;
}

std::string MissingTools() {
  struct Need {
    const char* tool;
    const char* package;
  } needs[] = {{"Xvfb", "xvfb"}, {"xdotool", "xdotool"}};
  // Collects all missing tools rather than stopping at the first. With neither installed the text
  // is "Xvfb (Debian package xvfb), xdotool (Debian package xdotool)".
  std::string missing;
  for (const auto& n : needs)
    if (!OnPath(n.tool)) missing += std::string(missing.empty() ? "" : ", ") + n.tool + " (Debian package " + n.package + ")";
  return missing;
}

int Shot::Differences(const Shot& other, int x0, int y0, int x1, int y1) const {
  // Shots of different sizes, or a rectangle past the right or bottom edge, count as wholly
  // different: a 10 by 5 rectangle gives 50. The starting corner is not checked, so x0 and y0 must
  // not be negative.
  if (width != other.width || height != other.height || x1 > width || y1 > height) return (x1 - x0) * (y1 - y0);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += At(x, y) != other.At(x, y);
  return n;
}

int Shot::Count(uint32_t colour, int x0, int y0, int x1, int y1) const {
  // A rectangle reaching past the picture, which includes any non-empty one on the empty shot of a
  // failed Take, counts as holding no pixel of the colour.
  if (x1 > width || y1 > height) return 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
  return n;
}

// Writes a binary PPM: a text header, then three bytes per pixel in row order, dropping the unused
// top byte. If the file cannot be opened it returns silently, so a picture is not guaranteed to
// exist afterwards.
void Shot::SavePpm(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (uint32_t p : pixels) {
    unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

void Session::Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Whatever is not passed here keeps the SessionSetup default, so this form runs without a window
// manager.
Session::Session(const std::string& program, const std::vector<std::string>& args, const std::string& screen) {
  SessionSetup setup;
  setup.args = args;
  setup.screen = screen;
  Start(program, setup);
}

Session::Session(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& settings) {
  SessionSetup setup;
  setup.args = args;
  setup.env = settings;
  Start(program, setup);
}

Session::Session(const std::string& program, const SessionSetup& setup) { Start(program, setup); }

// Each step that fails sets error_ and returns with window_ still 0, so ok() is false. The
// constructor itself still completes, which means the destructor runs and cleans up the processes
// already started.
void Session::Start(const std::string& program, const SessionSetup& setup) {
  env_ = setup.env;
  const std::vector<std::string>& args = setup.args;
  const std::string& screen = setup.screen;
  std::string missing = MissingTools();
  // The window manager is required only by sessions that ask for it, so MissingTools does not list
  // it.
  if (setup.windowManager && !OnPath("evilwm"))
    missing += std::string(missing.empty() ? "" : ", ") + "evilwm (Debian package evilwm)";
  if (!missing.empty()) {
    error_ = "missing: " + missing;
    return;
  }
  // Xvfb picks a free display itself and writes its number to the pipe.
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The write end of the pipe is inherited by Xvfb under the same descriptor number, which is why
  // that number can be passed as text. With -noreset the server does not reset itself when its
  // last client disconnects.
  std::vector<std::string> xargs = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                    screen, "-nolisten", "tcp", "-noreset"};
  auto xv = Argv(xargs);
  // Its chatter about displays already taken, while it looks for a free one, is noise.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&server_, "Xvfb", &quiet, nullptr, xv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    close(fds[0]);
    close(fds[1]);
    error_ = "Xvfb did not start";
    // After a failed spawn the pid is unspecified; -1 keeps the destructor from signalling an
    // unrelated process.
    server_ = -1;
    return;
  }
  // This copy of the write end must be closed, or the read below would not see end of file if Xvfb
  // exits without writing a number.
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reads one byte at a time up to the newline, so "99\n" becomes display ":99". The 100 ms poll
  // lets the loop recheck its 10 second deadline while the pipe is silent.
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&pfd, 1, 100) > 0) {
      char c;
      ssize_t r = read(fds[0], &c, 1);
      if (r <= 0) break;
      if (c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb gave no display";
    return;
  }
  display_ = ":" + number;
  // The handler applies to the whole process, not just to this connection. It has to be in place
  // before the window searches, which routinely race with windows being destroyed.
  XSetErrorHandler(IgnoreXErrors);
  dpy_ = XOpenDisplay(display_.c_str());
  if (!dpy_) {
    error_ = "cannot open display " + display_;
    return;
  }
  // The window manager must be in charge before the program starts, so that it frames and places
  // the program's first window.
  if (setup.windowManager && !StartWindowManager()) return;

  Env env(display_, env_);
  std::vector<std::string> pargs = {program};
  pargs.insert(pargs.end(), args.begin(), args.end());
  auto pv = Argv(pargs);
  if (posix_spawn(&program_, program.c_str(), nullptr, nullptr, pv.data(), env.ptrs.data()) != 0) {
    error_ = "program did not start: " + program;
    program_ = -1;
    return;
  }

  // Wait for a viewable top-level window titled by the program.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The title must match exactly here, unlike the prefix match in FindWindow. The search repeats
  // every 20 ms for up to 10 seconds.
  while (std::chrono::steady_clock::now() < deadline && window_ == 0) {
    window_ = FindTitled(dpy_, [&](Window w) { return Title(w) == "Kelvorra"; });
    if (window_ == 0) {
      // Without this check a program that ends at startup would cost the full wait and be reported
      // as a missing window.
      if (!Running()) {
        error_ = "program ended before its window appeared";
        return;
      }
      Sleep(20);
    }
  }
  if (window_ == 0) error_ = "no window appeared";
  // Let the first paint land.
  Sleep(300);
}

// Clients go before the server they are connected to: program, window manager, this connection,
// then Xvfb. Each waitpid reaps its child so that no zombies pile up over a run of many sessions.
Session::~Session() {
  // Running() also reaps a program that has already ended, so the kill goes only to a pid that
  // still belongs to it.
  if (program_ > 0 && Running()) {
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
  }
  if (windowManager_ > 0) {
    kill(windowManager_, SIGTERM);
    waitpid(windowManager_, nullptr, 0);
  }
  if (dpy_) XCloseDisplay(dpy_);
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

// Runs a tool to its end and returns true only for a normal exit with status 0. With out given,
// the tool's standard output is appended to it, not put in its place.
bool Session::RunTool(const std::vector<std::string>& args, std::string* out) {
  Env env(display_);
  auto v = Argv(args);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int fds[2] = {-1, -1};
  if (out) {
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, v.data(), env.ptrs.data());
  posix_spawn_file_actions_destroy(&fa);
  if (out) {
    // The parent's write end is closed before reading, otherwise the read loop would wait for an
    // end of file that cannot come. Reading finishes before waitpid, so a tool with much output
    // cannot block on a full pipe.
    close(fds[1]);
    if (rc == 0) {
      char buf[256];
      ssize_t r;
      while ((r = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(r));
    }
    close(fds[0]);
  }
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Session::Title() { return Title(window_); }

// Returns an empty string for window 0, for a window without a name and for one that is gone, so
// callers can compare the result directly.
std::string Session::Title(unsigned long window) {
  char* name = nullptr;
  std::string t;
  if (window && XFetchName(dpy_, window, &name) && name) {
    t = name;
    XFree(name);
  }
  return t;
}

void Session::ClientSize(int* w, int* h) { ClientSize(window_, w, h); }

void Session::ClientSize(unsigned long window, int* w, int* h) {
  // Zeroed first, so window 0 gives a size of 0 by 0.
  XWindowAttributes a{};
  if (window) XGetWindowAttributes(dpy_, window, &a);
  *w = a.width;
  *h = a.height;
}

void Session::ClientPlace(int* x, int* y) { ClientPlace(window_, x, y); }

void Session::ClientPlace(unsigned long window, int* x, int* y) {
  *x = *y = 0;
  Window child = 0;
  // Translates the window's own origin to root coordinates. The position in the window attributes
  // would not do: it is relative to the parent, which under a window manager can be the frame.
  if (window) XTranslateCoordinates(dpy_, window, DefaultRootWindow(dpy_), 0, 0, x, y, &child);
}

Outer Session::OuterRect(unsigned long window) {
  int x = 0, y = 0, w = 0, h = 0;
  XSync(dpy_, False);
  ClientPlace(window, &x, &y);
  ClientSize(window, &w, &h);
  std::vector<long> e = Cardinals(dpy_, window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (e.size() != 4) e.assign(4, 0);
  // Widens the client rectangle by the frame. A 300 by 200 client at (100, 120) with extents of 1
  // on each side gives left 99, top 119, right 401, bottom 321.
  return Outer{x - int(e[0]), y - int(e[2]), x + w + int(e[1]), y + h + int(e[3])};
}

Outer Session::WorkArea() {
  const std::vector<long> a = Cardinals(dpy_, DefaultRootWindow(dpy_), "_NET_WORKAREA");
  // The property holds x, y, width and height for each desktop in turn; the first four are used,
  // and the sizes are turned into exclusive right and bottom edges.
  if (a.size() >= 4) return Outer{int(a[0]), int(a[1]), int(a[0] + a[2]), int(a[1] + a[3])};
  return Outer{0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)), DisplayHeight(dpy_, DefaultScreen(dpy_))};
}

// RunTool waits for xdotool, and --sync makes xdotool wait for the window to change, so callers
// need no sleep of their own for the request to reach it.
void Session::Resize(unsigned long window, int w, int h) {
  RunTool({"xdotool", "windowsize", "--sync", std::to_string(window), std::to_string(w), std::to_string(h)});
}

void Session::MoveTo(unsigned long window, int x, int y) {
  RunTool({"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)});
}

bool Session::StartWindowManager() {
  Env env(display_);
  // A core font the server always has: evilwm's own default may be missing.
  std::vector<std::string> wargs = {"evilwm", "-fn", "fixed"};
  auto wv = Argv(wargs);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&windowManager_, "evilwm", &quiet, nullptr, wv.data(), env.ptrs.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    windowManager_ = -1;
    error_ = "evilwm did not start";
    return false;
  }
  // Running once it names itself on the root window (and has set the work area).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls the same property that WorkArea reads. A spawn that succeeds only shows that the process
  // was created, so the program must not be started on that alone.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Cardinals(dpy_, DefaultRootWindow(dpy_), "_NET_WORKAREA").empty()) return true;
    Sleep(20);
  }
  error_ = "evilwm did not take the screen";
  return false;
}

// The search runs at least once, even with a wait of 0. The main window is excluded, so a prefix
// that also fits its title still finds the other window.
unsigned long Session::FindWindow(const std::string& titlePrefix, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    const unsigned long found =
        FindTitled(dpy_, [&](Window w) { return w != window_ && Title(w).rfind(titlePrefix, 0) == 0; });
    if (found) {
      Sleep(200);  // its first paint
      return found;
    }
    Sleep(20);
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

void Session::Raise(unsigned long window) {
  if (!window) return;
  XRaiseWindow(dpy_, window);
  XSync(dpy_, False);
  Sleep(150);
}

// Compares positions in the root's child list. Both windows are first traced up to their top-level
// ancestor, because a framed client is not itself in that list. The result is false if either is
// gone or if both are the same window.
bool Session::StandsOver(unsigned long upper, unsigned long lower) {
  XSync(dpy_, False);
  // Each window's child of the root: its frame under a window manager, else itself.
  auto topLevel = [this](Window w) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return Window(0);
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  };
  const Window a = topLevel(upper), b = topLevel(lower);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!a || !b || !XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n)) return false;
  int at = -1, bt = -1;  // bottom first
  for (unsigned int i = 0; i < n; ++i) {
    if (children[i] == a) at = int(i);
    if (children[i] == b) bt = int(i);
  }
  if (children) XFree(children);
  return at >= 0 && bt >= 0 && at > bt;
}

bool Session::Viewable(unsigned long window) {
  XWindowAttributes a{};
  XSync(dpy_, False);
  return window && XGetWindowAttributes(dpy_, window, &a) && a.map_state == IsViewable;
}

// Focus is set first and given 50 ms to take effect, since the key command names no window and
// goes wherever the focus is.
void Session::Key(const std::string& keys, unsigned long window) {
  RunTool({"xdotool", "windowfocus", std::to_string(window)});
  Sleep(50);
  RunTool({"xdotool", "key", keys});
}

void Session::Move(int x, int y) {
  RunTool({"xdotool", "mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)});
}
void Session::Down(int button) { RunTool({"xdotool", "mousedown", std::to_string(button)}); }
void Session::Up(int button) { RunTool({"xdotool", "mouseup", std::to_string(button)}); }
void Session::Key(const std::string& name) {
  RunTool({"xdotool", "key", name});
}
void Session::KeyDown(const std::string& name) {
  RunTool({"xdotool", "keydown", name});
}
void Session::KeyUp(const std::string& name) {
  RunTool({"xdotool", "keyup", name});
}
void Session::Wheel(int x, int y, int notches) {
  Move(x, y);
  Sleep(30);
  // X reports the wheel as buttons, 4 for up and 5 for down, one click per notch. So -3 clicks
  // button 5 three times, and 0 only moves the pointer.
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
    RunTool({"xdotool", "click", notches > 0 ? "4" : "5"});
    Sleep(30);
  }
}
void Session::Click(int x, int y, int button) {
  Move(x, y);
  Sleep(30);
  Down(button);
  Sleep(30);
  Up(button);
}
void Session::Drag(int x0, int y0, int x1, int y1, int steps) {
  Move(x0, y0);
  Sleep(30);
  Down(1);
  for (int i = 1; i <= steps; ++i) {
    // Each point is computed from the start, so rounding does not add up, and the last step lands
    // exactly on the target. From x 10 to 110 in 10 steps, step 3 is at 40. The multiplication
    // comes before the integer division to keep the fraction.
    Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    Sleep(15);
  }
  Up(1);
}

void Session::Drag(unsigned long window, int x0, int y0, int x1, int y1, int steps) {
  // Move() is tied to the main window, so this overload needs its own move with the given window
  // as the origin.
  auto move = [&](int x, int y) {
    RunTool({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
  };
  move(x0, y0);
  Sleep(30);
  Down(1);
  for (int i = 1; i <= steps; ++i) {
    move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    Sleep(15);
  }
  Up(1);
}

Shot Session::Take() { return Take(window_); }

Shot Session::Take(unsigned long window) {
  Shot s;
  if (!window) return s;
  int w, h;
  ClientSize(window, &w, &h);
  // The server refuses a window that is not viewable or lies partly off the screen. IgnoreXErrors
  // lets that come back as a null image, and the caller gets an empty shot with width 0.
  XImage* img = XGetImage(dpy_, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return s;
  s.width = w;
  s.height = h;
  s.pixels.resize(size_t(w) * size_t(h));
  // Counts the zero bits below a channel mask: 0xff00 gives 8. The test for a zero mask keeps the
  // loop from running forever.
  auto shiftOf = [](unsigned long mask) {
    int n = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++n;
    }
    return n;
  };
  int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      uint32_t r = uint32_t((p & img->red_mask) >> rs), g = uint32_t((p & img->green_mask) >> gs),
               b = uint32_t((p & img->blue_mask) >> bs);
      // Repacks the channels as 0x00RRGGBB whatever their order in the server's pixels, so tests
      // can compare colours as constants. Channels are taken as 8 bits wide and are not scaled.
      s.pixels[size_t(y) * size_t(w) + size_t(x)] = (r << 16) | (g << 8) | b;
    }
  XDestroyImage(img);
  return s;
}

void Session::Close() { Close(window_); }

void Session::Close(unsigned long window) {
  if (!window) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With no event mask the message goes to the client that created the window. The flush sends it
  // out at once, but nothing waits for an answer; WaitExit can be used to see the program end.
  XSendEvent(dpy_, window, False, NoEventMask, &ev);
  XFlush(dpy_);
}

void Session::DestroyFromOutside(unsigned long window) {
  if (!window) return;
  XDestroyWindow(dpy_, window);
  XSync(dpy_, False);
}

// The events are a fixed function of seed and the window's size, so a failing run can be repeated
// with the same seed. They go through XSendEvent rather than xdotool, as a process per event would
// be far too slow to crowd the program's queue.
void Session::Flood(int count, unsigned seed) {
  if (!window_) return;
  const KeySym keys[] = {XK_space, XK_s, XK_Left, XK_Right, XK_1, XK_4, XK_plus, XK_minus, XK_bracketright};
  int w = 0, h = 0;
  ClientSize(&w, &h);
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short cycles, so they are dropped. Bit 0
    // of the rest picks click or key, and other divisions of it pick the place or the key.
    const unsigned r = seed >> 8;
    XEvent e{};
    if (r % 2) {
      e.xbutton.type = ButtonPress;
      e.xbutton.window = window_;
      e.xbutton.root = DefaultRootWindow(dpy_);
      // An unknown size of 0 is replaced by 1, so the remainder never divides by zero and the
      // click lands at coordinate 0.
      e.xbutton.x = int(r / 2 % unsigned(w > 0 ? w : 1));
      e.xbutton.y = int(r / 4096 % unsigned(h > 0 ? h : 1));
      e.xbutton.button = Button1;
      e.xbutton.same_screen = True;
      XSendEvent(dpy_, window_, True, ButtonPressMask, &e);
      e.xbutton.type = ButtonRelease;
      e.xbutton.state = Button1Mask;
      XSendEvent(dpy_, window_, True, ButtonReleaseMask, &e);
    } else {
      e.xkey.type = KeyPress;
      e.xkey.window = window_;
      e.xkey.root = DefaultRootWindow(dpy_);
      e.xkey.same_screen = True;
      e.xkey.keycode = XKeysymToKeycode(dpy_, keys[r / 2 % (sizeof keys / sizeof keys[0])]);
      XSendEvent(dpy_, window_, True, KeyPressMask, &e);
      e.xkey.type = KeyRelease;
      XSendEvent(dpy_, window_, True, KeyReleaseMask, &e);
    }
  }
  // Waits until the server has handled all the events, not until the program has.
  XSync(dpy_, False);
}

// Also collects the exit status, which can be had only once: after the reaping call exitStatus_ is
// 0 or more, and later calls return false without waiting again. An end by signal 11 is stored as
// 139.
bool Session::Running() {
  if (program_ <= 0 || exitStatus_ >= 0) return false;
  int status = 0;
  pid_t r = waitpid(program_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == program_) exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

// Running() fills exitStatus_ as a side effect, so the value is ready when the loop ends. A
// program that was never started also gives -1.
int Session::WaitExit(int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Sleep(10);
  }
  return exitStatus_;
}

}  // namespace e2e
