#!/usr/bin/python3
"""A merged value fits where it lands, on the built brevanto (see program_world.py): people whose
names hold markup, quotes and ampersands, or run long, are mailed a page through a real
STARTTLS server, and each message is read back as a mail program and a browser read it."""
import glob
import html.parser
import os
import plistlib
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from program_world import ProgramWorld  # noqa: E402


class Page(html.parser.HTMLParser):
    """What a browser shows of a page: its elements, their attributes and their text."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.attrs = {}
        self.text = {}
        self.open = []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, value in attrs:
            self.attrs.setdefault("%s.%s" % (tag, name), []).append(value)
        if tag not in ("meta", "img", "br"):
            self.open.append(tag)

    def handle_endtag(self, tag):
        while tag in self.open and self.open.pop() != tag:
            pass

    def handle_data(self, data):
        if self.open:
            self.text[self.open[-1]] = self.text.get(self.open[-1], "") + data


PAGE = ('<html><head><title>For {ToName}</title></head><body>'
        '<p title="{ToName}">Dear {ToName},</p>'
        '<a href="https://example.org/u?n={ToName}&amp;l=1">Leave the list</a>'
        '</body></html>')


def tab_separated(people):
    return "".join("%s\t%s\t%s\n" % person for person in people)


def cyrillic_item():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                           "Charsets.xml"), "rb") as charsets:
        return sorted(plistlib.load(charsets)).index("Cyrillic") + 1


class MergedValueJourneys(unittest.TestCase):
    def setUp(self):
        self.world = ProgramWorld()
        self.addCleanup(self.world.close)

    def send_on_open(self, document):
        self.world.start_program(document)
        self.world.wait_for_log("Log file is: ")

    def received(self):
        return {address: message for envelope, message in self.world.server.messages()
                for address in envelope["rcpt_tos"]}

    def test_a_name_holding_markup_is_read_as_the_name_in_the_page_its_links_and_headers(self):
        long_last = ("Łukasz Ωμέγα 山田 " * 12).strip()[:120]
        people = [("<b>Bo</b>", "O'Hare & Co", "bo@example.org"),
                  ("Ann", "Lee", "ann@example.org"),
                  ("Zoë", long_last, "zoe@example.org")]
        import_file = self.world.write_file("people.txt", tab_separated(people))
        page = self.world.write_file("page.html", PAGE)
        document = self.world.mailing("Markup SendOnOpen", import_file, "News for {ToName}", "",
                                      DocumentURL=page)
        self.send_on_open(document)

        received = self.received()
        self.assertEqual(sorted(received), sorted(person[2] for person in people))
        for first, last, address in people:
            with self.subTest(recipient=address):
                name = "%s %s" % (first, last)
                message = received[address]
                self.assertEqual(message["To"].addresses[0].display_name.replace(" ", ""), name.replace(" ", ""))
                self.assertEqual(str(message["Subject"]), "News for %s" % name)
                shown = Page(message.get_body(preferencelist=("html",)).get_content())
                self.assertEqual(shown.tags, ["html", "head", "title", "body", "p", "a"])
                self.assertEqual(shown.text["title"], "For %s" % name)
                self.assertEqual(shown.attrs["p.title"], [name])
                self.assertEqual(shown.text["p"], "Dear %s," % name)
                link = urllib.parse.urlsplit(shown.attrs["a.href"][0])
                self.assertEqual((link.scheme, link.netloc, link.path), ("https", "example.org", "/u"))
                self.assertEqual(urllib.parse.parse_qs(link.query), {"n": [name], "l": ["1"]})
        # Every header line as it arrived, the long name's To and Subject too, folds at 78.
        for path in glob.glob(os.path.join(self.world.server.spool, "message-*.eml")):
            with open(path, "rb") as raw:
                head = raw.read().split(b"\r\n\r\n", 1)[0]
            for line in head.split(b"\r\n"):
                self.assertLessEqual(len(line), 78, line)
        self.assertIn("Done: 0 errors.", self.world.log_text())

    def test_only_a_message_the_server_took_is_logged_as_sent_in_unicode(self):
        """A Cyrillic page, "Cyrillic" chosen: two names it cannot hold go in UTF-8; the server
        refuses one of them, which the log tells as refused, never as sent."""
        self.world.use_server(refuse=["refused@example.org"])
        people = [("Иван", "Петров", "ivan@example.org"), ("Jörg", "Müller", "joerg@example.org"),
                  ("Zoë", "Brontë", "refused@example.org")]
        import_file = self.world.write_file("people.txt", tab_separated(people))
        page = self.world.write_file("page.html", (
            '<html><head><meta charset="iso-8859-5"></head>'
            '<body><p>Здравствуйте, {ToName}!</p></body></html>').encode("iso-8859-5"))
        document = self.world.mailing("Refused SendOnOpen", import_file, "Hello", "",
                                      DocumentURL=page, DefaultCharset=cyrillic_item())
        self.send_on_open(document)

        received = self.received()
        self.assertEqual(sorted(received), ["ivan@example.org", "joerg@example.org"])
        for first, last, address in people[:2]:
            part = received[address].get_body(preferencelist=("html",))
            self.assertEqual(part.get_content_charset(), "iso-8859-5" if first == "Иван" else "utf-8")
            self.assertIn("<p>Здравствуйте, %s %s!</p>" % (first, last), part.get_content())
        log = self.world.log_text()
        self.assertIn("Sent in Unicode (UTF-8): Jörg Müller <joerg@example.org>", log)
        self.assertNotIn("Sent in Unicode (UTF-8): Zoë", log)
        self.assertIn("refused@example.org Error: Message not sent: 550", log)


if __name__ == "__main__":
    unittest.main()
