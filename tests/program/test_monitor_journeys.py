#!/usr/bin/python3
"""The Message Monitor of the built brevanto (see program_world.py) as recipients' mail
programs meet it: every tracking image they were given stands for a hit in the log, also when
the program is killed the moment after or its disk is full; the port the images name stays the
same from one start to the next."""
import os
import plistlib
import re
import shutil
import socket
import sqlite3
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))

from free_port import free_port  # noqa: E402
from program_world import ProgramWorld, SmallDisk, seconds  # noqa: E402

PNG = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "33.png"), "rb").read()


def fetch(port, target):
    with socket.create_connection(("127.0.0.1", port), timeout=seconds(30)) as s:
        s.sendall(b"GET " + target.encode() + b" HTTP/1.0\r\n\r\n")
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return reply
            reply += chunk


class MonitorJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)
        self.world.settings["MessageMonitor"] = "true"

    def wait_for_monitor(self, port):
        deadline = time.monotonic() + seconds(60)
        while time.monotonic() < deadline:
            try:
                if fetch(port, "/Brevanto.bvto?Hello").startswith(b"HTTP/1.0 200"):
                    return
            except OSError:
                time.sleep(0.1)
        self.fail("the monitor never answered:\n" + self.world.program_output())

    def store(self):
        for folder, _, files in os.walk(self.world.data):
            if "MessageMonitor.cdbvto" in files:
                return os.path.join(folder, "MessageMonitor.cdbvto")
        self.fail("no Message Monitor log")

    def test_every_image_given_out_stands_for_a_hit_in_the_log_after_a_kill(self):
        port = free_port()
        self.world.settings["MessageMonitorPort"] = str(port)
        self.world.start_program()
        self.wait_for_monitor(port)
        answered, lock, stop = [], threading.Lock(), threading.Event()

        def reader(n):
            i = 0
            while not stop.is_set():
                key = "reader%d-%d" % (n, i)
                i += 1
                try:
                    reply = fetch(port, "/Brevanto.bvto?MessageMonitor=%s&subject=s&mailerID=m" % key)
                except OSError:
                    continue
                if reply.startswith(b"HTTP/1.0 200") and reply.endswith(PNG):
                    with lock:
                        answered.append(key)

        readers = [threading.Thread(target=reader, args=(n,)) for n in range(8)]
        for thread in readers:
            thread.start()
        deadline = time.monotonic() + seconds(60)
        while len(answered) < 200 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.world.kill_program()  # mid-burst: the readers are still fetching
        stop.set()
        for thread in readers:
            thread.join()
        self.assertGreaterEqual(len(answered), 200)
        db = sqlite3.connect(self.store())
        self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        stored = {row[0] for row in db.execute("SELECT name FROM MessageMonitorRequest")}
        db.close()
        self.assertEqual([key for key in answered if key not in stored], [], "answered, then lost")

    def test_while_the_disk_is_full_hits_are_asked_to_come_again_and_none_answered_is_lost(self):
        folder = os.path.join(self.world.data, "Tessaroc Software", "Brevanto", "MessageMonitor")
        disk = SmallDisk(folder)
        self.addCleanup(disk.stop)
        self.world.launcher = disk.launcher
        port = free_port()
        self.world.settings["MessageMonitorPort"] = str(port)
        self.world.start_program()
        self.wait_for_monitor(port)

        def hit(key):
            return fetch(port, "/Brevanto.bvto?MessageMonitor=%s&subject=s&mailerID=m" % key)

        answered = []
        for phase, count in (("before", 5), ("full", 5), ("after", 5)):
            if phase == "full":
                disk.fill()
            elif phase == "after":
                disk.empty()
            for i in range(count):
                key = "%s%d" % (phase, i)
                reply = hit(key)
                if phase == "full":
                    self.assertTrue(reply.startswith(b"HTTP/1.0 503 "), reply[:200])
                    self.assertIn(b"\r\nRetry-After: ", reply)
                else:
                    self.assertTrue(reply.startswith(b"HTTP/1.0 200") and reply.endswith(PNG), reply[:200])
                    answered.append(key)
        self.assertIn("The Message Monitor can't record hits", self.world.program_output())
        self.world.stop_program()
        # The next start reads the log as the last one left it.
        self.world.start_program()
        self.wait_for_monitor(port)
        self.world.stop_program()

        # SQLite follows the link /proc/PID/root to this namespace's own folder: it reads a copy.
        copy = os.path.join(self.world.root, "MessageMonitor-copy.cdbvto")
        shutil.copyfile(disk.path("MessageMonitor.cdbvto"), copy)
        db = sqlite3.connect(copy)
        stored = [row[0] for row in db.execute("SELECT name FROM MessageMonitorRequest ORDER BY key")]
        db.close()
        self.assertEqual(stored, answered, "every image sent is a hit in the log, and only those")

    def test_the_port_picked_at_the_first_start_is_named_again_at_the_next(self):
        self.world.settings["MessageMonitorPort"] = "0"
        ports = []
        for start in range(2):
            self.world.start_program()
            deadline = time.monotonic() + seconds(60)
            found = None
            while found is None and time.monotonic() < deadline:
                found = re.findall(r"The Message Monitor is listening at: \S+:(\d+)", self.world.program_output())
                found = found[start] if len(found) > start else None
                time.sleep(0.1)
            self.assertIsNotNone(found, self.world.program_output())
            ports.append(int(found))
            self.wait_for_monitor(ports[-1])
            self.world.stop_program()
            # What the program stored stays for its next start, as on a user's machine.
            with open(os.path.join(self.world.config, "Brevanto", "org.brevanto.Brevanto.plist"), "rb") as stored:
                self.world.settings.update(plistlib.load(stored))
        self.assertEqual(ports[0], ports[1])
        # This test machine has no address but loopback: the user is told that nobody else can
        # follow such a link.
        self.assertIn("Recipients can't reach this address", self.world.program_output())


if __name__ == "__main__":
    unittest.main()
