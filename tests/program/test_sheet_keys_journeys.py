#!/usr/bin/python3
"""Keys under the built brevanto's sheets, on a real screen with a window manager (Xvfb with
openbox, see screen.py), pressed as a person presses them: Quit's key under a sheet answers it as
Cancel and goes on quitting, asking about unsaved documents as usual, and Qt never finds two
shortcuts for it."""
import os
import plistlib
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import ProgramWorld, seconds  # noqa: E402
from screen import Display  # noqa: E402


class SheetKeysJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)
        self.display = Display(None, tempfile.mkdtemp(prefix="brevanto-shots-"))
        self.addCleanup(self.display.close)
        self.world.environment = self.screen_environment

    def screen_environment(self):
        environment = ProgramWorld.environment(self.world)
        environment.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.display.name})
        return environment

    def received(self, name, import_file):
        """A mailing as someone else's program writes it (no owner's mark): it asks first."""
        path = self.world.mailing(name, import_file, "Offer", "Dear {ToName},\nhello.\n")
        document = self.world.read_document(path)
        document.pop("OwnerMark", None)
        with open(path, "wb") as out:
            plistlib.dump(document, out, fmt=plistlib.FMT_XML)
        return path

    def windows_named(self, text):
        return self.display.run("search", "--onlyvisible", "--name", text).split()

    def wait_until(self, condition, limit=60):
        deadline = time.monotonic() + seconds(limit)
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.2)
        return False

    def test_quit_key_under_the_received_sheet_cancels_it_and_quits_asking_about_unsaved_changes(self):
        people = self.world.write_file("people.txt", "Ann\tDunn\tann.dunn@example.org\n")
        document = self.received("Offer SendOnOpen", people)
        # The import file gained a person since: the window adds her, a change a quit asks about.
        with open(people, "a", encoding="utf-8") as more:
            more.write("Bo\tBerg\tbo.berg@example.org\n")
        self.world.start_program(document)
        self.assertTrue(self.wait_until(lambda: self.windows_named("Offer SendOnOpen")), self.world.program_output())
        self.assertTrue(self.wait_until(lambda: self.windows_named("^Brevanto$")), "the received sheet never showed")
        time.sleep(seconds(2))
        sheets = self.windows_named("^Brevanto$")
        self.display.run("key", "ctrl+q")
        # The sheet is answered (Cancel) and the quit goes on: it asks about the unsaved window.
        asked = self.wait_until(lambda: self.windows_named("^Brevanto$") and self.windows_named("^Brevanto$") != sheets,
                                limit=20)
        shot = self.display.shot("quit-under-the-received-sheet")
        self.assertTrue(asked, "no save question after Ctrl+Q (screenshot %s)\n%s" % (shot, self.world.program_output()))
        self.assertIsNone(self.world.process.poll())
        # Quit's key answers that question too (Cancel: nothing saved, the quit stops there).
        self.display.run("key", "ctrl+q")
        time.sleep(seconds(2))
        self.world.stop_program()
        self.assertNotIn("Ambiguous shortcut", self.world.program_output())
        self.assertEqual(self.world.server.messages(), [])


if __name__ == "__main__":
    unittest.main()
