#!/usr/bin/env python3
"""Writes the click-to-first-frame rows of kembo-bench-first-frame as a section
of bench/results.md, replacing the section of an earlier run.

Usage: first_frame_report.py ROWS RUNS RATE_KIB REPORT
"""
import datetime
import sys

from report_section import replace_section

TITLE = "## Click to first frame: through the engine and mpv alone"


def main():
    rows_path, runs, rate, report = sys.argv[1:5]
    rows = [line.rstrip("\n").split("\t") for line in open(rows_path, encoding="utf-8") if line.startswith("frame\t")]
    cases = {}
    for _, origin, clip, case, count, median, low, high, engine in rows:
        cases[(origin, clip, case)] = (int(count), float(median), float(low), float(high), float(engine))
    lines = [TITLE, "",
             "Made by `bench/first-frame.sh` on %s UTC; %s runs per case; the throttled origin sends %s KiB/s per "
             "connection. From the play command to mpv's first decoded frame (libmpv, null video and audio "
             "outputs, created before the runs). Through the engine: `Play`, `GetLocalUrl`, `GetInfo` until 8192 bytes "
             "are present (asked at once, then every millisecond), then the local stream URL to mpv; first play = a "
             "job that does not exist yet, replay = `Play` again after the job completed. mpv alone: the origin's "
             "address. Clips: the demo portal's sample media (24 s, 640×360)."
             % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), runs, rate), "",
             "| origin | clip | case | runs | ms, median (min–max) | of which until 8192 bytes, median ms | ÷ mpv alone |",
             "|---|---|---|---|---|---|---|"]
    for (origin, clip, case), (count, median, low, high, engine) in cases.items():
        alone = cases.get((origin, clip, "mpv alone"))
        ratio = "%.2f" % (median / alone[1]) if alone and alone[1] > 0 else "–"
        waited = "%.0f" % engine if case != "mpv alone" else "–"
        lines.append("| %s | %s | %s | %d | %.0f (%.0f–%.0f) | %s | %s |"
                     % (origin, clip, case, count, median, low, high, waited, ratio))
    lines.append("")
    engine_cases = [(key, value) for key, value in cases.items() if key[2] != "mpv alone"]
    missed = []
    for (origin, clip, case), (count, median, low, high, engine) in engine_cases:
        alone = cases.get((origin, clip, "mpv alone"))
        if not alone or median > 1.2 * alone[1] or median >= 1000:
            missed.append("%s on the %s origin (%s)" % (case, origin, clip))
    lines.append("Goal: through the engine at most 1.2 × mpv alone and under 1 s. Every case is under 1 s%s. "
                 % ("" if all(v[1] < 1000 for _, v in engine_cases) else " except some") +
                 ("Above 1.2 ×: %s." % "; ".join(missed) if missed else "Every case is within 1.2 ×.") +
                 " The engine's own wait (Play until 8192 bytes are there) is the column before the ratio; the rest "
                 "of a first play is mpv reading the local stream while the job is still downloading.")
    lines.append("")
    section = "\n".join(lines) + "\n"

    replace_section(report, TITLE, section)


if __name__ == "__main__":
    main()
