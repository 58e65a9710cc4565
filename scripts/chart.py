#!/usr/bin/python3
"""Bar chart of vantrel-bench results: timed seconds per result (the mean of
its runs), with min ... max whiskers where a result has several runs,
labelled by CPU model and platform.

Reads result files as the program writes them: single run records, --runs
series objects, or JSON Lines of either (scripts/run.sh --json >> file).
A series is one result; single records of one file that share machine,
build and work (all but the times and the start) are the runs of one
result, as for the program's --compare.

Usage: chart.py [-o chart.png] [--width PX] [--height PX] [--title TEXT] FILE...
"""
import argparse
import json
import os
import sys

# The fields that differ from run to run of one setup.
RUN_FIELDS = ("result", "elapsed", "timed_seconds", "started_at")
BAR_COLOUR = "#3b6ea5"


def records_of(text, path):
    """The JSON values of a file: one value, or one a line."""
    try:
        return [json.loads(text)]
    except json.JSONDecodeError:
        pass
    values = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        try:
            values.append(json.loads(line))
        except json.JSONDecodeError as error:
            raise SystemExit(f"chart.py: {path} line {number}: not JSON ({error.msg})")
    return values


def results_of(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    results = []
    groups = {}
    for value in records_of(text, path):
        if not isinstance(value, dict):
            raise SystemExit(f"chart.py: {path}: not a vantrel-bench result")
        runs = value.get("runs") if "runs" in value else [value]
        if not isinstance(runs, list) or not runs or any(
                not isinstance(r, dict) or not isinstance(r.get("timed_seconds"), (int, float))
                for r in runs):
            raise SystemExit(f"chart.py: {path}: not a vantrel-bench result (no timed_seconds)")
        if "runs" in value:
            results.append({"first": runs[0], "times": [r["timed_seconds"] for r in runs],
                            "source": path})
            continue
        key = json.dumps({k: v for k, v in value.items() if k not in RUN_FIELDS}, sort_keys=True)
        if key in groups:
            groups[key]["times"].append(value["timed_seconds"])
        else:
            groups[key] = {"first": value, "times": [value["timed_seconds"]], "source": path}
            results.append(groups[key])
    if not results:
        raise SystemExit(f"chart.py: {path}: no results in it")
    return results


def label_of(result):
    first = result["first"]
    parts = [first.get("cpu_model") or "unknown CPU", first.get("platform") or "unknown platform"]
    date = (first.get("started_at") or "").split("T")[0]
    if date:
        parts.append(date)
    runs = len(result["times"])
    # The file tells apart two builds measured on one machine.
    return "\n".join([parts[0], ", ".join(parts[1:]), os.path.basename(result["source"]),
                      f"{runs} run" + ("" if runs == 1 else "s")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("-o", "--output", default="chart.png")
    parser.add_argument("--width", type=int, default=1000, help="pixels (default 1000)")
    parser.add_argument("--height", type=int, default=600, help="pixels (default 600)")
    parser.add_argument("--title", default=None)
    args = parser.parse_args()
    if args.width < 200 or args.height < 200:
        raise SystemExit("chart.py: --width and --height must be at least 200 pixels")

    results = []
    for path in args.files:
        try:
            results.extend(results_of(path))
        except OSError as error:
            raise SystemExit(f"chart.py: cannot read {path}: {error.strerror}")

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    dpi = 100
    figure, axes = plt.subplots(figsize=(args.width / dpi, args.height / dpi), dpi=dpi)
    means = [sum(r["times"]) / len(r["times"]) for r in results]
    lows = [m - min(r["times"]) for m, r in zip(means, results)]
    highs = [max(r["times"]) - m for m, r in zip(means, results)]
    positions = range(len(results))
    axes.bar(positions, means, color=BAR_COLOUR, width=0.6)
    several = [i for i, r in enumerate(results) if len(r["times"]) > 1]
    if several:
        axes.errorbar([positions[i] for i in several], [means[i] for i in several],
                      yerr=[[lows[i] for i in several], [highs[i] for i in several]],
                      fmt="none", ecolor="black", capsize=6, linewidth=1.2)
    axes.set_xticks(list(positions))
    axes.set_xticklabels([label_of(r) for r in results], fontsize=8)
    axes.set_ylim(bottom=0)
    axes.set_ylabel("timed section, seconds (mean; whiskers min … max)")
    passes = {r["first"].get("passes") for r in results}
    title = args.title or ("vantrel-bench, " + ", ".join(f"{p} passes" for p in sorted(
        p for p in passes if p is not None)))
    axes.set_title(title)
    figure.tight_layout()
    # No tight bounding box: the picture has exactly the size asked for.
    figure.savefig(args.output, dpi=dpi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
