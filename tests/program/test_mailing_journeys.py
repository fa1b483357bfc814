#!/usr/bin/python3
"""A user's mailings run by the built brevanto itself (see program_world.py): a document that
sends on open, a real STARTTLS server, and every message read back with the email package.
Each case is one journey a user makes; what each recipient received is checked whole."""
import csv
import io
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


CITIES = ["Paris", "Lyon", "Leeds", "Portland, OR", "Oslo"]


def tab_separated(people):
    return "".join("%s\t%s\t%s\n" % person for person in people)


def twenty_people():
    """Twenty people, as a spreadsheet exports them: (first, last, address, city)."""
    firsts = ["Ann", "Bo", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ida", "Jo",
              "Kai", "Lea", "Max", "Nia", "Oto", "Pia", "Quy", "Rae", "Sam", "Tia"]
    return [(first, "Archer%d" % index, "%s.archer%d@example.org" % (first.lower(), index), CITIES[index % 5])
            for index, first in enumerate(firsts)]


def csv_text(header, rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(header)
    writer.writerows(rows)
    return out.getvalue()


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

    def test_a_csv_with_a_header_row_mails_each_person_once_and_never_the_blacklisted(self):
        people = twenty_people()
        eve = people[4][2]
        # The same person again, the address in capitals: a duplicate.
        rows = people + [("Ann", "Archer0", people[0][2].upper(), "Paris")]
        spreadsheet = self.world.write_file(
            "people.csv", csv_text(["First Name", "Last Name", "Email Address", "City"], rows))
        self.world.settings["Eliminate Duplicates"] = "true"
        self.world.settings["Blacklist"] = [eve.upper()]
        document = self.world.mailing("Club SendOnOpen", spreadsheet, "Hello {ToNameFirst}",
                                      "Dear {ToNameFirst} {ToNameLast},\nyour address is {ToAddress}.\n")
        self.send_on_open(document)

        received = self.by_recipient()
        expected = {address: (first, last) for first, last, address, city in people if address != eve}
        self.assertEqual(sorted(received), sorted(expected))
        for address, (first, last) in expected.items():
            message = received[address]
            with self.subTest(recipient=address):
                self.assertEqual(message["Subject"], "Hello %s" % first)
                self.assertEqual(body_text(message, "plain").replace("\r\n", "\n").strip(),
                                 "Dear %s %s,\nyour address is %s." % (first, last, address))
        log = self.world.log_text()
        self.assertIn("Not sent, blacklisted: [4] Eve Archer4, %s" % eve, log)
        self.assertIn("Done: 0 errors.", log)

    def test_the_people_unticked_in_the_document_are_left_out(self):
        people = self.world.write_file("people.txt", tab_separated(PEOPLE))
        ticks = [True, False, True, True, False]
        document = self.world.mailing("Weekly SendOnOpen", people, "News for {ToNameFirst}", "Dear {ToName}\n",
                                      ImportRecipientsSendArray=ticks)
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person, tick in zip(PEOPLE, ticks) if tick))


if __name__ == "__main__":
    unittest.main()
