#!/usr/bin/env python3
"""Client figures of the staged Kembo, with all its processes, against the
staged demo portal (with its media) and tracker on 127.0.0.1, on an Xvfb
display of its own with a tray host. bench/client.sh runs it inside a network
namespace that has only loopback.

Figures:
  start     process start to the first list drawn (the list view's page
            finished: the line "list view shows .../XML/..." of the client),
            cold (a fresh profile: the web engine's first launch) and warm
            (the same profile again); beside it the anchor, a bare Qt WebEngine
            window loading one local page (kembo-bench-web-page).
  memory    PSS and RSS summed over the client's process tree (Kembo with the
            engine module inside it, the web engine's processes): after start,
            after six clips played one after another, and after each iteration
            of a loop of list loads (a tab click) and plays; the growth per
            iteration is the least-squares slope over the iterations after the
            warm-up ones.
  idle      CPU of the process tree while the window is hidden in the tray,
            after start and after the clips, in windows of fixed length.

Plays are handed over as a second start does ("Kembo kembo://<play link>");
a play counts as started when the portal is asked for that video's first
comment page, which the client does once the player has its address.

The warm starts of Kembo also give its start timeline (KEMBO_START_TIMELINE):
when each step of the start was reached.

Usage: client_bench.py BUILD_DIR ROWS_TSV
Environment: BENCH_CLIENT_PARTS (which figures, comma-separated, of start,
memory, idle, loop; default all), BENCH_CLIENT_COLD (cold starts, default
3), BENCH_CLIENT_WARM (warm starts, default 5), BENCH_CLIENT_LOOP (loop
iterations, default 20), BENCH_CLIENT_IDLE_S (length of one idle window,
default 20).
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

PORTAL = "http://127.0.0.1:8890/"
LIST_DRAWN = re.compile(r"list view shows \S*/XML/")
TIMELINE_MARK = re.compile(r"^start timeline: (\d+) (.+)$")
TICKS = os.sysconf("SC_CLK_TCK")


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


class Lines:
    """The lines a process writes to a pipe, each with the time it came."""

    def __init__(self, stream, copy_to):
        self.lines = []
        self._lock = threading.Lock()
        self._copy = copy_to
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            text = raw.decode("utf-8", "replace").rstrip("\n")
            with self._lock:
                self.lines.append((time.monotonic(), text))
            self._copy.write(text + "\n")
            self._copy.flush()

    def matching(self, pattern):
        with self._lock:
            return [(t, line) for t, line in self.lines if pattern.search(line)]


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory_kib(root, only_root=False):
    """(PSS, RSS, processes) summed over the tree (or of the root alone), in KiB."""
    pss = rss = count = 0
    for pid in [root] if only_root else descendants(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
            count += 1
        except OSError:
            pass
    return pss, rss, count


def cpu_seconds(root):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / TICKS


class Bench:
    def __init__(self, build, rows_path):
        self.stage = os.path.join(build, "stage")
        self.anchor = os.path.join(build, "bench", "kembo-bench-web-page")
        self.work = tempfile.mkdtemp(prefix="kembo-client-bench-")
        self.rows = open(rows_path, "w")
        self.servers = []
        self.env = dict(os.environ)
        self.cold = int(os.environ.get("BENCH_CLIENT_COLD", "3"))
        self.warm = int(os.environ.get("BENCH_CLIENT_WARM", "5"))
        self.loop = int(os.environ.get("BENCH_CLIENT_LOOP", "20"))
        self.idle_s = float(os.environ.get("BENCH_CLIENT_IDLE_S", "20"))
        self.parts = set(os.environ.get("BENCH_CLIENT_PARTS", "start,memory,idle,loop").split(","))

    # ---------------------------------------------------------- set-up

    def log(self, name):
        return open(os.path.join(self.work, name), "a")

    def serve(self, command, log_name):
        process = subprocess.Popen(command, stdout=self.log(log_name), stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.servers.append(process)
        return process

    def start_servers(self):
        # The program folder is a copy, so the build's stage stays as built.
        self.program = os.path.join(self.work, "program")
        shutil.copytree(self.stage, self.program, symlinks=True)
        self.portal_log = os.path.join(self.work, "portal.log")
        self.serve([os.path.join(self.stage, "kembo-portal"), "--bind", "127.0.0.1", "--port", "8890",
                    "--data", os.path.join(self.work, "portal")], "portal.log")
        self.serve([os.path.join(self.stage, "kembo-tracker"), "--bind", "127.0.0.1", "--port", "8880"],
                   "tracker.log")

        def portal_up():
            try:
                urllib.request.urlopen(PORTAL + "ad/banner.asp", timeout=2).read()
                return True
            except OSError:
                return False
        wait_for("the portal", portal_up, 300)
        self.env["KEMBO_REGISTRY"] = os.path.join(self.work, "registry")
        subprocess.run([os.path.join(self.stage, "kembo-regsvr"), os.path.join(self.program, "libkemboplus.so")],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)
        display_pipe_r, display_pipe_w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_pipe_w), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(display_pipe_w,), stderr=self.log("xvfb.log"),
                                start_new_session=True)
        self.servers.append(xvfb)
        os.close(display_pipe_w)
        with os.fdopen(display_pipe_r) as display:
            self.env["DISPLAY"] = ":" + display.readline().strip()
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu")
        self.env["KEMBO_START_TIMELINE"] = "1"
        if os.getuid() == 0:
            self.env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "120", "--heighttype", "pixel", "--height", "28"],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.servers.append(tray)

    def stop_servers(self):
        for process in reversed(self.servers):
            os.killpg(process.pid, signal.SIGTERM)
        for process in self.servers:
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)

    def portal_requests(self, pattern):
        with open(self.portal_log, errors="replace") as log:
            return sum(1 for line in log if pattern in line)

    def videos(self):
        """Six portal videos of six formats: (videoid, play link)."""
        found = {}
        for page in range(1, 6):
            category = urllib.parse.quote("综合".encode("gbk"))
            answer = urllib.request.urlopen(PORTAL + f"video/type.asp?type1={category}&type2=&page={page}",
                                            timeout=10).read()
            # The list comes in the portal's code page, which expat does not read itself.
            declared = re.match(rb'<\?xml[^>]*encoding="([^"]+)"[^>]*\?>', answer)
            text = answer[declared.end():].decode(declared.group(1).decode()) if declared else answer.decode()
            for record in ET.fromstring(text).iter("VideoList"):
                fields = {child.tag: (child.text or "") for child in record}
                ext = fields["url"].rsplit(".", 1)[-1]
                if ext not in found:
                    found[ext] = (fields["videoid"], fields["url"] + "?id=" + fields["videoid"] +
                                  "&caption=bench&type=" + fields["subject"] + "&action=播放")
            if len(found) >= 6:
                break
        return list(found.values())[:6]

    # ---------------------------------------------------------- the client

    def profile_env(self, profile):
        env = dict(self.env)
        env["HOME"] = profile
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                          ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state")):
            env[name] = os.path.join(profile, sub)
        os.makedirs(profile, exist_ok=True)
        return env

    def start(self, command, profile, ready):
        """Starts `command`; returns (process, lines, seconds until `ready` showed on its stderr)."""
        env = self.profile_env(profile)
        began = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        lines = Lines(process.stderr, self.log(os.path.basename(command[0]) + ".log"))
        wait_for(command[0] + " to draw", lambda: lines.matching(ready), 180)
        return process, lines, lines.matching(ready)[0][0] - began

    def stop(self, process):
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass
        # The web engine's helpers leave with their parent; make sure.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def kembo(self, profile):
        return self.start([os.path.join(self.program, "Kembo")], profile, LIST_DRAWN)

    def window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^KEMBO"], env=self.env,
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def click(self, x, y):
        window = self.window()
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       env=self.env, check=True)

    def play(self, profile, video):
        videoid, link = video
        asked = f"GET /video/commentlist.asp?id={videoid}&page=1"
        before = self.portal_requests(asked)
        subprocess.run([os.path.join(self.program, "Kembo"), "kembo://" + link], env=self.profile_env(profile),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        wait_for("video " + videoid + " to play", lambda: self.portal_requests(asked) > before, 60)

    def load_list(self, lines, tab):
        drawn = len(lines.matching(LIST_DRAWN))
        self.click(*tab)
        wait_for("a list", lambda: len(lines.matching(LIST_DRAWN)) > drawn, 60)

    def idle(self, process):
        """CPU % of one core in idle windows while the window is in the tray."""
        self.click(*CLOSE_BUTTON)
        wait_for("the window to hide", lambda: self.window() is None, 20)
        time.sleep(5)  # what the hiding itself started settles
        shares = []
        for _ in range(3):
            start_cpu, start = cpu_seconds(process.pid), time.monotonic()
            time.sleep(self.idle_s)
            shares.append(100 * (cpu_seconds(process.pid) - start_cpu) / (time.monotonic() - start))
        return shares

    def row(self, *fields):
        self.rows.write("\t".join(str(f) for f in fields) + "\n")
        self.rows.flush()
        print("\t".join(str(f) for f in fields), file=sys.stderr)

    # ---------------------------------------------------------- the figures

    def starts(self):
        page = os.path.join(self.program, "XML", "videolist.htm")
        for label, command, ready in (
                ("Kembo", [os.path.join(self.program, "Kembo")], LIST_DRAWN),
                ("web page alone", [self.anchor, page], re.compile(r"^page loaded"))):
            if not os.path.exists(command[0]):
                continue
            for run in range(self.cold):
                process, _, seconds = self.start(command, os.path.join(self.work, f"cold-{label}-{run}"), ready)
                self.stop(process)
                self.row("start", label, "cold", f"{seconds:.3f}")
            warm = os.path.join(self.work, f"warm-{label}")
            process, _, _ = self.start(command, warm, ready)  # its first launch
            self.stop(process)
            for _ in range(self.warm):
                process, lines, seconds = self.start(command, warm, ready)
                if label != "Kembo" and "memory" in self.parts:
                    time.sleep(5)
                    self.row("memory", label, "after start", *memory_kib(process.pid))
                self.stop(process)
                self.row("start", label, "warm", f"{seconds:.3f}")
                self.timeline_rows(label, lines)

    def timeline_rows(self, label, lines):
        """The first time each step of the start was reached, in ms from the process start."""
        seen = set()
        for _, line in lines.matching(TIMELINE_MARK):
            ms, mark = TIMELINE_MARK.match(line).groups()
            if mark not in seen:
                seen.add(mark)
                self.row("timeline", label, mark, ms)

    def memory_and_idle(self):
        profile = os.path.join(self.work, "memory")
        process, _, _ = self.kembo(profile)  # the profile's first launch
        self.stop(process)
        process, lines, _ = self.kembo(profile)
        time.sleep(5)  # the thumbnails of the first list arrive
        if "memory" in self.parts:
            self.row("memory", "Kembo", "after start", *memory_kib(process.pid))
        if "idle" in self.parts:
            for share in self.idle(process):
                self.row("idle", "Kembo", "after start", f"{share:.3f}")
        videos = self.videos()
        if len(videos) < 6:
            raise RuntimeError("the portal's list has fewer than six formats")
        for video in videos:
            self.play(profile, video)
            time.sleep(3)  # part of the clip plays before the next one
        if "memory" in self.parts:
            self.row("memory", "Kembo", "after six clips", *memory_kib(process.pid))
        if "idle" in self.parts:
            time.sleep(25)  # the last clip ends
            for share in self.idle(process):
                self.row("idle", "Kembo", "after six clips", f"{share:.3f}")
        for iteration in range(1, (self.loop if "loop" in self.parts else 0) + 1):
            # The play also brings the window back from the tray.
            self.play(profile, videos[iteration % len(videos)])
            self.load_list(lines, TABS[iteration % len(TABS)])
            time.sleep(2)
            self.row("loop", "Kembo", iteration, *memory_kib(process.pid))
            self.row("loop", "Kembo process", iteration, *memory_kib(process.pid, only_root=True))
        self.stop(process)

    def run(self):
        try:
            self.row("load", "machine", "before", *os.getloadavg())
            self.start_servers()
            if "start" in self.parts:
                self.starts()
            if self.parts & {"memory", "idle", "loop"}:
                self.memory_and_idle()
            self.row("load", "machine", "after", *os.getloadavg())
        finally:
            self.stop_servers()
            self.rows.close()
            shutil.rmtree(self.work, ignore_errors=True)


# Places in the main window (complete mode): the tabs "综合" and "新闻", and
# the player panel's close button (1009), which hides the window to the tray.
TABS = [(160, 51), (214, 51)]
CLOSE_BUTTON = (999, 14)

if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    Bench(sys.argv[1], sys.argv[2]).run()
