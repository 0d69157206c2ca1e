#!/usr/bin/env python3
"""Writes the rows of client_bench.py as the section "Client" of
bench/results.md. The tables this run measured replace those of an earlier
run; tables it did not measure (BENCH_CLIENT_PARTS chose fewer parts) stay
as they were, with their goal rows. Each table says when it was measured.

Usage: client_report.py ROWS_TSV REPORT_MD
"""
import datetime
import os
import re
import statistics
import sys

from report_section import replace_section

TITLE = "## Client: start to first list, memory, idle CPU"
START, TIMELINE, MEMORY, GROWTH, IDLE = (
    "### Start to first list drawn", "### Where a warm start's time goes", "### Memory with all processes",
    "### Growth over a loop of list loads and plays", "### CPU while idle in the tray")
TABLES = (START, TIMELINE, MEMORY, GROWTH, IDLE)
# Goal rows by the table that measures them (their first words).
GOALS = ((START, "| warm start to first list"), (IDLE, "| idle CPU in the tray"),
         (GROWTH, "| no growth per iteration beyond noise"))
MEASURED = re.compile(r"^Measured on .*$", re.M)
# The steps of a start (the client's start timeline) in the order they happen.
STEPS = (("main", "the program's main begins (the libraries are loaded)"),
         ("application", "the application object is made (display, fonts)"),
         ("engine", "the engine module is created and answers"),
         ("list fetch starts", "the first list's fetch starts (its fixed 1 s wait first)"),
         ("main window built", "the main window with its browsers is built (the web engine starts)"),
         ("player panel built", "the player panel is built"),
         ("main window runs", "the main window is shown"),
         ("list fetched", "the first list is fetched and saved"),
         ("page started videolist.htm", "the list page starts loading"),
         ("page finished videolist.htm", "the list page has finished: the list is drawn"),
         ("page gate opens", "the other pages may load"))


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


def heading(title, measured, explanation, columns):
    """The first lines of a table: its title, when it was measured, what it shows, its columns."""
    return [title, "", measured, "", explanation, "", "| " + " | ".join(columns) + " |", "|" + "---|" * len(columns)]


def earlier(report):
    """The section of an earlier run: its tables by title (each up to the goal table),
    its goal rows, and a provenance line made from its header (older runs had one
    header for all tables)."""
    text = open(report, encoding="utf-8").read() if os.path.exists(report) else ""
    start = text.find(TITLE)
    if start < 0:
        return {}, [], None
    end = text.find("\n## ", start + len(TITLE))
    section = text[start:end if end >= 0 else len(text)]
    tables = {}
    for part in re.split(r"\n(?=### )", section)[1:]:
        title = part.split("\n", 1)[0]
        tables[title] = part.split("\n| goal |")[0].rstrip("\n")
    goals = [line for line in section.splitlines() if line.startswith("| ") and line.rstrip().endswith(("| yes |", "| no |"))]
    head = section.split("\n### ")[0]
    made = re.search(r"on (\d{4}-\d\d-\d\d \d\d:\d\d) UTC", head)
    loads = re.search(r"load average over one minute ([\d.]+) before, ([\d.]+) after", head)
    provenance = None
    if made and loads:
        provenance = "Measured on %s UTC, load average over one minute %.1f before, %.1f after the run." % (
            made.group(1), float(loads.group(1)), float(loads.group(2)))
    return tables, goals, provenance


def kept_table(body, provenance):
    """An earlier table, given the provenance line of its run when it has none."""
    if provenance and not MEASURED.search(body):
        first, rest = body.split("\n", 1)
        body = first + "\n\n" + provenance + "\n" + rest
    return body.split("\n") + [""]


def main():
    rows_path, report = sys.argv[1], sys.argv[2]
    starts, memory, idle, loop, load, steps = {}, {}, {}, {}, {}, {}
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
        elif kind == "timeline":
            steps.setdefault(case, []).append(int(values[0]))

    measured = "Measured on %s UTC, load average over one minute %.1f before, %.1f after the run." % (
        # The end of the run: when its rows were last written.
        datetime.datetime.utcfromtimestamp(os.path.getmtime(rows_path)).strftime("%Y-%m-%d %H:%M"),
        load.get("before", 0), load.get("after", 0))
    new = {}
    if starts:
        table = heading(START, measured,
                        "From the process start to the list view's page finished (the client's line \"list view "
                        "shows\"), the fixed 1 s wait of a plain list load included. Cold: a fresh profile (the web "
                        "engine's first launch; the files are in the page cache after the first run). Anchor: a bare "
                        "Qt WebEngine window loading one local page (`kembo-bench-web-page`).",
                        ("program", "start", "runs", "seconds, median (min–max)", "÷ anchor"))
        for case in ("cold", "warm"):
            anchor = starts.get(("web page alone", case))
            for label in ("Kembo", "web page alone"):
                values = starts.get((label, case))
                if not values:
                    continue
                ratio = "%.2f" % (statistics.median(values) / statistics.median(anchor)) if anchor else "–"
                table.append("| %s | %s | %d | %s | %s |" % (label, case, len(values), spread(values), ratio))
        new[START] = table + [""]

    if steps:
        table = heading(TIMELINE, measured,
                        "The warm starts above with the client's start timeline on (`KEMBO_START_TIMELINE=1`): when "
                        "each step was reached, in milliseconds from the process start.",
                        ("step", "ms, median (min–max)"))
        for mark, meaning in STEPS:
            if mark in steps:
                table.append("| %s | %s |" % (meaning, spread(steps[mark], digits=0)))
        new[TIMELINE] = table + [""]

    if memory:
        table = heading(MEMORY, measured,
                        "PSS (each shared page split between the processes that map it) and RSS summed over the "
                        "process tree: Kembo with the engine module inside it and the web engine's processes (the "
                        "updater Renewo runs on its own and is not counted). After start: 5 s after the first list. "
                        "After six clips: six portal videos of six formats handed over as `kembo://` links one after "
                        "another, each played 3 s.", ("program", "moment", "processes", "PSS MiB", "RSS MiB"))
        for (label, case), samples in memory.items():
            table.append("| %s | %s | %d | %s | %s |" % (
                label, case, statistics.median(s[2] for s in samples),
                spread([s[0] / 1024 for s in samples], digits=1), spread([s[1] / 1024 for s in samples], digits=1)))
        new[MEMORY] = table + [""]

    growth = {}
    tree = loop.get("Kembo", [])
    if len(tree) >= 6:
        warmup = max(2, len(tree) // 4)
        table = heading(GROWTH, measured,
                        "%d iterations, each: a play handed over (one of the six clips), a tab clicked (a list load), "
                        "2 s, then a sample. Growth per iteration: the least-squares slope over iterations %d–%d (the "
                        "first %d warm caches up); noise: the standard deviation of the samples around that line; "
                        "the last column is the growth over the kept iterations in units of that noise." %
                        (len(tree), tree[warmup][0], tree[-1][0], warmup),
                        ("processes", "measure", "first kept MiB", "last MiB", "growth per iteration", "noise",
                         "growth ÷ noise"))
        for label, title in (("Kembo", "all"), ("Kembo process", "Kembo alone (with the engine)")):
            kept = loop.get(label, [])[warmup:]
            if len(kept) < 3:
                continue
            for name, index in (("PSS", 1), ("RSS", 2)):
                b, noise = slope([(point[0], point[index] / 1024) for point in kept])
                growth[(label, name)] = (b, noise, len(kept))
                table.append("| %s | %s | %.1f | %.1f | %+.2f MiB | %.2f MiB | %.1f |" % (
                    title, name, kept[0][index] / 1024, kept[-1][index] / 1024, b, noise,
                    abs(b) * len(kept) / noise if noise else float("inf")))
        new[GROWTH] = table + [""]

    if idle:
        table = heading(IDLE, measured,
                        "The window hidden to the tray by the panel's close button, 5 s to settle, then windows of "
                        "fixed length; CPU time of the whole process tree ÷ wall time, in % of one core.",
                        ("moment", "windows", "CPU %, median (min–max)"))
        for case, values in idle.items():
            table.append("| %s | %d | %s |" % (case, len(values), spread(values, " %")))
        new[IDLE] = table + [""]

    goals = {}
    warm = starts.get(("Kembo", "warm"))
    if warm:
        goals[START] = ["| warm start to first list ≤ 1.5 s | %.2f s | %s |" %
                        (statistics.median(warm), "yes" if statistics.median(warm) <= 1.5 else "no")]
    if idle:
        worst = max(statistics.median(v) for v in idle.values())
        # Judged as shown: a median that shows as 1.00 % has not met "under 1 %".
        goals[IDLE] = ["| idle CPU in the tray < 1 %% | %.2f %% | %s |" % (worst, "yes" if round(worst, 2) < 1 else "no")]
    for label, title in (("Kembo", "all processes"), ("Kembo process", "the Kembo process")):
        if (label, "RSS") in growth:
            b, noise, count = growth[(label, "RSS")]
            goals.setdefault(GROWTH, []).append(
                "| no growth per iteration beyond noise (%s, RSS) | %+.2f MiB per iteration, noise %.2f MiB | %s |"
                % (title, b, noise, "yes" if abs(b) * count <= 2 * noise else "no"))

    old_tables, old_goals, provenance = earlier(report)
    lines = [TITLE, "",
             "Made by `bench/client.sh`: the staged Kembo against the staged demo portal (with its media) and "
             "tracker on 127.0.0.1, on an Xvfb display with a tray host, web engine with `--disable-gpu`. The CPUs "
             "are shared with other work: each table says when it was measured and the machine's load; medians "
             "with min–max.", ""]
    for title in TABLES:
        lines += new[title] if title in new else kept_table(old_tables[title], provenance) if title in old_tables else []
    lines += ["| goal | measured | met |", "|---|---|---|"]
    for title, words in GOALS:
        lines += goals[title] if title in goals else [line for line in old_goals if line.startswith(words)]
    section = "\n".join(lines + [""]) + "\n"

    replace_section(report, TITLE, section)


if __name__ == "__main__":
    main()
