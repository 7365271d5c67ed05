"""A bifurcation diagram and a return map of the water wheel, drawn with matplotlib.

    PYTHONPATH=<the module's folder> python3 docs/examples/bifurcation.py [OUTPUT-FOLDER] [--quick]

For each fill rate at leak 0.5 l/s and friction 1.0, the wheel runs from its start state; after
a transient, every local maximum of |speed| is one dot above that fill rate. The return map
plots each maximum of |speed| against the one before, at fill 15: a curve where the motion is
regular, a cloud of points along a curve where it is chaotic. The wheels run on threads: the
model releases the interpreter while it runs.
"""
import os
import sys
from concurrent.futures import ThreadPoolExecutor

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import kelvorra  # noqa: E402


def speed_maxima(fill, leak=0.5, transient_s=60, measured_s=60):
    """The local maxima of |speed| (rad/s) after the transient."""
    wheel = kelvorra.Wheel(fill=fill, leak=leak)
    wheel.run(transient_s * 100)
    speed = np.abs(wheel.run(measured_s * 100)["wheelSpeed"].astype(np.float64))
    peaks = (speed[1:-1] > speed[:-2]) & (speed[1:-1] >= speed[2:])
    return speed[1:-1][peaks]


def main():
    out = next((a for a in sys.argv[1:] if not a.startswith("--")), ".")
    quick = "--quick" in sys.argv
    os.makedirs(out, exist_ok=True)
    step = 1.0 if quick else 0.1
    fills = [round(f, 1) for f in np.arange(1.0, 20.9 + 1e-9, step)]
    measured = 20 if quick else 60
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        maxima = list(pool.map(lambda f: speed_maxima(f, measured_s=measured), fills))

    fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
    for f, m in zip(fills, maxima):
        ax.plot(np.full(len(m), f), m, ".", color="#1f4fbf", markersize=1.5, alpha=0.7)
    ax.set_xlabel("fill rate (l/s)")
    ax.set_ylabel("local maxima of |speed| (rad/s)")
    ax.set_title("Water wheel: bifurcation diagram (leak 0.5 l/s, friction 1.0)")
    ax.grid(True, color="#e0e0f0")
    fig.savefig(os.path.join(out, "bifurcation.png"))
    plt.close(fig)

    m = speed_maxima(15.0, transient_s=60, measured_s=60 if quick else 600)
    fig, ax = plt.subplots(figsize=(5, 5), dpi=100)
    ax.plot(m[:-1], m[1:], ".", color="#1f4fbf", markersize=3)
    ax.set_xlabel("maximum n of |speed| (rad/s)")
    ax.set_ylabel("maximum n + 1 (rad/s)")
    ax.set_title("Return map at fill 15, leak 0.5")
    ax.grid(True, color="#e0e0f0")
    fig.savefig(os.path.join(out, "return-map.png"))
    plt.close(fig)
    print("wrote", os.path.join(out, "bifurcation.png"), "and", os.path.join(out, "return-map.png"))


if __name__ == "__main__":
    main()
