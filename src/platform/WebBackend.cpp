// Windows are canvases appended to the page's #kelvorra-windows (the page lays them side
// by side or stacked); the canvas holds the client pixels one to one and the page scales
// it by CSS for the device's pixel ratio. Events come in through kelvorra_web_event.
#include "platform/WebBackend.h"

#include <emscripten.h>

#include <cstring>
#include <deque>
#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Shell.h"

// clang-format off
EM_JS(void, PageMakeWindow, (int id, int w, int h, const char* title), {
  const box = document.createElement('section');
  box.className = 'kelvorra-window';
  box.id = 'kelvorra-window-' + id;
  box.style.display = 'none';
  const head = document.createElement('h2');
  head.textContent = UTF8ToString(title);
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  canvas.style.width = w + 'px';
  canvas.style.height = h + 'px';
  canvas.tabIndex = 0;
  // Opaque, as every pixel the program puts is: the browser then composites the canvas
  // without blending it, a quarter of the page's processor time with a running wheel.
  canvas.getContext('2d', { alpha: false });
  box.appendChild(head);
  box.appendChild(canvas);
  (document.getElementById('kelvorra-windows') || document.body).appendChild(box);
  if (Module.kelvorraWindowMade) Module.kelvorraWindowMade(id, canvas);
});

EM_JS(void, PageShowWindow, (int id, int on), {
  const b = document.getElementById('kelvorra-window-' + id);
  if (b) b.style.display = on ? "" : "none";
});

EM_JS(void, PageRemoveWindow, (int id), {
  const b = document.getElementById('kelvorra-window-' + id);
  if (b) b.remove();
});

EM_JS(void, PagePut, (int id, int x, int y, int w, int h, const void* rgba), {
  const b = document.getElementById('kelvorra-window-' + id);
  if (!b) return;
  const ctx = b.querySelector('canvas').getContext('2d');
  ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h), x, y);
});

EM_JS(void, PageCursor, (int id, int hand), {
  const b = document.getElementById('kelvorra-window-' + id);
  if (b) b.querySelector('canvas').style.cursor = hand ? 'pointer' : 'default';
});

// Full screen is the browser's, on the window's box; the canvas is scaled in it to the
// largest size that fits, centred on the border colour.
EM_JS(void, PageFullScreen, (int id, int on, int border), {
  const b = document.getElementById('kelvorra-window-' + id);
  if (!b) return;
  const canvas = b.querySelector('canvas');
  if (on) {
    b.style.background = '#' + (border & 0xFFFFFF).toString(16).padStart(6, '0');
    const fit = function () {
      if (document.fullscreenElement !== b) return;
      const s = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);
      canvas.style.width = Math.floor(canvas.width * s) + 'px';
      canvas.style.height = Math.floor(canvas.height * s) + 'px';
    };
    b.kelvorraFit = fit;
    window.addEventListener('resize', fit);
    if (document.fullscreenElement !== b && b.requestFullscreen)
      b.requestFullscreen().then(fit, function (e) { console.log('full screen refused: ' + e); });
    else fit();
  } else {
    if (b.kelvorraFit) window.removeEventListener('resize', b.kelvorraFit);
    b.kelvorraFit = null;
    b.style.background = "";
    canvas.style.width = canvas.width + 'px';
    canvas.style.height = canvas.height + 'px';
    if (document.fullscreenElement === b) document.exitFullscreen();
  }
});

EM_JS(int, PageOpen, (const char* url), {
  return window.open(UTF8ToString(url), '_blank') ? 1 : 0;
});
// clang-format on

namespace {

class TWebBackendImpl;
TWebBackendImpl* theBackend = nullptr;

class TWebBackendImpl : public TWebBackend {
 public:
  TWebBackendImpl() { theBackend = this; }
  ~TWebBackendImpl() override {
    if (theBackend == this) theBackend = nullptr;
  }

  TWindowId CreateWindow(const TWindowOptions& o) override {
    const TWindowId id = next_++;
    PageMakeWindow(id, o.clientWidth, o.clientHeight, o.title.c_str());
    return id;
  }

  void ShowWindow(TWindowId w) override {
    PageShowWindow(w, 1);
  }
  void HideWindow(TWindowId w) override {
    PageShowWindow(w, 0);
  }
  void DestroyWindow(TWindowId w) override {
    PageRemoveWindow(w);
    std::deque<TBackendEvent> kept;
    for (const TBackendEvent& e : queue_)
      if (e.window != w) kept.push_back(e);
    queue_.swap(kept);
  }

  bool PollEvent(TBackendEvent& e) override {
    if (queue_.empty()) return false;
    e = queue_.front();
    queue_.pop_front();
    return true;
  }
  bool WaitEvent(int64_t) override { return !queue_.empty(); }

  void Present(TWindowId w, const TBitmap& surface, const TRect* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      const TRect r = Intersect(rects[i], Rect(0, 0, surface.Width(), surface.Height()));
      if (r.IsEmpty()) continue;
      rgba_.resize(size_t(r.Width()) * size_t(r.Height()));
      uint32_t* out = rgba_.data();
      for (int y = r.Top; y < r.Bottom; ++y) {
        const uint32_t* row = surface.ScanLine(y) + r.Left;
        // 0x00RRGGBB words to the canvas's bytes R, G, B, A (a little-endian word ABGR),
        // two at a time in a 64-bit word: the page's copy is a tenth of its frame.
        const int n = r.Width();
        int x = 0;
        for (; x + 1 < n; x += 2) {
          uint64_t q;
          std::memcpy(&q, row + x, sizeof q);
          q = 0xFF000000FF000000ull | ((q & 0x000000FF000000FFull) << 16) | (q & 0x0000FF000000FF00ull) |
              ((q >> 16) & 0x000000FF000000FFull);
          std::memcpy(out, &q, sizeof q);
          out += 2;
        }
        if (x < n) {
          const uint32_t p = row[x];
          *out++ = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
      }
      PagePut(w, r.Left, r.Top, r.Width(), r.Height(), rgba_.data());
    }
  }

  void SetFullScreen(TWindowId w, bool on, uint32_t border) override { PageFullScreen(w, on ? 1 : 0, int(border)); }

  void SetCursor(TWindowId w, TCursor c) override {
    PageCursor(w, c == crHandPoint ? 1 : 0);
  }

  bool OpenUrl(const std::string& url) override {
    return PageOpen(url.c_str()) != 0;
  }

  uint32_t TickCount() override { return uint32_t(uint64_t(Now() / 1000.0)); }
  uint64_t Counter() override { return uint64_t(Now() * 1000.0); }
  uint64_t CounterPerMicrosecond() override { return 1000; }  // nanoseconds

  void PinClock(double us) override {
    pinned_ = true;
    pinnedUs_ = us;
    pinnedAtUs_ = RealMicroseconds();
  }
  void UnpinClock() override { pinned_ = false; }
  double RealMicroseconds() override { return emscripten_get_now() * 1000.0; }

  void Queue(const TBackendEvent& e) { queue_.push_back(e); }

 private:
  // Pinned, the clock runs on from the pinned time, so a frame's own cost is still measured.
  double Now() { return pinned_ ? pinnedUs_ + (RealMicroseconds() - pinnedAtUs_) : RealMicroseconds(); }

  TWindowId next_ = 0;
  std::deque<TBackendEvent> queue_;
  std::vector<uint32_t> rgba_;
  bool pinned_ = false;
  double pinnedUs_ = 0;
  double pinnedAtUs_ = 0;  // the real clock when it was pinned
};

}  // namespace

std::unique_ptr<TWebBackend> CreateWebBackend() { return std::make_unique<TWebBackendImpl>(); }

// The page has no other window system: the toolkit's default backend is this one, and
// the desktop's URL opener is the browser's new tab (Shell.cpp is not in the page).
std::unique_ptr<IBackend> CreateSdlBackend() { return CreateWebBackend(); }

bool ShellOpen(const std::string& url) {
  if (Application && Application->Backend()) return Application->Backend()->OpenUrl(url);
  return LaunchUrlOpener(url);
}

bool LaunchUrlOpener(const std::string& url) { return !url.empty() && PageOpen(url.c_str()) != 0; }

// The page's listeners call this for every input event (page.js).
extern "C" EMSCRIPTEN_KEEPALIVE void kelvorra_web_event(int window, int kind, int x, int y, int button, int shift,
                                                        int wheel, int key, int repeat) {
  if (theBackend == nullptr || kind < TBackendEvent::MouseDown || kind > TBackendEvent::Close) return;
  TBackendEvent e;
  e.window = window;
  e.kind = TBackendEvent::Kind(kind);
  e.x = x;
  e.y = y;
  e.button = button == 2 ? mbRight : button == 1 ? mbMiddle : mbLeft;
  e.shift = TShiftState(shift);
  e.wheel = wheel;
  e.key = TKeyCode(key);
  e.repeat = repeat != 0;
  theBackend->Queue(e);
}
