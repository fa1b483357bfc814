#!/usr/bin/python3
"""A mail merge as a thirty-line script would write it: the mailing benchmark's other side.

Reads the recipients (first name, last name, address; tab-separated) and sends each one a
personalised message built with the email package, over implicit TLS to --port: over one
connection ("one") or a new one per message ("each"). Prints wall and CPU seconds, peak RSS.
"""
import argparse, csv, resource, smtplib, ssl, time
from email.message import EmailMessage

parser = argparse.ArgumentParser()
parser.add_argument("--recipients", required=True)
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--ca", required=True)
parser.add_argument("--mode", choices=["one", "each"], required=True)
args = parser.parse_args()
context = ssl.create_default_context(cafile=args.ca)
start, cpu, sent, client = time.monotonic(), time.process_time(), 0, None
with open(args.recipients, encoding="utf-8", newline="") as source:
    for first, last, address in csv.reader(source, delimiter="\t"):
        message = EmailMessage()
        message["From"], message["To"] = "Sender Name <sender@brevanto.test>", f"{first} {last} <{address}>"
        message["Subject"] = f"News for {first}"
        message.set_content(f"Hello {first}, this is for {address}.\n")
        message.add_alternative(f"<html><body><p>Dear {first} {last},</p><p>this is for {address}.</p></body></html>\n",
                                subtype="html")
        if client is None:
            client = smtplib.SMTP_SSL("127.0.0.1", args.port, context=context)
        client.send_message(message)
        sent += 1
        if args.mode == "each":
            client.quit()
            client = None
if client is not None:
    client.quit()
wall, cpu = time.monotonic() - start, time.process_time() - cpu
print("merge script %-4s %6d messages  wall %.2f s  CPU %.2f s  %.1f messages/s  peak RSS %d KB"
      % (args.mode, sent, wall, cpu, sent / wall, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
