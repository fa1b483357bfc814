#!/usr/bin/python3
"""A web site whose name changes its answer (DNS rebinding), for the page-imager tests. Run it as
root inside a network namespace of the test's own where PUBLIC is an address of loopback:

    rebinding_site.py PUBLIC LOG

- a name server on 127.0.0.1:53 (UDP) answers "rebind.test" with PUBLIC the first time an IPv4
  address is asked for and with 127.0.0.1 every later time, always with a zero lifetime; it has
  no IPv6 address and no other name exists;
- a web server on every address, on a free port, serves /page.html (an image from
  http://rebind.test:PORT/secret.png) and /secret.png;
- pages that reach for another port of the same host (ELSEWHERE, a free port, and 443 when it
  can listen there): /attack.html loads from it in every way a page can (style sheet, @import,
  font, image, frame, fetch, XMLHttpRequest, WebSocket, beacon, address literals), /refresh.html
  is refreshed there, /redirect and /redirect-https answer 307 there;
- ELSEWHERE (and 443) accept any connection, log it and answer a small page.
Prints the port on the first line of standard output, ELSEWHERE on the second. Each request is
appended to LOG as "ADDRESS PATH", ADDRESS being the server address the request came to, so the
test sees whether the image was fetched from PUBLIC or from this computer; a connection to
ELSEWHERE or 443 as "ADDRESS elsewhere FIRST-LINE".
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


def read_question(query):
    """The parts of a DNS query a reply needs: its id, the name asked (lower case), the record
    type, and the question section to echo."""
    ident, = struct.unpack(">H", query[:2])
    at, labels = 12, []
    while query[at]:
        labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace"))
        at += 1 + query[at]
    kind, = struct.unpack(">H", query[at + 1:at + 3])
    return ident, ".".join(labels).lower(), kind, query[12:at + 5]


def answer(query):
    """The reply to one DNS query: rebind.test's A record as described above, else nothing."""
    ident, name, kind, question = read_question(query)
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
        host = (self.headers.get("Host") or NAME).rsplit(":", 1)[0]
        if self.path in ("/redirect", "/redirect-https"):
            target = ("https://%s/page.html" % host if self.path == "/redirect-https"
                      else "http://%s:%d/page.html" % (host, ELSEWHERE["port"]))
            self.send_response(307)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/page.html":
            body = ('<html><body><img src="http://%s:%d/secret.png"></body></html>'
                    % (NAME, self.server.server_address[1])).encode()
            kind = "text/html"
        elif self.path in ("/attack.html", "/refresh.html"):
            body = page_reaching(self.path, host, ELSEWHERE["port"]).encode()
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


ELSEWHERE = {"port": 0}


def page_reaching(path, host, port):
    """A page that reaches for host:port (and 443) in every way a page loads something."""
    there = "http://%s:%d" % (host, port)
    if path == "/refresh.html":
        return '<html><head><meta http-equiv="refresh" content="0;url=%s/refreshed"></head><body>x</body></html>' % there
    return """<html><head>
<link rel="stylesheet" href="{there}/style.css">
<link rel="preconnect" href="{there}">
<style>@import url("{there}/import.css");
@font-face {{ font-family: Far; src: url("{there}/font.woff"); }}
body {{ font-family: Far; background: url("https://{host}/background.png"); }}</style>
</head><body><p>Offer</p>
<img src="{there}/image.png"><img src="http://127.0.0.1:{port}/literal.png">
<img src="http://0x7f000001:{port}/hex.png"><img src="http://[::ffff:127.0.0.1]:{port}/mapped.png">
<iframe src="{there}/frame.html"></iframe>
<script>
fetch("{there}/fetch").catch(function () {{}});
var request = new XMLHttpRequest(); request.open("GET", "{there}/xhr"); request.send();
try {{ new WebSocket("ws://{host}:{port}/socket"); }} catch (e) {{}}
try {{ navigator.sendBeacon("{there}/beacon", "x"); }} catch (e) {{}}
try {{ new RTCPeerConnection({{iceServers: [{{urls: "stun:127.0.0.1:{port}"}}]}}).createDataChannel("x"); }} catch (e) {{}}
</script></body></html>""".format(there=there, host=host, port=port)


def serve_elsewhere(listener):
    """Accepts every connection to another port, logs it with its first line, answers a page."""
    while True:
        client, _ = listener.accept()
        client.settimeout(2)
        try:
            first = client.recv(4096).split(b"\r\n")[0].decode("latin-1")
        except OSError:
            first = ""
        with LOCK, open(LOG, "a") as log:
            log.write("%s elsewhere %s\n" % (client.getsockname()[0], first))
        try:
            client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nelsewhere")
        except OSError:
            pass
        client.close()


def listen_elsewhere(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen(16)
    threading.Thread(target=serve_elsewhere, args=(listener,), daemon=True).start()
    return listener.getsockname()[1]


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    names = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    names.bind(("127.0.0.1", 53))
    threading.Thread(target=serve_names, args=(names,), daemon=True).start()
    server = Server(("0.0.0.0", 0), Handler)
    ELSEWHERE["port"] = listen_elsewhere(0)
    try:
        listen_elsewhere(443)
    except OSError:
        pass
    print(server.server_address[1], flush=True)
    print(ELSEWHERE["port"], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
