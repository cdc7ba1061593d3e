"""Wingtap sends the bytes of its send-info file as they are.

Send-info values whose Shift-JIS bytes do not come back the same through
Unicode: CP932 codes that have a twin (0xEE 0xE0 and 0xFB 0xFC, 0x87 0x90 and
0x81 0xE0, 0xEE 0xEF and 0xFA 0x40, 0xEE 0xF9 and 0x81 0xCA) and bytes that do
not decode at all (0x85 0x40, a lone 0x80, 0xA0, 0xFD). Each row is sent the
way Chimko hands a mail over, "/sendinf=WtpSendInf.txt /sendon /quit", against
real servers (Dovecot for the POP3 login, aiosmtpd for SMTP). The program must
end by itself within a bounded time; the mail that arrives must be what the
engine composes from the file's bytes (wingtap_compose_tool), which differs
from what it composes from the twins Unicode would give back; the log entry and
the kept copy must hold the file's bytes.
"""
import email.utils
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import WAIT, MailServers  # noqa: E402
from wingtap_programs import COMPOSE_TOOL, SENDER_TOOL, WINGTAP, program_env, program_folder, sjis  # noqa: E402

LOGIN = "jiro"
PASSWORD = "pw-send-info-bytes-4410"
RUN_LIMIT = 60  # seconds: the longest one Wingtap may take to send and end
SENDER_NAME = "山田花子"
SENDER_ADDRESS = "hanako@example.jp"


# The twins: the bytes as the file has them, and the bytes Unicode gives back.
TWINS = b"\xee\xe0" + b"\x87\x90" + b"\xee\xef" + b"\xee\xf9"
TWINS_BACK = b"\xfb\xfc" + b"\x81\xe0" + b"\xfa\x40" + b"\x81\xca"
UNDECODABLE = b"\x85\x40" + b"\x80" + b"-" + b"\xa0" + b"\xfd"
BODY = sjis("%NAME 様\r\nアラームの時刻です。\r\n")


def through_unicode(b):
    """The bytes a value had after a trip through the window's Unicode text."""
    return b.decode("cp932", "replace").encode("cp932", "replace")


def hexarg(b):
    return b.hex() if b else "-"


# name, address, title, text file name, attachment file name (Shift-JIS bytes;
# the files are made under their Unicode names), and whether a mail goes out.
ROWS = {
    "name_twins": dict(name=sjis("鈴木") + TWINS, title=sjis("起床"), sent=True),
    "title_twins": dict(name=sjis("鈴木"), title=sjis("件名") + TWINS + b" end", sent=True),
    "name_undecodable": dict(name=sjis("鈴木") + UNDECODABLE + sjis("様"), title=sjis("起床"), sent=True),
    "title_undecodable": dict(name=sjis("鈴木"), title=b"T" + UNDECODABLE + sjis("件"), sent=True),
    # The attachment's name goes in the mail as UTF-8 (RFC 2231), where two
    # twins are one character: the mail is the same either way, the log and
    # the kept copy keep the file's bytes.
    "file_twins": dict(name=sjis("鈴木"), title=sjis("ファイル"), text=sjis("本文") + b"\xee\xef" + b".txt",
                       attach=sjis("添付") + b"\xee\xf9" + b"\x87\x90" + b".bin", sent=True, unicode_in_mail=True),
    # A text file whose name does not decode names no file: the send fails,
    # and says so in the log.
    "file_undecodable": dict(name=sjis("鈴木"), title=sjis("ファイル"), text=b"body" + b"\x85\x40" + b".txt",
                             sent=False),
    # An address of bytes that make no mail address is refused before any
    # connection, and logged as it is.
    "address_undecodable": dict(name=sjis("鈴木"), address=b"ichiro" + b"\x80\xa0" + b"@example.net",
                                title=sjis("起床"), sent=False),
}


def header_block(raw, sep):
    """The header lines of a mail (folded lines joined) as (name, value) pairs, and the rest."""
    head, _, rest = raw.partition(sep + sep)
    lines = []
    for line in head.split(sep):
        if line[:1] in (b" ", b"\t") and lines:
            lines[-1] += b" " + line.strip()
        else:
            lines.append(line)
    return [tuple(part.strip() for part in line.split(b":", 1)) for line in lines], rest


@unittest.skipUnless(all(os.path.exists(p) for p in (WINGTAP, SENDER_TOOL, COMPOSE_TOOL)),
                     "Wingtap or its test tools not built")
class SendInfoBytesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("wingtap-bytes-", LOGIN, PASSWORD)
        cls.root = cls.servers.root

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("send_info_bytes_")

    def program_folder(self, label):
        return program_folder(os.path.join(self.root, label), SENDER_NAME, SENDER_ADDRESS,
                              f"127.0.0.1:{self.servers.smtp_port}", f"127.0.0.1:{self.servers.pop3_port}",
                              LOGIN, PASSWORD)

    def prepare(self, label, row):
        """The program folder of a row with its files; returns the values as the file has them."""
        prog = self.program_folder(label)
        folder = prog.encode() + b"/"
        values = dict(row)
        values.setdefault("address", label.encode() + b"@example.net")
        text = row.get("text", b"body.txt")
        values["text_path"] = folder + text
        values["attach_path"] = folder + row["attach"] if "attach" in row else b""
        # The files live under the Unicode names of their Shift-JIS names;
        # a name that does not decode gets no file.
        if row["sent"] or "text" not in row:
            with open(os.path.join(prog, text.decode("cp932")), "wb") as f:
                f.write(BODY)
        if "attach" in row:
            with open(os.path.join(prog, row["attach"].decode("cp932")), "wb") as f:
                f.write(bytes(range(256)) + label.encode())
        with open(os.path.join(prog, "WtpSendInf.txt"), "wb") as f:
            f.write(b"Name=" + values["name"] + b"\r\nAddress=" + values["address"] + b"\r\nTitle=" +
                    values["title"] + b"\r\nTextFile=" + values["text_path"] + b"\r\n" +
                    (b"BinFile=" + values["attach_path"] + b"\r\n" if "attach" in row else b""))
        return prog, values

    def composed(self, prog, values, name, title, attach_path, stamp, message_id):
        """What the engine composes for these bytes (the data as the server keeps it),
        with the mail's own stamp and Message-ID, which are new for every mail."""
        args = [COMPOSE_TOOL, f"--stamp={stamp}", f"--message-id={message_id}", hexarg(sjis(SENDER_NAME)), hexarg(SENDER_ADDRESS.encode()), hexarg(name),
                hexarg(values["address"]), hexarg(title), values["text_path"].decode("cp932")]
        if attach_path:
            args += [hexarg(attach_path), attach_path.decode("cp932")]
        r = subprocess.run(args, capture_output=True, timeout=WAIT)
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertTrue(r.stdout.endswith(b"\r\n.\r\n"))
        return r.stdout[:-3]

    def stored_mail(self, address):
        box = os.path.join(self.root, "smtpmail", "box", "new")
        found = []
        if os.path.isdir(box):
            for n in os.listdir(box):
                with open(os.path.join(box, n), "rb") as f:
                    raw = f.read()
                if b"X-RcptTo: " + address in raw:
                    found.append(raw)
        return found

    def check_mail(self, prog, values):
        raw = self.stored_mail(values["address"])
        self.assertEqual(1, len(raw))
        got_headers, got_body = header_block(raw[0].replace(b"\r\n", b"\n"), b"\n")
        got_headers = [h for h in got_headers if not h[0].startswith(b"X-")]
        fields = dict(got_headers)
        stamp = int(email.utils.parsedate_to_datetime(fields[b"Date"].decode()).timestamp())
        message_id = fields[b"Message-ID"].decode()

        def expected(name, title, attach):
            headers, body = header_block(self.composed(prog, values, name, title, attach, stamp, message_id),
                                         b"\r\n")
            return headers, body.replace(b"\r\n", b"\n")

        want_headers, want_body = expected(values["name"], values["title"], values["attach_path"])
        self.assertEqual(want_headers, got_headers)
        self.assertEqual(want_body, got_body)
        # The same values after a trip through Unicode make another mail, so
        # this comparison tells the two apart.
        back = expected(through_unicode(values["name"]), through_unicode(values["title"]),
                        through_unicode(values["attach_path"]))
        if values.get("unicode_in_mail"):
            self.assertEqual(back, (got_headers, got_body))
        else:
            self.assertNotEqual(back, (got_headers, got_body))

    def check_records(self, prog, values):
        logs = os.listdir(os.path.join(prog, "log"))
        self.assertEqual(1, len(logs), logs)
        with open(os.path.join(prog, "log", logs[0]), "rb") as f:
            log = f.read()
        mark = sjis("☆ [送信成功]  " if values["sent"] else "★ [送信失敗]  ")
        self.assertTrue(log.startswith(mark), log[:40])
        entry = (sjis("　　　宛先名: ") + values["name"] + b"\r\n" + sjis("宛先アドレス: ") + values["address"] +
                 b"\r\n" + sjis("　　タイトル: ") + values["title"] + b"\r\n" + sjis("本文ファイル: ") +
                 values["text_path"] + b"\r\n" + sjis("添付ファイル: ") + values["attach_path"] + b"\r\n")
        if values["sent"]:
            self.assertTrue(log.endswith(entry + b"\r\n"), log)
        else:
            # A failed entry says why on a line of its own before the empty line.
            reason = log.rfind(sjis("　　　　理由: "))
            self.assertNotEqual(-1, reason, log)
            self.assertTrue(log[:reason].endswith(entry), log)
            self.assertTrue(log.endswith(b"\r\n\r\n") and log.count(b"\r\n", reason) == 2, log)
        self.assertEqual(1, log.count(sjis("宛先アドレス: ")))
        kept = os.listdir(os.path.join(prog, "keep"))
        self.assertEqual(1, len(kept), kept)
        with open(os.path.join(prog, "keep", kept[0]), "rb") as f:
            copy = f.read()
        # The body with the name's bytes in place of %NAME; empty when the
        # send ended before the body was read.
        self.assertEqual(BODY.replace(b"%NAME", values["name"]) if values["sent"] else b"", copy)

    def test_send_info_bytes_reach_the_mail_and_the_records(self):
        env = program_env(os.path.join(self.root, "xdg"), PLATFORM_SHOW_WINDOW="minimized")
        runs = {}
        # The rows run at once, each in its own program folder.
        for label, row in ROWS.items():
            prog, values = self.prepare(label, row)
            proc = subprocess.Popen([os.path.join(prog, "Wingtap"), "/sendinf=WtpSendInf.txt /sendon /quit"],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            runs[label] = (prog, values, proc)
        deadline = time.monotonic() + RUN_LIMIT
        ends = {}  # label: (exit status, output), or None when it did not end by itself
        for label, (_, _, proc) in runs.items():
            try:
                out, err = proc.communicate(timeout=max(1, deadline - time.monotonic()))
                ends[label] = (proc.returncode, out + err)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                ends[label] = None

        for label, (prog, values, _) in runs.items():
            with self.subTest(label):
                self.assertIsNotNone(ends[label], f"Wingtap did not end by itself within {RUN_LIMIT} s")
                self.assertEqual(0, ends[label][0], ends[label][1])
                if values["sent"]:
                    self.check_mail(prog, values)
                else:
                    self.assertEqual([], self.stored_mail(values["address"]))
                self.check_records(prog, values)


if __name__ == "__main__":
    unittest.main()
