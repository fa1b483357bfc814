#!/usr/bin/python3
"""A web site whose name changes its answer (DNS rebinding), for the page-imager tests. Run it as
root inside a network namespace of the test's own where PUBLIC is an address of loopback:

    rebinding_site.py PUBLIC LOG

- a name server on 127.0.0.1:53 (UDP) answers "rebind.test" with PUBLIC the first time an IPv4
  address is asked for and with 127.0.0.1 every later time, always with a zero lifetime; it has
  no IPv6 address and no other name exists;
- a web server on every address, on a free port, serves /page.html (an image from
  http://rebind.test:PORT/secret.png) and /secret.png.
Prints the port on the first line of standard output. Each request is appended to LOG as
"ADDRESS PATH", ADDRESS being the server address the request came to, so the test sees whether
the image was fetched from PUBLIC or from this computer.
"""
import http.server
import socket
import socketserver
import struct
import sys
import threading
import zlib

PUBLIC, LOG = sys.argv[1], sys.argv[2]
NAME = "rebind.test"
LOCK = threading.Lock()
ANSWERS = {"given": 0}


def tiny_png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes((200, 30, 30)) * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def answer(query):
    """The reply to one DNS query: rebind.test's A record as described above, else nothing."""
    ident, _flags, count = struct.unpack(">HHH", query[:6])
    at, labels = 12, []
    while query[at]:
        labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace"))
        at += 1 + query[at]
    kind, = struct.unpack(">H", query[at + 1:at + 3])
    question = query[12:at + 5]
    name = ".".join(labels).lower()
    if name != NAME:
        return struct.pack(">HHHHHH", ident, 0x8183, 1, 0, 0, 0) + question  # no such name
    records = b""
    if kind == 1:
        with LOCK:
            address = PUBLIC if ANSWERS["given"] == 0 else "127.0.0.1"
            ANSWERS["given"] += 1
        records = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 0, 4) + socket.inet_aton(address)
    return struct.pack(">HHHHHH", ident, 0x8180, 1, 1 if records else 0, 0, 0) + question + records


def serve_names(names):
    while True:
        query, sender = names.recvfrom(512)
        try:
            names.sendto(answer(query), sender)
        except (IndexError, struct.error):
            pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        with LOCK, open(LOG, "a") as log:
            log.write("%s %s\n" % (self.connection.getsockname()[0], self.path))
        if self.path == "/page.html":
            body = ('<html><body><img src="http://%s:%d/secret.png"></body></html>'
                    % (NAME, self.server.server_address[1])).encode()
            kind = "text/html"
        elif self.path == "/secret.png":
            body, kind = tiny_png(), "image/png"
        else:
            body, kind = b"not here", "text/plain"
        self.send_response(200 if kind != "text/plain" else 404)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    names = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    names.bind(("127.0.0.1", 53))
    threading.Thread(target=serve_names, args=(names,), daemon=True).start()
    server = Server(("0.0.0.0", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
