#!/usr/bin/python3
"""The end of a session (a logout, `kill`) as the built brevanto meets it (see program_world.py):
SIGTERM ends the program promptly even while a sheet, an alert or a question waits for an
answer, and what a quit keeps is kept: the list of open documents, and a mailing's results in
the user's own document."""
import os
import plistlib
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import SMTP_USER, ProgramWorld, seconds  # noqa: E402

# A logout gives a program a few seconds; a loaded machine gets more.
END_LIMIT = 20


class SessionEndJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)

    def end_session(self):
        """SIGTERM; the program must exit 0 within the limit."""
        self.world.process.send_signal(signal.SIGTERM)
        try:
            code = self.world.process.wait(timeout=seconds(END_LIMIT))
        except subprocess.TimeoutExpired:
            self.fail("brevanto did not end within %gs of SIGTERM\n%s" % (seconds(END_LIMIT),
                                                                         self.world.program_output()))
        self.assertEqual(code, 0, self.world.program_output())

    def stored_settings(self):
        with open(os.path.join(self.world.config, "Brevanto", "org.brevanto.Brevanto.plist"), "rb") as data:
            return plistlib.load(data)

    def three_people(self):
        return self.world.write_file("people.txt", "Ann\tDunn\tann.dunn@example.org\n"
                                                   "Bo\tBerg\tbo.berg@example.org\n"
                                                   "Cy\tCole\tcy.cole@example.org\n")

    def test_a_logout_under_the_report_sheet_keeps_the_mailing_without_asking(self):
        # Without periodic saves only the end of the session can keep the window's changes.
        self.world.settings["Auto Save"] = "false"
        # The document knew two people; the import file has a third since, which the window adds:
        # an ordinary quit would ask whether to save that.
        document = self.world.mailing("Weekly SendOnOpen", self.three_people(), "News", "Dear {ToName}\n",
                                      ImportRecipientsSendArray=[True, True])
        self.world.start_program(document)
        self.world.wait_for_log("\tElapsed time: ")  # the report sheet is up
        self.end_session()

        self.assertEqual(len(self.world.server.messages()), 3)
        self.assertEqual(len(self.world.read_document(document)["ImportRecipientsSendArray"]), 3,
                         "the window's changes were not saved")
        open_items = self.stored_settings().get("Open Items", [])
        self.assertTrue(any(document.encode("utf-8") in bytes(item) for item in open_items), open_items)

    def as_received(self, document):
        """The document as someone else wrote it: never vouched for here."""
        received = self.world.read_document(document)
        del received["OwnerMark"]
        with open(document, "wb") as out:
            plistlib.dump(received, out, fmt=plistlib.FMT_XML)
        return document

    def test_a_received_document_is_left_as_it_was(self):
        document = self.as_received(self.world.mailing("Weekly", self.three_people(), "News", "Dear {ToName}\n",
                                                       ImportRecipientsSendArray=[True, True]))
        self.world.start_program(document)
        self.world.wait_for_log(" up at ")
        time.sleep(seconds(2))  # the import adds the third person
        self.end_session()

        kept = self.world.read_document(document)
        self.assertEqual(kept["ImportRecipientsSendArray"], [True, True])
        self.assertNotIn("OwnerMark", kept, "a logout vouched for a received document")
        self.assertIn("were not saved: the session ended.", self.world.log_text())

    def test_a_received_document_left_unanswered_changes_none_of_the_users_settings(self):
        # The user's own server, its password kept the earlier way (server and user, no port).
        own = {"Mail Server": "127.0.0.1", "Mail Server Port": str(self.world.server.port),
               "Mail Server Username": SMTP_USER, "My Name": "Sender Name"}
        self.world.settings.update(own)
        # Someone else's mailing: the user's server and user on another port.
        document = self.as_received(self.world.mailing(
            "Offer SendOnOpen", self.three_people(), "News", "Dear {ToName}\n", MailServerPort="2525",
            MyName="Mallory"))
        self.world.start_program(document)
        self.world.wait_for_log(" up at ")
        time.sleep(seconds(2))  # the sheet asking about the received document waits
        self.end_session()
        settings = self.stored_settings()
        self.assertEqual({key: settings.get(key) for key in own}, own)
        self.assertNotIn("My Email", settings)

        # The next start opens a new window on the user's server: the password goes to its port.
        self.world.settings = settings
        self.world.start_program()
        self.world.wait_for_log(" up at ", count=2)
        time.sleep(seconds(2))
        self.end_session()
        with open(os.path.join(self.world.data, "Brevanto", "Keychain.plist"), "rb") as data:
            accounts = plistlib.load(data)["Brevanto"]
        self.assertNotIn("127.0.0.1:2525:" + SMTP_USER, accounts)
        self.assertIn("127.0.0.1:%d:%s" % (self.world.server.port, SMTP_USER), accounts)
        self.assertEqual(self.world.server.messages(), [])

    def test_a_logout_while_an_alert_waits_ends_the_program(self):
        unreadable = self.world.write_file("unreadable.bvto", "not a mailing")
        self.world.start_program(unreadable)
        # Start-up tells that the document could not be opened, in an alert that waits for OK.
        self.world.wait_for_log(" up at ")
        time.sleep(seconds(1))
        self.end_session()


if __name__ == "__main__":
    unittest.main()
