#!/usr/bin/python3
"""The mailing steps of scripts/try-window.sh: a real run against the test STARTTLS server
(tests/peers/smtp_server.py, through tests/program/program_world.py), driven with xdotool on the
X display given, a screenshot of each step in the output folder.

  try-window-mailing.py PROGRAM OUTPUT-FOLDER DISPLAY

Steps: the server test against a certificate the system does not trust (the alert names it and
the ways on), the same test once the authority is added to the system's store (no restart); the
Progress sheet taller than nothing, finished, closed with Return, shown again and closed with
Escape; the File menu's items with their letters; the attachments drawer opened and closed; a
second window set off the first; the mail program well with no mail program set; a run whose
report finds the data disk full (a small full file system mounted on the Reports folder, which
needs this script to run in a mount namespace of its own: try-window.sh starts it so).
"""
import os
import shutil
import subprocess
import sys
import time

PROGRAM, OUT, DISPLAY = sys.argv[1], sys.argv[2], sys.argv[3]
os.environ["BREVANTO_PROGRAM"] = PROGRAM
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))

from program_world import ProgramWorld, seconds  # noqa: E402

SYSTEM_STORE = "/etc/ssl/certs/ca-certificates.crt"


def xdotool(*arguments):
    return subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=DISPLAY),
                          capture_output=True, text=True, timeout=60).stdout


def key(*names):
    for name in names:
        xdotool("key", name)
        time.sleep(0.4)


def click(x, y):
    """A click at a place of the screen (the mailing window is moved to a known place first)."""
    xdotool("mousemove", str(x), str(y), "click", "1")
    time.sleep(0.5)


# The buttons of the mailing window once it is at (100, 100) with the document's width.
SERVER_SETTINGS = (1007, 460)
ATTACHMENTS = (787, 460)
PROGRESS = (594, 548)
PREVIEW = (897, 548)
SEND = (1036, 548)
TEST_PORT = (399, 407)                     # in the Server Settings sheet


def shot(name, wait=1.0):
    time.sleep(wait)
    path = os.path.join(OUT, name + ".png")
    subprocess.run(["import", "-window", "root", path], env=dict(os.environ, DISPLAY=DISPLAY), check=True,
                   timeout=60)
    print("try-window: " + path)


def titles():
    names = xdotool("search", "--name", ".", "getwindowname", "%@").splitlines()
    return sorted(set(name for name in names if name and not name.startswith("Qt ") and name != "brevanto"))


def note(text):
    with open(os.path.join(OUT, "steps.txt"), "a", encoding="utf-8") as steps:
        steps.write(text + "\n")


def activate(title):
    found = xdotool("search", "--name", title).split()
    if found:
        xdotool("windowactivate", "--sync", found[0])


def wait_for_title(title, limit=30):
    deadline = time.monotonic() + seconds(limit)
    while time.monotonic() < deadline:
        if any(name.startswith(title) for name in titles()):
            return True
        time.sleep(0.2)
    return False


def fill_folder(folder):
    """A 16 KiB file system on the folder, filled to the last byte."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k,mode=0700", "try-window-full", folder], check=True)
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as filler:
        for size in (4096, 512, 1):
            try:
                while True:
                    filler.write(b"x" * size)
            except OSError:
                pass


def main():
    world = ProgramWorld()
    store = os.path.join(world.root, "ca-certificates.crt")
    shutil.copyfile(SYSTEM_STORE, store)
    environment = world.environment()
    environment.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": DISPLAY, "SSL_CERT_FILE": store})
    world.environment = lambda: environment
    people = world.write_file("people.txt", "Ann\tArcher\tann@example.org\nBo\tBerg\tbo@example.org\n"
                                            "Cy\tCosta\tcy@example.org\n")
    document = world.mailing("Spring", people, "Spring news for {ToNameFirst}", "Dear {ToNameFirst},\nhello.\n",
                             AttachmentsDrawerOpen=False)
    try:
        world.start_program(document)
        if not wait_for_title("Spring"):
            raise SystemExit("try-window: the mailing window did not open")
        activate("Spring")
        # A known place and width, so that the clicks below land on their buttons.
        window = xdotool("search", "--name", "^Spring").split()[0]
        xdotool("windowsize", window, "949", "470")
        xdotool("windowmove", window, "100", "100")
        time.sleep(1)
        key("Return")                      # the recipients the document imported, shown on opening
        shot("12b-mailing-document-open", 2)

        # The server test against a certificate signed by an authority the system does not know.
        click(*SERVER_SETTINGS)
        click(*TEST_PORT)
        shot("13-server-test-certificate-not-trusted", 4)
        key("Return")
        with open(store, "ab") as system, open(world.certificates.path("ca.pem"), "rb") as authority:
            system.write(authority.read())
        click(*TEST_PORT)
        shot("14-server-test-after-the-authority-was-added", 4)
        key("Return")
        key("Return")                      # OK closes Server Settings

        # A real run; the finished Progress sheet answers Return, then Escape.
        click(*SEND)
        world.wait_for_log("Log file is: ")
        shot("15-progress-sheet-finished", 2)
        key("Return")
        shot("16-progress-closed-by-return")
        click(*PROGRESS)
        shot("17-progress-shown-again")
        key("Escape")
        shot("18-progress-closed-by-escape")
        note("received after the run: %d messages" % len(world.server.messages()))

        # The File menu's items carry letters; the drawer adds its height and gives it back.
        key("alt+f")
        shot("19-file-menu-items-with-letters")
        key("Escape", "Escape")
        click(*ATTACHMENTS)
        shot("20-attachments-drawer-open", 2)
        note("after opening the drawer: %s" % xdotool("getwindowgeometry", window).split("Geometry:")[-1].strip())
        key("alt+a")                       # Attachments (the window may have moved to keep the drawer on screen)
        shot("21-attachments-drawer-closed", 2)
        note("after closing the drawer: %s" % xdotool("getwindowgeometry", window).split("Geometry:")[-1].strip())

        # No program takes mailto: links in this fresh profile.
        xdotool("windowmove", window, "100", "100")
        click(*PREVIEW)                    # mails the sender, then opens the mail program
        shot("22-preview-says-no-mail-program", 6)
        key("Return")

        # A full data disk at the end of the next run.
        reports = os.path.join(world.data, "Tessaroc Software", "Brevanto", "Reports")
        fill_folder(reports)
        click(*SEND)
        world.wait_for_log("The report log file could not be created")
        shot("23-report-not-written-is-told", 2)
        key("Return", "Return")            # the alert, then the finished Progress sheet
        subprocess.run(["umount", "-l", reports], check=False)

        key("ctrl+n")
        shot("24-second-window-set-off-the-first", 2)
        note("titles at the end of the mailing steps: %s" % "|".join(titles()))
    finally:
        world.close()


if __name__ == "__main__":
    main()
