"""The kembo-tracker section of bench/results.md, from the rows of
bench/tracker.sh: "tracker" (configuration, mode, requests/s, p50 ms, p99 ms,
requests, errors) and "trackermem" (configuration, entries, tracker KiB,
Redis KiB, tracker KiB when empty). report.py hands every row to take() and
prints section() last."""
from collections import OrderedDict

NAMES = OrderedDict([
    ("memory", "one process, in memory"),
    ("redis", "one process, Redis"),
    ("redis2", "two processes, one Redis"),
    ("nginx", "nginx, fixed answer (anchor)"),
])
IDLE = ", 1,000 idle beside"
load = OrderedDict()    # (configuration, mode) -> (requests/s, p50, p99, requests, errors)
memory = OrderedDict()  # configuration -> (entries, tracker KiB, Redis KiB, tracker KiB empty)


def take(fields):
    """Keeps a row of ours; False for anyone else's."""
    if fields[0] == "tracker":
        load[(fields[1], fields[2])] = (float(fields[3]), float(fields[4]), float(fields[5]), int(fields[6]), int(fields[7]))
        return True
    if fields[0] == "trackermem":
        memory[fields[1]] = tuple(int(f) for f in fields[2:6])
        return True
    return False


def _goals():
    goals = []
    rate = lambda c, m: load[(c, m)][0] if (c, m) in load else None
    for mode in ("close", "keep-alive"):
        one, two = rate("redis", mode), rate("redis2", mode)
        if one and two:
            goals.append((f"two processes on Redis ≥ 1.6× one ({mode})", f"{two / one:.2f}×", two >= 1.6 * one))
    for configuration in ("memory", "redis", "redis2"):
        closing, kept = rate(configuration, "close"), rate(configuration, "keep-alive")
        if closing and kept:
            goals.append((f"keep-alive ≥ closing, {NAMES[configuration]}", f"{kept / closing:.2f}×", kept >= closing))
        for mode in ("close", "keep-alive"):
            alone, beside = load.get((configuration, mode)), load.get((configuration, mode + IDLE))
            if alone and beside:
                ratio = beside[2] / alone[2] if alone[2] else float("inf")
                goals.append((f"1,000 idle change p99 < 2×, {NAMES[configuration]}, {mode}", f"{ratio:.2f}×", ratio < 2))
    if "memory" in memory:
        entries, kib = memory["memory"][0], memory["memory"][1]
        goals.append((f"in memory, {entries:,} entries < 64 MiB", f"{kib / 1024:.1f} MiB", kib < 64 * 1024))
    return goals


def section():
    if not load and not memory:
        return ""
    out = ["## kembo-tracker under load\n",
           "wrk (2 threads) against kembo-tracker on 127.0.0.1 (`bench/tracker.sh`): simulated engines behind a trusted "
           "proxy ask \"?\" three times for each \"+\" over 50,000 (data name, address) pairs; \"close\" has 64 "
           "connections at once, each closed after its answer; \"keep-alive\" holds 1,000 connections. \"1,000 idle "
           "beside\": 1,000 more connections from ten other addresses that send nothing (reopened when their time for a "
           "request head runs out). Latency is wrk's, from a request sent to its answer. The anchor is nginx with one "
           "worker answering a fixed text, the most one event loop serves here. wrk, the trackers, Redis and nginx "
           "share the machine's two CPUs.\n",
           "| configuration | connections | requests/s | p50 ms | p99 ms | requests | errors | ÷ nginx |",
           "|---|---|---|---|---|---|---|---|"]
    for (configuration, mode), (rps, p50, p99, requests, errors) in load.items():
        anchor = load.get(("nginx", mode))
        versus = f"{rps / anchor[0]:.2f}" if anchor and configuration != "nginx" else "–"
        out.append(f"| {NAMES.get(configuration, configuration)} | {mode} | {rps:,.0f} | {p50:.2f} | {p99:.2f} | "
                   f"{requests:,} | {errors} | {versus} |")
    if memory:
        out += ["", "Memory holding entries (fresh configuration, `bench/tracker_clients.py fill`: each entry its own data "
                "name and engine address). Tracker: resident set of its process(es); Redis: its used_memory growth.\n",
                "| configuration | entries | tracker MiB, empty | tracker MiB, full | Redis MiB for the entries | "
                "total MiB per 100,000 entries |", "|---|---|---|---|---|---|"]
        for configuration, (entries, kib, redis_kib, empty) in memory.items():
            per = (kib + redis_kib) / 1024 * 100000 / entries
            out.append(f"| {NAMES.get(configuration, configuration)} | {entries:,} | {empty / 1024:.1f} | {kib / 1024:.1f} | "
                       f"{redis_kib / 1024:.1f} | {per:.1f} |")
    out += ["", "### Goals (kembo-tracker)\n", "| goal | measured | met |", "|---|---|---|"]
    out += [f"| {goal} | {value} | {'yes' if met else 'no'} |" for goal, value, met in _goals()]
    return "\n".join(out) + "\n"
