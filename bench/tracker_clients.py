#!/usr/bin/env python3
"""Clients of bench/tracker.sh besides wrk.

fill PORT COUNT: announces COUNT distinct entries (one data name each, from
  10.2.x.y engine addresses, behind the trusted proxy 127.0.0.1) over a few
  kept-alive connections, pipelined; exits 1 unless every answer is 200.
idle PORT COUNT: holds COUNT connections that send nothing, from 100 each of
  127.0.3.1, 127.0.3.2, ...; opens a new one whenever the tracker closes one
  (its time for a request head ran out); runs until killed. Prints "ready"
  once all are open.
"""
import re
import selectors
import socket
import sys

ID = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"


def answers(s, n):
    """The statuses of the next n answers on s."""
    data = b""
    statuses = []
    while len(statuses) < n:
        end = data.find(b"\r\n\r\n")
        head = data[:end].decode() if end >= 0 else ""
        length = re.search(r"Content-Length: (\d+)", head) if head else None
        if length and len(data) >= end + 4 + int(length.group(1)):
            statuses.append(int(head.split()[1]))
            data = data[end + 4 + int(length.group(1)):]
            continue
        chunk = s.recv(1 << 20)
        if not chunk:
            raise SystemExit("the tracker closed a connection")
        data += chunk
    return statuses


def fill(port, count, connections=8, batch=500):
    sockets = [socket.create_connection(("127.0.0.1", port)) for _ in range(connections)]
    next_entry = 0
    ok = 0
    while next_entry < count:
        sent = []
        for s in sockets:
            n = min(batch, count - next_entry)
            if n <= 0:
                break
            requests = []
            for i in range(next_entry, next_entry + n):
                address = f"10.2.{(i >> 8) & 255}.{i & 255}:{8000 + (i >> 16)}"
                requests.append(f"GET /+{i:032x}.flv@{ID}@{address} HTTP/1.1\r\nHost: t\r\n\r\n")
            s.sendall("".join(requests).encode())
            sent.append((s, n))
            next_entry += n
        for s, n in sent:
            ok += answers(s, n).count(200)
    print(f"{ok} of {count} stored")
    return 0 if ok == count else 1


def idle(port, count):
    selector = selectors.DefaultSelector()

    def open_one(source):
        s = socket.socket()
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ, source)

    for i in range(count):
        open_one(f"127.0.3.{1 + i // 100}")
    print("ready", flush=True)
    while True:
        for key, _ in selector.select():
            selector.unregister(key.fileobj)
            key.fileobj.close()
            open_one(key.data)


if __name__ == "__main__":
    mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    sys.exit(fill(port, count) if mode == "fill" else idle(port, count))
