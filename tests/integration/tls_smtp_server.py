"""aiosmtpd servers for the TLS process tests and the mail benchmark, several on
one event loop in one process (run it with Debian's /usr/bin/python3, which has
aiosmtpd):

    tls_smtp_server.py CONFIG.json  < password

CONFIG holds {"user": login, "record": path, "servers": [server, ...]}, each
server {"port": n, "mode": m, "maildir": path, "cert": pem, "key": pem} with
mode one of
  "plain"     no TLS; AUTH offered in clear text
  "starttls"  STARTTLS offered and required before anything else; AUTH only in TLS
  "tls"       TLS from the first byte; AUTH offered
  "tls-silent" TLS from the first byte, then never a word (for time limits)
The password of the one user comes from the first line of standard input.

Every command a client gives is appended to the record file as one JSON line
{"port": n, "verb": "MAIL", "secure": true}, so a test can tell what reached
the server and whether it came in TLS. Prints "ready" once every server
listens; SIGTERM ends it.
"""
import asyncio
import json
import logging
import signal
import ssl
import sys

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class CommandReader(asyncio.StreamReader):
    """The server's line reader; each command line it reads goes to on_command.
    aiosmtpd reads commands with readuntil(), message lines with
    readuntil(CR LF) and AUTH answers with readline() (which reads through
    readuntil() too): only the first are commands, and an AUTH answer, which
    carries a password, is never noted."""

    on_command = None
    in_readline = False

    async def readline(self):
        self.in_readline = True
        try:
            return await super().readline()
        finally:
            self.in_readline = False

    async def readuntil(self, separator=b"\n"):
        line = await super().readuntil(separator)
        if separator == b"\n" and not self.in_readline and self.on_command:
            self.on_command(line)
        return line


class RecordingSMTP(SMTP):
    """aiosmtpd's server that notes each command line it reads (also one it
    refuses, such as MAIL before STARTTLS) and whether TLS carried it."""

    def __init__(self, handler, record, port, **kwargs):
        super().__init__(handler, **kwargs)
        self.record_file = record
        self.record_port = port

    def _client_connected_cb(self, reader, writer):
        reader.__class__ = CommandReader
        reader.on_command = self.note
        super()._client_connected_cb(reader, writer)

    def note(self, line):
        words = line.split(None, 1)
        verb = words[0].decode("ascii", "replace").upper() if words else ""
        secure = self.transport is not None and self.transport.get_extra_info("ssl_object") is not None
        self.record_file.write(json.dumps({"port": self.record_port, "verb": verb, "secure": secure}) + "\n")
        self.record_file.flush()


class Silent(asyncio.Protocol):
    """Takes the connection (and, over TLS, the handshake), then says nothing."""


def server_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


async def main():
    # Warnings and errors only: the servers' lines at lower levels hold AUTH data.
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    user = config["user"].encode()
    password = sys.stdin.readline().rstrip("\n").encode()
    record = open(config["record"], "a", encoding="utf-8")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
        # handled=False: aiosmtpd answers a failure with its 535 itself.
        return AuthResult(success=ok, handled=False)

    loop = asyncio.get_running_loop()
    servers = []
    for server in config["servers"]:
        mode, port = server["mode"], server["port"]
        ctx = server_context(server["cert"], server["key"]) if mode != "plain" else None
        if mode == "tls-silent":
            factory = Silent
        else:
            handler = Mailbox(server["maildir"])
            kwargs = dict(hostname="localhost", authenticator=authenticator)
            if mode == "starttls":
                kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)
            else:
                kwargs.update(auth_require_tls=False)

            def factory(handler=handler, kwargs=kwargs, port=port):
                return RecordingSMTP(handler, record, port, **kwargs)

        servers.append(await loop.create_server(factory, "127.0.0.1", port,
                                                ssl=ctx if mode in ("tls", "tls-silent") else None))
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    print("ready", flush=True)
    await stop
    for s in servers:
        s.close()
    record.close()


if __name__ == "__main__":
    asyncio.run(main())
