// The real window, through SDL2: a fixed-size window whose client pixels are copied
// from the form's surface into SDL's window surface, damaged rectangles only.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/Backend.h"
#include "platform/Graphics.h"
#include "platform/Shell.h"

namespace {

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
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return true;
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
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  bool PollEvent(TBackendEvent& out) override {
    if (!ok_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, out)) return true;
    }
    return false;
  }

  void WaitEvent(int64_t timeoutMicroseconds) override {
    if (!ok_) return;
    int64_t ms = timeoutMicroseconds / 1000;  // rounded down: never wait past the caller's bound
    if (ms <= 0) {
      SDL_PumpEvents();
      return;
    }
    if (ms > INT_MAX) ms = INT_MAX;
    SDL_WaitEventTimeout(nullptr, int(ms));
  }

  void Present(const TBitmap& surface, const TRect* rects, int count) override {
    if (!window_ || count <= 0 || surface.Width() <= 0 || surface.Height() <= 0) return;
    SDL_Surface* dst = SDL_GetWindowSurface(window_);
    if (!dst) return;
    // The form's pixel words are 0x00RRGGBB, which is XRGB8888 in SDL's terms; a
    // window surface of that format takes a plain copy inside SDL_BlitSurface.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(surface.ScanLine(0)), surface.Width(),
                                                          surface.Height(), 32, surface.RowPitch() * 4,
                                                          SDL_PIXELFORMAT_RGB888);
    if (!src) return;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    std::vector<SDL_Rect> list;
    list.reserve(size_t(count));
    TRect bounds = Rect(0, 0, std::min(surface.Width(), dst->w), std::min(surface.Height(), dst->h));
    for (int i = 0; i < count; ++i) {
      TRect r = Intersect(rects[i], bounds);
      if (r.IsEmpty()) continue;
      SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
      SDL_Rect dr = sr;
      SDL_BlitSurface(src, &sr, dst, &dr);
      list.push_back(sr);
    }
    SDL_FreeSurface(src);
    if (!list.empty()) SDL_UpdateWindowSurfaceRects(window_, list.data(), int(list.size()));
  }

  void SetCursor(TCursor c) override {
    SDL_Cursor* want = c == crHandPoint ? hand_ : arrow_;
    if (want) SDL_SetCursor(want);
  }

  bool OpenUrl(const std::string& url) override { return LaunchUrlOpener(url); }

  uint32_t TickCount() override { return SystemTickCount(); }
  uint64_t Counter() override { return SystemCounter(); }

 private:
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
        out.x = e.button.x;
        out.y = e.button.y;
        out.shift = Shift();
        return true;
      case SDL_MOUSEMOTION:
        out.kind = TBackendEvent::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        out.shift = Shift();
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_LEAVE: out.kind = TBackendEvent::MouseLeave; return true;
          case SDL_WINDOWEVENT_EXPOSED: out.kind = TBackendEvent::Expose; return true;
          case SDL_WINDOWEVENT_CLOSE: out.kind = TBackendEvent::Close; return true;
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
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
};

}  // namespace

std::unique_ptr<IBackend> CreateSdlBackend() { return std::make_unique<TSdlBackend>(); }
