// The real windows, through SDL2: windows whose client pixels are copied from their
// forms' surfaces into SDL's window surfaces, damaged rectangles only. On a
// high-density screen every client pixel becomes a block of scale x scale window
// pixels (rules in DisplayScale.h) and pointer positions are divided back. On a screen
// too small for the window, in full screen and in a window resized by the user, the
// picture is resampled to a fractional scale instead (Resample.h), again only where it
// changed. A window asked to open beside another is placed by WindowPlacement.h.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/Backend.h"
#include "platform/Damage.h"
#include "platform/DisplayScale.h"
#include "platform/Graphics.h"
#include "platform/Resample.h"
#include "platform/Shell.h"
#include "platform/WindowPlacement.h"

namespace {

// The window icon as icongen draws it: width, height, then the rows top to bottom as
// pixel words 0x00RRGGBB.
constexpr uint32_t kWindowIcon[] = {
#include "platform/WindowIcon.inc"
};

// Xft.dpi from the X resource database of the window's display, 0 if there is none.
double XftDpi(SDL_Window* window);
// The density of the window's X screen from its size in millimetres, 0 if unknown.
double XScreenDpi(SDL_Window* window);
// Keeps late protocol errors about a window being destroyed from ending the program.
void ToleratePeerWindowErrors();
// The socket of the window's X connection, -1 when it is not an X11 window.
int XConnectionFd(SDL_Window* window);
// The X window behind an SDL window, 0 when it is not an X11 one.
unsigned long XWindowOf(SDL_Window* window);
// Where the window's client area stands on the screen, asked of the X server: SDL's own
// figure waits for the window manager's move to come back as an event.
bool XClientOrigin(SDL_Window* window, int* x, int* y);
// The frame the window manager says it put round the window (_NET_FRAME_EXTENTS), read
// from the X server: SDL learns it from an event that may not have been taken in yet.
bool XFrameExtents(SDL_Window* window, int* top, int* left, int* bottom, int* right);
// The X window a window-system event says was destroyed, 0 for any other event.
unsigned long DestroyedXWindow(const SDL_Event& e);
// The X display of an SDL window (null when it is not X11), and a round trip to it, so
// that the errors of the requests before it arrive now.
void* XDisplayOf(SDL_Window* window);
void XRoundTrip(void* display);

// Drivers that show nothing: taken only when the user names one in SDL_VIDEODRIVER.
bool ShowsNothing(const char* driver) {
  return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
         SDL_strcmp(driver, "evdev") == 0;
}

// The drivers SDL may try when the user named none: every one that can show a window.
// Wayland without a runtime folder cannot connect, and its client library would say so
// on stderr, so it is left out then.
std::string DisplayDrivers() {
  std::string list;
  const bool runtimeDir = std::getenv("XDG_RUNTIME_DIR") != nullptr;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* d = SDL_GetVideoDriver(i);
    if (!d || ShowsNothing(d) || (!runtimeDir && SDL_strcmp(d, "wayland") == 0)) continue;
    if (!list.empty()) list += ',';
    list += d;
  }
  return list;
}

TKeyCode KeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return TKeyCode(vkA + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return TKeyCode(vk0 + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return TKeyCode(vkF1 + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return vkSpace;
    case SDLK_LEFT: return vkLeft;
    case SDLK_UP: return vkUp;
    case SDLK_RIGHT: return vkRight;
    case SDLK_DOWN: return vkDown;
    case SDLK_EQUALS:
    case SDLK_PLUS: return vkOemPlus;
    case SDLK_MINUS: return vkOemMinus;
    case SDLK_KP_PLUS: return vkAdd;
    case SDLK_KP_MINUS: return vkSubtract;
    case SDLK_LEFTBRACKET: return vkOemOpenBracket;
    case SDLK_RIGHTBRACKET: return vkOemCloseBracket;
    case SDLK_ESCAPE: return vkEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return vkReturn;
    default: return vkNone;
  }
}

// One window and what presenting to it needs.
struct TSdlWindow {
  SDL_Window* window = nullptr;
  SDL_Surface* wrap = nullptr;  // the form's pixels as SDL sees them (Wrap)
  uint32_t* direct = nullptr;   // the window frame buffer the form draws into, if it does
  TScaleMapping map;       // as the window shows the picture now
  TScaleMapping windowed;  // as it shows it out of full screen
  int clientWidth = 0, clientHeight = 0;
  bool fullScreen = false;
  bool beenFullScreen = false;  // its size may change under it from now on
  bool resizable = false;       // the user may change its size
  bool resized = false;         // shown at another size than it was made
  bool covering = false;        // full screen as a borderless window over the screen
  SDL_Point windowedAt{};       // where it stood before covering the screen
  uint32_t border = 0;          // around the picture in full screen, 0x00RRGGBB
  int laidOutWidth = -1, laidOutHeight = -1;  // the window surface map was made for
  bool repaintAll = false;      // the window surface is new: everything is drawn again
  TResampler resampler;
  SDL_Surface* scaled = nullptr;  // the resampled picture, for window surfaces not XRGB8888
  TCursor cursor = crDefault;
  unsigned long xWindow = 0;  // its X window, to know it when another client destroys it
  bool gone = false;          // destroyed from outside: nothing is shown there any more
};

class TSdlBackend : public IBackend {
 public:
  TSdlBackend() {
    // The program paces itself and draws in software; it must not keep the
    // screensaver away or take a GL context.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // A click on the not yet focused window is a click, not only a focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL would fall back to a driver that shows nothing, and the
    // program would run unseen for ever; such a driver is taken only when asked for.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool explicitDriver = asked != nullptr && *asked != '\0';
    if (!explicitDriver) {
      const std::string drivers = DisplayDrivers();
      SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
    }
    const char* display = std::getenv("DISPLAY");
    const std::string where = display && *display ? std::string("DISPLAY=") + display : "DISPLAY is not set";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "kelvorra: no display could be opened (%s; %s)\n", where.c_str(), SDL_GetError());
      return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!explicitDriver && (!driver || ShowsNothing(driver))) {
      std::fprintf(stderr, "kelvorra: no display could be opened (%s)\n", where.c_str());
      SDL_Quit();
      return;
    }
    ok_ = true;
    SDL_SetEventFilter(WatchCloses, this);
#if defined(__linux__)
    // Frames end at deadlines 10 ms apart; the kernel's default slack of 50 us on every
    // timed sleep would make each frame late by up to that much, a slow clock of 0.5 %.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  }

  ~TSdlBackend() override {
    for (size_t i = 0; i < windows_.size(); ++i) DestroyWindow(TWindowId(i));
    if (ok_) {
      SDL_SetEventFilter(nullptr, nullptr);
      SDL_Quit();
    }
  }

  TWindowId CreateWindow(const TWindowOptions& o) override {
    if (!ok_) return kNoWindow;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int pos = o.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* window = SDL_CreateWindow(o.title.c_str(), pos, pos, o.clientWidth, o.clientHeight, flags);
    if (!window) {
      std::fprintf(stderr, "kelvorra: cannot open the window: %s\n", SDL_GetError());
      return kNoWindow;
    }
    size_t id = 0;
    while (id < windows_.size() && windows_[id]) ++id;
    if (id == windows_.size()) windows_.emplace_back();
    windows_[id] = std::make_unique<TSdlWindow>();
    TSdlWindow& w = *windows_[id];
    w.window = window;
    w.resizable = o.resizable;
    w.border = o.background;
    ChooseScale(w, o);
    if (o.resizable) {
      // The filter scales down to a quarter at most.
      SDL_SetWindowMinimumSize(window, std::max(1, (o.clientWidth + 3) / 4), std::max(1, (o.clientHeight + 3) / 4));
    }
    if (TSdlWindow* anchor = Find(o.beside); anchor && anchor != &w && !anchor->gone) PlaceNextTo(w, *anchor);
    if (xfd_ < 0) {
      ToleratePeerWindowErrors();
      xfd_ = XConnectionFd(window);
    }
    // SDL makes nothing of a window another client destroys (xdotool, a window manager's
    // kill); its X events tell, and such a window is closed as its close button would.
    w.xWindow = XWindowOf(window);
    if (w.xWindow != 0) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (!arrow_) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (!hand_) hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    if (icon_.empty()) {  // no picture given yet: the program's own
      iconWidth_ = int(kWindowIcon[0]);
      iconHeight_ = int(kWindowIcon[1]);
      icon_.assign(kWindowIcon + 2, kWindowIcon + std::size(kWindowIcon));
    }
    ApplyIcon(w);
    return TWindowId(id);
  }

  void SetIcon(const TBitmap& picture) override {
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    iconWidth_ = picture.Width();
    iconHeight_ = picture.Height();
    icon_.clear();
    for (int y = 0; y < iconHeight_; ++y) icon_.insert(icon_.end(), picture.ScanLine(y), picture.ScanLine(y) + iconWidth_);
    for (auto& w : windows_)
      if (w) ApplyIcon(*w);
  }

  void ShowWindow(TWindowId id) override {
    TSdlWindow* w = Find(id);
    if (!w) return;
    const bool wasShown = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) != 0;
    SDL_ShowWindow(w->window);
    if (w->fullScreen && !wasShown) ApplyFullScreen(*w);
  }
  void RaiseWindow(TWindowId id) override {
    if (TSdlWindow* w = Find(id)) SDL_RaiseWindow(w->window);
  }
  void HideWindow(TWindowId id) override {
    if (TSdlWindow* w = Find(id)) SDL_HideWindow(w->window);
  }

  void DestroyWindow(TWindowId id) override {
    TSdlWindow* w = Find(id);
    if (!w) return;
    if (w->wrap) SDL_FreeSurface(w->wrap);
    if (w->scaled) SDL_FreeSurface(w->scaled);
    void* display = w->gone ? XDisplayOf(w->window) : nullptr;
    SDL_DestroyWindow(w->window);
    // Destroying a window that is gone is refused; the refusal must arrive while the
    // errors of peers are tolerated, not at SDL_Quit, where it would end the program.
    if (display) XRoundTrip(display);
    windows_[size_t(id)].reset();
    if (std::any_of(windows_.begin(), windows_.end(), [](const auto& p) { return p != nullptr; })) return;
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
    arrow_ = hand_ = nullptr;
    xfd_ = -1;
  }

  bool PollEvent(TBackendEvent& out) override {
    if (!ok_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, out)) {
        if (out.kind == TBackendEvent::Close) Forget(out.window);  // taken in its turn
        return true;
      }
    }
    return false;
  }

  bool TakeClose(TBackendEvent& out) override {
    if (!ok_) return false;
    SDL_PumpEvents();
    while (!closesAsked_.empty()) {
      const TAskedClose c = closesAsked_.front();
      closesAsked_.erase(closesAsked_.begin());
      TSdlWindow* w = Find(c.window);
      if (!w || w->gone) continue;
      if (c.destroyed) w->gone = true;
      out = TBackendEvent{};
      out.kind = TBackendEvent::Close;
      out.window = c.window;
      if (c.quit) SDL_FlushEvent(SDL_QUIT);
      return true;
    }
    return false;
  }

  bool WaitEvent(int64_t timeoutMicroseconds) override {
    if (!ok_) return false;
    if (timeoutMicroseconds <= 0) {
      SDL_PumpEvents();
      return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
    }
    const uint64_t deadline = SystemCounter() + uint64_t(timeoutMicroseconds) * 1000u;
    if (xfd_ >= 0) {
      // One sleep right to the deadline, to the nanosecond, ended early by anything the
      // window system sends: SDL's own wait counts in milliseconds, and a second sleep
      // for the rest would make every frame late twice. The pump first sends what is
      // still buffered (a cursor change) and takes in what a present's round trip left
      // in Xlib's queue; after it, whatever comes next arrives on the socket.
      SDL_PumpEvents();
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
      const uint64_t now = SystemCounter();
      if (now >= deadline) return false;
      const uint64_t left = deadline - now;
      pollfd p{xfd_, POLLIN, 0};
      const timespec ts{time_t(left / 1000000000u), long(left % 1000000000u)};
      return ppoll(&p, 1, &ts, nullptr) != 0;  // a signal too may have brought something
    }
    int64_t ms = timeoutMicroseconds / 1000;  // rounded down: never wait past the caller's bound
    if (ms > INT_MAX) ms = INT_MAX;
    if (ms > 0 && SDL_WaitEventTimeout(nullptr, int(ms)) == 1) return true;
    // The part below a millisecond is slept too, so a frame loop waiting for its bound
    // does not spin through it; input that arrives meanwhile waits less than that.
    const uint64_t now = SystemCounter();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    if (now < deadline) {
      const uint64_t left = deadline - now;
      timespec ts{time_t(left / 1000000000u), long(left % 1000000000u)};
      nanosleep(&ts, nullptr);
    }
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
  }

  uint32_t* DirectSurface(TWindowId id, int* pitchWords) override {
    TSdlWindow* w = Find(id);
    if (!w || w->map.scale > 1 || w->map.Fractional() || w->fullScreen || w->resized) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(w->window);
    if (!s || s->format->format != SDL_PIXELFORMAT_RGB888 || s->pitch % 4 != 0 || SDL_MUSTLOCK(s)) return nullptr;
    w->direct = static_cast<uint32_t*>(s->pixels);
    *pitchWords = s->pitch / 4;
    return w->direct;
  }

  void Present(TWindowId id, const TBitmap& surface, const TRect* rects, int count) override {
    TSdlWindow* w = Find(id);
    if (!w || w->gone || count <= 0 || surface.Width() <= 0 || surface.Height() <= 0) return;
    if (w->direct != nullptr && surface.ScanLine(0) == w->direct) {
      // The form draws straight into the window's frame buffer: only tell what changed.
      rects_.clear();
      const TRect bounds = Rect(0, 0, surface.Width(), surface.Height());
      for (int i = 0; i < count; ++i) {
        const TRect r = Intersect(rects[i], bounds);
        if (!r.IsEmpty()) rects_.push_back(SDL_Rect{r.Left, r.Top, r.Width(), r.Height()});
      }
      if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(w->window, rects_.data(), int(rects_.size()));
      return;
    }
    SDL_Surface* dst = SDL_GetWindowSurface(w->window);
    if (!dst) return;
    if (dst->w != w->laidOutWidth || dst->h != w->laidOutHeight) LayOut(*w, dst->w, dst->h);
    if (w->repaintAll) {
      PresentAll(*w, surface, dst);
      return;
    }
    if (w->map.Fractional()) {
      PresentResampled(*w, surface, rects, count, dst);
      return;
    }
    if (w->map.scale > 1 || w->map.offsetX != 0 || w->map.offsetY != 0) {
      PresentScaled(*w, surface, rects, count, dst);
      return;
    }
    // The form's pixel words are 0x00RRGGBB, which is XRGB8888 in SDL's terms: a window
    // surface of that format takes the rows straight, any other goes through SDL's blit.
    // Only the damaged rectangles are copied, and nothing is allocated per frame.
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    SDL_Surface* src = direct ? nullptr : Wrap(*w, surface);
    if (!direct && !src) return;
    if (direct && SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    rects_.clear();
    TRect bounds = Rect(0, 0, std::min(surface.Width(), dst->w), std::min(surface.Height(), dst->h));
    for (int i = 0; i < count; ++i) {
      TRect r = Intersect(rects[i], bounds);
      if (r.IsEmpty()) continue;
      SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
      if (direct) {
        auto* out = static_cast<uint8_t*>(dst->pixels);
        for (int y = r.Top; y < r.Bottom; ++y)
          std::memcpy(out + size_t(y) * size_t(dst->pitch) + size_t(r.Left) * 4, surface.ScanLine(y) + r.Left,
                      size_t(r.Width()) * 4);
      } else {
        SDL_Rect dr = sr;
        SDL_BlitSurface(src, &sr, dst, &dr);
      }
      rects_.push_back(sr);
    }
    if (direct && SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(w->window, rects_.data(), int(rects_.size()));
  }

  bool WantsMarks(TWindowId id) override {
    const TSdlWindow* w = Find(id);
    return w != nullptr && w->map.Fractional();
  }

  void PresentMarked(TWindowId id, const TBitmap& surface, const TRect* rects, int count,
                     const TDamage& marks) override {
    TSdlWindow* w = Find(id);
    SDL_Surface* dst = w != nullptr && !w->gone && w->map.Fractional() && !w->repaintAll &&
                                   !(w->direct != nullptr && surface.ScanLine(0) == w->direct)
                           ? SDL_GetWindowSurface(w->window)
                           : nullptr;
    if (dst == nullptr || count <= 0 || !marks.MarksComplete() || dst->w != w->laidOutWidth || dst->h != w->laidOutHeight ||
        surface.Width() <= 0 || marks.MarkedRows() != surface.Height() || marks.MarkWords() * 512 < surface.Width()) {
      Present(id, surface, rects, count);
      return;
    }
    // The marks say, row by row, which of the rectangles' pixels changed; resampling
    // costs by the pixel it reads and writes, so only those and what they reach are made.
    const TScaleMapping& m = w->map;
    w->resampler.Configure(surface.Width(), surface.Height(), m.imageWidth, m.imageHeight);
    const TRect visible = Rect(0, 0, std::min(m.imageWidth, dst->w - m.offsetX), std::min(m.imageHeight, dst->h - m.offsetY));
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    if (!direct && !ScaledPicture(*w)) return;
    if (direct && SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    const TColumnMarks columns{marks.Marks(0), marks.MarkWords(), marks.MarkedRows()};
    shown_.clear();
    if (direct) {
      uint32_t* origin = static_cast<uint32_t*>(dst->pixels) + ptrdiff_t(m.offsetY) * (dst->pitch / 4) + m.offsetX;
      w->resampler.RenderMarked(surface.ScanLine(0), surface.RowPitch(), origin, dst->pitch / 4, columns, visible, shown_);
    } else {
      w->resampler.RenderMarked(surface.ScanLine(0), surface.RowPitch(), static_cast<uint32_t*>(w->scaled->pixels),
                                w->scaled->pitch / 4, columns, visible, shown_);
    }
    rects_.clear();
    for (const TRect& o : shown_) {
      SDL_Rect sr{o.Left, o.Top, o.Width(), o.Height()};
      SDL_Rect dr{o.Left + m.offsetX, o.Top + m.offsetY, o.Width(), o.Height()};
      if (!direct) SDL_BlitSurface(w->scaled, &sr, dst, &dr);
      rects_.push_back(dr);
    }
    if (direct && SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(w->window, rects_.data(), int(rects_.size()));
  }

  // An SDL view of the form's pixels, made again only when they move or change size.
  static SDL_Surface* Wrap(TSdlWindow& w, const TBitmap& surface) {
    const void* pixels = surface.ScanLine(0);
    if (w.wrap && (w.wrap->pixels != pixels || w.wrap->w != surface.Width() || w.wrap->h != surface.Height())) {
      SDL_FreeSurface(w.wrap);
      w.wrap = nullptr;
    }
    if (!w.wrap) {
      w.wrap = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), surface.Width(), surface.Height(), 32,
                                                  surface.RowPitch() * 4, SDL_PIXELFORMAT_RGB888);
      if (w.wrap) SDL_SetSurfaceBlendMode(w.wrap, SDL_BLENDMODE_NONE);
    }
    return w.wrap;
  }

  void PresentScaled(TSdlWindow& w, const TBitmap& surface, const TRect* rects, int count, SDL_Surface* dst,
                     bool update = true) {
    const int k = w.map.scale;
    const int ox = w.map.offsetX, oy = w.map.offsetY;
    rects_.clear();
    TRect bounds = Rect(0, 0, std::min(surface.Width(), std::max(0, dst->w - ox) / k),
                        std::min(surface.Height(), std::max(0, dst->h - oy) / k));
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    if (direct && SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    for (int i = 0; i < count; ++i) {
      TRect r = Intersect(rects[i], bounds);
      if (r.IsEmpty()) continue;
      TRect wr = w.map.ToWindow(r);
      SDL_Rect sr{wr.Left + ox, wr.Top + oy, wr.Width(), wr.Height()};
      if (direct) {
        uint32_t* origin = static_cast<uint32_t*>(dst->pixels) + ptrdiff_t(oy) * (dst->pitch / 4) + ox;
        ScaledCopy(surface.ScanLine(0), surface.RowPitch(), origin, dst->pitch / 4, r, k);
      } else {
        SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, sr.w, sr.h, 32, SDL_PIXELFORMAT_RGB888);
        if (!tmp) continue;
        ScaledCopy(surface.ScanLine(r.Top) + r.Left, surface.RowPitch(), static_cast<uint32_t*>(tmp->pixels),
                   tmp->pitch / 4, Rect(0, 0, r.Width(), r.Height()), k);
        SDL_SetSurfaceBlendMode(tmp, SDL_BLENDMODE_NONE);
        SDL_Rect dr = sr;
        SDL_BlitSurface(tmp, nullptr, dst, &dr);
        SDL_FreeSurface(tmp);
      }
      rects_.push_back(sr);
    }
    if (direct && SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (update && !rects_.empty()) SDL_UpdateWindowSurfaceRects(w.window, rects_.data(), int(rects_.size()));
  }

  // Fractional: each damaged rectangle, widened by the filter's reach, is resampled
  // from the form's pixels into the window (or into the kept scaled picture, which is
  // then blitted).
  void PresentResampled(TSdlWindow& w, const TBitmap& surface, const TRect* rects, int count, SDL_Surface* dst,
                        bool update = true) {
    const TScaleMapping& m = w.map;
    w.resampler.Configure(surface.Width(), surface.Height(), m.imageWidth, m.imageHeight);
    const TRect visible = Rect(0, 0, std::min(m.imageWidth, dst->w - m.offsetX), std::min(m.imageHeight, dst->h - m.offsetY));
    const TRect sourceBounds = Rect(0, 0, surface.Width(), surface.Height());
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    if (!direct && !ScaledPicture(w)) return;
    if (direct && SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    rects_.clear();
    for (int i = 0; i < count; ++i) {
      const TRect o = Intersect(w.resampler.Affected(Intersect(rects[i], sourceBounds)), visible);
      if (o.IsEmpty()) continue;
      SDL_Rect sr{o.Left, o.Top, o.Width(), o.Height()};
      SDL_Rect dr{o.Left + m.offsetX, o.Top + m.offsetY, o.Width(), o.Height()};
      if (direct) {
        uint32_t* origin = static_cast<uint32_t*>(dst->pixels) + ptrdiff_t(m.offsetY) * (dst->pitch / 4) + m.offsetX;
        w.resampler.Render(surface.ScanLine(0), surface.RowPitch(), origin, dst->pitch / 4, o);
      } else {
        w.resampler.Render(surface.ScanLine(0), surface.RowPitch(), static_cast<uint32_t*>(w.scaled->pixels),
                           w.scaled->pitch / 4, o);
        SDL_BlitSurface(w.scaled, &sr, dst, &dr);
      }
      rects_.push_back(dr);
    }
    if (direct && SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (update && !rects_.empty()) SDL_UpdateWindowSurfaceRects(w.window, rects_.data(), int(rects_.size()));
  }

  static SDL_Surface* ScaledPicture(TSdlWindow& w) {
    if (w.scaled && (w.scaled->w != w.map.imageWidth || w.scaled->h != w.map.imageHeight)) {
      SDL_FreeSurface(w.scaled);
      w.scaled = nullptr;
    }
    if (!w.scaled) {
      w.scaled = SDL_CreateRGBSurfaceWithFormat(0, w.map.imageWidth, w.map.imageHeight, 32, SDL_PIXELFORMAT_RGB888);
      if (w.scaled) SDL_SetSurfaceBlendMode(w.scaled, SDL_BLENDMODE_NONE);
    }
    return w.scaled;
  }

  // A new window surface: the border, then the whole picture.
  void PresentAll(TSdlWindow& w, const TBitmap& surface, SDL_Surface* dst) {
    w.repaintAll = false;
    const TScaleMapping& m = w.map;
    const bool border = m.offsetX > 0 || m.offsetY > 0 || m.PictureWidth(surface.Width()) < dst->w ||
                        m.PictureHeight(surface.Height()) < dst->h;
    if (border)
      SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, uint8_t(w.border >> 16), uint8_t(w.border >> 8), uint8_t(w.border)));
    const TRect all = Rect(0, 0, surface.Width(), surface.Height());
    // With a border the whole surface goes out once, picture and all.
    if (m.Fractional()) {
      PresentResampled(w, surface, &all, 1, dst, !border);
    } else {
      PresentScaled(w, surface, &all, 1, dst, !border);
    }
    if (border) SDL_UpdateWindowSurface(w.window);
  }

  // The mapping for a window surface of width x height: full screen, and a window the
  // user resized, centre the largest picture that fits; a window at the size it was made
  // shows its own. A window that has been in full screen or resized is drawn again whole
  // whenever its size changes.
  static void LayOut(TSdlWindow& w, int width, int height) {
    w.laidOutWidth = width;
    w.laidOutHeight = height;
    const bool ownSize = width == w.windowed.PictureWidth(w.clientWidth) && height == w.windowed.PictureHeight(w.clientHeight);
    if (!w.fullScreen && !ownSize && w.resizable) w.resized = true;
    if (w.fullScreen || (w.resizable && !ownSize)) {
      w.map = TScaleMapping::Centred(w.clientWidth, w.clientHeight, width, height);
      if (w.map.Fractional() && w.map.imageWidth < w.clientWidth * kMinFitScale) {
        // Smaller than the filter reaches (a window manager may ignore the minimum size):
        // the picture is cut instead.
        w.map = TScaleMapping::For(w.clientWidth, w.clientHeight, kMinFitScale);
      }
    } else {
      w.map = w.windowed;
    }
    if (w.beenFullScreen || w.resized) w.repaintAll = true;
  }

  // Beside the anchor window, both taken with the anchor's frame (the new window has
  // none yet: the window manager frames it when it is shown, the same way).
  static void PlaceNextTo(TSdlWindow& w, TSdlWindow& anchor) {
    int ax = 0, ay = 0;
    if (!XClientOrigin(anchor.window, &ax, &ay)) SDL_GetWindowPosition(anchor.window, &ax, &ay);
    int aw = 0, ah = 0, ww = 0, wh = 0;
    SDL_GetWindowSize(anchor.window, &aw, &ah);
    SDL_GetWindowSize(w.window, &ww, &wh);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(anchor.window, &top, &left, &bottom, &right) != 0 || top + left + bottom + right == 0) {
      top = left = bottom = right = 0;
      XFrameExtents(anchor.window, &top, &left, &bottom, &right);
    }
    const int display = std::max(0, SDL_GetWindowDisplayIndex(anchor.window));
    SDL_Rect usable{};
    TRect work{};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) work = Rect(usable.x, usable.y, usable.x + usable.w, usable.y + usable.h);
    const TRect outer = Rect(ax - left, ay - top, ax + aw + right, ay + ah + bottom);
    const TPoint p = PlaceBeside(work, outer, ww + left + right, wh + top + bottom);
    // A window not yet shown is placed by its frame's corner under a window manager
    // (north-west gravity), by its client area's without one; both are p.
    SDL_SetWindowPosition(w.window, p.X, p.Y);
  }

  void SetFullScreen(TWindowId id, bool on, uint32_t border) override {
    TSdlWindow* w = Find(id);
    if (!w || w->fullScreen == on) return;
    w->fullScreen = on;
    w->beenFullScreen = true;
    w->border = border;
    w->direct = nullptr;  // the form has taken its pixels back
    ApplyFullScreen(*w);
    int width = 0, height = 0;
    SDL_GetWindowSize(w->window, &width, &height);
    LayOut(*w, width, height);
    w->laidOutWidth = -2;  // the surface's real size decides at the next present
  }

  // A window manager is asked for full screen; without one (nothing framed the window)
  // nobody would grant it, so the window itself goes borderless over the whole screen.
  // A hidden window gets it when shown.
  static void ApplyFullScreen(TSdlWindow& w) {
    if ((SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN) == 0) return;
    if (!w.fullScreen) {
      if (w.covering) {
        w.covering = false;
        SDL_SetWindowSize(w.window, w.windowed.PictureWidth(w.clientWidth), w.windowed.PictureHeight(w.clientHeight));
        SDL_SetWindowPosition(w.window, w.windowedAt.x, w.windowedAt.y);
        SDL_SetWindowBordered(w.window, SDL_TRUE);
      } else {
        SDL_SetWindowFullscreen(w.window, 0);
      }
      return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    const bool framed = SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0 &&
                        top + left + bottom + right > 0;
    SDL_Rect screen{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(w.window));
    if (framed || SDL_GetDisplayBounds(display, &screen) != 0) {
      SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    w.covering = true;
    SDL_GetWindowPosition(w.window, &w.windowedAt.x, &w.windowedAt.y);
    SDL_SetWindowBordered(w.window, SDL_FALSE);
    SDL_SetWindowPosition(w.window, screen.x, screen.y);
    SDL_SetWindowSize(w.window, screen.w, screen.h);
  }

  // SDL has one pointer shape for all windows: a window's own is put on when the pointer
  // is over it (or over none of ours) and again whenever the pointer comes in.
  void SetCursor(TWindowId id, TCursor c) override {
    TSdlWindow* w = Find(id);
    if (!w) return;
    w->cursor = c;
    SDL_Window* focus = SDL_GetMouseFocus();
    if (focus == nullptr || focus == w->window) ApplyCursor(c);
  }

  bool OpenUrl(const std::string& url) override { return LaunchUrlOpener(url); }

  uint32_t TickCount() override { return SystemTickCount(); }
  uint64_t Counter() override { return SystemCounter(); }

 private:
  TSdlWindow* Find(TWindowId id) {
    if (id < 0 || size_t(id) >= windows_.size()) return nullptr;
    return windows_[size_t(id)].get();
  }

  // Our number of the SDL window an event names; kNoWindow for one already gone.
  TWindowId IdOf(Uint32 sdlId) const {
    SDL_Window* sw = SDL_GetWindowFromID(sdlId);
    if (!sw) return kNoWindow;
    for (size_t i = 0; i < windows_.size(); ++i)
      if (windows_[i] && windows_[i]->window == sw) return TWindowId(i);
    return kNoWindow;
  }

  void ApplyCursor(TCursor c) {
    SDL_Cursor* want = c == crHandPoint ? hand_ : arrow_;
    if (want) SDL_SetCursor(want);
  }

  // The window was made at its client size; at a scale above 1 it grows and is centred
  // again before it is first shown. Only X11 is scaled here: other window systems scale
  // windows themselves.
  static void ChooseScale(TSdlWindow& w, const TWindowOptions& o) {
    w.map.scale = 1;
    w.windowed = w.map;
    w.clientWidth = o.clientWidth;
    w.clientHeight = o.clientHeight;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    TScaleInputs in;
    in.gdkScale = std::getenv("GDK_SCALE");
    in.qtScaleFactor = std::getenv("QT_SCALE_FACTOR");
    in.xftDpi = XftDpi(w.window);
    int display = SDL_GetWindowDisplayIndex(w.window);
    if (display < 0) display = 0;
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0) in.displayDpi = hdpi;
    in.serverDpi = XScreenDpi(w.window);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
      in.usableWidth = usable.w;
      in.usableHeight = usable.h;
    }
    in.clientWidth = o.clientWidth;
    in.clientHeight = o.clientHeight;
    w.map.scale = ChooseDisplayScale(in);
    if (w.map.scale == 1) {
      // Too large for the screen even at 96 dpi: scaled down, filtered, to fit with its frame.
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
        in.frameWidth = left + right;
        in.frameHeight = top + bottom;
      } else {
        in.frameWidth = kFrameAllowanceWidth;
        in.frameHeight = kFrameAllowanceHeight;
      }
      const double f = FitDownScale(in);
      if (f >= 1) {
        w.windowed = w.map;
        return;
      }
      w.map = TScaleMapping::For(o.clientWidth, o.clientHeight, f);
    }
    w.windowed = w.map;
    SDL_SetWindowSize(w.window, w.map.PictureWidth(o.clientWidth), w.map.PictureHeight(o.clientHeight));
    if (o.centred)
      SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }

  void ApplyIcon(TSdlWindow& w) {
    if (icon_.empty()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon_.data(), iconWidth_, iconHeight_, 32, iconWidth_ * 4,
                                                        SDL_PIXELFORMAT_RGB888);
    if (!s) return;
    SDL_SetWindowIcon(w.window, s);  // SDL keeps its own copy
    SDL_FreeSurface(s);
  }

  static TShiftState Shift(SDL_Keymod m) {
    TShiftState s = 0;
    if (m & KMOD_SHIFT) s |= ssShift;
    if (m & KMOD_ALT) s |= ssAlt;
    if (m & KMOD_CTRL) s |= ssCtrl;
    Uint32 b = SDL_GetMouseState(nullptr, nullptr);
    if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) s |= ssLeft;
    if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) s |= ssRight;
    if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) s |= ssMiddle;
    return s;
  }
  static TShiftState Shift() { return Shift(SDL_GetModState()); }

  static bool Button(Uint8 sdl, TMouseButton& b) {
    switch (sdl) {
      case SDL_BUTTON_LEFT: b = mbLeft; return true;
      case SDL_BUTTON_RIGHT: b = mbRight; return true;
      case SDL_BUTTON_MIDDLE: b = mbMiddle; return true;
      default: return false;
    }
  }

  // Fills out.window from the SDL window the event names; false for one not ours.
  bool For(Uint32 sdlId, TBackendEvent& out, TSdlWindow*& w) {
    out.window = IdOf(sdlId);
    w = Find(out.window);
    return w != nullptr;
  }

  static void SetPoint(const TSdlWindow& w, int x, int y, TBackendEvent& out) {
    const TPoint p = w.map.ToClient(TPoint{x, y});
    out.x = p.X;
    out.y = p.Y;
  }

  // While a button is held, the pointer belongs to the window it was pressed in. SDL,
  // holding the pointer then, names whichever of our windows lies under it by position
  // alone, even one beneath the pressed window: such motion and the release go back to the
  // pressed window, in its coordinates, or the press's control would never see them.
  void KeepPressWindow(Uint32& sdlId, Sint32& x, Sint32& y) {
    if (heldButtons_ == 0 || sdlId == pressWindow_) return;
    SDL_Window* from = SDL_GetWindowFromID(sdlId);
    SDL_Window* to = SDL_GetWindowFromID(pressWindow_);
    if (!from || !to) return;
    int fx = 0, fy = 0, tx = 0, ty = 0;
    SDL_GetWindowPosition(from, &fx, &fy);
    SDL_GetWindowPosition(to, &tx, &ty);
    x += fx - tx;
    y += fy - ty;
    sdlId = pressWindow_;
  }

  bool Translate(const SDL_Event& e, TBackendEvent& out) {
    out = TBackendEvent{};
    TSdlWindow* w = nullptr;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        Uint32 id = e.button.windowID;
        Sint32 x = e.button.x, y = e.button.y;
        const uint32_t bit = 1u << (e.button.button & 31);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          if (heldButtons_ == 0) pressWindow_ = id;
          heldButtons_ |= bit;
        } else {
          KeepPressWindow(id, x, y);
          heldButtons_ &= ~bit;
        }
        if (!Button(e.button.button, out.button) || !For(id, out, w)) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? TBackendEvent::MouseDown : TBackendEvent::MouseUp;
        SetPoint(*w, x, y, out);
        out.shift = Shift();
        return true;
      }
      case SDL_MOUSEMOTION: {
        Uint32 id = e.motion.windowID;
        Sint32 x = e.motion.x, y = e.motion.y;
        KeepPressWindow(id, x, y);
        if (!For(id, out, w)) return false;
        out.kind = TBackendEvent::MouseMove;
        SetPoint(*w, x, y, out);
        out.shift = Shift();
        return true;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.y == 0 || !For(e.wheel.windowID, out, w)) return false;
        out.kind = TBackendEvent::MouseWheel;
        out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        int px = e.wheel.mouseX, py = e.wheel.mouseY;
#else
        int px = 0, py = 0;
        SDL_GetMouseState(&px, &py);
#endif
        SetPoint(*w, px, py, out);
        out.shift = Shift();
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.key = KeyOf(e.key.keysym.sym);
        if (out.key == vkNone || !For(e.key.windowID, out, w)) return false;
        out.kind = e.type == SDL_KEYDOWN ? TBackendEvent::KeyDown : TBackendEvent::KeyUp;
        out.repeat = e.type == SDL_KEYDOWN && e.key.repeat != 0;
        out.shift = Shift(SDL_Keymod(e.key.keysym.mod));
        return true;
      case SDL_WINDOWEVENT:
        if (!For(e.window.windowID, out, w)) return false;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_ENTER: ApplyCursor(w->cursor); return false;
          case SDL_WINDOWEVENT_LEAVE: out.kind = TBackendEvent::MouseLeave; return true;
          case SDL_WINDOWEVENT_EXPOSED: out.kind = TBackendEvent::Expose; return true;
          case SDL_WINDOWEVENT_CLOSE: out.kind = TBackendEvent::Close; return true;
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL frees the old frame buffer at the next request for it; the form must
            // have taken its pixels back by then. A window in or out of full screen, or
            // resized by the user, is laid out again for its new size and shown whole.
            if (w->direct == nullptr) {
              if (!w->beenFullScreen && !w->resizable) return false;
              LayOut(*w, e.window.data1, e.window.data2);
              w->laidOutWidth = -2;
              out.kind = TBackendEvent::Expose;
              return true;
            }
            w->direct = nullptr;
            out.kind = TBackendEvent::SurfaceLost;
            return true;
          default: return false;
        }
      case SDL_QUIT:  // also what SDL makes of SIGINT and SIGTERM: the main window closes
        out.kind = TBackendEvent::Close;
        out.window = 0;
        return true;
      default:
        return false;
    }
  }

  // Every close SDL queues (a window's close, one destroyed from outside, the quit SIGINT
  // and SIGTERM make) is noted as it is queued, even into a full queue, so TakeClose can
  // hand it out ahead of whatever input lies before it. The window system's own events
  // are only looked at here, never queued: they would take half of SDL's queue.
  struct TAskedClose {
    TWindowId window;
    bool destroyed, quit;
  };
  std::vector<TAskedClose> closesAsked_;
  static int SDLCALL WatchCloses(void* self, SDL_Event* e) {
    auto* b = static_cast<TSdlBackend*>(self);
    if (e->type == SDL_QUIT) {
      b->closesAsked_.push_back({0, false, true});
    } else if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_CLOSE) {
      const TWindowId id = b->IdOf(e->window.windowID);
      if (id != kNoWindow) b->closesAsked_.push_back({id, false, false});
    } else if (const unsigned long x = DestroyedXWindow(*e); x != 0) {
      for (size_t i = 0; i < b->windows_.size(); ++i)
        if (b->windows_[i] && b->windows_[i]->xWindow == x) b->closesAsked_.push_back({TWindowId(i), true, false});
    }
    return e->type != SDL_SYSWMEVENT;
  }
  void Forget(TWindowId window) {
    closesAsked_.erase(std::remove_if(closesAsked_.begin(), closesAsked_.end(),
                                      [&](const TAskedClose& c) { return c.window == window; }),
                       closesAsked_.end());
  }

  bool ok_ = false;
  std::vector<std::unique_ptr<TSdlWindow>> windows_;  // by our number; null where free
  // The window the held buttons went down in, and which of them are held (bit per SDL button).
  Uint32 pressWindow_ = 0;
  uint32_t heldButtons_ = 0;
  std::vector<SDL_Rect> rects_;  // kept between presents: no allocation per frame
  std::vector<TRect> shown_;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
  std::vector<uint32_t> icon_;  // 0x00RRGGBB rows
  int iconWidth_ = 0, iconHeight_ = 0;
  int xfd_ = -1;  // the X connection, when the windows are X11 ones
};

}  // namespace

std::unique_ptr<IBackend> CreateSdlBackend() { return std::make_unique<TSdlBackend>(); }

#include <SDL_syswm.h>
#include <dlfcn.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace {

// Xlib's names (Expose, Bool, ...) clash with ours, so its headers come in only here.
// Xlib is reached through the copy SDL has already loaded, so the program does not
// link it itself. ask(display, xlib) answers from the window's display; 0 without one.
template <class TAsk>
double AskXlib(SDL_Window* window, TAsk ask) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return 0;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return 0;
  const double answer = ask(info.info.x11.display, xlib);
  dlclose(xlib);
  return answer;
#else
  (void)window;
  (void)ask;
  return 0;
#endif
}

double XftDpi(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return AskXlib(window, [](Display* d, void* xlib) {
    using TGetDefault = char* (*)(Display*, const char*, const char*);
    auto getDefault = reinterpret_cast<TGetDefault>(dlsym(xlib, "XGetDefault"));
    const char* v = getDefault ? getDefault(d, "Xft", "dpi") : nullptr;
    return v ? ParseScaleNumber(v).value_or(0) : 0.0;
  });
#else
  (void)window;
  return 0;
#endif
}

double XScreenDpi(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return AskXlib(window, [](Display* d, void* xlib) {
    using TScreenOf = int (*)(Display*);
    using TMeasure = int (*)(Display*, int);
    auto defaultScreen = reinterpret_cast<TScreenOf>(dlsym(xlib, "XDefaultScreen"));
    auto width = reinterpret_cast<TMeasure>(dlsym(xlib, "XDisplayWidth"));
    auto widthMM = reinterpret_cast<TMeasure>(dlsym(xlib, "XDisplayWidthMM"));
    if (!defaultScreen || !width || !widthMM) return 0.0;
    const int screen = defaultScreen(d);
    return DpiFromMillimetres(width(d, screen), widthMM(d, screen));
  });
#else
  (void)window;
  return 0;
#endif
}

int XConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return -1;
  return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
  return -1;
#endif
}

unsigned long XWindowOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
#else
  (void)window;
  return 0;
#endif
}

bool XClientOrigin(SDL_Window* window, int* x, int* y) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const unsigned long xwindow = XWindowOf(window);
  if (xwindow == 0) return false;
  int rx = 0, ry = 0;
  const double ok = AskXlib(window, [&](Display* d, void* xlib) {
    using TRoot = Window (*)(Display*);
    using TTranslate = int (*)(Display*, Window, Window, int, int, int*, int*, Window*);
    auto root = reinterpret_cast<TRoot>(dlsym(xlib, "XDefaultRootWindow"));
    auto translate = reinterpret_cast<TTranslate>(dlsym(xlib, "XTranslateCoordinates"));
    Window child = 0;
    return root && translate && translate(d, Window(xwindow), root(d), 0, 0, &rx, &ry, &child) ? 1.0 : 0.0;
  });
  if (ok == 0) return false;
  *x = rx;
  *y = ry;
  return true;
#else
  (void)window;
  (void)x;
  (void)y;
  return false;
#endif
}

bool XFrameExtents(SDL_Window* window, int* top, int* left, int* bottom, int* right) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const unsigned long xwindow = XWindowOf(window);
  if (xwindow == 0) return false;
  long e[4] = {};  // left, right, top, bottom
  const double ok = AskXlib(window, [&](Display* d, void* xlib) {
    using TIntern = Atom (*)(Display*, const char*, int);
    using TGet = int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                         unsigned char**);
    using TFree = int (*)(void*);
    auto intern = reinterpret_cast<TIntern>(dlsym(xlib, "XInternAtom"));
    auto get = reinterpret_cast<TGet>(dlsym(xlib, "XGetWindowProperty"));
    auto release = reinterpret_cast<TFree>(dlsym(xlib, "XFree"));
    if (!intern || !get || !release) return 0.0;
    const Atom extents = intern(d, "_NET_FRAME_EXTENTS", 1);
    if (extents == 0) return 0.0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = get(d, Window(xwindow), extents, 0, 4, 0, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                          Success &&
                      data && format == 32 && count == 4;
    if (read) std::memcpy(e, data, sizeof e);  // format 32 comes as longs
    if (data) release(data);
    return read ? 1.0 : 0.0;
  });
  if (ok == 0) return false;
  *left = int(e[0]);
  *right = int(e[1]);
  *top = int(e[2]);
  *bottom = int(e[3]);
  return true;
#else
  (void)window;
  (void)top;
  (void)left;
  (void)bottom;
  (void)right;
  return false;
#endif
}

unsigned long DestroyedXWindow(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const SDL_SysWMmsg* m = e.syswm.msg;
  if (e.type != SDL_SYSWMEVENT || !m || m->subsystem != SDL_SYSWM_X11) return 0;
  return m->msg.x11.event.type == DestroyNotify ? m->msg.x11.event.xdestroywindow.window : 0;
#else
  (void)e;
  return 0;
#endif
}

void* XDisplayOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
#else
  (void)window;
  return nullptr;
#endif
}

void XRoundTrip(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using TSync = int (*)(Display*, int);
  if (auto sync = reinterpret_cast<TSync>(dlsym(xlib, "XSync"))) sync(static_cast<Display*>(display), 0);
  dlclose(xlib);
#else
  (void)display;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
#endif

// SDL wakes its own event wait with a message sent to the window over a second
// connection; when the window is destroyed right after a close, the server may reject
// that message, and Xlib's default handler would end the program with status 1 while it
// shuts down. Such an error is harmless, so it is ignored.
void ToleratePeerWindowErrors() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (std::strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") != 0) return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using THandler = int (*)(Display*, XErrorEvent*);
  using TSetHandler = THandler (*)(THandler);
  if (auto set = reinterpret_cast<TSetHandler>(dlsym(xlib, "XSetErrorHandler"))) set(IgnoreXError);
  dlclose(xlib);
#endif
}

}  // namespace
