"""An HTTP origin on 127.0.0.1 that serves one file at a fixed rate per connection.

Usage: throttled_origin.py FILE BYTES_PER_SECOND PORT_FILE
Serves FILE at every path, with "Accept-Ranges: bytes" and single ranges
("bytes=S-" and "bytes=S-E", answered 206), each response paced from its own
start (no allowance at the start, unlike nginx's limit_rate, which lets every
request send a second's worth at once). Writes the chosen port to PORT_FILE
and serves until killed.
"""
import http.server
import os
import re
import socketserver
import sys
import time

CHUNK = 16384


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        size = os.path.getsize(self.server.path)
        start, end = 0, size
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if match:
            start = int(match.group(1))
            end = min(size, int(match.group(2)) + 1) if match.group(2) else size
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{end - 1}/{size}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", "video/x-flv")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start))
        self.send_header("Connection", "close")
        self.end_headers()
        began = time.monotonic()
        sent = 0
        with open(self.server.path, "rb") as source:
            source.seek(start)
            try:
                while start + sent < end:
                    piece = source.read(min(CHUNK, end - start - sent))
                    due = began + sent / self.server.rate
                    pause = due - time.monotonic()
                    if pause > 0:
                        time.sleep(pause)
                    self.wfile.write(piece)
                    sent += len(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.path, server.rate = sys.argv[1], float(sys.argv[2])
    with open(sys.argv[3] + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(sys.argv[3] + ".part", sys.argv[3])
    server.serve_forever()


if __name__ == "__main__":
    main()
