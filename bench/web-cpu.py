#!/usr/bin/env python3
"""The page's processor use in headless chromium, measured from the browser's processes.

Usage: bench/web-cpu.py [--seconds N] [--rounds N] [--profile] [--by-process] WEB_BUILD [WEB_BUILD ...]

For each build (several builds are measured in turn, round after round, so they see the
same minutes of a shared machine): the page is loaded and left alone (idle), then runs
the rest preset (key 1) and the chaotic-reversals preset (key 4) after a press of start.
Each span prints the processor time of all chromium's processes (utime + stime from
/proc, the whole process tree) as a share of one core, and how far the simulated clock
went against the wall clock (1.00 is real pace).

--profile samples the page's main thread with the DevTools profiler during the chaotic
span and prints where its time went by function (a build made with
-DKELVORRA_WEB_PROFILING=ON keeps the WebAssembly's function names).
"""
import argparse
import collections
import importlib.util
import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_found = importlib.util.spec_from_file_location("test_page", os.path.join(HERE, "..", "tests", "web", "test_page.py"))
page = importlib.util.module_from_spec(_found)
_found.loader.exec_module(page)

TICK = os.sysconf("SC_CLK_TCK")


def tree_cpu(root, by_kind=None):
    """Seconds of processor time of root and all its descendants (by_kind: a dict that
    gets them per process kind, chromium's --type)."""
    parent, cpu = {}, {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        pid = int(name)
        parent[pid] = int(fields[1])
        cpu[pid] = (int(fields[11]) + int(fields[12])) / TICK
    total = 0.0
    for pid, seconds in cpu.items():
        p = pid
        while p and p != root:
            p = parent.get(p, 0)
        if p == root:
            total += seconds
            if by_kind is not None:
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        kind = re.search(rb"--type=([a-z-]+)", f.read())
                except OSError:
                    kind = None
                kind = kind.group(1).decode() if kind else "browser"
                by_kind[kind] = by_kind.get(kind, 0.0) + seconds
    return total


def sim_ms(b):
    return page.state(b)["simTimeMs"]


def span(b, seconds, kinds, profile=False):
    if profile:
        b.call("Profiler.enable")
        b.call("Profiler.setSamplingInterval", interval=200)
        b.call("Profiler.start")
    k0, k1 = {}, {}
    c0, t0, s0 = tree_cpu(b.proc.pid, k0), time.monotonic(), sim_ms(b)
    b.pump(seconds)
    c1, t1, s1 = tree_cpu(b.proc.pid, k1), time.monotonic(), sim_ms(b)
    for k in k1:
        kinds[k] = 100.0 * (k1[k] - k0.get(k, 0.0)) / (t1 - t0)
    if profile:
        profile_report(b.call("Profiler.stop", timeout=60)["profile"])
    return 100.0 * (c1 - c0) / (t1 - t0), (s1 - s0) / 1000.0 / (t1 - t0)


def profile_report(profile, top=25):
    nodes = {n["id"]: n for n in profile["nodes"]}
    parent = {c: n["id"] for n in profile["nodes"] for c in n.get("children", [])}

    def name(node_id):
        f = nodes[node_id]["callFrame"]
        return f["functionName"] or f"({f['url'].rsplit('/', 1)[-1]}:{f['lineNumber']})"

    self_us, total_us = collections.Counter(), collections.Counter()
    samples, deltas = profile.get("samples", []), profile.get("timeDeltas", [])
    for i, node_id in enumerate(samples):
        dt = deltas[i + 1] if i + 1 < len(deltas) else 0
        self_us[name(node_id)] += dt
        seen, n = set(), node_id
        while n is not None:
            seen.add(name(n))
            n = parent.get(n)
        for f in seen:
            total_us[f] += dt
    total = sum(self_us.values()) or 1
    print(f"     profile: {total / 1e6:.2f} s sampled; self and (with callees) total time by function:")
    for title, counter in (("self", self_us), ("total", total_us)):
        for f, us in counter.most_common(top):
            print(f"     {title:5} {100.0 * us / total:6.2f} %  {f[:100]}")


def measure(build, seconds, profile):
    work = tempfile.mkdtemp(prefix="kelvorra-web-cpu-")
    server = page.serve(build)
    b = page.Browser(os.path.join(work, "profile"))
    out, kinds = {}, {}
    try:
        b.call("Page.navigate", url=f"http://127.0.0.1:{server.server_address[1]}/index.html")
        if not page.wait_for(b, lambda: b.js("!!(window.Module && Module._kelvorra_page_state)"), 30):
            sys.exit(f"web-cpu: the page of {build} did not start")
        b.pump(2)
        out["idle"] = span(b, seconds, kinds.setdefault("idle", {}), profile == "idle")
        page.key(b, 32)
        b.pump(0.5)
        page.key(b, 49)
        b.pump(2)
        out["rest"] = span(b, seconds, kinds.setdefault("rest", {}), profile == "rest")
        page.key(b, 52)
        b.pump(2)
        out["chaotic"] = span(b, seconds, kinds.setdefault("chaotic", {}), profile == "chaotic")
    finally:
        b.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    return out, kinds


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--profile", nargs="?", const="chaotic", choices=("idle", "rest", "chaotic"),
                    help="the span to profile (chaotic unless named)")
    ap.add_argument("--by-process", action="store_true", help="each span's share per kind of chromium process")
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    for r in range(a.rounds):
        for build in a.builds:
            out, kinds = measure(build, a.seconds, a.profile)
            figures = "  ".join(f"{k}={cpu:.1f}% pace={pace:.2f}" for k, (cpu, pace) in out.items())
            print(f"round {r + 1} {os.path.basename(os.path.normpath(build))}: {figures}", flush=True)
            if a.by_process:
                for name, per in kinds.items():
                    print(f"     {name}: " + "  ".join(f"{k} {v:.1f}%" for k, v in sorted(per.items())))


if __name__ == "__main__":
    main()
