#!/usr/bin/python3
"""The form a received mailing shows, read from the screen as a person reads it (Xvfb with openbox
at 1024x768, see screen.py; the screenshot read by Debian's tesseract OCR): its sentences and
labels whole, a long sender address cut with "(N more characters)" and its domain in sight, the
program's note apart from the value; then answered by keyboard alone (Tab to OK, Space), and the
mailing goes to the server the form named."""
import os
import plistlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import SMTP_PASSWORD, SMTP_USER, ProgramWorld, seconds  # noqa: E402
from screen import Display  # noqa: E402

# A sender address of 137 characters: more than a 1024-pixel-wide screen's form draws.
LONG_SENDER = "newsletter.department.of.customer.relations.and.outreach.programmes.%s@mail.example.org" % (
    "x" * 50)


def read_window(display, window, name):
    """The screenshot of one window and its text as tesseract reads it (enlarged first: the
    screen's 9-point text is small for it), its lines joined back where the form wraps a sentence."""
    shot = os.path.join(display.shots, name + ".png")
    subprocess.run(["import", "-display", display.name, "-window", window, shot], check=True, capture_output=True)
    large = shot[:-4] + "-large.png"
    subprocess.run(["convert", shot, "-colorspace", "Gray", "-resize", "200%", large], check=True)
    done = subprocess.run(["tesseract", large, "-", "--psm", "4"], capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT="1"), timeout=seconds(240))
    return shot, re.sub(r"\s+", " ", done.stdout)


class ReceivedFormJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)
        self.display = Display(None, tempfile.mkdtemp(prefix="brevanto-shots-"), screen="1024x768x24")
        self.addCleanup(self.display.close)
        self.world.environment = self.screen_environment

    def screen_environment(self):
        environment = ProgramWorld.environment(self.world)
        environment.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.display.name})
        return environment

    def store_password_for_the_port(self):
        """The password stored for the server, port and user, as the user's own mailings keep it:
        the one a confirmed received mailing to that server, port and user may use."""
        path = os.path.join(self.world.data, "Brevanto", "Keychain.plist")
        with open(path, "rb") as data:
            items = plistlib.load(data)
        items["Brevanto"]["127.0.0.1:%d:%s" % (self.world.server.port, SMTP_USER)] = SMTP_PASSWORD.encode("utf-8")
        with open(path, "wb") as out:
            plistlib.dump(items, out, fmt=plistlib.FMT_XML)

    def windows_named(self, text):
        return self.display.run("search", "--onlyvisible", "--name", text).split()

    def wait_until(self, condition, limit=60):
        deadline = time.monotonic() + seconds(limit)
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.2)
        return False

    def test_the_form_read_from_the_screen_says_it_all_and_the_keyboard_answers_it(self):
        people = self.world.write_file("people.txt", "Ann\tDunn\tann.dunn@example.org\n")
        path = self.world.mailing("Offer SendOnOpen", people, "Offer", "Dear {ToName},\nhello.\n",
                                  MyEmail=LONG_SENDER, CC="ann.lee@corp.example")
        document = self.world.read_document(path)
        document.pop("OwnerMark", None)
        with open(path, "wb") as out:
            plistlib.dump(document, out, fmt=plistlib.FMT_XML)
        self.store_password_for_the_port()
        self.world.start_program(path)
        self.assertTrue(self.wait_until(lambda: self.windows_named("^Brevanto$")),
                        "the received form never showed\n" + self.world.program_output())
        time.sleep(seconds(2))
        shot, seen = read_window(self.display, self.windows_named("^Brevanto$")[0], "received-form-1024x768")
        where = "(screenshot %s) read: %s" % (shot, seen)
        # The program's words whole, the long label included, which the form once cut at 1024x768.
        for words in ("Send this mailing from a document you received?",
                      "return as undeliverable go to:",
                      "Your stored password for this server, port and user is used only if you click OK.",
                      "After an OK, saving the document yourself makes it yours"):
            self.assertIn(words, seen, where)
        # The address's domain in sight, the cut told, the program's note read apart from it.
        self.assertIn("@mail.example.org", seen.lower(), where)  # OCR may read its m as M
        self.assertRegex(seen, r"\(\d+ more characters\)", where)
        self.assertIn("(the sender's address)", seen, where)
        self.assertIn("ann.lee@corp.example", seen, where)
        self.assertEqual(self.world.server.messages(), [])

        # The keyboard alone: Return would answer Cancel (the default); Tab to OK, Space presses it.
        # Then the people of the import file, listed when the document opened, are said OK to.
        listed = self.display.wait_for_window("Select Recipients", limit=5)
        self.display.keys(self.windows_named("^Brevanto$")[0], "shift+Tab", "space")
        if listed:
            time.sleep(seconds(2))
            self.display.key(listed, "Return")
        sent = self.wait_until(lambda: len(self.world.server.messages()) >= 1, limit=60)
        self.assertTrue(sent, "nothing sent after OK by keyboard (screenshot %s)\n%s" % (
            self.display.shot("after-ok"), self.world.program_output()))
        envelope, message = self.world.server.messages()[0]
        self.assertEqual(message["Cc"], "ann.lee@corp.example")
        self.world.stop_program()


if __name__ == "__main__":
    unittest.main()
