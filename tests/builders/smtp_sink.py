#!/usr/bin/env python3
"""A mail server on loopback for the sender's tests (aiosmtpd). Prints its port, then writes what each
mail brought into FOLDER/N/: envelope.txt (MAIL FROM, then one RCPT line each), subject.txt, body.txt
(the decoded text part) and the attachment under its own file name. Refuses recipients whose address
starts with "refuse". Ends when its standard input closes.

usage: smtp_sink.py FOLDER"""
import asyncio
import email
import email.policy
import pathlib
import sys

from aiosmtpd.smtp import SMTP

folder = pathlib.Path(sys.argv[1])
count = 0


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        out = folder / str(count)
        out.mkdir(parents=True)
        (out / "envelope.txt").write_text(
            "MAIL FROM " + envelope.mail_from + "\n" + "".join("RCPT " + r + "\n" for r in envelope.rcpt_tos))
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        (out / "subject.txt").write_text(str(message["Subject"]))
        (out / "from.txt").write_text(str(message["From"]))
        (out / "to.txt").write_text(str(message["To"]))
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                (out / part.get_filename()).write_bytes(part.get_payload(decode=True))
            elif part.get_content_type() == "text/plain":
                (out / "body.txt").write_text(part.get_content())
                (out / "charset.txt").write_text(str(part.get_content_charset()))
        return "250 Message accepted for delivery"


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Handler(), hostname="sink.test"), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
