#!/usr/bin/python3
"""Contact exports in the encodings spreadsheets write outside Western Europe, mailed by the
built brevanto itself (see program_world.py): the document sends on open to the people of its
import file, through a real STARTTLS server, and every message is read back with the email
package. Each person must be greeted by their name as written."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import SENDER, ProgramWorld, body_text  # noqa: E402


class ImportEncodingJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)

    def by_recipient(self):
        """The messages received, by envelope recipient; each recipient got exactly one."""
        received = {}
        for envelope, message in self.world.server.messages():
            self.assertEqual(envelope["mail_from"], SENDER)
            for address in envelope["rcpt_tos"]:
                self.assertNotIn(address, received, "%s received two messages" % address)
                received[address] = message
        return received

    def mail_to_export(self, title, name, export):
        """Mails "Hello {ToNameFirst} {ToNameLast}" to the people of the export (bytes) and
        returns the messages received, by envelope recipient."""
        path = self.world.write_file(name, export)
        document = self.world.mailing(title, path, "Hello {ToNameFirst} {ToNameLast}",
                                      "Dear {ToName},\nthis went to {ToAddress}.\n")
        self.world.start_program(document)
        self.world.wait_for_log("Log file is: ")
        return self.by_recipient()

    def test_a_shift_jis_spreadsheet_export_mails_each_person_by_name(self):
        """A Japanese spreadsheet's CSV, saved in the system's code page (Shift_JIS): a Japanese
        header, a full name written with an ideographic space (bytes 81 40, "@" in its second
        byte), and separate name columns. Each person is mailed once, at their address, by their
        name; the log names the encoding the file was read in and the names as read."""
        people = [("太郎", "山田", "taro.yamada@example.jp"),
                  ("一郎", "鈴木", "ichiro.suzuki@example.jp"),
                  ("花子", "佐藤", "hanako.sato@example.jp"),
                  ("美咲", "田中", "misaki@example.jp")]
        text = "名,姓,氏名,メールアドレス\r\n" + "".join(
            "%s,%s,%s\u3000%s,%s\r\n" % (first, last, last, first, address) for first, last, address in people)
        received = self.mail_to_export("Japan SendOnOpen", "contacts.csv", text.encode("shift_jis"))
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            with self.subTest(recipient=address):
                message = received[address]
                self.assertEqual(message["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual(message["To"].addresses[0].display_name, "%s %s" % (first, last))
                self.assertEqual(body_text(message, "plain").replace("\r\n", "\n").strip(),
                                 "Dear %s %s,\nthis went to %s." % (first, last, address))
        log = self.world.log_text()
        self.assertIn("read as Shift_JIS: 太郎 山田, 一郎 鈴木, 花子 佐藤, \u2026", log)
        self.assertIn("Done: 0 errors.", log)

    def test_an_iso_2022_jp_export_mails_each_person_by_name(self):
        """A Japanese mail program's address book export in ISO-2022-JP: every byte is 7-bit,
        the names written between escapes (ESC $ B ... ESC ( B). Each person is mailed by their
        name, never by the escapes; the log names the encoding."""
        people = [("太郎", "山田", "taro.yamada@example.jp"),
                  ("花子", "佐藤", "hanako.sato@example.jp")]
        text = "名,姓,メールアドレス\r\n" + "".join(
            "%s,%s,%s\r\n" % person for person in people)
        received = self.mail_to_export("Japan JIS SendOnOpen", "addresses.csv", text.encode("iso2022_jp"))
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            with self.subTest(recipient=address):
                self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual(received[address]["To"].addresses[0].display_name, "%s %s" % (first, last))
        log = self.world.log_text()
        self.assertIn("read as ISO-2022-JP: 太郎 山田, 花子 佐藤", log)
        self.assertIn("Done: 0 errors.", log)

    def test_names_each_export_s_own_encoding_holds_are_mailed_as_written(self):
        """Exports whose encoding a guess used to override or not know: Big5-HKSCS (Hong Kong's
        characters), short Thai names in Windows-874, Baltic names in ISO-8859-13, Russian names
        at the end of thousands of rows (without addresses, so that only they are mailed) whose notes hold
        curly quotes, and a phone's vCard whose
        CHARSET its UTF-8 bytes contradict. Each person is mailed by their name as written, and
        the log's note says how the file was read, with the names it decided."""
        curly = "First Name,Last Name,Email,Notes\r\n" + "".join(
            "Pat%d,Person%d,,\"\u201cmaybe\u201d, it\u2019s fine\"\r\n" % (row, row)
            for row in range(5000))
        cases = [
            ("hk.csv", "Big5-HKSCS", "big5hkscs",
             [("栢芝", "張", "cecilia@example.hk"), ("喆", "陶", "david@example.hk")], "", "read as Big5-HKSCS"),
            ("thai.csv", "TIS-620", "cp874",
             [("สุดา", "สมบัติ", "suda@example.th"), ("มานี", "ศิริ", "manee@example.th")], "", "read as TIS-620"),
            ("baltic.csv", "ISO-8859-13", "iso8859_13",
             [("Rūta", "Žemaitytė", "ruta@example.lt"), ("Kārlis", "Bērziņš", "karlis@example.lv")], "",
             "read as ISO-8859-13: Rūta Žemaitytė, Kārlis Bērziņš."),
            ("long.csv", "Windows-1251", "cp1251",
             [("Наталья", "Соколова", "n@example.ru"), ("Иван", "Петров", "i@example.ru")], curly,
             "read as Windows-1251: Наталья Соколова, Иван Петров."),
        ]
        for name, encoding, codec, people, before, told in cases:
            with self.subTest(export=name):
                self.world = ProgramWorld()
                try:
                    if before:
                        text = before + "".join("%s,%s,%s,\r\n" % person for person in people)
                    else:
                        text = "First Name,Last Name,Email\r\n" + "".join("%s,%s,%s\r\n" % person for person in people)
                    received = self.mail_to_export(encoding + " SendOnOpen", name, text.encode(codec))
                    for first, last, address in people:
                        self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))
                    log = self.world.log_text()
                    self.assertIn(told, log)
                    self.assertIn("Done: 0 errors.", log)
                finally:
                    self.world.close()

    def test_a_vcard_whose_charset_its_bytes_contradict_mails_the_name_as_written(self):
        """A phone's vCard that names ISO-8859-1 and writes UTF-8: the person is greeted as
        written, and the log says the card's charset was not trusted."""
        card = ("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:Müller;Jürgen;;;\r\n"
                "EMAIL:juergen@example.de\r\nEND:VCARD\r\n").encode("utf-8")
        received = self.mail_to_export("vCard SendOnOpen", "phone.vcf", card)
        self.assertEqual(received["juergen@example.de"]["Subject"], "Hello Jürgen Müller")
        self.assertIn("named the charset ISO-8859-1, but was written in UTF-8", self.world.log_text())

    def test_an_address_book_of_legacy_cards_mails_its_group_by_name_and_tells_the_doubtful(self):
        """The address book's folder holds cards other programs wrote, one a file, none naming its
        CHARSET: Windows-1251, KOI8-R and Windows-1250 (each read in its own), a UTF-8 card, and a
        Turkish card whose one letter ISO-8859-2 reads as well (a card alone cannot tell). The
        document mails their group on open: each person is greeted by name as written where the
        card tells it, and the log says how each legacy card was read and which names may not
        read as written, before the mailing."""
        cards = [
            ("natalya.vcf", "cp1251", "Наталья", "Соколова", "natalya@example.ru"),
            ("evgeny.vcf", "koi8_r", "Евгений", "Соколов", "evgeny@example.ru"),
            ("jiri.vcf", "cp1250", "Jiří", "Dvořák", "jiri@example.cz"),
            ("ann.vcf", "utf-8", "Ann", "Ünal", "ann@example.org"),
            ("fatma.vcf", "cp1254", "Fatma", "Şahin", "fatma@example.com.tr"),
        ]
        folder = self.world.folder("home/.local/share/Brevanto/Contacts")
        for name, codec, first, last, address in cards:
            card = ("BEGIN:VCARD\r\nVERSION:2.1\r\nN:%s;%s;;;\r\nFN:%s %s\r\nEMAIL;INTERNET:%s\r\n"
                    "CATEGORIES:Legacy\r\nEND:VCARD\r\n") % (last, first, first, last, address)
            with open(os.path.join(folder, name), "wb") as out:
                out.write(card.encode(codec))
        document = self.world.mailing("Legacy Group SendOnOpen", None, "Hello {ToNameFirst} {ToNameLast}",
                                      "Dear {ToName},\nthis went to {ToAddress}.\n",
                                      SelectedRecipientsTab=1, Group="Legacy")
        self.world.start_program(document)
        self.world.wait_for_log("Log file is: ")
        received = self.by_recipient()
        self.assertEqual(sorted(received), sorted(card[4] for card in cards))
        for name, codec, first, last, address in cards[:4]:
            with self.subTest(recipient=address):
                self.assertEqual(received[address]["Subject"], "Hello %s %s" % (first, last))
                self.assertEqual(received[address]["To"].addresses[0].display_name, "%s %s" % (first, last))
        log = self.world.log_text()
        self.assertIn("The card of Наталья Соколова was not UTF-8 and was read as Windows-1251.", log)
        self.assertIn("The card of Евгений Соколов was not UTF-8 and was read as KOI8-R.", log)
        self.assertIn("The card of Jiří Dvořák was not UTF-8 and was read as ", log)
        self.assertNotIn("The card of Ann Ünal", log)
        # The Turkish card's name is mailed as read, and the user was told before it went.
        turkish = received["fatma@example.com.tr"]["Subject"]
        told = log.index("may not read as written")
        self.assertIn(turkish[len("Hello "):], log[told - 200:told + 200])
        self.assertIn("A name in the address book may not read as written. Sent as read.", log)
        self.assertLess(log.index("Sent as read."), log.index("Done: 0 errors."))
        self.assertIn("Done: 0 errors.", log)


if __name__ == "__main__":
    unittest.main()
