"""The charset oracle of MessageCharsetsTest, with Python's own codecs and email package.

charset_oracle.py hold CASES.json: CASES is {"sets": [...], "names": [...]}; prints
{set: [true when the set holds the name (its composed form), for each name]}.

charset_oracle.py read CASES.json: CASES is a list of {"path", "texts"}; each message is parsed
with email.policy.default, every text part decoded strictly by its own charset label; prints
{path: {"labels": [...], "texts": [...], "defects": [...]}} with the texts composed (NFC).
"""
import email
import email.policy
import json
import sys
import unicodedata


def composed(text):
    return unicodedata.normalize("NFC", text)


def holds(charset, name):
    try:
        composed(name).encode(charset)
        return True
    except (UnicodeEncodeError, LookupError):
        return False


def read(path):
    with open(path, "rb") as file:
        message = email.message_from_bytes(file.read(), policy=email.policy.default)
    result = {"labels": [], "texts": [], "defects": [repr(d) for d in message.defects]}
    for part in message.walk():
        if part.is_multipart() or part.get_content_maintype() != "text":
            continue
        result["defects"] += [repr(d) for d in part.defects]
        label = part.get_content_charset() or "us-ascii"
        result["labels"].append(label)
        try:
            text = part.get_payload(decode=True).decode(label)
        except (UnicodeDecodeError, LookupError) as error:
            text = "UNDECODABLE: %s" % error
        result["texts"].append(composed(text.replace("\r\n", "\n")))
    return result


def main():
    with open(sys.argv[2], encoding="utf-8") as file:
        cases = json.load(file)
    if sys.argv[1] == "hold":
        out = {s: [holds(s, n) for n in cases["names"]] for s in cases["sets"]}
    else:
        out = {case["path"]: read(case["path"]) for case in cases}
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
