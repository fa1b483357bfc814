#!/usr/bin/python3
"""A user's mailings run by the built brevanto itself (see program_world.py): a document that
sends on open, a real STARTTLS server, and every message read back with the email package.
Each case is one journey a user makes; what each recipient received is checked whole."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import SENDER, ProgramWorld, body_text  # noqa: E402

PEOPLE = [
    ("Zoë", "Archer", "zoe.archer@example.org"),
    ("Bjørn", "Berg", "bjorn.berg@example.org"),
    ("Renée", "Costa", "renee.costa@example.org"),
    ("Paul", "Pike", "paul.pike@example.org"),
    ("Ann", "Dunn", "ann.dunn@example.org"),
]


def tab_separated(people):
    return "".join("%s\t%s\t%s\n" % person for person in people)


class MailingJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)

    def send_on_open(self, document, runs=1):
        self.world.start_program(document)
        self.world.wait_for_log("\tElapsed time: ", count=runs)

    def by_recipient(self):
        """The messages received, by envelope recipient; each recipient got exactly one."""
        received = {}
        for envelope, message in self.world.server.messages():
            self.assertEqual(envelope["mail_from"], SENDER)
            self.assertTrue(envelope["tls"], "a message went out before STARTTLS")
            for address in envelope["rcpt_tos"]:
                self.assertNotIn(address, received, "%s received two messages" % address)
                received[address] = message
        return received

    def test_every_merge_tag_of_the_subject_and_body_is_filled_for_each_recipient(self):
        people = self.world.write_file("people.txt", tab_separated(PEOPLE))
        document = self.world.mailing(
            "Weekly SendOnOpen", people, "News for {ToNameFirst} ({CurrentIndex})",
            "Dear {ToName},\nthis is for {ToAddress}, from {FromName} <{FromAddress}>.\n")
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person in PEOPLE))
        for index, (first, last, address) in enumerate(PEOPLE):
            message = received[address]
            with self.subTest(recipient=address):
                self.assertEqual(message["Subject"], "News for %s (%d)" % (first, index))
                self.assertEqual(message["To"].addresses[0].addr_spec, address)
                body = body_text(message, "plain")
                self.assertIsNotNone(body)
                self.assertEqual(body.replace("\r\n", "\n").strip(),
                                 "Dear %s %s,\nthis is for %s, from Sender Name <%s>." % (first, last, address, SENDER))
                self.assertNotIn("{", message.as_string())


if __name__ == "__main__":
    unittest.main()
