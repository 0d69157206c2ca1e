#!/usr/bin/env python3
"""The staged Kembo's start with a long download list and its quit with a
stalled portal, on the set-up of client_bench.py (the demo portal and tracker
on 127.0.0.1, an Xvfb display with a tray host), inside a network namespace
that has only loopback. Replaces its section of REPORT_MD. Not part of the
test suite.

Run: scripts/in-private-net.sh python3 bench/lifecycle_bench.py build bench/results.md
(needs the staged Kembo, kembo-portal, kembo-tracker, kembo-regsvr and
libkemboplus.so)

Figures:
  start   the client's own start timeline (KEMBO_START_TIMELINE): milliseconds
          from the process's start to "main window runs" (the window built,
          the player panel's recent list refilled from the download list,
          about to show), and seconds from launch to the first list drawn;
          with no download list and with one of BENCH_LIFECYCLE_JOBS records
          (default 500), alternately, after one warm-up start of each.
  quit    seconds from SIGTERM (which quits as "退出" does) to the Kembo
          process gone: with the demo portal answering, and with a portal that
          accepts every connection and never answers (its list fetch in
          flight, its logout unanswered).

Usage: lifecycle_bench.py BUILD_DIR REPORT_MD
Environment: BENCH_LIFECYCLE_RUNS (runs of each case, default 5),
BENCH_LIFECYCLE_JOBS (records of the long list, default 500).
"""
import os
import re
import signal
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_bench import LIST_DRAWN, Bench, wait_for  # noqa: E402
from report_section import replace_section  # noqa: E402

MAIN_WINDOW_RUNS = re.compile(r"start timeline: (\d+) main window runs")
TITLE = "## Client: start with a long download list, quit with a stalled portal"


class StalledPortal:
    """Accepts every connection on 127.0.0.1 and never answers."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def root(self):
        return "http://127.0.0.1:%d/" % self.listener.getsockname()[1]

    def _accept(self):
        while True:
            connection, _ = self.listener.accept()
            self.held.append(connection)


def download_list(records):
    """XML/Playlist.xml as the client writes it, with `records` videos."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<!--下载列表-->",
             '<VideoLists PAGE="1" PAGETOTAL="1" RECORDCOUNTS="1">']
    for number in range(1, records + 1):
        lines += ['\t<VideoList No="-1">', "\t\t<subject>综合</subject>", "\t\t<color />",
                  f"\t\t<title>下载的视频 {number}</title>", f"\t\t<videoid>{900000 + number}</videoid>",
                  f"\t\t<url>http://127.0.0.1:8890/media/bench-{number}.flv</url>", "\t</VideoList>"]
    lines.append("</VideoLists>")
    return "\n".join(lines) + "\n"


def spread(values, digits):
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


class LifecycleBench(Bench):
    def __init__(self, build, report):
        super().__init__(build, os.devnull)
        self.report = report
        self.runs = int(os.environ.get("BENCH_LIFECYCLE_RUNS", "5"))
        self.jobs = int(os.environ.get("BENCH_LIFECYCLE_JOBS", "500"))
        self.env["KEMBO_START_TIMELINE"] = "1"

    def set_download_list(self, records):
        path = os.path.join(self.program, "XML", "Playlist.xml")
        if records:
            with open(path, "w", encoding="utf-8") as playlist:
                playlist.write(download_list(records))
        elif os.path.exists(path):
            os.remove(path)

    def set_portal(self, root):
        path = os.path.join(self.program, "XML", "URL.INI")
        with open(path, encoding="utf-8") as ini:
            text = ini.read()
        with open(path, "w", encoding="utf-8") as ini:
            ini.write(re.sub(r"(?m)^RootUrl=.*$", "RootUrl=" + root, text))

    def quit_seconds(self, process):
        began = time.monotonic()
        os.kill(process.pid, signal.SIGTERM)
        process.wait(60)
        seconds = time.monotonic() - began
        self.stop(process)  # anything left of its group
        return seconds

    def start_once(self, profile, records):
        self.set_download_list(records)
        process, lines, drawn = self.kembo(profile)
        built = int(MAIN_WINDOW_RUNS.search(lines.matching(MAIN_WINDOW_RUNS)[0][1]).group(1))
        return process, built, drawn

    def starts(self):
        profile = os.path.join(self.work, "start")
        figures = {0: ([], [], []), self.jobs: ([], [], [])}
        for records in figures:  # the profile's first launch, and a warm one of each
            process, _, _ = self.start_once(profile, records)
            self.stop(process)
        for _ in range(self.runs):
            for records, (built, drawn, quits) in figures.items():
                process, window_ms, seconds = self.start_once(profile, records)
                built.append(window_ms / 1000)
                drawn.append(seconds)
                time.sleep(2)  # the first thumbnails arrive
                quits.append(self.quit_seconds(process))
        self.set_download_list(0)
        return figures

    def stalled_quits(self):
        stalled = StalledPortal()
        profile = os.path.join(self.work, "stalled")
        self.set_portal(stalled.root())
        quits = []
        try:
            for _ in range(self.runs + 1):
                process, lines, _ = self.start(
                    [os.path.join(self.program, "Kembo")], profile, MAIN_WINDOW_RUNS)
                # The first list's fetch is in flight (after its pause of 1 s).
                wait_for("the list fetch", lambda: len(stalled.held) >= 1, 30)
                time.sleep(1.5)
                quits.append(self.quit_seconds(process))
        finally:
            self.set_portal("http://127.0.0.1:8890/")
        return quits[1:]  # the first was the profile's first launch

    def write(self, figures, stalled):
        none, many = figures[0], figures[self.jobs]
        ratio = statistics.median(many[0]) / statistics.median(none[0])
        ratio_drawn = statistics.median(many[1]) / statistics.median(none[1])
        load = os.getloadavg()
        lines = [
            TITLE, "",
            f"Made by `bench/lifecycle_bench.py` on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
            f"{self.runs} runs of each case, medians (min–max); load average {load[0]:.1f} at the end "
            "(the two CPUs are shared with other work).", "",
            f"The download list (XML/Playlist.xml) holds {self.jobs} videos or none; at every start the player "
            "panel refills the recent list (XML/Downloading.xml) from it before the window shows.", "",
            "| download list | process start to \"main window runs\", s | launch to first list drawn, s | "
            "quit (SIGTERM) to process gone, s |",
            "|---|---|---|---|",
            f"| none | {spread(none[0], 3)} | {spread(none[1], 2)} | {spread(none[2], 2)} |",
            f"| {self.jobs} videos | {spread(many[0], 3)} | {spread(many[1], 2)} | {spread(many[2], 2)} |", "",
            "Quit with a portal that accepts every connection and never answers (the first list's fetch "
            "in flight, the logout unanswered):", "",
            "| portal | quit (SIGTERM) to process gone, s |",
            "|---|---|",
            f"| stalled | {spread(stalled, 2)} |", "",
            "| goal | measured | met |",
            "|---|---|---|",
            f"| start with {self.jobs} jobs ≤ 1.2× the start with none (to \"main window runs\") | {ratio:.2f}× | "
            f"{'yes' if ratio <= 1.2 else 'no'} |",
            f"| the same, to the first list drawn | {ratio_drawn:.2f}× | {'yes' if ratio_drawn <= 1.2 else 'no'} |",
            f"| quit to process gone with the portal stalled ≤ 2.5 s | {statistics.median(stalled):.2f} s "
            f"(max {max(stalled):.2f} s) | {'yes' if max(stalled) <= 2.5 else 'no'} |", "",
        ]
        replace_section(self.report, TITLE, "\n".join(lines))
        print("\n".join(lines))

    def run(self):
        try:
            self.start_servers()
            figures = self.starts()
            stalled = self.stalled_quits()
            self.write(figures, stalled)
        finally:
            self.stop_servers()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    LifecycleBench(sys.argv[1], sys.argv[2]).run()
