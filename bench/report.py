#!/usr/bin/env python3
"""Turns the rows of bench/run.sh (group, label, bytes, wall s, user s, sys s,
peak RSS KiB) into bench/results.md: medians with their spread, throughput,
ratios, and the goals. Rows of group "source" (label, bytes sent by the
origin, bytes sent by peers) say where a peers-section download came from;
rows of group "stateline" are kembo-bench-state-line's passes, rows of group
"latency" kembo-bench-stream-latency's results, rows of group "hostile"
kembo-bench-hostile's."""
import datetime
import platform
import statistics
import subprocess
import sys
from collections import OrderedDict

import tracker_report

rows_path, size_mib, slow_mib, slow_rate = sys.argv[1:5]
groups = OrderedDict()
sources = OrderedDict()
latency = OrderedDict()  # label -> samples, median, p90, max, min, mean, sampler gap (ms), from kembo-bench-stream-latency
hostile = []  # (server, connections, probes, failed, median, p90, max ms), from kembo-bench-hostile
state_line = OrderedDict()  # pass -> (chunks, wall s, CPU s, CPU us per chunk), from kembo-bench-state-line
for line in open(rows_path):
    fields = line.rstrip("\n").split("\t")
    if fields[0] == "source":
        sources.setdefault(fields[1], []).append((int(fields[2]), int(fields[3])))
        continue
    if fields[0] == "latency":
        latency[fields[1]] = fields[2:]
        continue
    if tracker_report.take(fields):
        continue
    if fields[0] == "hostile":
        hostile.append(fields[1:])
        continue
    if fields[0] == "stateline":
        state_line.setdefault(fields[1], []).append((int(fields[2]), float(fields[3]), float(fields[4]), float(fields[5])))
        continue
    group, label, size, wall, user, system, rss = fields
    runs = groups.setdefault(group, OrderedDict()).setdefault(label, [])
    runs.append((int(size), float(wall), float(user) + float(system), int(rss)))


def summary(runs):
    walls = [r[1] for r in runs]
    cpus = [r[2] for r in runs]
    return {
        "bytes": runs[0][0],
        "wall": statistics.median(walls), "wall_min": min(walls), "wall_max": max(walls),
        "cpu": statistics.median(cpus), "cpu_min": min(cpus), "cpu_max": max(cpus),
        "rss": statistics.median(r[3] for r in runs) / 1024, "rss_max": max(r[3] for r in runs) / 1024,
        "runs": len(runs),
    }


def mb_s(s):
    return s["bytes"] / s["wall"] / 1e6 if s["wall"] > 0 else float("inf")


def cpu_per_gib(s):
    return s["cpu"] / (s["bytes"] / 2**30)


def stats_of(group):
    return OrderedDict((label, summary(runs)) for label, runs in groups.get(group, {}).items())


def table(group, reference_labels=()):
    """A reference is a label of the group or a (group, label) pair."""
    stats = stats_of(group)
    references = {ref: (stats_of(ref[0]).get(ref[1]) if isinstance(ref, tuple) else stats.get(ref))
                  for ref in reference_labels}
    head = "| tool | runs | wall s, median (min–max) | MB/s | CPU s (user+sys), median (min–max) | CPU s per GiB | peak RSS MiB (max) |"
    cols = 7
    for ref in reference_labels:
        head += f" wall ÷ {ref[1] if isinstance(ref, tuple) else ref} |"
        cols += 1
    lines = [head, "|" + "---|" * cols]
    for label, s in stats.items():
        line = (f"| {label} | {s['runs']} | {s['wall']:.2f} ({s['wall_min']:.2f}–{s['wall_max']:.2f}) | {mb_s(s):.0f} | "
                f"{s['cpu']:.2f} ({s['cpu_min']:.2f}–{s['cpu_max']:.2f}) | {cpu_per_gib(s):.2f} | "
                f"{s['rss']:.1f} ({s['rss_max']:.1f}) |")
        for ref in reference_labels:
            line += f" {s['wall'] / references[ref]['wall']:.2f} |" if references[ref] else " – |"
        lines.append(line)
    return stats, "\n".join(lines)


def machine():
    def run(*cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True).stdout
        except OSError:
            return ""
    model = next((l.split(":", 1)[1].strip() for l in run("lscpu").splitlines() if l.startswith("Model name")), "?")
    mem = next((l.split()[1] for l in run("free", "-m").splitlines() if l.startswith("Mem:")), "?")
    return f"{run('nproc').strip()} CPUs ({model}), {mem} MiB memory, {platform.system()} {platform.release()}"


fast, fast_table = table("fast", ("curl -o", "aria2c -x3 -s3"))
tls, tls_table = table("tls", ("curl -o", "aria2c -x3 -s3"))
slow, slow_table = table("slow", ("curl -o",))
peers_alone = "kembo-get, P2P on, no holder"
_, peers_table = table("peers", (("slow", "curl -o"), ("slow", "kembo-get (default)"), peers_alone))
stream, stream_table = table("stream")
resume, resume_table = table("resume")

print("# Benchmark results\n")
print(f"Made by `bench/run.sh` on {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC.  ")
print(f"Machine: {machine()}. The CPUs are shared with other work, so expect noise: medians with min–max.  ")
print("Everything runs inside a network namespace that has only loopback, on 127.0.0.1 (the slow origin with "
      "peers: on a bridge of namespaces made inside it); the engine's peer exchange is off (\"P2P\"=0) except with peers.\n")
print(f"## Download of a {size_mib} MiB file of random bytes from nginx\n")
print(fast_table + "\n")
print("kembo-get's wall times include its start-up (loading the module, creating the engine) and its "
      "shutdown (stopping the engine, joining its threads), which curl and aria2c do not have.\n")
if tls:
    print(f"## Download of the same {size_mib} MiB file from nginx over TLS\n")
    print("nginx on 127.0.0.1 with a certificate of a CA made for the run, which every tool trusts "
          "(kembo-get through \"CAFile\", curl `--cacert`, aria2c `--ca-certificate`); TLS 1.3 with nginx's "
          "defaults. Ratios against curl and aria2c over TLS.\n")
    print(tls_table + "\n")
print(f"## Slow origin: {slow_mib} MiB, nginx `limit_rate {slow_rate}` per connection\n")
print("Speed-up of several connections over one = curl's wall time ÷ the tool's.\n")
print(slow_table + "\n")
print("nginx counts a request's limit from the second it began, plus one, so every request may send up to a "
      "second's worth at once. kembo-get makes many short range requests (its connections take over the back of "
      "each other's ranges), and each starts with that allowance: its figures here are better than three steadily "
      "throttled connections would give.\n")
print(f"## Slow origin with peers: {slow_mib} MiB, nginx `limit_rate {slow_rate}` per connection\n")
print("kembo-get at default settings with \"P2P\" on, in network namespace k3, downloads from the origin on a bridge "
      "(10.99.0.254, with kembo-tracker) while none, one or two other engines (k1, k2; `kembo-get --serve`) hold "
      "the complete file; they are found by the LAN query and the tracker. curl -o and kembo-get (default, \"P2P\"=0) "
      "are the slow-origin runs above, on 127.0.0.1.\n")
print(peers_table + "\n")
if sources:
    print("Where the bytes came from (bytes sent out of the origin's bridge and the holders' interfaces, "
          "so headers included; median of the runs):\n")
    print("| run | from origin MiB | from holders MiB | holders' share | sent ÷ file size |\n|---|---|---|---|---|")
    for label, sent in sources.items():
        origin = statistics.median(o for o, _ in sent) / 2**20
        peers = statistics.median(p for _, p in sent) / 2**20
        share = peers / (origin + peers) if origin + peers else 0
        file_mib = groups["peers"][label][0][0] / 2**20
        print(f"| {label} | {origin:.1f} | {peers:.1f} | {share:.0%} | {(origin + peers) / file_mib:.2f} |")
    print("\nAbove 1 in the last column: the engine asks for ranges open to the end of the file and closes a "
          "connection at the end of its part, so whatever the sender had already put on the wire is lost.\n")
print(f"## Stream server: a complete {size_mib} MiB job served to curl, against nginx serving the same file\n")
print("CPU and memory are those of the curl clients (the servers run throughout); throughput counts every client's bytes.\n")
print(stream_table + "\n")
if latency:
    print("## Stream server: from a byte stored to the byte sent\n")
    print("`kembo-bench-stream-latency`: a job downloads from a throttled loopback origin while a client reads its stream "
          "URL as fast as it can; a sampler looks at the job's available length about every millisecond. For each 64 KiB "
          "checkpoint: time the client received it − time the job held it.\n")
    print("| job | checkpoints | median ms | p90 ms | max ms | min ms | mean ms | sampler's largest gap ms |\n"
          "|---|---|---|---|---|---|---|---|")
    for label, (samples, median, p90, most, least, mean, gap, *_) in latency.items():
        print(f"| {label} | {samples} | {float(median):.1f} | {float(p90):.1f} | {float(most):.1f} | {float(least):.1f} | "
              f"{float(mean):.1f} | {float(gap):.1f} |")
    print("\nA response that waits for bytes is woken by the job when it stores a chunk and sends what is present at "
          "once. Negative values: the sampler noted the chunk late (by up to its largest gap), the client had it "
          "first. The goal is a median under 5 ms.\n")

if hostile:
    print("## First byte for the local player with hostile LAN connections open\n")
    print("`kembo-bench-hostile`: the stream server and nginx side by side in one network namespace, clients of a LAN "
          "namespace holding connections to them (10 per address; a third silent, a third with half a request head, a "
          "third asking for a 64 MiB file and never reading). The player connects on loopback and asks for 64 KiB; "
          "time to its first byte.\n")
    print("| server | hostile connections | probes | without a byte in 10 s | median ms | p90 ms | max ms |\n"
          "|---|---|---|---|---|---|---|")
    for server, connections, probes, failed, median, p90, most in hostile:
        print(f"| {server} | {connections} | {probes} | {failed} | {float(median):.2f} | {float(p90):.2f} | {float(most):.2f} |")
    print("\nBefore the stream server had its own connection bounds, 20 silent LAN connections delayed the player's "
          "first byte to 59.5 s and 30 left it refused for a minute; the 100 here are more than its workers and "
          "queue for other hosts (10 + 10), which refuse the rest at once, while the player has workers of its own.\n")

print(f"## Resume: a default job stopped at 50 % of {size_mib} MiB, then run to the end\n")
print(resume_table + "\n")

if state_line:
    gib = int(size_mib) / 1024
    print(f"## Cost of the per-chunk state line: {size_mib} MiB in chunks of the default \"BufferSize\" (8192), three connections\n")
    print("`kembo-bench-state-line` replays a download's chunks with the engine's own classes and no network: "
          "\"data\" is the chunk's write into the data file alone; \"encode\" is what a job does in memory after every "
          "chunk (segment map mark, state line encode); \"state\" adds the state file's rewrite. Medians of the runs.\n")
    print("| pass | runs | chunks | CPU s | CPU µs per chunk | CPU s per GiB |\n|---|---|---|---|---|---|")
    per_gib = {}
    for name, passes in state_line.items():
        cpu = statistics.median(p[2] for p in passes)
        per_gib[name] = cpu / gib
        print(f"| {name} | {len(passes)} | {passes[0][0]} | {cpu:.3f} | {statistics.median(p[3] for p in passes):.2f} | "
              f"{per_gib[name]:.3f} |")
    default = fast.get("kembo-get (default)")
    if "state" in per_gib and default:
        print(f"\nThe state line (mark, encode and rewrite) costs {per_gib['state']:.2f} s of CPU per GiB: "
              f"{per_gib['state'] / cpu_per_gib(default):.0%} of kembo-get's {cpu_per_gib(default):.2f} s per GiB "
              "at default settings above.\n")
    else:
        print()

def download_goals(stats, prefix=""):
    """kembo-get at default settings against curl and aria2c -x3 of the same table."""
    k, curl, aria = (stats.get(label) for label in ("kembo-get (default)", "curl -o", "aria2c -x3 -s3"))
    if not (k and curl and aria):
        return []
    return [
        (f"{prefix}wall time ≤ aria2c -x3", f"{k['wall'] / aria['wall']:.2f}×", k["wall"] <= aria["wall"]),
        (f"{prefix}wall time ≤ 1.3× curl", f"{k['wall'] / curl['wall']:.2f}×", k["wall"] <= 1.3 * curl["wall"]),
        (f"{prefix}CPU per GiB ≤ 1.5× curl", f"{cpu_per_gib(k) / cpu_per_gib(curl):.2f}×",
         cpu_per_gib(k) <= 1.5 * cpu_per_gib(curl)),
        (f"{prefix}peak memory < 32 MiB", f"{k['rss_max']:.1f} MiB", k["rss_max"] < 32),
    ]


goals = download_goals(fast) + download_goals(tls, "over TLS: ")
for clients in ("1 client", "10 clients"):
    ours, theirs = stream.get(f"stream server, {clients}"), stream.get(f"nginx, {clients}")
    if ours and theirs:
        ratio = mb_s(ours) / mb_s(theirs)
        goals.append((f"stream server ≥ 0.7× nginx ({clients})", f"{ratio:.2f}×", ratio >= 0.7))
print("## Goals (kembo-get at default settings)\n")
print("| goal | measured | met |\n|---|---|---|")
for goal, value, met in goals:
    print(f"| {goal} | {value} | {'yes' if met else 'no'} |")
print(tracker_report.section())
