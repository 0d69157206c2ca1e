#!/usr/bin/env python3
"""Writes the rows of client_bench.py as the section "Client" of
bench/results.md, replacing the section of an earlier run.

Usage: client_report.py ROWS_TSV REPORT_MD
"""
import datetime
import statistics
import sys

from report_section import replace_section

TITLE = "## Client: start to first list, memory, idle CPU"


def spread(values, unit="", digits=2):
    values = sorted(values)
    form = "%%.%df" % digits
    return "%s%s (%s–%s)" % (form % statistics.median(values), unit, form % values[0], form % values[-1])


def slope(points):
    """Least-squares slope of (x, y) and the standard deviation of the residuals."""
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    b = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x in xs)
    residuals = [y - (my + b * (x - mx)) for x, y in points]
    return b, statistics.pstdev(residuals)


def main():
    rows_path, report = sys.argv[1], sys.argv[2]
    starts, memory, idle, loop, load = {}, {}, {}, {}, {}
    for line in open(rows_path, encoding="utf-8"):
        kind, label, case, *values = line.rstrip("\n").split("\t")
        if kind == "start":
            starts.setdefault((label, case), []).append(float(values[0]))
        elif kind == "memory":
            memory.setdefault((label, case), []).append([int(v) for v in values])
        elif kind == "idle":
            idle.setdefault(case, []).append(float(values[0]))
        elif kind == "load":
            load[case] = float(values[0])
        elif kind == "loop":
            loop.setdefault(label, []).append((int(case), int(values[0]), int(values[1])))

    lines = [TITLE, "",
             "Made by `bench/client.sh` on %s UTC: the staged Kembo against the staged demo portal (with its "
             "media) and tracker on 127.0.0.1, on an Xvfb display with a tray host, web engine with `--disable-gpu`. "
             "The CPUs are shared with other work (load average over one minute %s before, %s after the run): "
             "medians with min–max." % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"),
                                        "%.1f" % load.get("before", 0), "%.1f" % load.get("after", 0)), ""]

    lines += ["### Start to first list drawn", "",
              "From the process start to the list view's page finished (the client's line \"list view shows\"), "
              "the fixed 1 s wait of a plain list load included. Cold: a fresh profile (the web engine's first "
              "launch; the files are in the page cache after the first run). Anchor: a bare Qt WebEngine window "
              "loading one local page (`kembo-bench-web-page`).", "",
              "| program | start | runs | seconds, median (min–max) | ÷ anchor |", "|---|---|---|---|---|"]
    for case in ("cold", "warm"):
        anchor = starts.get(("web page alone", case))
        for label in ("Kembo", "web page alone"):
            values = starts.get((label, case))
            if not values:
                continue
            ratio = "%.2f" % (statistics.median(values) / statistics.median(anchor)) if anchor else "–"
            lines.append("| %s | %s | %d | %s | %s |" % (label, case, len(values), spread(values), ratio))
    lines.append("")

    lines += ["### Memory with all processes", "",
              "PSS (each shared page split between the processes that map it) and RSS summed over the process "
              "tree: Kembo with the engine module inside it and the web engine's processes (the updater Renewo "
              "runs on its own and is not counted). After start: 5 s after the first list. After six clips: six "
              "portal videos of six formats handed over as `kembo://` links one after another, each played 3 s.",
              "", "| program | moment | processes | PSS MiB | RSS MiB |", "|---|---|---|---|---|"]
    for (label, case), samples in memory.items():
        lines.append("| %s | %s | %d | %s | %s |" % (
            label, case, statistics.median(s[2] for s in samples),
            spread([s[0] / 1024 for s in samples], digits=1), spread([s[1] / 1024 for s in samples], digits=1)))
    lines.append("")

    growth = {}
    tree = loop.get("Kembo", [])
    if len(tree) >= 6:
        warmup = max(2, len(tree) // 4)
        lines += ["### Growth over a loop of list loads and plays", "",
                  "%d iterations, each: a play handed over (one of the six clips), a tab clicked (a list load), "
                  "2 s, then a sample. Growth per iteration: the least-squares slope over iterations %d–%d (the "
                  "first %d warm caches up); noise: the standard deviation of the samples around that line; "
                  "the last column is the growth over the kept iterations in units of that noise." %
                  (len(tree), tree[warmup][0], tree[-1][0], warmup), "",
                  "| processes | measure | first kept MiB | last MiB | growth per iteration | noise | "
                  "growth ÷ noise |", "|---|---|---|---|---|---|---|"]
        for label, title in (("Kembo", "all"), ("Kembo process", "Kembo alone (with the engine)")):
            kept = loop.get(label, [])[warmup:]
            if len(kept) < 3:
                continue
            for name, index in (("PSS", 1), ("RSS", 2)):
                b, noise = slope([(point[0], point[index] / 1024) for point in kept])
                growth[(label, name)] = (b, noise, len(kept))
                lines.append("| %s | %s | %.1f | %.1f | %+.2f MiB | %.2f MiB | %.1f |" % (
                    title, name, kept[0][index] / 1024, kept[-1][index] / 1024, b, noise,
                    abs(b) * len(kept) / noise if noise else float("inf")))
        lines.append("")

    lines += ["### CPU while idle in the tray", "",
              "The window hidden to the tray by the panel's close button, 5 s to settle, then windows of fixed "
              "length; CPU time of the whole process tree ÷ wall time, in % of one core.", "",
              "| moment | windows | CPU %, median (min–max) |", "|---|---|---|"]
    for case, values in idle.items():
        lines.append("| %s | %d | %s |" % (case, len(values), spread(values, " %")))
    lines.append("")

    goals = ["| goal | measured | met |", "|---|---|---|"]
    warm = starts.get(("Kembo", "warm"))
    if warm:
        goals.append("| warm start to first list ≤ 1.5 s | %.2f s | %s |" %
                     (statistics.median(warm), "yes" if statistics.median(warm) <= 1.5 else "no"))
    if idle:
        worst = max(statistics.median(v) for v in idle.values())
        goals.append("| idle CPU in the tray < 1 %% | %.2f %% | %s |" % (worst, "yes" if worst < 1 else "no"))
    for label, title in (("Kembo", "all processes"), ("Kembo process", "the Kembo process")):
        if (label, "RSS") in growth:
            b, noise, count = growth[(label, "RSS")]
            goals.append("| no growth per iteration beyond noise (%s, RSS) | %+.2f MiB per iteration, noise %.2f MiB "
                         "| %s |" % (title, b, noise, "yes" if abs(b) * count <= 2 * noise else "no"))
    lines += goals + [""]
    section = "\n".join(lines) + "\n"

    replace_section(report, TITLE, section)


if __name__ == "__main__":
    main()
