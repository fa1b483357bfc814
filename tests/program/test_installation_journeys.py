#!/usr/bin/python3
"""A damaged installation as the built brevanto meets it (see program_world.py): the program
without the modules it loads when they are first needed still starts, and what it cannot do
without them it refuses, saying why."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import ProgramWorld  # noqa: E402


class InstallationJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)

    def program_alone(self):
        """The built program in a folder of its own, with none of its modules beside it."""
        program = os.path.join(self.world.folder("damaged/bin"), "brevanto")
        try:
            os.link(self.world.program, program)
        except OSError:
            shutil.copy2(self.world.program, program)
        return program

    def test_a_mailing_without_the_secure_module_is_refused_and_nothing_is_sent(self):
        self.world.program = self.program_alone()
        people = self.world.write_file("people.txt", "Ann\tDunn\tann.dunn@example.org\n")
        document = self.world.mailing("Weekly SendOnOpen", people, "News", "Dear {ToName}\n")
        self.world.start_program(document)

        self.world.wait_for_log("SecureRoad.so cannot be used")
        log = self.world.log_text()
        self.assertIn("Reinstalling Brevanto puts it back.", log)
        self.assertNotIn("Log file is: ", log, "a mailing ran")
        self.assertIsNone(self.world.process.poll(), "the program ended\n" + self.world.program_output())
        self.world.stop_program()
        self.assertEqual(self.world.process.returncode, 0, self.world.program_output())
        self.assertEqual(self.world.server.messages(), [])


if __name__ == "__main__":
    unittest.main()
