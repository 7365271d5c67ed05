// The real window, through SDL2: a fixed-size window whose client pixels are copied
// from the form's surface into SDL's window surface, damaged rectangles only. On a
// high-density screen every client pixel becomes a block of scale x scale window
// pixels (rules in DisplayScale.h) and pointer positions are divided back.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <poll.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/Backend.h"
#include "platform/DisplayScale.h"
#include "platform/Graphics.h"
#include "platform/Shell.h"

namespace {

// The window icon as icongen draws it: width, height, then the rows top to bottom as
// pixel words 0x00RRGGBB.
constexpr uint32_t kWindowIcon[] = {
#include "../../packaging/icons/kelvorra-window-icon.inc"
};

// Xft.dpi from the X resource database of the window's display, 0 if there is none.
double XftDpi(SDL_Window* window);
// Keeps late protocol errors about a window being destroyed from ending the program.
void ToleratePeerWindowErrors();
// The socket of the window's X connection, -1 when it is not an X11 window.
int XConnectionFd(SDL_Window* window);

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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "kelvorra: no window system: %s\n", SDL_GetError());
      return;
    }
    ok_ = true;
#if defined(__linux__)
    // Frames end at deadlines 10 ms apart; the kernel's default slack of 50 us on every
    // timed sleep would make each frame late by up to that much, a slow clock of 0.5 %.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  }

  ~TSdlBackend() override {
    DestroyWindow();
    if (ok_) SDL_Quit();
  }

  bool CreateWindow(const TWindowOptions& o) override {
    if (!ok_ || window_) return window_ != nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int pos = o.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    window_ = SDL_CreateWindow(o.title.c_str(), pos, pos, o.clientWidth, o.clientHeight, flags);
    if (!window_) {
      std::fprintf(stderr, "kelvorra: cannot open the window: %s\n", SDL_GetError());
      return false;
    }
    ChooseScale(o);
    ToleratePeerWindowErrors();
    xfd_ = XConnectionFd(window_);
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    if (icon_.empty()) {  // no picture given yet: the program's own
      iconWidth_ = int(kWindowIcon[0]);
      iconHeight_ = int(kWindowIcon[1]);
      icon_.assign(kWindowIcon + 2, kWindowIcon + std::size(kWindowIcon));
    }
    ApplyIcon();
    return true;
  }

  void SetIcon(const TBitmap& picture) override {
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    iconWidth_ = picture.Width();
    iconHeight_ = picture.Height();
    icon_.clear();
    for (int y = 0; y < iconHeight_; ++y) icon_.insert(icon_.end(), picture.ScanLine(y), picture.ScanLine(y) + iconWidth_);
    ApplyIcon();
  }

  void ShowWindow() override {
    if (window_) SDL_ShowWindow(window_);
  }
  void HideWindow() override {
    if (window_) SDL_HideWindow(window_);
  }

  void DestroyWindow() override {
    if (!window_) return;
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
    arrow_ = hand_ = nullptr;
    if (wrap_) SDL_FreeSurface(wrap_);
    wrap_ = nullptr;
    direct_ = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    xfd_ = -1;
  }

  bool PollEvent(TBackendEvent& out) override {
    if (!ok_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, out)) return true;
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

  uint32_t* DirectSurface(int* pitchWords) override {
    if (!window_ || map_.scale > 1) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->format->format != SDL_PIXELFORMAT_RGB888 || s->pitch % 4 != 0 || SDL_MUSTLOCK(s)) return nullptr;
    direct_ = static_cast<uint32_t*>(s->pixels);
    *pitchWords = s->pitch / 4;
    return direct_;
  }

  void Present(const TBitmap& surface, const TRect* rects, int count) override {
    if (!window_ || count <= 0 || surface.Width() <= 0 || surface.Height() <= 0) return;
    if (direct_ != nullptr && surface.ScanLine(0) == direct_) {
      // The form draws straight into the window's frame buffer: only tell what changed.
      rects_.clear();
      const TRect bounds = Rect(0, 0, surface.Width(), surface.Height());
      for (int i = 0; i < count; ++i) {
        const TRect r = Intersect(rects[i], bounds);
        if (!r.IsEmpty()) rects_.push_back(SDL_Rect{r.Left, r.Top, r.Width(), r.Height()});
      }
      if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
      return;
    }
    SDL_Surface* dst = SDL_GetWindowSurface(window_);
    if (!dst) return;
    if (map_.scale > 1) {
      PresentScaled(surface, rects, count, dst);
      return;
    }
    // The form's pixel words are 0x00RRGGBB, which is XRGB8888 in SDL's terms: a window
    // surface of that format takes the rows straight, any other goes through SDL's blit.
    // Only the damaged rectangles are copied, and nothing is allocated per frame.
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    SDL_Surface* src = direct ? nullptr : Wrap(surface);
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
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
  }

  // An SDL view of the form's pixels, made again only when they move or change size.
  SDL_Surface* Wrap(const TBitmap& surface) {
    const void* pixels = surface.ScanLine(0);
    if (wrap_ && (wrap_->pixels != pixels || wrap_->w != surface.Width() || wrap_->h != surface.Height())) {
      SDL_FreeSurface(wrap_);
      wrap_ = nullptr;
    }
    if (!wrap_) {
      wrap_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), surface.Width(), surface.Height(), 32,
                                                 surface.RowPitch() * 4, SDL_PIXELFORMAT_RGB888);
      if (wrap_) SDL_SetSurfaceBlendMode(wrap_, SDL_BLENDMODE_NONE);
    }
    return wrap_;
  }

  void PresentScaled(const TBitmap& surface, const TRect* rects, int count, SDL_Surface* dst) {
    const int k = map_.scale;
    rects_.clear();
    TRect bounds = Rect(0, 0, std::min(surface.Width(), dst->w / k), std::min(surface.Height(), dst->h / k));
    const bool direct = dst->format->format == SDL_PIXELFORMAT_RGB888 && dst->pitch % 4 == 0;
    if (direct && SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    for (int i = 0; i < count; ++i) {
      TRect r = Intersect(rects[i], bounds);
      if (r.IsEmpty()) continue;
      TRect w = map_.ToWindow(r);
      SDL_Rect wr{w.Left, w.Top, w.Width(), w.Height()};
      if (direct) {
        ScaledCopy(surface.ScanLine(0), surface.RowPitch(), static_cast<uint32_t*>(dst->pixels), dst->pitch / 4, r, k);
      } else {
        SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, wr.w, wr.h, 32, SDL_PIXELFORMAT_RGB888);
        if (!tmp) continue;
        ScaledCopy(surface.ScanLine(r.Top) + r.Left, surface.RowPitch(), static_cast<uint32_t*>(tmp->pixels),
                   tmp->pitch / 4, Rect(0, 0, r.Width(), r.Height()), k);
        SDL_SetSurfaceBlendMode(tmp, SDL_BLENDMODE_NONE);
        SDL_Rect dr = wr;
        SDL_BlitSurface(tmp, nullptr, dst, &dr);
        SDL_FreeSurface(tmp);
      }
      rects_.push_back(wr);
    }
    if (direct && SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
  }

  void SetCursor(TCursor c) override {
    SDL_Cursor* want = c == crHandPoint ? hand_ : arrow_;
    if (want) SDL_SetCursor(want);
  }

  bool OpenUrl(const std::string& url) override { return LaunchUrlOpener(url); }

  uint32_t TickCount() override { return SystemTickCount(); }
  uint64_t Counter() override { return SystemCounter(); }

 private:
  // The window was made at its client size; at a scale above 1 it grows and is centred
  // again before it is first shown. Only X11 is scaled here: other window systems scale
  // windows themselves.
  void ChooseScale(const TWindowOptions& o) {
    map_.scale = 1;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    TScaleInputs in;
    in.gdkScale = std::getenv("GDK_SCALE");
    in.qtScaleFactor = std::getenv("QT_SCALE_FACTOR");
    in.xftDpi = XftDpi(window_);
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0) display = 0;
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0) in.displayDpi = hdpi;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
      in.usableWidth = usable.w;
      in.usableHeight = usable.h;
    }
    in.clientWidth = o.clientWidth;
    in.clientHeight = o.clientHeight;
    map_.scale = ChooseDisplayScale(in);
    if (map_.scale == 1) return;
    SDL_SetWindowSize(window_, o.clientWidth * map_.scale, o.clientHeight * map_.scale);
    if (o.centred) SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }

  void ApplyIcon() {
    if (!window_ || icon_.empty()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon_.data(), iconWidth_, iconHeight_, 32, iconWidth_ * 4,
                                                        SDL_PIXELFORMAT_RGB888);
    if (!s) return;
    SDL_SetWindowIcon(window_, s);  // SDL keeps its own copy
    SDL_FreeSurface(s);
  }

  static TShiftState Shift() {
    TShiftState s = 0;
    SDL_Keymod m = SDL_GetModState();
    if (m & KMOD_SHIFT) s |= ssShift;
    if (m & KMOD_ALT) s |= ssAlt;
    if (m & KMOD_CTRL) s |= ssCtrl;
    Uint32 b = SDL_GetMouseState(nullptr, nullptr);
    if (b & SDL_BUTTON(SDL_BUTTON_LEFT)) s |= ssLeft;
    if (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) s |= ssRight;
    if (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) s |= ssMiddle;
    return s;
  }

  static bool Button(Uint8 sdl, TMouseButton& b) {
    switch (sdl) {
      case SDL_BUTTON_LEFT: b = mbLeft; return true;
      case SDL_BUTTON_RIGHT: b = mbRight; return true;
      case SDL_BUTTON_MIDDLE: b = mbMiddle; return true;
      default: return false;
    }
  }

  bool Translate(const SDL_Event& e, TBackendEvent& out) {
    out = TBackendEvent{};
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!Button(e.button.button, out.button)) return false;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? TBackendEvent::MouseDown : TBackendEvent::MouseUp;
        out.x = map_.ToClient(e.button.x);
        out.y = map_.ToClient(e.button.y);
        out.shift = Shift();
        return true;
      case SDL_MOUSEMOTION:
        out.kind = TBackendEvent::MouseMove;
        out.x = map_.ToClient(e.motion.x);
        out.y = map_.ToClient(e.motion.y);
        out.shift = Shift();
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_LEAVE: out.kind = TBackendEvent::MouseLeave; return true;
          case SDL_WINDOWEVENT_EXPOSED: out.kind = TBackendEvent::Expose; return true;
          case SDL_WINDOWEVENT_CLOSE: out.kind = TBackendEvent::Close; return true;
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL frees the old frame buffer at the next request for it; the form must
            // have taken its pixels back by then.
            if (direct_ == nullptr) return false;
            direct_ = nullptr;
            out.kind = TBackendEvent::SurfaceLost;
            return true;
          default: return false;
        }
      case SDL_QUIT:  // also what SDL makes of SIGINT and SIGTERM
        out.kind = TBackendEvent::Close;
        return true;
      default:
        return false;
    }
  }

  bool ok_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* wrap_ = nullptr;    // the form's pixels as SDL sees them (Wrap)
  uint32_t* direct_ = nullptr;     // the window frame buffer the form draws into, if it does
  std::vector<SDL_Rect> rects_;    // kept between presents: no allocation per frame
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
  TScaleMapping map_;
  std::vector<uint32_t> icon_;  // 0x00RRGGBB rows
  int iconWidth_ = 0, iconHeight_ = 0;
  int xfd_ = -1;  // the X connection, when the window is an X11 one
};

}  // namespace

std::unique_ptr<IBackend> CreateSdlBackend() { return std::make_unique<TSdlBackend>(); }

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// Xlib's names (Expose, Bool, ...) clash with ours, so its headers come in only here.
// Xlib is reached through the copy SDL has already loaded, so the program does not
// link it itself.
double XftDpi(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return 0;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return 0;
  using TGetDefault = char* (*)(Display*, const char*, const char*);
  auto getDefault = reinterpret_cast<TGetDefault>(dlsym(xlib, "XGetDefault"));
  double dpi = 0;
  if (getDefault) {
    if (const char* v = getDefault(info.info.x11.display, "Xft", "dpi")) dpi = ParseScaleNumber(v).value_or(0);
  }
  dlclose(xlib);
  return dpi;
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
