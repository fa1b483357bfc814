#!/usr/bin/python3
"""A received document asks nothing of the network before its form is answered. The built program
runs as a person runs it (Xvfb with openbox), its system's resolver pointed at a name server of the
test's own on 127.0.0.1 (a private mount namespace gives it its own /etc/resolv.conf), and strace
watching every socket it and its children open. A document naming every kind of place by name (its
web page, its mail server, the POP log-in before it, a Reply-To and a Cc) shows its form with no
name asked and no Internet socket opened, Cancel keeps it so, and after the OK the page's name,
looked up once, leads to this computer where the form said the Internet: nothing is fetched or
sent, and the log says why."""
import os
import plistlib
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import ProgramWorld, recipient_records, seconds  # noqa: E402
from screen import Display  # noqa: E402

PAGE_HOST = "page.author.example"
MAIL_HOST = "smtp.author.example"


class NameServer:
    """A resolver on 127.0.0.1:53: every A question is answered 127.0.0.1, every other with no
    address; each name asked is kept, in order."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 53))
        self.socket.settimeout(0.2)
        self.asked = []
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while self.running:
            try:
                query, client = self.socket.recvfrom(4096)
            except socket.timeout:
                continue
            at, labels = 12, []
            while at < len(query) and query[at]:
                labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace"))
                at += 1 + query[at]
            question_end = at + 5
            kind = struct.unpack("!H", query[at + 1:at + 3])[0] if question_end <= len(query) else 0
            self.asked.append(".".join(labels).lower())
            answer = b""
            if kind == 1:  # A
                answer = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
            header = query[:2] + struct.pack("!HHHHH", 0x8180, 1, 1 if answer else 0, 0, 0)
            self.socket.sendto(header + query[12:question_end] + answer, client)

    def close(self):
        self.running = False
        self.thread.join()
        self.socket.close()


class ReceivedLookupJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)
        self.display = Display(None, tempfile.mkdtemp(prefix="brevanto-shots-"), screen="1280x1024x24")
        self.addCleanup(self.display.close)
        self.names = NameServer()
        self.addCleanup(self.names.close)
        self.world.environment = self.screen_environment
        resolv = self.world.write_file("resolv.conf", "nameserver 127.0.0.1\noptions attempts:1 timeout:2\n")
        self.trace = os.path.join(self.world.root, "sockets.trace")
        # Its own /etc/resolv.conf in a mount namespace of its own; strace follows every child.
        self.world.launcher = [
            "unshare", "--mount", "sh", "-c",
            'mount --bind "$1" /etc/resolv.conf && trace=$2 && shift 2 && '
            'exec strace -f -qq -e trace=socket,connect,sendto,sendmsg -o "$trace" -- "$@"',
            "sh", resolv, self.trace]

    def screen_environment(self):
        environment = ProgramWorld.environment(self.world)
        environment.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.display.name})
        return environment

    def internet_sockets(self):
        """The Internet sockets (IPv4, IPv6) the program and its children opened so far."""
        if not os.path.exists(self.trace):
            return []
        with open(self.trace, encoding="utf-8", errors="replace") as trace:
            return [line.strip() for line in trace if "socket(AF_INET" in line]

    def stop_program(self):
        """Quits the program as a logout does: the signal goes to it, not to strace above it (which
        would leave it running, untraced); strace ends with it."""
        children = subprocess.run(["pgrep", "-P", str(self.world.process.pid)], capture_output=True,
                                  text=True).stdout.split()
        for child in children:
            os.kill(int(child), signal.SIGTERM)
        self.world.process.wait(timeout=seconds(60))
        self.world.output.close()

    def form(self):
        return self.display.wait_for_window("^Brevanto$", limit=60)

    def expect_nothing_asked(self, when):
        self.assertEqual(self.names.asked, [], "a name was asked %s" % when)
        self.assertEqual(self.internet_sockets(), [], "an Internet socket was opened %s" % when)

    def test_no_name_is_asked_before_the_form_is_answered_and_a_name_leading_home_is_not_fetched(self):
        # Its people in the document itself: nothing to import before it sends on open.
        path = self.world.mailing(
            "Offer SendOnOpen", None, "Offer", "unused",
            ImportedRecipients=recipient_records([("Ann", "Dunn", "ann.dunn@example.org")]),
            ImportRecipientsSendArray=[True],
            DocumentURL="http://%s:8080/offer.html" % PAGE_HOST, MailServer=MAIL_HOST, AuthMethod=4,
            ReplyTo="replies@replies.author.example", CC="ann.lee@cc.author.example",
            ReturnPath="bounces@bounces.author.example")
        document = self.world.read_document(path)
        document.pop("OwnerMark", None)
        # The same document twice, as received: one to cancel, one to confirm.
        again = path.replace("Offer", "Again")
        for each in (path, again):
            with open(each, "wb") as out:
                plistlib.dump(document, out, fmt=plistlib.FMT_XML)

        # Opened, its form up: nothing asked. Cancelled: still nothing.
        started = time.monotonic()
        self.world.start_program(path)
        form = self.form()
        self.assertTrue(form, "the received form never showed\n" + self.world.program_output())
        shown_after = time.monotonic() - started
        time.sleep(seconds(3))
        self.expect_nothing_asked("while the form was up (screenshot %s)" % self.display.shot("lookup-form"))
        self.display.keys(form, "Escape")
        time.sleep(seconds(3))
        self.expect_nothing_asked("after Cancel")
        self.stop_program()
        self.assertLess(shown_after, seconds(30))

        # The other copy opened and confirmed: the page's name is asked once it is answered, leads
        # to this computer where the form said the Internet, and nothing is fetched or sent.
        self.world.start_program(again)
        form = self.form()
        self.assertTrue(form, "the received form never showed again (screenshot %s)\n%s" % (
            self.display.shot("lookup-again"), self.world.program_output()))
        time.sleep(seconds(2))
        self.expect_nothing_asked("while the form was up the second time")
        self.display.keys(form, "shift+Tab", "space")
        time.sleep(seconds(3))
        after_ok = self.display.shot("lookup-after-ok")
        self.assertNotIn(form, self.display.run("search", "--onlyvisible", "--name", "^Brevanto$").split(),
                         "the form is still up after OK (screenshot %s)" % after_ok)
        # This network has no route out: the program asks whether to send all the same; OK,
        # whenever the question comes (a loaded machine may take its time).
        refusal = "%s leads to 127.0.0.1, on this computer, not on the Internet" % PAGE_HOST
        deadline = time.monotonic() + seconds(60)
        while refusal not in self.world.log_text() and time.monotonic() < deadline:
            unconnected = self.display.run("search", "--onlyvisible", "--name", "^Brevanto$").split()
            if unconnected:
                self.display.key(unconnected[0], "Return")
            time.sleep(0.5)
        self.world.wait_for_log(refusal, limit=5)
        self.assertIn(PAGE_HOST, self.names.asked)
        self.assertEqual(self.world.server.messages(), [])
        self.display.shot("lookup-refused")
        self.stop_program()


if __name__ == "__main__":
    unittest.main()
