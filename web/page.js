// The page's side of the web backend: input from the canvases and the keyboard to the
// program, files in by chooser or drop, files out as downloads.
'use strict';
var Module = {
  print: function (t) { console.log(t); },
  printErr: function (t) { console.log(t); },
};
(function () {
  const kind = { down: 0, up: 1, move: 2, leave: 3, wheel: 4, keyDown: 5, keyUp: 6 };
  const ssShift = 1, ssAlt = 2, ssCtrl = 4;
  let focusWindow = 0;

  function shiftOf(e) {
    return (e.shiftKey ? ssShift : 0) | (e.altKey ? ssAlt : 0) | (e.ctrlKey || e.metaKey ? ssCtrl : 0);
  }
  function send(win, k, x, y, button, shift, wheel, key, repeat) {
    if (Module._kelvorra_web_event) Module._kelvorra_web_event(win, k, x, y, button, shift, wheel, key, repeat);
  }
  // Client pixels: the canvas may be shown scaled.
  function place(canvas, e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * canvas.width / r.width),
            Math.floor((e.clientY - r.top) * canvas.height / r.height)];
  }
  // The toolkit's key codes are the classic virtual-key numbers; browsers differ on = and -.
  function keyOf(e) {
    switch (e.code) {
      case 'Equal': return 0xBB;
      case 'Minus': return 0xBD;
      case 'NumpadAdd': return 0x6B;
      case 'NumpadSubtract': return 0x6D;
      case 'NumpadEnter': return 0x0D;
      case 'BracketLeft': return 0xDB;
      case 'BracketRight': return 0xDD;
    }
    const k = e.keyCode;
    if (k === 13 || k === 27 || k === 32 || (k >= 37 && k <= 40) || (k >= 48 && k <= 57) || (k >= 65 && k <= 90) ||
        (k >= 112 && k <= 123)) return k;
    return 0;
  }

  Module.kelvorraWindowMade = function (id, canvas) {
    // A pointer (mouse, pen or finger) is held by the canvas it went down on, so a knob's
    // drag goes on outside it.
    canvas.addEventListener('pointerdown', function (e) {
      focusWindow = id;
      canvas.focus();
      canvas.setPointerCapture(e.pointerId);
      const p = place(canvas, e);
      if (e.pointerType !== 'mouse') send(id, kind.move, p[0], p[1], 0, shiftOf(e), 0, 0, 0);
      send(id, kind.down, p[0], p[1], e.button, shiftOf(e), 0, 0, 0);
      e.preventDefault();
    });
    canvas.addEventListener('pointermove', function (e) {
      const p = place(canvas, e);
      send(id, kind.move, p[0], p[1], 0, shiftOf(e), 0, 0, 0);
    });
    canvas.addEventListener('pointerup', function (e) {
      const p = place(canvas, e);
      send(id, kind.up, p[0], p[1], e.button, shiftOf(e), 0, 0, 0);
      if (e.pointerType !== 'mouse') send(id, kind.leave, 0, 0, 0, 0, 0, 0, 0);
    });
    canvas.addEventListener('pointerleave', function (e) {
      if (!canvas.hasPointerCapture(e.pointerId)) send(id, kind.leave, 0, 0, 0, 0, 0, 0, 0);
    });
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    canvas.addEventListener('wheel', function (e) {
      const p = place(canvas, e);
      const notches = e.deltaY < 0 ? 1 : e.deltaY > 0 ? -1 : 0;
      if (notches) send(id, kind.wheel, p[0], p[1], 0, shiftOf(e), notches, 0, 0);
      e.preventDefault();
    }, { passive: false });
  };

  function onKey(e, down) {
    const key = keyOf(e);
    if (!key) return;
    send(focusWindow, down ? kind.keyDown : kind.keyUp, 0, 0, 0, shiftOf(e), 0, key, down && e.repeat ? 1 : 0);
    // F11 asks for full screen: handled now, inside the key's gesture.
    if (key === 122 && down && Module._kelvorra_process_input) Module._kelvorra_process_input();
    // The program's keys are its own (Ctrl+S, Ctrl+R, F1, space), not the browser's.
    if (e.target === document.body || (e.target && e.target.tagName === 'CANVAS')) e.preventDefault();
  }
  window.addEventListener('keydown', function (e) { onKey(e, true); });
  window.addEventListener('keyup', function (e) { onKey(e, false); });

  document.addEventListener('fullscreenchange', function () {
    if (document.fullscreenElement || !Module._kelvorra_full_screen_left) return;
    for (const b of document.querySelectorAll('.kelvorra-window'))
      Module._kelvorra_full_screen_left(Number(b.id.replace('kelvorra-window-', '')));
  });

  // Files in: written into the program's file system, then opened as the command line would.
  function open(file) {
    file.arrayBuffer().then(function (buf) {
      try { FS.mkdir('/opened'); } catch (err) { /* there already */ }
      const path = '/opened/' + file.name.replace(/[^A-Za-z0-9._-]/g, '_');
      FS.writeFile(path, new Uint8Array(buf));
      Module.ccall('kelvorra_open_file', null, ['string'], [path]);
    });
  }
  document.getElementById('kelvorra-open').addEventListener('change', function (e) {
    if (e.target.files.length) open(e.target.files[0]);
    e.target.value = '';
  });
  document.addEventListener('dragover', function (e) { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files.length) open(e.dataTransfer.files[0]);
  });

  // Files out: what the program writes into its export folder is offered as a download
  // once it has stood unchanged for a look, a recording once it has ended.
  const seen = {};
  function lookForFiles() {
    let dir;
    try { dir = FS.readdir(Module.kelvorraExportFolder); } catch (err) { return; }
    const recording = Module._kelvorra_recording() !== 0;
    for (const name of dir) {
      if (!/^kelvorra-.*\.(state|rec|png|csv)$/.test(name)) continue;
      if (recording && /\.rec$/.test(name) && seen[name] !== 'done') continue;
      const path = Module.kelvorraExportFolder + '/' + name;
      const size = FS.stat(path).size;
      const was = seen[name];
      if (was === 'done') continue;
      if (was !== size) { seen[name] = size; continue; }
      seen[name] = 'done';
      const blob = new Blob([FS.readFile(path)], { type: 'application/octet-stream' });
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
    }
  }
  Module.kelvorraExportFolder = '/home/web_user';
  Module.kelvorraStarted = function () { setInterval(lookForFiles, 500); };
})();
