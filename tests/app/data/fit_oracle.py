"""The reader of MergedValueFitTest: each message as a mail program and a browser read it.

fit_oracle.py CASES.json: CASES is a list of message paths. Each message is parsed with
email.policy.default, every text part decoded strictly by its own charset label; an HTML part is
read by html.parser as a browser's tokenizer reads it. Prints, for each path:
  {"defects": [...], "labels": [...], "plain": [text, ...],
   "html": [{"tags": [tag, ...], "attrs": {tag + "." + name: [value, ...]},
             "data": {tag: text}, "comments": n}, ...],
   "longest": the longest header line in octets, "to": the To header's display name}
Texts are composed (NFC) and their line ends made LF.
"""
import email
import email.policy
import html.parser
import json
import re
import sys
from email.header import decode_header, make_header
from email.utils import getaddresses

from charset_oracle import composed, decoded_text_parts


class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.attrs = {}
        self.data = {}
        self.comments = 0
        self.open = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, value in attrs:
            self.attrs.setdefault(tag + "." + name, []).append(composed(value or ""))
        if tag not in ("meta", "br", "img"):
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in self.open:
            while self.open and self.open.pop() != tag:
                pass

    def handle_data(self, data):
        if self.open:
            key = self.open[-1]
            self.data[key] = self.data.get(key, "") + composed(data)

    def handle_comment(self, data):
        self.comments += 1


def header_lines(raw):
    head = raw.split(b"\r\n\r\n", 1)[0]
    return head.split(b"\r\n")


def read(path):
    with open(path, "rb") as file:
        raw = file.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    result = {"labels": [], "plain": [], "html": [], "defects": [repr(d) for d in message.defects]}
    result["longest"] = max(len(line) for line in header_lines(raw))
    # The RFC 2047 way: the blank between two encoded words of one name is dropped (the policy
    # parser keeps it).
    plain = email.message_from_bytes(raw, policy=email.policy.compat32)
    names = [str(make_header(decode_header(name))) for name, _ in getaddresses([re.sub(r"\r?\n(?=[ \t])", "", plain.get("To", ""))])]
    result["to"] = composed(names[0]) if names else ""
    for part, text in decoded_text_parts(message, result):
        if part.get_content_subtype() == "html":
            reader = Reader()
            reader.feed(text)
            reader.close()
            result["html"].append({"tags": reader.tags, "attrs": reader.attrs, "data": reader.data,
                                   "comments": reader.comments})
        else:
            result["plain"].append(text)
    return result


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        cases = json.load(file)
    json.dump({path: read(path) for path in cases}, sys.stdout, ensure_ascii=False)


main()
