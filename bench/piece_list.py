#!/usr/bin/env python3
"""Prints the per-piece digest list of FILE (docs/peer-exchange.md), pieces of
1 MiB, as an origin publishes it beside the file at <file>.sha256pieces.

Usage: piece_list.py FILE > FILE.sha256pieces
"""
import hashlib
import os
import sys

PIECE = 1 << 20

path = sys.argv[1]
print("sha256-pieces 1\npiece-size %d\nlength %d" % (PIECE, os.path.getsize(path)))
with open(path, "rb") as media:
    while chunk := media.read(PIECE):
        print(hashlib.sha256(chunk).hexdigest())
