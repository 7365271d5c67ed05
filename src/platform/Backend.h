// The one interface between the toolkit and the outside world: windows, their input,
// presenting pixels, the cursor, the clocks and opening a URL. Two implementations:
// SDL2 (real windows) and headless (events and time driven by a test).
//
// Windows are numbered in the order they are made, from 0, and a number is never given
// again; the first window made (the main form's) is 0. Every event says which window it
// is for; key events go to the window with the keyboard focus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Types.h"

class TBitmap;
class TDamage;

using TWindowId = int;
constexpr TWindowId kNoWindow = -1;

struct TBackendEvent {
  enum Kind : uint8_t {
    MouseDown,    // x, y, button, shift
    MouseUp,      // x, y, button, shift
    MouseMove,    // x, y, shift
    MouseLeave,   // the pointer left the window
    MouseWheel,   // x, y (the pointer), wheel, shift
    KeyDown,      // key, shift, repeat
    KeyUp,        // key, shift
    Expose,       // the window must be repainted (uncovered, restored)
    Close,        // the user asked to close the window
    SurfaceLost,  // the memory DirectSurface gave is about to go: take the pixels back
  };
  Kind kind = MouseMove;
  int x = 0;  // client coordinates, in the window's 96-dpi pixels
  int y = 0;
  TMouseButton button = mbLeft;
  TShiftState shift = 0;
  int wheel = 0;          // notches, positive away from the user
  TKeyCode key = vkNone;
  bool repeat = false;    // a key down made by the key's auto-repeat
  TWindowId window = 0;
};

struct TWindowOptions {
  std::string title;
  int clientWidth = 0;
  int clientHeight = 0;
  bool resizable = false;
  bool minimizeBox = true;
  bool maximizeBox = false;
  bool centred = true;
  // Opens beside this window where the screen has room, never off the screen
  // (WindowPlacement.h); kNoWindow: centred, or as the system places it.
  TWindowId beside = kNoWindow;
  // Around the picture where a resized window is larger than it (0x00RRGGBB).
  uint32_t background = 0;
};

class IBackend {
 public:
  virtual ~IBackend() = default;

  // Makes a hidden window; kNoWindow when it cannot (and says why on stderr).
  virtual TWindowId CreateWindow(const TWindowOptions& options) = 0;
  virtual void ShowWindow(TWindowId window) = 0;
  virtual void HideWindow(TWindowId window) = 0;
  // Over the program's other windows, through the window manager (so after what it has in hand).
  virtual void RaiseWindow(TWindowId /*window*/) {}
  // Unknown or destroyed windows are ignored; events still queued for it are dropped.
  virtual void DestroyWindow(TWindowId window) = 0;

  // Takes the next waiting event without blocking; false when there is none.
  virtual bool PollEvent(TBackendEvent& event) = 0;
  // Takes a Close event waiting anywhere (a window's close, a quit the program was asked
  // for), ahead of the input queued before it; false when none is waiting.
  virtual bool TakeClose(TBackendEvent& /*event*/) { return false; }
  // Blocks until an event is waiting or timeoutMicroseconds have passed (0: just checks).
  // False when the time ran out with nothing come in, so there is nothing to dispatch;
  // true when something may be waiting.
  virtual bool WaitEvent(int64_t timeoutMicroseconds) = 0;

  // Shows the given rectangles of the surface (client coordinates) in the window.
  virtual void Present(TWindowId window, const TBitmap& surface, const TRect* rects, int count) = 0;
  // Whether presents to the window gain from the damage's finer marks (they cost a
  // little to keep).
  virtual bool WantsMarks(TWindowId /*window*/) { return false; }
  // The same with the damage's finer marks beside the rectangles, for a backend that
  // gains from presenting less than whole rectangles.
  virtual void PresentMarked(TWindowId window, const TBitmap& surface, const TRect* rects, int count,
                             const TDamage& /*marks*/) {
    Present(window, surface, rects, count);
  }
  // The pointer's shape while it is over the window.
  virtual void SetCursor(TWindowId window, TCursor cursor) = 0;
  // The picture the window system shows for every window (title bar, task switcher).
  virtual void SetIcon(const TBitmap& /*picture*/) {}
  // Memory the window is shown from, if the form's pixels can live there so that presenting
  // copies nothing: clientWidth x clientHeight words 0x00RRGGBB, rows *pitchWords apart.
  // Valid until a SurfaceLost event for the window or its DestroyWindow. Null when the
  // backend cannot.
  virtual uint32_t* DirectSurface(TWindowId /*window*/, int* /*pitchWords*/) { return nullptr; }

  // A resizable window the user makes larger or smaller shows the client area at the
  // largest scale that fits, centred, the rest in its background; back at its own size
  // it is shown as it was made. Event coordinates stay client coordinates.
  //
  // Full screen: the window covers its screen and shows the client area centred at the
  // largest scale that fits, the rest in border (a pixel word 0x00RRGGBB); off, the
  // window is as it was made. A form using DirectSurface must take its pixels back
  // first. Event coordinates stay client coordinates.
  virtual void SetFullScreen(TWindowId /*window*/, bool /*on*/, uint32_t /*border*/) {}

  // Opens a URL in the user's browser, never through a shell; false if it could not start.
  virtual bool OpenUrl(const std::string& url) = 0;

  virtual uint32_t TickCount() = 0;  // milliseconds, wrapping
  virtual uint64_t Counter() = 0;    // free-running, at least microsecond resolution
  // Counter's steps per microsecond; SystemCounter's nanoseconds unless a backend counts its own.
  virtual uint64_t CounterPerMicrosecond() { return 1000; }
};

// Real clocks, used by the SDL backend and when no backend exists.
uint32_t SystemTickCount();
uint64_t SystemCounter();  // nanoseconds of CLOCK_MONOTONIC

std::unique_ptr<IBackend> CreateSdlBackend();
