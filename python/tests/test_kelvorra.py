"""The Python module against the tools: the same numbers, the same refusals, no crash."""
import os
import random
import subprocess
import threading

import numpy as np
import pytest

import kelvorra

TRACE = os.environ["KELVORRA_TRACE"]
MAP = os.environ["KELVORRA_MAP"]


def tool(binary, *args):
    return subprocess.run([binary, *map(str, args)], capture_output=True, text=True)


def csv_rows(text):
    lines = [l for l in text.splitlines() if not l.startswith("#")]
    return lines[0].split(","), [l.split(",") for l in lines[1:]]


def as_written(row, columns):
    """A row of an array in the text the tools print: counts as %u, everything else %.9g."""
    out = []
    for name in columns:
        v = row[name]
        if isinstance(v, (np.integer, int)):
            out.append("%d" % v)
        elif isinstance(v, str):
            out.append(v)
        elif name in ("fill", "leak"):
            out.append("%.1f" % v)
        else:
            out.append("%.9g" % float(v))
    return out


def assert_same_as_tool(array, text, columns):
    header, rows = csv_rows(text)
    assert header == list(columns)
    assert len(rows) == len(array)
    for i, (got, want) in enumerate(zip(array, rows)):
        assert as_written(got, columns) == want, "row %d" % i


@pytest.mark.parametrize(
    "settings",
    [
        dict(fill=15, leak=0.5, friction=1.0, valves=2),  # chaotic reversals
        dict(fill=17, leak=1.5, friction=1.0, valves=2),  # chaotic rotation
        dict(fill=10, leak=1, friction=1.0, valves=7, perturb=1e-6),  # a twin
        dict(fill=12.3, leak=1.4, friction=0.7, valves=5, angle=2.5, waters=[1.5] * 15, extra=True),
    ],
)
def test_runs_equal_the_trace_tool_row_for_row(settings):
    w = kelvorra.Wheel(**settings)
    got = np.concatenate([w.run(1500, every=3), w.run(1500, every=3)])
    args = []
    for k, v in settings.items():
        if k == "extra":
            args.append("--extra")
        elif k == "waters":
            args += ["--waters", ",".join(repr(x) for x in v)]
        else:
            args += ["--" + k, repr(v)]
    r = tool(TRACE, *args, "--frames", 3000, "--every", 3)
    assert r.returncode == 0, r.stderr
    assert_same_as_tool(got, r.stdout, w.columns)


def test_stop_drains_as_the_trace_tool_does():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    before = w.run(499)
    drain = w.stop()
    r = tool(TRACE, "--fill", 15, "--leak", 0.5, "--stop-at", 500)
    assert_same_as_tool(np.concatenate([before, drain]), r.stdout, w.columns)
    assert drain[-1]["wheelSpeed"] == 0
    assert all(drain[-1]["water%d" % k] == 0 for k in range(15))
    with pytest.raises(ValueError):
        w.run(1)


@pytest.mark.parametrize(
    "kwargs, args",
    [
        (dict(fill=99), ["--fill", "99"]),
        (dict(fill=1.25), ["--fill", "1.25"]),
        (dict(fill=-1), ["--fill", "-1"]),
        (dict(leak=11), ["--leak", "11"]),
        (dict(friction=4.1), ["--friction", "4.1"]),
        (dict(valves=8), ["--valves", "8"]),
        (dict(valves=1.5), ["--valves", "1.5"]),
        (dict(angle=7), ["--angle", "7"]),
        (dict(waters=[1, 2]), ["--waters", "1,2"]),
        (dict(perturb=1e-12), ["--perturb", "1e-12"]),
    ],
)
def test_bad_arguments_raise_value_error_with_the_tools_words(kwargs, args):
    r = tool(TRACE, *args)
    assert r.returncode == 2
    with pytest.raises(ValueError) as e:
        kelvorra.Wheel(**kwargs)
    assert str(e.value) == r.stderr.strip()


def test_state_round_trips_and_copies_are_twins_apart():
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(700)
    state = w.state()
    again = kelvorra.Wheel.from_state(state)
    assert again.state() == state
    twin = w.copy()
    a, b, c = w.run(900), again.run(900), twin.run(900)
    assert a.tobytes() == b.tobytes() == c.tobytes()
    # A copy is its own value: running one leaves the other where it was.
    lonely = w.copy()
    w.run(10)
    assert lonely.frame == w.frame - 10
    for bad in [dict(state, wheelSpeed=1e30), dict(state, water=[11.0] * 15), dict(state, valveMask=9),
                dict(state, fillRate=0.1 + 1e-12), {k: v for k, v in state.items() if k != "pumpAngle"}]:
        with pytest.raises(ValueError):
            kelvorra.Wheel.from_state(bad)


def test_classify_and_regime_map_equal_the_map_tool():
    grid = dict(fill="5:15:5", leak="0.5:2.5:1", seconds=8, transient=4)
    got = kelvorra.regime_map(**grid, threads=3)
    r = tool(MAP, "--fill", grid["fill"], "--leak", grid["leak"], "--seconds", 8, "--transient", 4)
    assert r.returncode == 0, r.stderr
    header, rows = csv_rows(r.stdout)
    assert_same_as_tool(got, r.stdout, header)
    one = kelvorra.classify(15, 1.5, seconds=8, transient=4)
    want = next(row for row in rows if row[:2] == ["15.0", "1.5"])
    assert [one["class"], "%.9g" % one["fsle_per_s"]] == [want[2], want[10]]
    assert "%.9g" % kelvorra.lyapunov(15, 1.5, seconds=8, transient=4) == want[10]
    with pytest.raises(ValueError) as e:
        kelvorra.regime_map(fill="5:99:5")
    assert str(e.value) == tool(MAP, "--fill", "5:99:5").stderr.strip()
    with pytest.raises(ValueError):
        kelvorra.classify("5:15:5", 1)


def test_threads_run_wheels_at_once_with_the_same_numbers():
    alone = [kelvorra.Wheel(fill=f, leak=0.5).run(3000).tobytes() for f in (9, 12, 15, 18)]
    together = [None] * 4

    def work(i, f):
        together[i] = kelvorra.Wheel(fill=f, leak=0.5).run(3000).tobytes()

    threads = [threading.Thread(target=work, args=(i, f)) for i, f in enumerate((9, 12, 15, 18))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_random_arguments_raise_or_work_never_crash():
    rng = random.Random(20261224)
    values = [None, 0, 1, -1, 2**40, 1.5, 0.1, 1e-300, 1e300, float("nan"), float("inf"), -0.0, "", "15",
              "0x10", "1e1", " 1", [], [1] * 15, [1] * 16, {}, True, object(), b"1", 3 + 4j]
    names = ["fill", "leak", "friction", "valves", "angle", "waters", "perturb"]
    for _ in range(2000):
        kwargs = {n: rng.choice(values) for n in rng.sample(names, rng.randint(1, 4))}
        try:
            w = kelvorra.Wheel(**kwargs)
            w.run(rng.choice([0, 1, 3]), every=rng.choice([1, 2]))
        except (ValueError, TypeError):
            pass
    for bad in [dict(frames=-1), dict(frames=2**40), dict(every=0), dict(frames="x")]:
        with pytest.raises((ValueError, TypeError)):
            kelvorra.Wheel(fill=1).run(**dict(dict(frames=1), **bad))


def test_state_files_go_on_as_the_trace_tool_goes_on(tmp_path):
    w = kelvorra.Wheel(fill=15, leak=0.5)
    w.run(800)
    path = tmp_path / "run.state"
    w.write_state(str(path))
    r = tool(TRACE, "--state", path, "--frames", 600, "--every", 2)
    assert r.returncode == 0, r.stderr
    assert_same_as_tool(kelvorra.Wheel.from_state_file(str(path)).run(600, every=2), r.stdout, w.columns)
    assert_same_as_tool(w.run(600, every=2), r.stdout, w.columns)
    twin = kelvorra.Wheel.from_state_file(str(path), perturb=1e-6).run(600, every=2)
    rt = tool(TRACE, "--state", path, "--frames", 600, "--every", 2, "--perturb", "1e-06")
    assert_same_as_tool(twin, rt.stdout, w.columns)
    path.write_text(path.read_text().replace("kelvorra-state 1", "kelvorra-state 2"))
    with pytest.raises(ValueError) as e:
        kelvorra.Wheel.from_state_file(str(path))
    assert str(e.value) == tool(TRACE, "--state", path).stderr.strip()
    with pytest.raises(RuntimeError):
        w.write_state(str(tmp_path / "no" / "such" / "folder.state"))


def test_bifurcation_and_return_map_equal_the_map_tool():
    got = kelvorra.bifurcation(fill="13:16:1", leak=0.5, seconds=10, transient=5, threads=2)
    r = tool(MAP, "bifurcation", "--fill", "13:16:1", "--leak", 0.5, "--seconds", 10, "--transient", 5)
    assert r.returncode == 0, r.stderr
    header, rows = csv_rows(r.stdout)
    assert header == ["fill", "com_height_max"]
    assert [["%.1f" % k, "%.9g" % v] for k, v in got] == rows
    intervals = kelvorra.bifurcation(fill="13:16:1", leak=0.5, seconds=10, transient=5, measure="intervals")
    ri = tool(MAP, "bifurcation", "--fill", "13:16:1", "--leak", 0.5, "--seconds", 10, "--transient", 5,
              "--measure", "intervals")
    assert [["%.1f" % k, "%.9g" % v] for k, v in intervals] == csv_rows(ri.stdout)[1]
    m = kelvorra.return_map(fill=15, leak=0.5, seconds=30, transient=5)
    rm = tool(MAP, "return-map", "--fill", 15, "--leak", 0.5, "--seconds", 30, "--transient", 5)
    want = csv_rows(rm.stdout)[1]
    mine = []
    for series in ("abs_speed", "speed"):
        s = m[series]
        mine += [[series, str(i), "%.9g" % s[i], "%.9g" % s[i + 1]] for i in range(len(s) - 1)]
    assert mine == want
    with pytest.raises(ValueError) as e:
        kelvorra.bifurcation(measure="peaks")
    assert str(e.value) == tool(MAP, "bifurcation", "--measure", "peaks").stderr.strip()


@pytest.mark.parametrize(
    "model",
    [
        dict(buckets=24),
        dict(buckets="continuum"),
        dict(buckets=8, stepper="dopri5", tolerance=1e-8),
    ],
)
def test_ideal_wheel_equals_the_trace_tool_row_for_row(model):
    settings = dict(fill=12, leak=0.8, friction=2.0, valves=2)
    w = kelvorra.Wheel(model="ideal", **settings, **model)
    got = np.concatenate([w.run(700, every=7), w.run(700, every=7)])
    args = ["--model", "ideal"]
    for k, v in {**settings, **model}.items():
        args += ["--" + k, str(v)]
    r = tool(TRACE, *args, "--frames", 1400, "--every", 7)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0] == w.model
    header, rows = csv_rows(r.stdout)
    assert header == list(w.columns)
    assert len(rows) == len(got)
    for row, want in zip(got, rows):
        assert ["%d" % row[c] if c in ("frame", "sim_ms") else "%.15g" % row[c] for c in header] == want


def test_model_keywords_reach_the_map_tool():
    cell = dict(fill=8, leak=2, seconds=20, transient=10)
    got = kelvorra.classify(**cell, model="ideal", buckets=16)
    r = tool(MAP, "--fill", 8, "--leak", 2, "--seconds", 20, "--transient", 10, "--model", "ideal",
             "--buckets", 16, "--quiet")
    assert r.returncode == 0, r.stderr
    header, rows = csv_rows(r.stdout)
    assert rows[0][header.index("class")] == got["class"]
    assert float(rows[0][header.index("fsle_per_s")]) == pytest.approx(got["fsle_per_s"], rel=1e-8)
    switched = kelvorra.classify(**cell, switches=["real-leak", "momentum-inflow"])
    plain = kelvorra.classify(**cell)
    assert switched["mean_abs_speed"] != plain["mean_abs_speed"]


def test_model_keywords_are_refused_as_the_tools_refuse_them():
    with pytest.raises(ValueError, match="--real-leak is a switch of the classic model"):
        kelvorra.Wheel(fill=5, model="ideal", switches=["real-leak"])
    with pytest.raises(ValueError, match="--buckets belongs to --model ideal"):
        kelvorra.Wheel(fill=5, buckets=20)
    with pytest.raises(TypeError, match="unexpected keyword argument 'bukets'"):
        kelvorra.Wheel(fill=5, model="ideal", bukets=20)
    ideal = kelvorra.Wheel(fill=5, model="ideal")
    for call in (ideal.stop, ideal.state, lambda: ideal.write_state("never-written.state")):
        with pytest.raises(ValueError, match="belongs to the classic model"):
            call()
    assert kelvorra.Wheel(fill=5).model == ""
