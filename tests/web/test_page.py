#!/usr/bin/env python3
"""The page in a real browser: Debian's headless chromium, driven through the DevTools
protocol over its pipe (standard library only), the page served from the web build.

Usage: test_page.py WEB_BUILD DESKTOP_BUILD

Checks: the page loads with no console error; its start-up picture is the desktop's pixel
for pixel; space starts the wheel and the simulated clock advances; a preset key and a
drag on a fill knob change the fill; L opens the lab beside the window and T starts a
twin, I the ideal model beside it; E downloads a state file, which the file chooser opens again; Ctrl+R downloads a
recording once it has ended; Ctrl+S downloads the pictures and the run; F11 shows the
window in the browser's full screen and Escape leaves it.
"""
import base64
import select
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


class Browser:
    """One headless chromium and one page in it, spoken to over --remote-debugging-pipe."""

    def __init__(self, profile):
        if CHROMIUM is None:
            sys.exit("test_page: chromium is not installed (Debian package chromium)")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        args = [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--disable-gpu",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--force-device-scale-factor=1", "--window-size=1800,1000", "--user-data-dir=" + profile,
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # chromium refuses its sandbox to root
        self.proc = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=child_fds, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]

    def send(self, method, params, session):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def read(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise TimeoutError("the browser did not answer")
            ready, _, _ = select.select([self.from_browser], [], [], 0.2)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise EOFError("the browser closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, timeout=20, **params):
        wanted = self.send(method, params, self.session if not method.startswith(("Target.", "Browser.")) else None)
        while True:
            message = self.read(timeout)
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def pump(self, seconds):
        """Takes the events that come in for this long."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self.events.append(self.read(max(0.01, end - time.monotonic())))
            except TimeoutError:
                pass

    def js(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    assert parts[0] == b"P6" and parts[2] == b"255", "not a binary PPM"
    w, h = map(int, parts[1].split())
    return w, h, parts[3]


def png_size(path):
    """The width and height of an 8-bit RGB PNG whose image data inflates to its rows."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, idat, size = 8, b"", None
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        assert zlib.crc32(kind + body) == int.from_bytes(data[at + 8 + n:at + 12 + n], "big"), "bad CRC"
        if kind == b"IHDR":
            size = (int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big"))
            assert body[8:10] == b"\x08\x02", "not 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    rows = zlib.decompress(idat)
    assert len(rows) == size[1] * (3 * size[0] + 1), "image data of the wrong size"
    return size


failures = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail and not ok else ""))
    if not ok:
        failures.append(what)


def errors_in(events):
    found = []
    for e in events:
        m, p = e.get("method"), e.get("params", {})
        if m == "Runtime.exceptionThrown":
            found.append(p["exceptionDetails"].get("exception", {}).get("description") or p["exceptionDetails"]["text"])
        elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            found.append(" ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", [])))
        elif m == "Log.entryAdded" and p["entry"].get("level") == "error":
            found.append(p["entry"].get("text", ""))
    return found


def state(b):
    return json.loads(b.js("UTF8ToString(Module._kelvorra_page_state())"))


def key(b, code, text="", modifiers=0):
    """A real key press through the browser's input pipeline (code: the key's keyCode)."""
    names = {32: ("Space", " "), 69: ("KeyE", "e"), 76: ("KeyL", "l"), 84: ("KeyT", "t"), 52: ("Digit4", "4"), 49: ("Digit1", "1"), 82: ("KeyR", "r"), 83: ("KeyS", "s"), 73: ("KeyI", "i"), 122: ("F11", "F11"), 27: ("Escape", "Escape")}
    code_name, key_name = names[code]
    common = dict(windowsVirtualKeyCode=code, nativeVirtualKeyCode=code, code=code_name, key=key_name,
                  modifiers=modifiers)
    typed = "" if modifiers or len(key_name) > 1 else text or key_name
    b.call("Input.dispatchKeyEvent", type="keyDown" if typed else "rawKeyDown", text=typed, **common)
    b.call("Input.dispatchKeyEvent", type="keyUp", **common)


def mouse(b, kind, x, y, buttons=0):
    b.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left" if kind != "mouseMoved" or buttons else "none",
           buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)


def classes_in_pages(b, origin, cells, seconds):
    """The map tool's class of each cell (fill and leak in tenths, friction position,
    valves, transient and measured seconds, ideal) as the page's build of the model
    computes it, each cell in a page of its own so the renderers run side by side."""
    main, pages = b.session, []
    try:
        for _ in cells:
            target = b.call("Target.createTarget", url=origin + "/classes/")["targetId"]
            b.session = b.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            pages.append((target, b.session))
        wanted = {}
        for i, ((target, session), cell) in enumerate(zip(pages, cells)):
            b.session = session
            wait_for(b, lambda: b.js("document.readyState") == "complete", 10)
            # All pages are asked first; each answers once its cell is done.
            expression = ("new Promise((ok, no) => { const s = document.createElement('script');"
                          " s.src = 'kelvorra-web-classes.js'; s.onerror = () => no('no module'); s.onload = ok;"
                          " document.head.appendChild(s); }).then(() => KelvorraClasses()).then(m =>"
                          " m.ccall('kelvorra_cell_class', 'string', Array(7).fill('number'), " + json.dumps(list(cell)) + "))")
            wanted[b.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True},
                          session)] = i
        got = [""] * len(cells)
        end = time.monotonic() + seconds
        while wanted and time.monotonic() < end:
            try:
                message = b.read(max(0.1, end - time.monotonic()))
            except TimeoutError:
                break
            if message.get("id") in wanted:
                i = wanted.pop(message["id"])
                got[i] = message.get("result", {}).get("result", {}).get("value") or str(message)[:200]
            elif "method" in message:
                b.events.append(message)
        return got
    finally:
        b.session = None
        for target, session in pages:
            b.call("Target.closeTarget", targetId=target)
        b.session = main


def desktop_classes(desktop, runs):
    """kelvorra-map's rows (fill, leak, class) for each argument list, run side by side."""
    procs = [subprocess.Popen([os.path.join(desktop, "kelvorra-map"), "--quiet", "--threads", "1"] + args,
                              stdout=subprocess.PIPE, text=True) for args in runs]
    rows = []
    for p in procs:
        out, _ = p.communicate(timeout=120)
        lines = [l for l in out.splitlines() if l and not l.startswith(("#", "fill,"))]
        rows.append([l.split(",")[:3] for l in lines])
    return rows


def wait_for(b, predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        b.pump(0.05)
    return predicate()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    web, desktop = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kelvorra-web-test-")
    server = serve(web)
    b = Browser(os.path.join(work, "profile"))
    try:
        downloads = os.path.join(work, "downloads")
        os.mkdir(downloads)
        b.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        for domain in ("Runtime", "Log", "Page"):
            b.call(domain + ".enable")
        origin = f"http://127.0.0.1:{server.server_address[1]}"
        b.call("Page.navigate", url=origin + "/index.html")
        started = wait_for(b, lambda: b.js("!!(window.Module && Module._kelvorra_page_state && "
                                           "document.querySelector('#kelvorra-window-0 canvas'))"), 30)
        check("the page loads and the main window's canvas is there", bool(started))
        if not started:
            return
        b.pump(0.3)

        # The start-up picture, read from the canvas, against the desktop's.
        picture = os.path.join(work, "start.ppm")
        subprocess.run([os.path.join(desktop, "kelvorra-startpicture"), picture], check=True)
        w, h, want = read_ppm(picture)
        got = b.js("(() => { const c = document.querySelector('#kelvorra-window-0 canvas');"
                   " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                   " let s = ''; for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i+1], d[i+2]);"
                   " return [c.width, c.height, btoa(s)]; })()")
        rgb = base64.b64decode(got[2])
        differing = sum(1 for i in range(0, min(len(rgb), len(want)), 3) if rgb[i:i + 3] != want[i:i + 3])
        check("the canvas is the desktop window's size", (got[0], got[1]) == (w, h), f"{got[0]}x{got[1]} vs {w}x{h}")
        check("the start-up picture is the desktop's pixel for pixel", len(rgb) == len(want) and differing == 0,
              f"{differing} pixels differ")

        # Space starts the wheel; the simulated clock runs.
        s0 = state(b)
        key(b, 32)
        t0 = time.monotonic()
        b.pump(1.5)
        s1 = state(b)
        t1 = time.monotonic()
        b.pump(0.5)
        s2 = state(b)
        print(f"     simulated {s1['simTimeMs'] - s0['simTimeMs']} ms in {1000 * (t1 - t0):.0f} ms of wall time")
        check("space starts the wheel and the simulated time advances",
              s0["simTimeMs"] == 0 and s1["simTimeMs"] > 0 and s2["simTimeMs"] > s1["simTimeMs"], f"{s0} {s1} {s2}")

        # Preset 4 (chaotic reversals) sets the fill to 15 litres per second.
        key(b, 52)
        s3 = wait_for(b, lambda: state(b)["fill"] == 15.0 and state(b), 3)
        check("preset key 4 sets the fill rate of its preset", bool(s3), str(state(b)))

        # A drag up on the whole-litres fill knob raises the fill.
        box = b.js("(() => { const r = document.querySelector('#kelvorra-window-0 canvas').getBoundingClientRect();"
                   " return [r.left, r.top]; })()")
        before = state(b)["fill"]
        kx, ky = box[0] + KNOB[0], box[1] + KNOB[1]
        mouse(b, "mouseMoved", kx, ky)
        mouse(b, "mousePressed", kx, ky, 1)
        for step in range(1, 9):
            mouse(b, "mouseMoved", kx, ky - 6 * step, 1)
            b.pump(0.03)
        mouse(b, "mouseReleased", kx, ky - 48)
        after = wait_for(b, lambda: state(b)["fill"] != before and state(b)["fill"], 2)
        check("a drag on a fill knob changes the fill", bool(after), f"{before} -> {state(b)['fill']}")

        # L opens the lab beside the window, T starts its twin.
        key(b, 76)
        lab = wait_for(b, lambda: b.js("(() => { const e = document.querySelector('#kelvorra-window-1');"
                                       " return !!e && e.style.display !== 'none'; })()"), 3)
        check("L opens the lab in the page", bool(lab))
        key(b, 84)
        b.pump(1.5)
        s4 = state(b)
        check("T starts a twin that parts from the wheel",
              s4["twin"] and s4["lastLogSeparation"] > s4["firstLogSeparation"], str(s4))
        # I runs the ideal model beside the wheel, frame for frame; I again ends it.
        key(b, 73)
        b.pump(0.5)
        s5 = state(b)
        b.pump(0.5)
        s6 = state(b)
        check("I runs the ideal model beside the wheel in the page",
              s5["ideal"] and s6["idealSeparations"] > s5["idealSeparations"] > 0, f"{s5} {s6}")
        key(b, 73)
        b.pump(0.3)
        check("I again ends it", not state(b)["ideal"], str(state(b)))

        # E saves the state: the page offers it as a download.
        key(b, 69)
        def saved():
            names = [n for n in os.listdir(downloads) if n.startswith("kelvorra-state-") and n.endswith(".state")]
            return names and names[0]
        name = wait_for(b, saved, 5)
        first = ""
        if name:
            with open(os.path.join(downloads, name), encoding="utf-8") as f:
                first = f.readline()
        check("E downloads a state file", bool(name) and first.startswith("kelvorra"), f"{name!r} {first!r}")

        # The file chooser opens it again: preset 1 moves the fill away, the file brings it back.
        if name:
            with open(os.path.join(downloads, name), encoding="utf-8") as f:
                saved_fill = float(next(l.split()[1] for l in f if l.startswith("fillRateSet ")))
            key(b, 49)
            moved = wait_for(b, lambda: state(b)["fill"] == 5.5, 3)
            document = b.call("DOM.getDocument")["root"]["nodeId"]
            chooser = b.call("DOM.querySelector", nodeId=document, selector="#kelvorra-open")["nodeId"]
            b.call("DOM.setFileInputFiles", nodeId=chooser, files=[os.path.join(downloads, name)])
            back = wait_for(b, lambda: state(b)["fill"] == saved_fill, 3)
            check("a state file given to the file chooser opens", moved and back and saved_fill != 5.5,
                  f"saved fill {saved_fill}, now {state(b)['fill']}")

        # Ctrl+R records; the recording is offered only once a second Ctrl+R has ended it.
        def recordings():
            return [n for n in os.listdir(downloads) if n.startswith("kelvorra-recording-") and n.endswith(".rec")]
        key(b, 82, modifiers=2)
        b.pump(1.5)
        early = recordings()
        key(b, 82, modifiers=2)
        done = wait_for(b, recordings, 5)
        last = ""
        if done:
            with open(os.path.join(downloads, done[0]), encoding="utf-8") as f:
                last = f.read().splitlines()[-1]
        check("Ctrl+R downloads the recording once it has ended", not early and bool(done) and last.endswith(" end"),
              f"while recording {early}, after {done}, last line {last!r}")

        # Ctrl+S: a picture of each open window and the run as CSV, as downloads; the
        # pictures must decode (the page writes its PNGs without libpng).
        key(b, 83, modifiers=2)
        def exported():
            names = sorted(n for n in os.listdir(downloads) if n.endswith(("-main.png", "-lab.png", "-run.csv")))
            return len(names) == 3 and names
        names = wait_for(b, exported, 5)
        decoded = names and all(png_size(os.path.join(downloads, n)) == (w, h) for n in names if n.endswith("-main.png"))
        check("Ctrl+S downloads both windows' pictures and the run, the main one a PNG of the window",
              bool(names) and bool(decoded), str(names or os.listdir(downloads)))

        # F11 puts the main window's box in the browser's full screen with the canvas scaled
        # to fit; Escape leaves it; the browser leaving it by itself lets F11 enter again.
        def full():
            return b.js("(() => { const f = document.fullscreenElement, c = document.querySelector('#kelvorra-window-0 canvas');"
                        " return [f ? f.id : '', c.getBoundingClientRect().width, c.getBoundingClientRect().height]; })()")
        key(b, 122)
        on = wait_for(b, lambda: full()[0] == "kelvorra-window-0" and full(), 3)
        screen = b.js("[window.innerWidth, window.innerHeight]")
        scale = min(screen[0] / w, screen[1] / h)
        scaled = bool(on) and on[1:] == [int(w * scale), int(h * scale)]
        key(b, 27)
        off = wait_for(b, lambda: full() == ["", w, h] and full(), 3)
        b.pump(0.3)
        key(b, 122)
        again = wait_for(b, lambda: full()[0] == "kelvorra-window-0", 3)
        b.js("document.fullscreenElement && document.exitFullscreen()")
        left = wait_for(b, lambda: full()[0] == "", 3)
        b.pump(0.3)  # the browser tells the page at its next animation frame
        key(b, 122)
        third = wait_for(b, lambda: full()[0] == "kelvorra-window-0", 3)
        key(b, 122)
        back = wait_for(b, lambda: full() == ["", w, h], 3)
        check("F11 shows the window in full screen scaled to fit, Escape and F11 leave it",
              scaled and bool(off) and bool(again) and bool(left) and bool(third) and bool(back),
              f"on {on} on a screen of {screen}, off {off}, again {again}, left by the browser {left}, F11 after {third}, back {full()}")

        # The classes of every preset (the map tool's windows) and of a small map (shorter
        # windows) on the page's model against the desktop's kelvorra-map.
        cells, runs = [], []
        for name, fill, leak, friction, valves in PRESETS:
            cells.append((fill, leak, friction, valves, 300, 120, 0))
            runs.append(["--fill", str(fill / 10), "--leak", str(leak / 10), "--friction", str(friction / 10),
                         "--valves", str(valves)])
        for fill in SMALL_MAP[0]:
            for leak in SMALL_MAP[1]:
                cells.append((fill, leak, 10, 2, SMALL_MAP[2], SMALL_MAP[3], 0))
        runs.append(["--fill", f"{SMALL_MAP[0][0] / 10}:{SMALL_MAP[0][-1] / 10}:{(SMALL_MAP[0][1] - SMALL_MAP[0][0]) / 10}",
                     "--leak", f"{SMALL_MAP[1][0] / 10}:{SMALL_MAP[1][-1] / 10}:{(SMALL_MAP[1][1] - SMALL_MAP[1][0]) / 10}",
                     "--transient", str(SMALL_MAP[2]), "--seconds", str(SMALL_MAP[3])])
        # The ideal wheel runs in the page too.
        for fill, leak in IDEAL_CELLS:
            cells.append((fill, leak, 10, 2, SMALL_MAP[2], SMALL_MAP[3], 1))
            runs.append(["--model", "ideal", "--fill", str(fill / 10), "--leak", str(leak / 10),
                         "--transient", str(SMALL_MAP[2]), "--seconds", str(SMALL_MAP[3])])
        t0 = time.monotonic()
        want = desktop_classes(desktop, runs)
        want_by_cell = {}
        for cell, rows in zip(cells[:len(PRESETS)], want[:len(PRESETS)]):
            want_by_cell[(cell[0], cell[1], 300, 0)] = rows[0][2] if rows else "?"
        for row in want[len(PRESETS)]:
            want_by_cell[(round(float(row[0]) * 10), round(float(row[1]) * 10), SMALL_MAP[2], 0)] = row[2]
        for (fill, leak), rows in zip(IDEAL_CELLS, want[len(PRESETS) + 1:]):
            want_by_cell[(fill, leak, SMALL_MAP[2], 1)] = rows[0][2] if rows else "?"
        got = classes_in_pages(b, origin, cells, 120)
        print(f"     classes of {len(cells)} cells in the page in {time.monotonic() - t0:.0f} s")
        differing = []
        for cell, cls in zip(cells, got):
            expected = want_by_cell.get((cell[0], cell[1], cell[4], cell[6]), "?")
            if cls != expected:
                differing.append(f"{'ideal' if cell[6] else 'classic'} fill {cell[0] / 10} leak {cell[1] / 10}:"
                                 f" page {cls!r}, desktop {expected!r}")
        check("the classes of the presets, a small map and ideal wheels on the page's models are the desktop's",
              not differing and len(want_by_cell) == len(cells), "; ".join(differing))

        b.pump(0.2)
        errors = errors_in(b.events)
        check("no console error", not errors, "; ".join(errors))
    finally:
        b.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"test_page: {len(failures)} check(s) failed")


def read_presets():
    """The presets (name, fill and leak in tenths, friction position, valves) from the model's table."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "sim", "Presets.cpp"),
              encoding="utf-8") as f:
        found = re.findall(r'\{"([a-z-]+)", "[^"]*", (\d+), (\d+), (\d+), (\d+),', f.read())
    assert found, "no presets found in src/sim/Presets.cpp"
    return [(name, *map(int, knobs)) for name, *knobs in found]


PRESETS = read_presets()
# A small map: fills and leaks in tenths, transient and measured seconds.
SMALL_MAP = ([40, 120], [10, 50], 100, 60)
# Cells of the ideal wheel (fill, leak in tenths), with the small map's windows.
IDEAL_CELLS = [(150, 5), (70, 15)]

# The centre of the whole-litres fill knob in the main window's client pixels.
KNOB = (947, 547)

if __name__ == "__main__":
    main()
