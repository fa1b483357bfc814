"""The world a user's machine gives the built brevanto: a fresh home (configuration, data,
runtime folders of its own, no session bus, so passwords live in the keychain file: the bus is
named at its standard socket in that runtime folder, where none listens, so that the bus library
never launches one of its own to outlive the program), the
offscreen display, an SMTP server (aiosmtpd, STARTTLS required, AUTH after TLS) whose
certificate comes from a CA made for the test and named in SSL_CERT_FILE, the user's
settings and mailing documents written with plistlib as the program stores them, and every
received message read back with the email package.

Nothing here installs or registers anything the program's own start-up does not: the program
is started as a user starts it, with the document's path as its argument.
"""
import email
import email.policy
import glob
import html
import json
import os
import plistlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"
PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers")
PROGRAM = os.environ.get("BREVANTO_PROGRAM", "")
SMTP_USER = "tester"
SMTP_PASSWORD = "Pässwörd ✓"
SENDER = "sender@brevanto.test"

# Waits scale with the machine: a loaded CI machine gets more time, never a tight cap.
TIME_SCALE = float(os.environ.get("BREVANTO_TEST_TIME_SCALE", "1"))


def seconds(value):
    return value * TIME_SCALE


def alias_record(path):
    """The program's alias record of an existing item: magic, version, device, inode, path."""
    status = os.stat(path)
    encoded = path.encode("utf-8")
    return struct.pack(">IHQQI", 0x4252616C, 1, status.st_dev, status.st_ino, len(encoded)) + encoded


class Certificates:
    """A CA of the test's own and a server certificate it signed for 127.0.0.1."""

    def __init__(self, folder):
        self.folder = folder
        script = (
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA' && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' && "
            "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
            "-days 2 -extfile server.cnf")
        subprocess.run(["sh", "-c", script], cwd=folder, check=True, capture_output=True, timeout=seconds(120))

    def path(self, name):
        return os.path.join(self.folder, name)


class SmtpServer:
    """tests/peers/smtp_server.py over STARTTLS, every message spooled; with pop_log, a relay
    that takes mail only after a login to that POP server and offers no AUTH."""

    def __init__(self, certificates, spool, refuse=(), fail_data_every=0, faults=(), pop_log=None):
        arguments = [PYTHON, os.path.join(PEERS, "smtp_server.py"), "--mode", "starttls",
                     "--cert", certificates.path("server.pem"), "--key", certificates.path("server.key"),
                     "--spool", spool, "--user", "%s:%s" % (SMTP_USER, SMTP_PASSWORD)]
        if pop_log:
            arguments += ["--pop-log", pop_log, "--mechanisms", ""]
        for address in refuse:
            arguments += ["--refuse", address]
        if fail_data_every:
            arguments += ["--fail-data-every", str(fail_data_every)]
        for fault in faults:
            arguments += ["--fault", fault]
        self.spool = spool
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            raise RuntimeError("the SMTP server did not start: %r" % line)
        self.port = int(line.split()[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=seconds(30))
        self.process.stdin.close()
        self.process.stdout.close()

    def messages(self):
        """Every accepted message: (envelope, parsed message), in the order they came."""
        received = []
        for path in sorted(glob.glob(os.path.join(self.spool, "message-*.eml"))):
            with open(path, "rb") as data:
                message = email.message_from_bytes(data.read(), policy=email.policy.default)
            with open(path[:-4] + ".json", encoding="utf-8") as meta:
                received.append((json.load(meta), message))
        return received


class PopServer:
    """Dovecot's POP3 (tests/peers/dovecot) for the users given, on the port the program logs in
    to before it sends (110: the test run's own network namespace has it free). Run as root, its
    login processes and mailboxes belong to nobody, as Dovecot wants."""

    PORT = 110

    def __init__(self, users):
        import grp
        import pwd
        self.folder = tempfile.mkdtemp(prefix="brevanto-dovecot-")
        os.chmod(self.folder, 0o755)
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        os.chmod(home, 0o777)
        with open(os.path.join(self.folder, "passwd"), "w", encoding="utf-8") as passwd:
            passwd.writelines("%s:{PLAIN}%s\n" % (name, password) for name, password in users.items())
        root = os.geteuid() == 0
        user = pwd.getpwuid(os.geteuid()).pw_name
        group = grp.getgrgid(os.getegid()).gr_name
        try:
            grp.getgrnam("nogroup")
            nobody_group = "nogroup"
        except KeyError:
            nobody_group = "nobody"
        with open(os.path.join(PEERS, "dovecot", "dovecot.conf.in"), encoding="utf-8") as template:
            text = template.read()
        for name, value in {"DIR": self.folder, "PORT": str(self.PORT), "MECHANISMS": "plain apop",
                            "INTERNAL_USER": user, "INTERNAL_GROUP": group,
                            "LOGIN_USER": "nobody" if root else user, "MAIL_USER": "nobody" if root else user,
                            "MAIL_GROUP": nobody_group if root else group}.items():
            text = text.replace("@%s@" % name, value)
        configuration = os.path.join(self.folder, "dovecot.conf")
        with open(configuration, "w", encoding="utf-8") as out:
            out.write(text)
        self.process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", configuration],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + seconds(60)
        while not self.listening():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("Dovecot did not start on 127.0.0.1:%d:\n%s" % (self.PORT, self.log()))
            time.sleep(0.1)

    def listening(self):
        import socket
        with socket.socket() as probe:
            probe.settimeout(1)
            return probe.connect_ex(("127.0.0.1", self.PORT)) == 0

    @property
    def log_path(self):
        return os.path.join(self.folder, "dovecot.log")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def logins(self, user):
        return self.log().count("Login: user=<%s>" % user)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=seconds(30))
        shutil.rmtree(self.folder, ignore_errors=True)


class SmallDisk:
    """A small disk (tmpfs) at `folder`, seen only inside a mount namespace of its own that a
    helper process keeps for the test's life: the program runs inside it (`launcher` goes before
    its command), and the test reaches the disk's files through the helper's view of them."""

    def __init__(self, folder, size="4m"):
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self.folder = folder
        script = 'mount -t tmpfs -o size=%s,mode=0700 tmpfs "$1" && echo ready && exec sleep 100000' % size
        self.process = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "--",
                                         "sh", "-c", script, "sh", folder],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if self.process.stdout.readline().strip() != b"ready":
            self.process.wait(timeout=seconds(30))
            raise RuntimeError("no small disk at %s: %s" % (folder, self.process.stderr.read().decode(errors="replace")))

    @property
    def launcher(self):
        return ["nsenter", "--mount=/proc/%d/ns/mnt" % self.process.pid, "--"]

    def path(self, *names):
        """A file of the disk, as the test reaches it."""
        return os.path.join("/proc/%d/root%s" % (self.process.pid, self.folder), *names)

    def fill(self):
        """Takes every free byte: each later write on the disk fails for want of room."""
        with open(self.path("filler"), "wb") as filler:
            try:
                while True:
                    filler.write(b"\0" * 65536)
                    filler.flush()
            except OSError:
                pass

    def empty(self):
        os.remove(self.path("filler"))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=seconds(30))
        self.process.stdout.close()
        self.process.stderr.close()


def recipient_records(people):
    """The document's "ImportedRecipients": 768-byte records of three NUL-padded 256-byte fields."""
    return b"".join(b"".join(field.encode("utf-8").ljust(256, b"\0") for field in person) for person in people)


def people_of_records(data):
    """(first, last, address) of each whole record of "ImportedRecipients"."""
    fields = [data[start:start + 256].split(b"\0")[0].decode("utf-8") for start in range(0, len(data) // 768 * 768, 256)]
    return [tuple(fields[index:index + 3]) for index in range(0, len(fields), 3)]


def bus_address_value(text):
    """A value of a D-Bus address, its bytes outside the bus library's safe set escaped."""
    safe = set(b"-_/.\\*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
    return "".join(chr(byte) if byte in safe else "%%%02x" % byte for byte in os.fsencode(text))


def body_text(message, subtype):
    part = message.get_body(preferencelist=(subtype,))
    return part.get_content() if part is not None and part.get_content_subtype() == subtype else None


class ProgramWorld:
    """One fresh machine for the program: its own home, settings and server."""

    def __init__(self, server_options=None):
        if not PROGRAM or not os.access(PROGRAM, os.X_OK):
            raise RuntimeError("BREVANTO_PROGRAM names no program: %r" % PROGRAM)
        self.root = tempfile.mkdtemp(prefix="brevanto-program-")
        self.program = PROGRAM
        self.home = self.folder("home")
        self.config = self.folder("home/.config")
        self.data = self.folder("home/.local/share")
        self.runtime = self.folder("runtime")
        os.chmod(self.runtime, 0o700)
        self.documents = self.folder("home/Documents")
        self.certificates = Certificates(self.folder("certificates"))
        self.server = SmtpServer(self.certificates, self.folder("spool"), **(server_options or {}))
        self.process = None
        self.launcher = []  # what the program's command is run under (a namespace to enter)
        self.settings = {
            # The user has already dismissed the first-launch questions.
            "Show No Me Card Alert": "0",
            "Restore Workspace": "false",
            "Software Update Check": "false",
            "Software Update Site": "http://127.0.0.1:9",
            "Message Monitor": "false",
            "Message Monitor Open On Launch": "false",
            "Play Error Sound": "false",
            "Message Retries Interval": "0",
            "Auto Save": "true",
            "Auto Save Period": "1",
        }
        self.store_password()

    def use_server(self, **options):
        """A server of other options (faults, refusals) in place of the first one."""
        self.server.stop()
        self.server = SmtpServer(self.certificates, self.folder("spool"), **options)

    def folder(self, relative):
        path = os.path.join(self.root, relative)
        os.makedirs(path, exist_ok=True)
        return path

    def close(self):
        self.stop_program()
        if self.process:
            self.end_leftovers()
            self.output.close()
        self.server.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def environment(self):
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("XDG_", "DBUS_", "QT_", "SSL_"))}
        environment.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.folder("home/.cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "offscreen",
            "SSL_CERT_FILE": self.certificates.path("ca.pem"),
            "LANG": "C.UTF-8",
            # Named where no bus listens: without an address, a machine with dbus-launch would
            # start a session bus for the program's display that stays behind when it ends.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus_address_value(os.path.join(self.runtime, "bus")),
        })
        return environment

    def store_password(self):
        """The SMTP password as the keychain file keeps it (no Secret Service here)."""
        folder = self.folder("home/.local/share/Brevanto")
        os.chmod(folder, 0o700)
        path = os.path.join(folder, "Keychain.plist")
        items = {"Brevanto": {"127.0.0.1:" + SMTP_USER: SMTP_PASSWORD.encode("utf-8")}}
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as out:
            plistlib.dump(items, out, fmt=plistlib.FMT_XML)

    def write_settings(self):
        folder = self.folder("home/.config/Brevanto")
        with open(os.path.join(folder, "org.brevanto.Brevanto.plist"), "wb") as out:
            plistlib.dump(self.settings, out, fmt=plistlib.FMT_XML)

    def write_file(self, name, text):
        """A file of the user's documents holding text (written as UTF-8) or bytes as they are."""
        path = os.path.join(self.documents, name)
        if isinstance(text, bytes):
            with open(path, "wb") as out:
                out.write(text)
            return path
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        return path

    def mailing(self, name, import_file, subject, body, **extra):
        """A mailing document that sends through the test's server to the people of the
        import file (read again from it when the document opens), or, with import_file None,
        to the recipients that `extra` carries."""
        document = {
            "MailServer": "127.0.0.1",
            "MailServerPort": str(self.server.port),
            "MailServerUsername": SMTP_USER,
            "UseSSL": 1,
            "SSLAuthMethod": 3,
            "MyName": "Sender Name",
            "MyEmail": SENDER,
            "SelectedSenderTab": 2,
            "SelectedRecipientsTab": 2,
            "Subject": subject,
            "DocumentURL": self.write_file(name + ".txt", body),
        }
        if import_file:
            document["ImportFile"] = alias_record(import_file)
        document.update(extra)
        path = os.path.join(self.documents, name + ".bvto")
        with open(path, "wb") as out:
            plistlib.dump(document, out, fmt=plistlib.FMT_XML)
        self.trust(path)
        return path

    def trust(self, path):
        """Vouches for a document written here, as a user does for their own tools' mailings:
        without it the program asks before the document may send."""
        done = subprocess.run([self.program, "--trust", path], env=self.environment(), cwd=self.home,
                              capture_output=True, timeout=seconds(60))
        if done.returncode != 0:
            raise AssertionError("brevanto --trust %s failed: %s" % (path, done.stderr.decode(errors="replace")))

    def read_document(self, path):
        with open(path, "rb") as data:
            return plistlib.load(data)

    def log_text(self):
        text = ""
        for path in glob.glob(os.path.join(self.data, "**", "Brevanto.log"), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as log:
                text += log.read()
        return text

    def reports(self):
        """The rows of every mailing report, oldest report first: one list of
        (index, first, last, address, error, retries) per report."""
        paths = sorted(glob.glob(os.path.join(self.data, "**", "Reports", "*.html"), recursive=True),
                       key=os.path.getmtime)
        row = re.compile(r"<tr>\s*<td>(\d+)</td><td>(.*?)</td><td>(.*?)</td><td>(.*?)</td><td>(.*?)</td><td>(\d+)</td>")
        reports = []
        for path in paths:
            with open(path, encoding="utf-8") as report:
                reports.append([(int(index), html.unescape(first), html.unescape(last), html.unescape(address),
                                 html.unescape(error), int(retries))
                                for index, first, last, address, error, retries in row.findall(report.read())])
        return reports

    def start_program(self, document=None):
        self.write_settings()
        self.output = open(os.path.join(self.root, "program-output.txt"), "ab")
        arguments = self.launcher + [self.program] + ([document] if document else [])
        # A session of its own: whatever it starts is ended with it (end_leftovers).
        self.process = subprocess.Popen(arguments, env=self.environment(), cwd=self.home,
                                        stdout=self.output, stderr=subprocess.STDOUT, start_new_session=True)

    def wait_for_log(self, text, limit=120, count=1):
        """Waits until the log holds `text` `count` times; fails with the log when it does not."""
        deadline = time.monotonic() + seconds(limit)
        while time.monotonic() < deadline:
            if self.log_text().count(text) >= count:
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("the program's log never said %r (program %s)\n%s\n%s" % (
            text, "ended" if self.process.poll() is not None else "running", self.log_text(), self.program_output()))

    def program_output(self):
        path = os.path.join(self.root, "program-output.txt")
        with open(path, encoding="utf-8", errors="replace") as output:
            return output.read()

    def stop_program(self):
        """Quits as a logout does; a program that does not quit in time is killed."""
        if not self.process or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=seconds(30))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def end_leftovers(self):
        """Kills what the program started and left running in its session: nothing it started
        outlives the test."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def kill_program(self):
        self.process.kill()
        self.process.wait()
