#!/usr/bin/python3
"""A user's mailings run by the built brevanto itself (see program_world.py): a document that
sends on open, a real STARTTLS server, and every message read back with the email package.
Each case is one journey a user makes; what each recipient received is checked whole."""
import csv
import io
import os
import plistlib
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import (SENDER, SMTP_PASSWORD, SMTP_USER, PopServer, ProgramWorld, body_text,  # noqa: E402
                           people_of_records, recipient_records, seconds)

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
        # A run ends with its report written.
        self.world.wait_for_log("Log file is: ", count=runs)

    def by_recipient(self):
        """The messages received, by envelope recipient; each recipient got exactly one."""
        received = {}
        for address, message in self.received_in_order():
            self.assertNotIn(address, received, "%s received two messages" % address)
            received[address] = message
        return received

    def received_in_order(self):
        """(envelope recipient, message) of every message received, in the order they came."""
        received = []
        for envelope, message in self.world.server.messages():
            self.assertEqual(envelope["mail_from"], SENDER)
            self.assertTrue(envelope["tls"], "a message went out before STARTTLS")
            received += [(address, message) for address in envelope["rcpt_tos"]]
        return received

    def saved_ticks(self, document, people):
        """Each address's send tick as the document keeps it: by the document's own list when it
        carries one, else by the people of the import file it names, in their order."""
        saved = self.world.read_document(document)
        if "ImportedRecipients" in saved:
            listed = people_of_records(saved["ImportedRecipients"])
        else:
            listed = people if "ImportFile" in saved else []
        ticks = saved["ImportRecipientsSendArray"]
        self.assertEqual(len(ticks), len(listed))
        return {person[2]: tick for person, tick in zip(listed, ticks)}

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

    def test_a_blacklisted_person_is_never_mailed_whichever_form_either_side_writes_the_domain_in(self):
        """The list as the user keeps it (typed in, from an older mailing, from the address book)
        writes some domains in their own letters and some in their xn-- form; the blacklist writes
        each person the other way, in other letter case. None of them gets a message, the log
        names each as blacklisted, and everyone else is mailed once at the address the send makes."""
        people = [("Joerg", "Müller", "joerg@xn--mller-kva.example"),
                  ("Dora", "Dürr", "dora@dürr.example"),
                  ("Cara", "Café", "cara@café.example"),
                  ("Ann", "Lee", "ann@example.org"),
                  ("Ivan", "Petrov", "ivan@пример.рф")]
        self.world.settings["Blacklist"] = ["JOERG@MÜLLER.EXAMPLE", "dora@XN--DRR-HOA.example",
                                            "cara@xn--caf-dma.example."]
        document = self.world.mailing("Kept SendOnOpen", None, "Hello {ToNameFirst}", "Dear {ToName}\n",
                                      ImportedRecipients=recipient_records(people),
                                      ImportRecipientsSendArray=[True] * len(people))
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), ["ann@example.org", "ivan@xn--e1afmkfd.xn--p1ai"])
        log = self.world.log_text()
        for index, (first, last, address) in enumerate(people[:3]):
            self.assertIn("Not sent, blacklisted: [%d] %s %s, %s" % (index, first, last, address), log)
        self.assertIn("Done: 0 errors.", log)

    def test_an_imported_file_leaves_out_the_person_blacklisted_in_the_domains_own_letters(self):
        """The file writes the domain in its own letters and the import lists it in its xn-- form;
        the blacklist entry, typed as the user knows the address, still holds."""
        rows = [("Joerg", "Müller", "joerg@müller.example"), ("Paul", "Pike", "paul.pike@example.org")]
        spreadsheet = self.world.write_file("people.csv", csv_text(["First Name", "Last Name", "Email Address"], rows))
        self.world.settings["Blacklist"] = ["joerg@müller.example"]
        document = self.world.mailing("Listed SendOnOpen", spreadsheet, "Hello {ToNameFirst}", "Dear {ToName}\n")
        self.send_on_open(document)

        self.assertEqual(sorted(self.by_recipient()), ["paul.pike@example.org"])
        log = self.world.log_text()
        self.assertIn("Not sent, blacklisted: [0] Joerg Müller, joerg@xn--mller-kva.example", log)
        self.assertIn("Done: 0 errors.", log)

    def test_a_european_spreadsheet_export_mails_each_person_by_name(self):
        """Semicolons and decimal commas in Windows-1252, as a spreadsheet in a European locale
        saves CSV: each person is mailed once, at their address, by their name."""
        people = [("Jürgen", "Jäger", "juergen.jaeger@example.de", "12,50"),
                  ("Renée", "Costa", "renee.costa@example.org", "7,00"),
                  ("Paul", "Pike", "paul.pike@example.org", "100")]
        text = "Vorname;Nachname;E-Mail;Betrag\r\n" + "".join("%s;%s;%s;%s\r\n" % person for person in people)
        spreadsheet = self.world.write_file("people.csv", text.encode("cp1252"))
        document = self.world.mailing("Euro SendOnOpen", spreadsheet, "Hello {ToNameFirst} {ToNameLast}", "Dear {ToName}\n")
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address, amount in people:
            self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))

    def test_a_vcard_export_mails_each_person_once_at_the_preferred_address_by_name(self):
        # As phones and address books export them: 4.0 with the preferred address second and no N,
        # 3.0 with a grouped type=pref address, 2.1 quoted-printable, and a card without an address.
        cards = self.world.write_file("contacts.vcf", (
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Mia Wong\r\nEMAIL;TYPE=work;PREF=2:mia@work.example\r\n"
            "EMAIL;TYPE=home;PREF=1:mia@example.org\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
            "EMAIL;type=INTERNET;type=HOME:jane@home.example\r\n"
            "item1.EMAIL;type=INTERNET;type=pref:jane@example.org\r\nitem1.X-ABLabel:_$!<Other>!$_\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=A4ger;J=C3=BCrgen\r\n"
            "EMAIL;INTERNET:j@home.example\r\nEMAIL;INTERNET;PREF:juergen@example.de\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Noah;;;\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n"))
        document = self.world.mailing("Contacts SendOnOpen", cards, "Hello {ToNameFirst} {ToNameLast}",
                                      "Dear {ToName},\nthis went to {ToAddress}.\n")
        self.send_on_open(document)

        received = self.by_recipient()
        expected = {"mia@example.org": ("Mia", "Wong"), "jane@example.org": ("Jane", "Doe"),
                    "juergen@example.de": ("Jürgen", "Jäger")}
        self.assertEqual(sorted(received), sorted(expected))
        for address, (first, last) in expected.items():
            with self.subTest(recipient=address):
                self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual(body_text(received[address], "plain").replace("\r\n", "\n").strip(),
                                 "Dear %s %s,\nthis went to %s." % (first, last, address))
        self.assertIn("Done: 0 errors.", self.world.log_text())

    def test_a_contact_export_with_notes_above_its_header_mails_each_person_by_name_at_every_address(self):
        """A contact export as people keep them: notes above the header (one holding an address),
        names written "Last, First", addresses as mailto: links, in angle brackets, with a
        comment or a trailing dot, two in one cell, titles holding "@", and a contact without an
        address. Each person is mailed once, at exactly the addresses written, by their name."""
        export = self.world.write_file("contacts.csv", (
            "\ufeffContacts exported 2026-12-01\r\n"
            "\"Notes: some addresses may be missing; write to help@example.com for more.\"\r\n"
            "\r\n"
            "Name,Email Address,Company,Position\r\n"
            "\"Doe, John\",<mailto:john.doe@example.org>,Beta,Founder @ Beta\r\n"
            "Ann Archer,\"ann@example.org (Ann Archer); ann.archer@work.example.\",Gamma,CTO @ Gamma\r\n"
            "\"Stone, Bob\",mailto:bob@example.org,Delta,Engineer\r\n"
            "Cara Diaz,,Epsilon,Designer @ Epsilon\r\n"))
        document = self.world.mailing("Export SendOnOpen", export, "Hello {ToNameFirst} {ToNameLast}",
                                      "Dear {ToName},\nthis went to you.\n")
        self.send_on_open(document)

        received = self.by_recipient()
        expected = {"john.doe@example.org": ("John", "Doe", ["john.doe@example.org"]),
                    "ann@example.org": ("Ann", "Archer", ["ann@example.org", "ann.archer@work.example"]),
                    "ann.archer@work.example": ("Ann", "Archer", ["ann@example.org", "ann.archer@work.example"]),
                    "bob@example.org": ("Bob", "Stone", ["bob@example.org"])}
        self.assertEqual(sorted(received), sorted(expected))
        for address, (first, last, to) in expected.items():
            message = received[address]
            with self.subTest(recipient=address):
                self.assertEqual(message["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual([item.addr_spec for item in message["To"].addresses], to)
                self.assertEqual(message["To"].addresses[0].display_name, "%s %s" % (first, last))
                self.assertEqual(body_text(message, "plain").replace("\r\n", "\n").strip(),
                                 "Dear %s %s,\nthis went to you." % (first, last))
        self.assertIs(received["ann@example.org"], received["ann.archer@work.example"], "Ann got one message")
        log = self.world.log_text()
        self.assertIn("Import line 2 is above the header and holds no address", log)
        self.assertIn("Import line 8 holds no address", log)
        self.assertIn("Done: 0 errors.", log)

    def test_a_club_list_whose_handles_hold_at_mails_each_member_at_the_contact_address(self):
        """A club's member list whose header names no e-mail column, its handles holding "@"
        ("Ann@Home"), a leading apostrophe a spreadsheet kept, and a member without an address:
        each member is mailed once at the address in the Contact column, and only the member
        without one is told, by line number."""
        members = self.world.write_file("members.csv", (
            "Member,Contact,Phone\r\n"
            "Ann@Home,ann@example.org,555-0100\r\n"
            "Bob,bob@example.org,555-0101\r\n"
            "cy@club,'cy.dale@example.org,555-0102\r\n"
            "Dee@Work,,555-0103\r\n"
            "Eve,eve@example.org,555-0104\r\n"))
        document = self.world.mailing("Club SendOnOpen", members, "Hello", "Dear member,\nsee you soon.\n")
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), ["ann@example.org", "bob@example.org", "cy.dale@example.org", "eve@example.org"])
        log = self.world.log_text()
        self.assertIn("Import line 5 holds no address", log)
        self.assertNotIn("cannot be sent to", log)
        self.assertIn("Done: 0 errors.", log)

    def test_an_old_mac_spreadsheet_export_mails_each_person_by_name(self):
        """An old spreadsheet's "CSV (Macintosh)": Mac OS Roman, lines ended by CR alone. Each
        person is mailed by their name as written, in To and Subject alike."""
        people = [("Jörg", "Müller", "joerg.mueller@example.de"),
                  ("Françoise", "Lefèbvre", "francoise@example.fr"),
                  ("Søren", "Ågård", "soren@example.dk")]
        text = "First Name,Last Name,Email\r" + "".join("%s,%s,%s\r" % person for person in people)
        spreadsheet = self.world.write_file("people.csv", text.encode("mac_roman"))
        document = self.world.mailing("Mac SendOnOpen", spreadsheet, "Hello {ToNameFirst} {ToNameLast}", "Dear {ToName}\n")
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            with self.subTest(recipient=address):
                self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual(received[address]["To"].addresses[0].display_name, "%s %s" % (first, last))
        self.assertIn("read as Mac OS Roman", self.world.log_text())

    def test_a_vcard_with_a_line_break_in_a_note_mails_that_person_too(self):
        """A line break typed into a card's NOTE leaves a line that is no property: it is skipped
        and told in the log, and the card's person is mailed like the others."""
        cards = self.world.write_file("fair.vcf", (
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEMAIL:ann@example.org\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ulm;Uma;;;\r\nNOTE:fair\r\nwants prices\r\n"
            "EMAIL;TYPE=INTERNET;TYPE=pref:uma@example.org\r\nEND:VCARD\r\n"))
        document = self.world.mailing("Fair SendOnOpen", cards, "Hello {ToNameFirst} {ToNameLast}", "Dear {ToName}\n")
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), ["ann@example.org", "uma@example.org"])
        self.assertEqual(received["uma@example.org"]["Subject"], "Hello Uma Ulm")
        self.assertEqual(received["uma@example.org"]["To"].addresses[0].display_name, "Uma Ulm")
        self.assertIn("line 10 \u201cwants prices\u201d (no property name and value)", self.world.log_text())

    def test_the_people_unticked_in_the_document_are_left_out(self):
        people = self.world.write_file("people.txt", tab_separated(PEOPLE))
        ticks = [True, False, True, True, False]
        document = self.world.mailing("Weekly SendOnOpen", people, "News for {ToNameFirst}", "Dear {ToName}\n",
                                      ImportRecipientsSendArray=ticks)
        self.send_on_open(document)

        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person, tick in zip(PEOPLE, ticks) if tick))
        for first, last, address in PEOPLE:
            if address in received:
                self.assertEqual(received[address]["Subject"], "News for %s" % first)

    def test_a_resend_after_server_faults_mails_each_recipient_once(self):
        people = [("P%d" % index, "Faulty", "p%d@example.org" % index) for index in range(9)]
        # Temporary faults outlast the two retries of the first run; a permanent one gets no retry.
        faults = {1: "rcpt451:3", 2: "rcpt550:1", 4: "data451:3", 5: "data550:1", 7: "cut:3"}
        self.world.use_server(faults=["%s:%s" % (people[index][2], fault) for index, fault in faults.items()])
        import_file = self.world.write_file("people.txt", tab_separated(people))
        document = self.world.mailing("Faults SendOnOpen", import_file, "News for {ToNameFirst}", "Dear {ToName}\n")
        self.send_on_open(document)
        self.world.kill_program()

        first_run = self.by_recipient()
        faulty = {people[index][2] for index in faults}
        self.assertEqual(sorted(first_run), sorted(person[2] for person in people if person[2] not in faulty))
        # The records agree with the server and with the ticks the document kept.
        ticks = self.saved_ticks(document, people)
        self.assertEqual({address for address, tick in ticks.items() if tick}, faulty)
        report = self.world.reports()[-1]
        self.assertEqual(sorted(row[3] for row in report), sorted(person[2] for person in people))
        for index, first, last, address, error, retries in report:
            with self.subTest(recipient=address):
                self.assertEqual(error == "None", address in first_run, error)
                fault = faults.get(index - 1, "")
                if fault[:4] in ("rcpt", "data"):
                    self.assertIn(fault[4:7], error, "the record names the server's reply")
                self.assertEqual(retries, 2 if fault.startswith(("rcpt4", "data4", "cut")) else 0)

        self.send_on_open(document, runs=2)
        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            self.assertEqual(received[address]["Subject"], "News for %s" % first)
        self.assertEqual(sorted(row[3] for row in self.world.reports()[-1] if row[4] == "None"), sorted(faulty))

    def test_a_mailing_killed_mid_run_resumes_with_those_not_yet_sent(self):
        # Typed in, with no file to read them from again: only the document holds them.
        people = [("K%d" % index, "Kill", "k%d@example.org" % index) for index in range(6)]
        excluded = people[3][2]
        self.world.settings.update({"Throttle Type": "2", "Throttle Time Unit": "1", "Throttle Message Number": "60"})
        document = self.world.mailing("Typed SendOnOpen", None, "News for {ToNameFirst}", "Dear {ToName}\n",
                                      ImportedRecipients=recipient_records(people),
                                      ImportRecipientsSendArray=[person[2] != excluded for person in people])
        self.world.start_program(document)
        deadline = time.monotonic() + seconds(120)
        while len(self.world.server.messages()) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.world.kill_program()
        time.sleep(0.5)  # the server finishes storing a message whose text had all come

        before_kill = [address for address, message in self.received_in_order()]
        self.assertGreaterEqual(len(before_kill), 2)
        ticks = self.saved_ticks(document, people)
        self.assertEqual(sorted(ticks), sorted(person[2] for person in people), "the document kept its recipients")
        self.assertFalse(ticks[excluded])
        for address, tick in ticks.items():
            if not tick and address != excluded:
                self.assertIn(address, before_kill, "recorded sent, never received")

        self.send_on_open(document)
        messages = self.received_in_order()
        firsts = {address: first for first, last, address in people}
        for address, message in messages:
            self.assertEqual(message["Subject"], "News for %s" % firsts[address])
        received = [address for address, message in messages]
        self.assertEqual(sorted(set(received)), sorted(person[2] for person in people if person[2] != excluded))
        twice = sorted({address for address in received if received.count(address) > 1})
        self.assertLessEqual(len(twice), 1, received)
        if twice:
            self.assertEqual(twice[0], before_kill[-1], "only the message in flight at the kill may come twice")

    def pop_before_smtp_mailing(self, pop_password):
        """A mailing to two people through a relay that wants a POP login first (the window's
        "POP before SMTP, then no SMTP authentication"); its POP server knows the user by
        pop_password, the program logs in with the password it keeps for the server."""
        pop = PopServer({SMTP_USER: pop_password})
        self.addCleanup(pop.stop)
        self.world.use_server(pop_log=pop.log_path)
        people = self.world.write_file("people.txt", tab_separated(PEOPLE[:2]))
        document = self.world.mailing("Relay SendOnOpen", people, "News for {ToNameFirst}", "Dear {ToName}\n",
                                      AuthMethod=4, MailServerPopPeriod="10")
        self.send_on_open(document)
        return pop

    def test_pop_before_smtp_logs_in_once_and_the_relay_takes_every_message(self):
        pop = self.pop_before_smtp_mailing(SMTP_PASSWORD)

        self.assertEqual(pop.logins(SMTP_USER), 1, pop.log())
        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(person[2] for person in PEOPLE[:2]))
        for envelope, message in self.world.server.messages():
            self.assertIsNone(envelope["auth"], "the relay was asked for SMTP authentication")
        log = self.world.log_text()
        self.assertEqual(log.count("POP authentication okay."), 1)
        self.assertIn("Done: 0 errors.", log)

    def test_a_refused_pop_login_fails_each_message_with_the_pop_servers_reply(self):
        pop = self.pop_before_smtp_mailing("another password")

        self.assertEqual(pop.logins(SMTP_USER), 0)
        self.assertEqual(self.world.server.messages(), [])
        report = self.world.reports()[-1]
        self.assertEqual(sorted(row[3] for row in report), sorted(person[2] for person in PEOPLE[:2]))
        for index, first, last, address, error, retries in report:
            self.assertTrue(error.startswith("POP authentication failed: -ERR"), error)
        self.assertIn("Done: 2 errors.", self.world.log_text())

    def test_a_cyrillic_page_mails_every_name_in_its_own_set_or_in_unicode(self):
        """A page written in ISO-8859-5, "Cyrillic" chosen: a name the set holds is written in
        it; one it cannot hold sends that message in UTF-8 (the run was started by no one, so it
        is logged, not asked); a Cc typed with a domain in its own letters goes to its xn-- form."""
        people = [("Иван", "Петров", "ivan@example.org"), ("Jörg", "Müller", "joerg@example.org"),
                  ("用户", "王", "wang@example.org")]
        import_file = self.world.write_file("people.txt", tab_separated(people))
        page = self.world.write_file("page.html", (
            '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-5">'
            '</head><body><p>Здравствуйте, {ToName}!</p></body></html>').encode("iso-8859-5"))
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                               "Charsets.xml"), "rb") as charsets:
            cyrillic = sorted(plistlib.load(charsets)).index("Cyrillic") + 1
        document = self.world.mailing("Cyrillic SendOnOpen", import_file, "Для {ToNameFirst}", "",
                                      DocumentURL=page, DefaultCharset=cyrillic,
                                      CC="Jörg Müller <joerg@müller.example>")
        self.send_on_open(document)

        cc = "joerg@xn--mller-kva.example"
        received = {}
        for envelope, message in self.world.server.messages():
            self.assertIn(cc, envelope["rcpt_tos"])
            received.update({address: message for address in envelope["rcpt_tos"] if address != cc})
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            with self.subTest(recipient=address):
                message = received[address]
                part = message.get_body(preferencelist=("html",))
                held = first == "Иван"
                self.assertEqual(part.get_content_charset(), "iso-8859-5" if held else "utf-8")
                html = part.get_content()
                self.assertIn("<p>Здравствуйте, %s %s!</p>" % (first, last), html)
                self.assertIn("charset=%s" % ("iso-8859-5" if held else "utf-8"), html.lower())
                self.assertEqual(message["Subject"], "Для %s" % first)
                self.assertEqual(str(message["To"]), "%s %s <%s>" % (first, last, address))
                self.assertEqual(message["CC"].addresses[0].display_name, "Jörg Müller")
                self.assertEqual(message["CC"].addresses[0].addr_spec, cc)
        log = self.world.log_text()
        self.assertIn("Sent in Unicode (UTF-8): Jörg Müller <joerg@example.org> (ISO-8859-5 can not hold ö ü)", log)
        self.assertIn("Sent in Unicode (UTF-8): 用户 王 <wang@example.org> (ISO-8859-5 can not hold 用 户 王)", log)
        self.assertNotIn("Sent in Unicode (UTF-8): Иван", log)
        self.assertEqual([row[4] for row in self.world.reports()[-1]], ["None"] * 3)


if __name__ == "__main__":
    unittest.main()
