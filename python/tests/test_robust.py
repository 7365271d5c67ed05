"""The module under a foreign locale, Ctrl+C, too large results, shared wheels, bad states
and paths, and pickles: the tools' numbers and refusals hold, and nothing hangs or breaks."""
import locale
import multiprocessing
import os
import pickle
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import kelvorra

TRACE = os.environ["KELVORRA_TRACE"]
GERMAN = "de_DE.UTF-8"


def trace(*args):
    return subprocess.run([TRACE, *map(str, args)], capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C"))


def trace_rows(*args):
    r = trace(*args)
    assert r.returncode == 0, r.stderr
    return [line.split(",") for line in r.stdout.splitlines()[1:]]


def as_text(array):
    """Rows of run() in the trace tool's text: counts as %d, floats as %.9g (C locale)."""
    out = []
    for row in array:
        out.append(["%d" % row[0], "%d" % row[1]] + ["%.9g" % float(v) for v in list(row)[2:]])
    return out


@pytest.fixture
def german_numbers(tmp_path_factory):
    """The process's locale set as locale.setlocale(LC_ALL, 'de_DE.UTF-8') sets it, made
    with localedef in a temporary folder where the system has no such locale."""
    before = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, GERMAN)
    except locale.Error:
        folder = tmp_path_factory.mktemp("locale")
        try:
            made = subprocess.run(["localedef", "-c", "-i", "de_DE", "-f", "UTF-8", str(folder / GERMAN)],
                                  capture_output=True, text=True).stderr
        except OSError as e:
            made = str(e)
        os.environ["LOCPATH"] = str(folder)
        try:
            locale.setlocale(locale.LC_ALL, GERMAN)
        except locale.Error:
            pytest.fail("the locale %s is missing and localedef could not make it (%s): install the Debian "
                        "package locales (scripts/install-deps does, and generates the locale)"
                        % (GERMAN, made.strip()[-200:]))
    assert locale.localeconv()["decimal_point"] == ","
    assert "%s" % locale.str(0.5) == "0,5"
    yield
    locale.setlocale(locale.LC_ALL, before)


def test_numbers_are_read_and_written_alike_under_a_german_locale(german_numbers, tmp_path):
    w = kelvorra.Wheel(fill=15, leak=0.5, angle=0.5)
    assert w.state()["wheelAngle"] == 0.5
    assert as_text(w.run(300, every=3)) == trace_rows("--fill", 15, "--leak", 0.5, "--angle", 0.5, "--frames", 300,
                                                       "--every", 3)
    assert kelvorra.Wheel(fill=15, leak=0.5, waters=1.5).state()["water"] == [1.5] * 15
    twin = kelvorra.Wheel(fill=15, leak=0.5, perturb=1e-3)
    assert twin.state()["wheelAngle"] != kelvorra.Wheel(fill=15, leak=0.5).state()["wheelAngle"]
    assert as_text(twin.run(200)) == trace_rows("--fill", 15, "--leak", 0.5, "--perturb", "1e-3", "--frames", 200)
    with pytest.raises(ValueError) as e:
        kelvorra.Wheel(perturb=1e-12)
    assert str(e.value) == trace("--perturb", "1e-12").stderr.strip()
    assert "1.86e-09" in str(e.value)

    # The state file: the C locale's text, which the trace tool (in the C locale) reads.
    w.run(700)
    path = tmp_path / "german.state"
    w.write_state(str(path))
    text = path.read_text()
    assert "wheelAngle %.9g\n" % w.state()["wheelAngle"] in text
    assert "," not in text
    assert as_text(kelvorra.Wheel.from_state_file(str(path)).run(100)) == trace_rows("--state", path, "--frames", 100)
    locale.setlocale(locale.LC_ALL, "C")
    w.write_state(str(tmp_path / "c.state"))
    locale.setlocale(locale.LC_ALL, GERMAN)
    assert (tmp_path / "c.state").read_text() == text
    assert kelvorra.Wheel.from_state_file(str(tmp_path / "c.state")).state() == kelvorra.Wheel.from_state(w.state()).state()


def interrupt_after(seconds):
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    return timer, sent


@pytest.mark.parametrize(
    "call",
    [
        lambda w: w.run(500000),
        lambda w: w.run(500000, every=1000),
        lambda w: kelvorra.classify(15, 0.5, seconds=3000, transient=10),
        lambda w: kelvorra.regime_map(fill="0:20:2", leak="0:10:1", seconds=120, transient=300, threads=3),
        lambda w: kelvorra.bifurcation(fill="10:16:1", leak=0.5, seconds=3000, transient=30, threads=2),
        lambda w: kelvorra.return_map(fill=15, leak=0.5, seconds=3000, transient=10),
    ],
    ids=["run", "run_every", "classify", "regime_map", "bifurcation", "return_map"],
)
def test_ctrl_c_ends_a_long_call_at_once_and_leaves_the_wheel_as_it_was(call):
    # Each of these runs for 10 s and more; the module looks for signals every 50 ms.
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(123)
    timer, sent = interrupt_after(0.2)
    try:
        with pytest.raises(KeyboardInterrupt):
            call(w)
        ended = time.monotonic()
    finally:
        timer.cancel()
        timer.join()
    assert sent, "the call ended before the signal was sent"
    assert ended - sent[0] < 1.0
    assert w.frame == 123
    assert w.run(500).tobytes() == kelvorra.Wheel(fill=15, leak=0.5).run(623)[123:].tobytes()


def test_run_refuses_a_result_larger_than_the_memory_left_before_running():
    code = r"""
import resource
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, resource.RLIM_INFINITY))
import kelvorra
w = kelvorra.Wheel(fill=15, leak=0.5)
for frames, every in [(10**8, 1), (10**8, 3)]:
    try:
        w.run(frames, every=every)
        print("ran", frames, every)
    except MemoryError as e:
        print("refused:", e)
print("frame", w.frame, "rows", len(w.run(2000)), len(w.run(2000, every=1000)))
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                       env=dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1"))
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    # 10**8 rows of 96 bytes: 9.6 GB; every third: 3.2 GB, also more than a 2 GiB limit leaves.
    assert lines[0].startswith("refused: kelvorra: run(100000000) would return 100000000 rows of 96 bytes, 9.6 GB")
    assert "ulimit -v" in lines[0]
    assert lines[1].startswith("refused: kelvorra: run(100000000) would return 33333333 rows of 96 bytes, 3.2 GB")
    assert lines[2] == "frame 0 rows 2000 2"


def test_runs_past_the_last_frame_number_are_refused():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(10)
    late = kelvorra.Wheel.from_state(dict(w.state(), frame=2**32 - 100))
    assert len(late.run(99, every=10)) == 10  # frames 4294967200 .. 4294967290 on the tenth
    with pytest.raises(ValueError, match="4294967295"):
        late.run(2)
    assert late.frame == 2**32 - 1


def test_a_wheel_shared_by_threads_runs_each_frame_once():
    shared = kelvorra.Wheel(fill=15, leak=0.5, extra=True)
    pieces, seen, errors = [], [], []

    def runner():
        try:
            for _ in range(10):
                pieces.append(shared.run(300))
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    def reader():
        try:
            for _ in range(200):
                seen.append((shared.frame, shared.state()["frame"], shared.copy().frame))
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    threads = [threading.Thread(target=runner) for _ in range(4)] + [threading.Thread(target=reader)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    rows = np.concatenate(pieces)
    rows = rows[np.argsort(rows["frame"], kind="stable")]
    assert list(rows["frame"]) == list(range(1, 12001))
    # Each call took its turn whole: its 300 frames follow one another.
    for piece in pieces:
        first = int(piece["frame"][0])
        assert list(piece["frame"]) == list(range(first, first + 300))
    assert rows.tobytes() == kelvorra.Wheel(fill=15, leak=0.5, extra=True).run(12000).tobytes()
    assert all(a % 300 == 0 and b % 300 == 0 and c % 300 == 0 for a, b, c in seen)


def state_file_line(text, key, value):
    lines = text.splitlines(keepends=True)
    k = next(i for i, line in enumerate(lines) if line.split(" ")[0] == key)
    lines[k] = "%s %s\n" % (key, value)
    return "".join(lines)


# A change to a running wheel's state, and its text in a state file.
REFUSED_AS_THE_FILE_IS = [
    ("reservoirLevel", 1e9, "1e+09"),
    ("reservoirLevel", -5.0, "-5"),
    ("pumpAngle", 100.0, "100"),
    ("fillRateSet", 15.25, "15.25"),
    ("leakRate", 0.5625, "0.5625"),
    ("dynFriction", 1.25, "1.25"),
    ("wheelSpeed", 2000.0, "2000"),
    ("wheelAngle", 200.0, "200"),
    ("valveMask", 9, "9"),
    ("runState", 3, "3"),  # a draining wheel whose pump still pours
    ("runState", 4, "4"),
    ("motionState", 7, "7"),
]


@pytest.mark.parametrize("key, value, text", REFUSED_AS_THE_FILE_IS, ids=lambda v: str(v))
def test_from_state_refuses_what_the_state_file_reader_refuses_in_its_words(tmp_path, key, value, text):
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(900)
    path = tmp_path / "good.state"
    w.write_state(str(path))
    bad = tmp_path / "bad.state"
    bad.write_text(state_file_line(path.read_text(), key, text))
    refused = trace("--state", bad)
    assert refused.returncode == 2
    with pytest.raises(ValueError) as e:
        kelvorra.Wheel.from_state(dict(w.state(), **{key: value}))
    assert str(e.value) == "kelvorra: " + refused.stderr.strip().split(": ", 3)[-1]


@pytest.mark.parametrize(
    "change, error",
    [
        (dict(valveMask="2"), TypeError),
        (dict(valveMask=2.0), TypeError),
        (dict(valveMask=True), TypeError),
        (dict(frame=1.5), TypeError),
        (dict(wheelAngle="0.5"), TypeError),
        (dict(wheelAngle=None), TypeError),
        (dict(water="1" * 15), TypeError),
        (dict(water=[1.0] * 14), ValueError),
        (dict(water=[1.0] * 14 + ["1"]), TypeError),
        (dict(valveMask=2**70), ValueError),
        (dict(valveMask=258), ValueError),  # not wrapped round to 2
        (dict(simTimeMs=-1), ValueError),
        (dict(stopRequest=2), ValueError),
        (dict(wheelAngle=0.1), ValueError),  # no float holds 0.1
    ],
    ids=lambda v: str(v),
)
def test_from_state_refuses_values_of_the_wrong_kind(change, error):
    w = kelvorra.Wheel(fill=15, leak=0.5)
    with pytest.raises(error):
        kelvorra.Wheel.from_state(dict(w.state(), **change))


def test_from_state_takes_numpy_numbers_and_older_states():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    rows = w.run(400)
    state = w.state()
    last = rows[-1]
    again = dict(state, wheelAngle=last["wheelAngle"], frame=np.uint32(400), valveMask=np.int64(2),
                 water=[last["water%d" % k] for k in range(15)])
    assert kelvorra.Wheel.from_state(again).state() == state
    older = {k: v for k, v in state.items()
             if k not in ("stopRequest", "motionState", "motionFlags", "refAngle", "motionTimeMs", "refTimeMs")}
    assert kelvorra.Wheel.from_state(older).run(300).tobytes() == w.run(300).tobytes()


def test_file_names_with_a_nul_are_refused_and_paths_are_taken(tmp_path):
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(10)
    for bad in [str(tmp_path / "cut\0.state"), bytes(tmp_path / "cut\0.state")]:
        with pytest.raises(ValueError, match="NUL"):
            w.write_state(bad)
        with pytest.raises(ValueError, match="NUL"):
            kelvorra.Wheel.from_state_file(bad)
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(ValueError, match="NUL"):
        kelvorra.Wheel(fill="15\0.5")
    w.write_state(tmp_path / "path.state")
    assert kelvorra.Wheel.from_state_file(tmp_path / "path.state").frame == 10


def run_piece(wheel):
    return wheel.run(700, every=7)


def test_wheels_and_results_pickle_and_run_on_to_the_same_bits():
    wheels = [kelvorra.Wheel(fill=f, leak=0.5, extra=True) for f in (9, 12, 15)]
    for w in wheels:
        w.run(1234)
    draining = kelvorra.Wheel(fill=15, leak=0.5)
    draining.run(500)
    drain = draining.stop()
    for w in wheels + [draining]:
        back = pickle.loads(pickle.dumps(w))
        assert back.state() == w.state()
        assert back.frame == w.frame and back.extra == w.extra
    with pytest.raises(ValueError):
        pickle.loads(pickle.dumps(draining)).run(1)
    assert len(pickle.loads(pickle.dumps(draining)).stop()) == 0 and len(drain) > 0

    # A pool of processes runs the pickled wheels; the turns column (a long double) goes on too.
    with multiprocessing.get_context("fork").Pool(2) as pool:
        far = pool.map(run_piece, wheels)
    for w, rows in zip(wheels, far):
        here = w.copy().run(700, every=7)
        assert rows.tobytes() == here.tobytes()
        assert pickle.loads(pickle.dumps(rows)).tobytes() == rows.tobytes()
    cell = kelvorra.classify(15, 1.5, seconds=4, transient=2)
    assert pickle.dumps(pickle.loads(pickle.dumps(cell))) == pickle.dumps(cell)
    grid = kelvorra.regime_map(fill="5:10:5", leak="0.5:1.5:1", seconds=4, transient=2)
    assert pickle.loads(pickle.dumps(grid)).tobytes() == grid.tobytes()


def test_a_tampered_pickle_is_refused():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(100)
    fmt, text, *rest = w.__getstate__()
    for state in [(fmt, text.replace("reservoirLevel ", "reservoirLevel 1"), *rest), (fmt + 1, text, *rest),
                  (fmt, text, rest[0], True, *rest[2:]), (fmt, text, *rest[:3], "zz", rest[4])]:
        with pytest.raises(ValueError):
            kelvorra.Wheel.__new__(kelvorra.Wheel).__setstate__(state)


def test_a_signal_handler_asking_the_running_wheel_is_refused_not_left_waiting():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    seen = []

    def handler(signum, frame):
        try:
            seen.append(w.frame)
        except RuntimeError as e:
            seen.append(str(e))

    before = signal.signal(signal.SIGUSR1, handler)
    timer = threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGUSR1))
    try:
        timer.start()
        rows = w.run(20000)
    finally:
        timer.join()
        signal.signal(signal.SIGUSR1, before)
    assert seen == ["kelvorra: the wheel is in the middle of a call on this thread"]
    assert len(rows) == 20000 and w.frame == 20000
