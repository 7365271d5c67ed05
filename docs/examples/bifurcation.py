"""A bifurcation diagram and a return map of the water wheel, drawn with matplotlib.

    PYTHONPATH=<the module's folder> python3 docs/examples/bifurcation.py [OUTPUT-FOLDER] [--quick]

For each fill rate at leak 0.5 l/s and friction 1.0, the wheel runs from its start state; after
a transient, every local maximum of |speed| is one dot above that fill rate
(kelvorra.bifurcation, the map tool's own diagram, on its threads). The return map plots each
maximum of |speed| against the one before, at fill 15: a curve where the motion is regular, a
cloud of points along a curve where it is chaotic (kelvorra.return_map).
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import kelvorra  # noqa: E402


def main():
    out = next((a for a in sys.argv[1:] if not a.startswith("--")), ".")
    quick = "--quick" in sys.argv
    os.makedirs(out, exist_ok=True)
    fills = "1:20:1" if quick else "1:20.9:0.1"
    seconds, transient = (20, 30) if quick else (120, 300)
    diagram = kelvorra.bifurcation(fill=fills, leak=0.5, seconds=seconds, transient=transient, measure="maxima")

    fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
    ax.plot(diagram["knob"], diagram["value"], ".", color="#1f4fbf", markersize=1.5, alpha=0.7)
    ax.set_xlabel("fill rate (l/s)")
    ax.set_ylabel("local maxima of |speed| (rad/s)")
    ax.set_title("Water wheel: bifurcation diagram (leak 0.5 l/s, friction 1.0)")
    ax.grid(True, color="#e0e0f0")
    fig.savefig(os.path.join(out, "bifurcation.png"))
    plt.close(fig)

    m = kelvorra.return_map(fill=15, leak=0.5, seconds=60 if quick else 600, transient=60)["abs_speed"]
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
