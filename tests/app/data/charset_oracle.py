"""The charset oracle of MessageCharsetsTest, with Python's own codecs and email package.

charset_oracle.py hold CASES.json: CASES is {"sets": [...], "names": [...]}; prints
{set: [true when the set holds the name (its composed form), for each name]}: written by the
program's converter and read back as the same name by Python's codec.

charset_oracle.py read CASES.json: CASES is a list of {"path", "texts"}; each message is parsed
with email.policy.default, every text part decoded strictly by its own charset label; prints
{path: {"labels": [...], "texts": [...], "defects": [...]}} with the texts composed (NFC).
"""
import ctypes
import email
import email.policy
import json
import sys
import unicodedata


def composed(text):
    return unicodedata.normalize("NFC", text)


_libc = ctypes.CDLL(None)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)] * 2
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_FAILED = ctypes.c_size_t(-1).value


def converted(charset, text):
    """The bytes the program's converter (the C library's iconv) writes for text, or None."""
    converter = _libc.iconv_open(charset.encode("ascii"), b"UTF-8")
    if converter is None or converter == ctypes.c_void_p(-1).value:
        return None
    try:
        data = text.encode("utf-8")
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(len(data) * 8 + 16)
        into = ctypes.c_void_p(ctypes.addressof(source))
        into_left = ctypes.c_size_t(len(data))
        out = ctypes.c_void_p(ctypes.addressof(target))
        out_left = ctypes.c_size_t(len(target))
        if _libc.iconv(converter, ctypes.byref(into), ctypes.byref(into_left), ctypes.byref(out),
                       ctypes.byref(out_left)) == _FAILED:
            return None
        # A stateful set (ISO-2022-*) closes with its shift back to ASCII.
        if _libc.iconv(converter, None, None, ctypes.byref(out), ctypes.byref(out_left)) == _FAILED:
            return None
        return target.raw[:len(target) - out_left.value]
    finally:
        _libc.iconv_close(converter)


def holds(charset, name):
    """True when a message in charset can carry name to its reader unchanged.

    The program's converter and Python's codec do not agree on every set: Python's big5 holds
    the ETEN additions (hiragana, katakana, Cyrillic at C6A1-C7FC, e.g. "さ" as C6 B9), while
    the C library's BIG5 refuses them, and other Big5 readers give those bytes other characters
    (Big5-HKSCS reads C6 B9 as "ⅴ", the C library's BIG5 and CP950 as a private-use character).
    Bytes one side writes there are not what a reader of another shows, so a set holds a name
    only when the program's converter writes it and the reader's codec reads those very bytes
    back as the name; for any other name the message must go in UTF-8.
    """
    name = composed(name)
    written = converted(charset, name)
    if written is None:
        return False
    try:
        return written.decode(charset) == name
    except (UnicodeDecodeError, LookupError):
        return False


def decoded_text_parts(message, result):
    """Each text part of the message with its text, decoded strictly by the part's own label,
    composed and with LF line ends; the labels and the parts' defects are added to result."""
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
        yield part, composed(text.replace("\r\n", "\n"))


def read(path):
    with open(path, "rb") as file:
        message = email.message_from_bytes(file.read(), policy=email.policy.default)
    result = {"labels": [], "texts": [], "defects": [repr(d) for d in message.defects]}
    for _, text in decoded_text_parts(message, result):
        result["texts"].append(text)
    return result


def main():
    with open(sys.argv[2], encoding="utf-8") as file:
        cases = json.load(file)
    if sys.argv[1] == "hold":
        out = {s: [holds(s, n) for n in cases["names"]] for s in cases["sets"]}
    else:
        out = {case["path"]: read(case["path"]) for case in cases}
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
