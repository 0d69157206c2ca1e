#!/usr/bin/env python3
"""Writes the rows of client_bench.py as the section "Client" of
bench/results.md, replacing the section of an earlier run. A run of some of
the figures (BENCH_CLIENT_PARTS) replaces only their tables, table rows and
goal rows: the others stay as the earlier run left them.

Usage: client_report.py ROWS_TSV REPORT_MD
"""
import datetime
import os
import re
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

    run = ("Run of %s UTC (load average over one minute %.1f before, %.1f after)." %
           (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), load.get("before", 0), load.get("after", 0)))
    lines = [TITLE, "",
             "Made by `bench/client.sh`: the staged Kembo against the staged demo portal (with its "
             "media) and tracker on 127.0.0.1, on an Xvfb display with a tray host, web engine with `--disable-gpu`. "
             "The CPUs are shared with other work: medians with min–max. Each table says which run of the bench "
             "made it; a run of some of the figures leaves the others' rows as they were.", ""]

    blocks = {}
    if starts:
        block = [START, "",
                 "From the process start to the list view's page finished (the client's line \"list view shows\"), "
                 "the fixed 1 s wait of a plain list load included. Cold: a fresh profile (the web engine's first "
                 "launch; the files are in the page cache after the first run). Anchor: a bare Qt WebEngine window "
                 "loading one local page (`kembo-bench-web-page`). " + run, "",
                 "| program | start | runs | seconds, median (min–max) | ÷ anchor |", "|---|---|---|---|---|"]
        for case in ("cold", "warm"):
            anchor = starts.get(("web page alone", case))
            for label in ("Kembo", "web page alone"):
                values = starts.get((label, case))
                if not values:
                    continue
                ratio = "%.2f" % (statistics.median(values) / statistics.median(anchor)) if anchor else "–"
                block.append("| %s | %s | %d | %s | %s |" % (label, case, len(values), spread(values), ratio))
        blocks[START] = block

    if memory:
        block = [MEMORY, "",
                 "PSS (each shared page split between the processes that map it) and RSS summed over the process "
                 "tree: Kembo with the engine module inside it and the web engine's processes (the updater Renewo "
                 "runs on its own and is not counted). After start: 5 s after the first list. After six clips: six "
                 "portal videos of six formats handed over as `kembo://` links one after another, each played 3 s. "
                 + run, "", "| program | moment | processes | PSS MiB | RSS MiB |", "|---|---|---|---|---|"]
        for (label, case), samples in memory.items():
            block.append("| %s | %s | %d | %s | %s |" % (
                label, case, statistics.median(s[2] for s in samples),
                spread([s[0] / 1024 for s in samples], digits=1), spread([s[1] / 1024 for s in samples], digits=1)))
        blocks[MEMORY] = block

    growth = {}
    tree = loop.get("Kembo", [])
    if len(tree) >= 6:
        warmup = max(2, len(tree) // 4)
        block = [LOOP, "",
                 "%d iterations, each: a play handed over (one of the six clips), a tab clicked (a list load), "
                 "2 s, then a sample. Growth per iteration: the least-squares slope over iterations %d–%d (the "
                 "first %d warm caches up); noise: the standard deviation of the samples around that line; "
                 "the last column is the growth over the kept iterations in units of that noise. %s" %
                 (len(tree), tree[warmup][0], tree[-1][0], warmup, run), "",
                 "| processes | measure | first kept MiB | last MiB | growth per iteration | noise | "
                 "growth ÷ noise |", "|---|---|---|---|---|---|---|"]
        for label, title in (("Kembo", "all"), ("Kembo process", "Kembo alone (with the engine)")):
            kept = loop.get(label, [])[warmup:]
            if len(kept) < 3:
                continue
            for name, index in (("PSS", 1), ("RSS", 2)):
                b, noise = slope([(point[0], point[index] / 1024) for point in kept])
                growth[(label, name)] = (b, noise, len(kept))
                block.append("| %s | %s | %.1f | %.1f | %+.2f MiB | %.2f MiB | %.1f |" % (
                    title, name, kept[0][index] / 1024, kept[-1][index] / 1024, b, noise,
                    abs(b) * len(kept) / noise if noise else float("inf")))
        blocks[LOOP] = block

    if idle:
        block = [IDLE, "",
                 "The window hidden to the tray by the panel's close button, 5 s to settle, then windows of fixed "
                 "length; CPU time of the whole process tree ÷ wall time, in % of one core. " + run, "",
                 "| moment | windows | CPU %, median (min–max) |", "|---|---|---|"]
        for case, values in idle.items():
            block.append("| %s | %d | %s |" % (case, len(values), spread(values, " %")))
        blocks[IDLE] = block

    goals = [GOALS, "|---|---|---|"]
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
    if len(goals) > 2:
        blocks[GOALS] = goals

    old = earlier_blocks(report)
    for title in ORDER:
        block = merged_block(title, blocks.get(title), old.get(title))
        if block:
            lines += block + [""]
    replace_section(report, TITLE, "\n".join(lines) + "\n")


# The tables of the section, in their order, and how many leading cells name
# a row of each (a run replaces the rows it measured and keeps the others).
START = "### Start to first list drawn"
MEMORY = "### Memory with all processes"
LOOP = "### Growth over a loop of list loads and plays"
IDLE = "### CPU while idle in the tray"
GOALS = "| goal | measured | met |"
ORDER = (START, MEMORY, LOOP, IDLE, GOALS)
KEY_CELLS = {START: 2, MEMORY: 2, LOOP: 2, IDLE: 1, GOALS: 1}
EARLIER_RUN = re.compile(r"on (\d{4}-\d\d-\d\d \d\d:\d\d) UTC.*?load average over one minute ([\d.]+) before, "
                         r"([\d.]+) after", re.S)


def earlier_blocks(report):
    """The tables of the section as an earlier run wrote them: title -> lines."""
    if not os.path.exists(report):
        return {}
    text = open(report, encoding="utf-8").read()
    start = text.find(TITLE)
    if start < 0:
        return {}
    end = text.find("\n## ", start + len(TITLE))
    blocks, title = {}, None
    for line in text[start:end if end >= 0 else len(text)].split("\n"):
        if line.startswith("### ") or line == GOALS:
            title = line
            blocks[title] = []
        if title:
            blocks[title].append(line)
    # Sections written before each table said its run name the run once, at the top.
    dated = EARLIER_RUN.search(text[start:end if end >= 0 else len(text)])
    for title, block in blocks.items():
        while block and not block[-1]:
            block.pop()
        if dated and title != GOALS and not any("Run of " in line for line in block):
            block[2] += " Run of %s UTC (load average over one minute %.1f before, %.1f after)." % (
                dated.group(1), float(dated.group(2)), float(dated.group(3)))
    return blocks


def table_rows(block):
    """The data rows of the block's table (not its head or rule)."""
    return [line for index, line in enumerate(block)
            if line.startswith("| ") and index + 1 < len(block) and not block[index + 1].startswith("|---")
            or line.startswith("| ") and index + 1 == len(block)]


def row_key(line, cells):
    return tuple(cell.strip() for cell in line.strip("|").split("|")[:cells])


def merged_block(title, new, old):
    """The new table with the earlier run's rows that this run did not
    measure, in the earlier table's order."""
    if not new or not old:
        return new or old
    cells = KEY_CELLS[title]
    fresh = {row_key(line, cells): line for line in table_rows(new)}
    earlier = table_rows(old)
    kept = [line for line in earlier if row_key(line, cells) not in fresh]
    if not kept:
        return new
    rows = [fresh.pop(row_key(line, cells), line) for line in earlier] + list(fresh.values())
    block = [line for line in new if line not in table_rows(new)] + rows
    if title != GOALS:
        block += ["", "Kept from the earlier run: %s." % "; ".join(
            " ".join(row_key(line, cells)) for line in kept)]
    return block


if __name__ == "__main__":
    main()
