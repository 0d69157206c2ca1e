"""Seconds from sending a ranged GET to the first byte of its body.

Usage: first_body_byte.py URL START LENGTH OUTPUT
Asks for bytes START..START+LENGTH-1 of URL (plain HTTP on this machine),
prints the seconds from the request to the first body byte (the head is not
counted: a server may send it before it has the bytes) and writes the whole
body to OUTPUT. Exit status 1 when the answer is not a 206 of that length.
"""
import socket
import sys
import time
import urllib.parse


def main():
    url, start, length, output = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    parts = urllib.parse.urlsplit(url)
    connection = socket.create_connection((parts.hostname, parts.port or 80), timeout=300)
    request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\n"
               f"Range: bytes={start}-{start + length - 1}\r\nConnection: close\r\n\r\n")
    asked = time.monotonic()
    connection.sendall(request.encode())
    received = b""
    while b"\r\n\r\n" not in received:
        piece = connection.recv(65536)
        if not piece:
            sys.exit("the connection closed before the head ended")
        received += piece
    head, body = received.split(b"\r\n\r\n", 1)
    if not head.startswith(b"HTTP/1.1 206"):
        sys.exit("answer: " + head.split(b"\r\n", 1)[0].decode(errors="replace"))
    while not body:
        piece = connection.recv(65536)
        if not piece:
            sys.exit("the body ended empty")
        body += piece
    first = time.monotonic() - asked
    while len(body) < length:
        piece = connection.recv(1 << 20)
        if not piece:
            break
        body += piece
    with open(output, "wb") as out:
        out.write(body)
    if len(body) != length:
        sys.exit(f"body of {len(body)} bytes, {length} asked")
    print(f"{first:.6f}")


if __name__ == "__main__":
    main()
