# The Message Monitor under load and attack, on loopback, figures only. Each row starts the
# built brevanto itself (offscreen, a private home under SCRATCH, the monitor on PORT) and ends it.
#   nginx   hits/s of the monitor and of Debian's nginx serving the same PNG (config and files in
#           a temporary folder, started and ended here), wrk at 1, 16 and 64 connections with
#           "Connection: close", and the ratio
#   biglog  hits/s and p99 at 16 connections with an empty log and with a 1,000,000-row log
#   flood   an honest client's hits while 10,000 connections each send one byte every 10 s:
#           answered, p50, p99
#   kill    kill -9 during a burst of hits, five rounds: answered hits missing from the store
#   lock    another program holds a read lock, then a write lock, on the store for 8 s while
#           hits come: answered hits missing once it lets go, the longest answer
# Usage: monitor_rows.py ROW BREVANTO SCRATCH PNG
import os
import resource
import selectors
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peers"))

from free_port import free_port  # noqa: E402

row, brevanto, scratch, png_path = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
png = open(png_path, "rb").read()


class App:
    """brevanto with the monitor on, in a private home kept across starts of one row."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="monitor-row-", dir=scratch)
        for sub in ("home", "config/Brevanto", "data", "run"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.port = free_port()
        with open(os.path.join(self.root, "config/Brevanto/org.brevanto.Brevanto.plist"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                    "\t<key>MessageMonitor</key>\n\t<string>true</string>\n"
                    "\t<key>MessageMonitorPort</key>\n\t<string>%d</string>\n"
                    "\t<key>Message Monitor Open On Launch</key>\n\t<string>false</string>\n"
                    "</dict>\n</plist>\n" % self.port)
        self.process = None

    def start(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.root + "/home",
                   XDG_CONFIG_HOME=self.root + "/config", XDG_DATA_HOME=self.root + "/data",
                   XDG_RUNTIME_DIR=self.root + "/run")
        self.process = subprocess.Popen([brevanto], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                if get(self.port, "/Brevanto.bvto?Hello").startswith(b"HTTP/1.0 200"):
                    return
            except OSError:
                time.sleep(0.1)
        raise SystemExit("brevanto did not answer on port %d" % self.port)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        self.process.wait(60)

    def store(self):
        for folder, _, files in os.walk(self.root + "/data"):
            if "MessageMonitor.cdbvto" in files:
                return os.path.join(folder, "MessageMonitor.cdbvto")
        return None

    def stored_names(self):
        db = sqlite3.connect(self.store())
        names = [r[0] for r in db.execute("SELECT name FROM MessageMonitorRequest")]
        db.close()
        return names


def get(port, target, timeout=30, source="127.0.0.1"):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    s.sendall(b"GET " + target.encode() + b" HTTP/1.0\r\n\r\n")
    reply = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        reply += chunk
    s.close()
    return reply


def hit(port, key, timeout=30, source="127.0.0.1"):
    reply = get(port, "/Brevanto.bvto?MessageMonitor=%s&subject=bench&mailerID=rows" % key, timeout, source)
    return reply.endswith(png) and reply.startswith(b"HTTP/1.0 200")


def percentile(values, fraction):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(fraction * len(values)))]


def wrk(port, connections, target, seconds=5):
    lua = os.path.join(scratch, "unique.lua")
    with open(lua, "w") as f:
        f.write('n = 0\nrequest = function()\n  n = n + 1\n'
                '  return wrk.format("GET", "%s" .. n .. "-" .. math.random(1e9), {["Connection"] = "close"})\nend\n'
                % target)
    out = subprocess.run(["wrk", "-t", str(min(connections, 4)), "-c", str(connections), "-d", "%ds" % seconds,
                          "--latency", "-s", lua, "http://127.0.0.1:%d/" % port],
                         capture_output=True, text=True, timeout=seconds + 60).stdout
    rate, p99 = 0.0, float("nan")
    for line in out.splitlines():
        parts = line.split()
        if line.startswith("Requests/sec:"):
            rate = float(parts[1])
        if len(parts) == 2 and parts[0] == "99%":
            p99 = to_ms(parts[1])
    return rate, p99


def to_ms(text):
    for unit, factor in (("us", 0.001), ("ms", 1.0), ("s", 1000.0)):
        if text.endswith(unit):
            return float(text[: -len(unit)]) * factor
    return float("nan")


def row_nginx():
    app = App()
    app.start()
    site = tempfile.mkdtemp(prefix="nginx-", dir=scratch)
    with open(os.path.join(site, "Brevanto.bvto"), "wb") as f:
        f.write(png)
    nginx_port = free_port()
    with open(os.path.join(site, "nginx.conf"), "w") as f:
        f.write("worker_processes auto;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                "events { worker_connections 4096; }\n"
                "http { access_log off; keepalive_timeout 0; types { } default_type image/png;\n"
                "  client_body_temp_path %s; proxy_temp_path %s; fastcgi_temp_path %s;\n"
                "  server { listen 127.0.0.1:%d; root %s; location / { } } }\n"
                % (site, site, site, site, site, nginx_port, site))
    nginx = subprocess.Popen(["nginx", "-p", site, "-c", site + "/nginx.conf", "-g", "daemon off;"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        for connections in (1, 16, 64):
            mon, mon_p99 = wrk(app.port, connections, "/Brevanto.bvto?MessageMonitor=w")
            ref, ref_p99 = wrk(nginx_port, connections, "/Brevanto.bvto?MessageMonitor=w")
            print("monitor_vs_nginx connections=%d monitor=%.0f hits/s (p99 %.1f ms) nginx=%.0f req/s "
                  "(p99 %.1f ms) ratio=%.2f" % (connections, mon, mon_p99, ref, ref_p99, mon / ref if ref else 0))
    finally:
        nginx.terminate()
        nginx.wait(30)
        app.stop()


def row_biglog():
    app = App()
    app.start()
    empty_rate, empty_p99 = wrk(app.port, 16, "/Brevanto.bvto?MessageMonitor=e")
    app.stop()
    db = sqlite3.connect(app.store())
    db.execute("BEGIN")
    db.executemany("INSERT INTO MessageMonitorRequest (date, name, subject, mailerID) VALUES (?, ?, ?, ?)",
                   ((1.2e9 + i, "Person %d <p%d@example.org>" % (i, i), "Subject %d" % (i % 97), "m")
                    for i in range(1_000_000)))
    db.commit()
    rows = db.execute("SELECT count(*) FROM MessageMonitorRequest").fetchone()[0]
    db.close()
    app.start()
    big_rate, big_p99 = wrk(app.port, 16, "/Brevanto.bvto?MessageMonitor=b")
    app.stop()
    print("monitor_big_log rows=%d empty=%.0f hits/s (p99 %.1f ms) big=%.0f hits/s (p99 %.1f ms) ratio=%.2f"
          % (rows, empty_rate, empty_p99, big_rate, big_p99, big_rate / empty_rate if empty_rate else 0))


def row_flood():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 30000), hard))
    app = App()
    app.start()
    stop = threading.Event()
    opened = [0]

    def flood():
        # 40 source addresses of 250 connections each; a dropped one comes back a second later.
        selector = selectors.DefaultSelector()
        sources = ["127.0.0.%d" % (2 + i // 250) for i in range(10000)]
        due = {}
        now = time.time()
        for i in range(10000):
            due[i] = now + (i % 100) * 0.1

        def connect(i):
            s = socket.socket()
            s.setblocking(False)
            s.bind((sources[i], 0))
            try:
                s.connect(("127.0.0.1", app.port))
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                return None
            opened[0] += 1
            selector.register(s, selectors.EVENT_READ, i)
            return s

        sockets = {i: connect(i) for i in range(10000)}
        comeback = {}
        while not stop.is_set():
            now = time.time()
            for i, s in sockets.items():
                if s is not None and now >= due[i]:
                    try:
                        s.send(b"G")
                    except OSError:
                        pass
                    due[i] = now + 10
            for key, _ in selector.select(0.05):
                s, i = key.fileobj, key.data
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    selector.unregister(s)
                    s.close()
                    sockets[i] = None
                    comeback[i] = now + 1
            for i, when in list(comeback.items()):
                if now >= when:
                    del comeback[i]
                    sockets[i] = connect(i)
                    due[i] = now
        for s in sockets.values():
            if s is not None:
                s.close()

    flooder = threading.Thread(target=flood)
    flooder.start()
    time.sleep(12)  # every flood connection has sent its first byte and waits for its next
    times, answered = [], 0
    for i in range(60):
        start = time.perf_counter()
        try:
            answered += hit(app.port, "honest-%d" % i, timeout=10)
        except OSError:
            pass
        times.append((time.perf_counter() - start) * 1000)
        time.sleep(0.1)
    stop.set()
    flooder.join()
    app.stop()
    print("monitor_flood flood=10000 (one byte every 10 s, %d connects) honest answered=%d/60 p50=%.1f ms "
          "p99=%.1f ms" % (opened[0], answered, percentile(times, 0.5), percentile(times, 0.99)))


def row_kill():
    total_answered, total_missing = 0, 0
    for round_ in range(5):
        app = App()
        app.start()
        answered, lock, stop = [], threading.Lock(), threading.Event()

        def client(n):
            i = 0
            while not stop.is_set():
                key = "r%d-c%d-%d" % (round_, n, i)
                i += 1
                try:
                    if hit(app.port, key, timeout=5):
                        with lock:
                            answered.append(key)
                except OSError:
                    pass

        threads = [threading.Thread(target=client, args=(n,)) for n in range(16)]
        for t in threads:
            t.start()
        time.sleep(1.5)
        app.stop(signal.SIGKILL)
        stop.set()
        for t in threads:
            t.join()
        stored = set(app.stored_names())
        missing = [k for k in answered if k not in stored]
        total_answered += len(answered)
        total_missing += len(missing)
    print("monitor_kill rounds=5 answered=%d missing=%d" % (total_answered, total_missing))


def row_lock():
    for kind in ("read", "write"):
        lock_once(kind)


def lock_once(kind):
    app = App()
    app.start()
    hit(app.port, "before")
    db = sqlite3.connect(app.store(), isolation_level=None)
    db.execute("BEGIN" if kind == "read" else "BEGIN IMMEDIATE")
    db.execute("SELECT count(*) FROM MessageMonitorRequest").fetchone()
    times, answered = [], []
    end = time.time() + 8
    i = 0
    while time.time() < end:
        start = time.perf_counter()
        if hit(app.port, "locked-%d" % i, timeout=30):
            answered.append("locked-%d" % i)
        times.append((time.perf_counter() - start) * 1000)
        i += 1
        time.sleep(0.5)
    db.execute("ROLLBACK")
    db.close()
    time.sleep(2)
    stored = set(app.stored_names())
    app.stop()
    missing = [k for k in answered if k not in stored]
    print("monitor_lock %s lock held=8 s answered=%d missing=%d longest_answer=%.0f ms"
          % (kind, len(answered), len(missing), max(times)))


{"nginx": row_nginx, "biglog": row_biglog, "flood": row_flood, "kill": row_kill, "lock": row_lock}[row]()
