"""Composed mails parse cleanly in a standard mail parser.

wingtap_compose_tool composes mails (fixed stamp and Message-ID, in several
time zones) from Shift-JIS values that trouble a header encoder: display names
with commas, quotes and backslashes, Japanese names with blanks, long Japanese
subjects and attachment names. Python's email package (policy.default) must
read them back: the Date is the stamp, Message-ID and MIME-Version are there,
From and To are exactly one address each with the name as it was written, the
subject, the attachment's name and bytes and the body come back as they were,
no defect is reported, no header line is longer than 78 characters and no
base64 line longer than 76.
"""
import datetime
import email
import email.header
import email.policy
import email.utils
import os
import subprocess
import tempfile
import unittest
import zoneinfo

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
COMPOSE_TOOL = os.path.join(BIN_DIR, "wingtap_compose_tool")
WAIT = 30  # seconds for one run of the tool

LONG_NAME = "寿限無寿限無五劫の擦り切れ海砂利水魚の水行末雲来末風来末"  # needs two encoded words
LONG_SUBJECT = ("報告書_2027年度 第一四半期の営業成績についての詳細なご報告と"
                "今後の見通し（社外秘） 会議資料 v2 を添付します")

# Each mail: the values as the user wrote them, the time zone the tool runs in
# and the stamp.
MAILS = {
    "comma_name_tokyo": dict(
        tz="Asia/Tokyo", stamp=1799022600,  # Mon, 04 Jan 2027 09:30:00 +0900
        from_name="Yamada, Taro", to_name="山田 太郎", title="会議の件 (1/4)",
        attach=("/home/taro/報告書_2027.pdf", bytes(range(256)) * 3)),
    "long_values_st_johns": dict(
        tz="America/St_Johns", stamp=1815465600,  # Tue, 13 Jul 2027 05:30:00 -0230
        from_name=LONG_NAME, to_name="鈴木　一郎", title=LONG_SUBJECT,
        attach=("/tmp/" + "第一四半期の営業成績についての詳細なご報告_" * 2 + "final.xlsx",
                os.urandom(5000))),
    "quotes_berlin_summer": dict(
        tz="Europe/Berlin", stamp=1815465600,  # Tue, 13 Jul 2027 10:00:00 +0200
        from_name='Taro "the boss" \\ Yamada', to_name="",
        title="Weekly status report for the project team with a subject line that is long"
              " enough to need folding at its blanks",
        attach=None),
    "mixed_berlin_winter": dict(
        tz="Europe/Berlin", stamp=1799022600,  # Mon, 04 Jan 2027 01:30:00 +0100
        from_name="山田 Taro (営業部)", to_name="O'Brien [Sales]",
        title="  件名  前後と間の  空白 ", attach=("/tmp/ascii name.txt", b"plain text\r\n")),
}

BODY = "%NAME 様\r\n本日 %DATE %TIME の会議です。\r\n.先頭のドット\r\n"


def hexarg(text):
    b = text.encode("cp932")
    return b.hex() if b else "-"


def undo_transparency(data):
    """The message as a server keeps it: without the end of the data and the added dots."""
    assert data.endswith(b"\r\n.\r\n"), data[-20:]
    lines = data[:-3].split(b"\r\n")
    return b"\r\n".join(line[1:] if line.startswith(b".") else line for line in lines)


def header_lines(raw):
    """The lines of the header block of a message or of a part."""
    return raw.split(b"\r\n\r\n", 1)[0].split(b"\r\n")


@unittest.skipUnless(os.path.exists(COMPOSE_TOOL), "wingtap_compose_tool not built")
class MailHeadersParseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="mail-headers-")
        cls.body_path = os.path.join(cls.tmp.name, "body.txt")
        with open(cls.body_path, "wb") as f:
            f.write(BODY.encode("cp932"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def compose(self, label, mail, message_id=None):
        args = [COMPOSE_TOOL, f"--stamp={mail['stamp']}"]
        if message_id:
            args.append(f"--message-id={message_id}")
        args += [hexarg(mail["from_name"]), hexarg("taro@example.jp"), hexarg(mail["to_name"]),
                 hexarg("hanako@example.net"), hexarg(mail["title"]), self.body_path]
        if mail["attach"]:
            path, data = mail["attach"]
            attach_file = os.path.join(self.tmp.name, label + ".bin")
            with open(attach_file, "wb") as f:
                f.write(data)
            args += [hexarg(path), attach_file]
        r = subprocess.run(args, capture_output=True, timeout=WAIT, env=dict(os.environ, TZ=mail["tz"]))
        self.assertEqual(0, r.returncode, r.stderr)
        self.assertTrue(all(b < 0x80 for b in r.stdout), "8-bit byte in the mail")
        return undo_transparency(r.stdout)

    def check_no_defects(self, msg):
        for part in msg.walk():
            self.assertEqual([], part.defects)
            for name in part.keys():
                self.assertEqual((), part[name].defects, name)

    def check_line_lengths(self, raw):
        for line in header_lines(raw):
            self.assertLessEqual(len(line), 78, line)
        for part_raw in raw.split(b"\r\n--_MULTIPART_MIXED_\r\n")[1:]:
            head, _, content = part_raw.partition(b"\r\n\r\n")
            for line in head.split(b"\r\n"):
                self.assertLessEqual(len(line), 78, line)
            if b"Content-Transfer-Encoding: base64" in head:
                lines = content.split(b"\r\n--_MULTIPART_MIXED_--")[0].rstrip(b"\r\n").split(b"\r\n")
                self.assertTrue(all(len(line) == 76 for line in lines[:-1]), [len(x) for x in lines])
                self.assertLessEqual(len(lines[-1]), 76)

    def check_display_name(self, raw, field, address, expected):
        """The one address of the field and its name; the name also as RFC 2047 reads it."""
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        addresses = msg[field].addresses
        self.assertEqual(1, len(addresses), str(msg[field]))
        self.assertEqual(address, addresses[0].addr_spec)
        # The display-name parser of policy.default puts a blank between two
        # adjacent encoded words, where RFC 2047 drops the white space between
        # them; decode_header follows RFC 2047, so the raw phrase goes there.
        raw_value = email.message_from_bytes(raw, policy=email.policy.compat32)[field]
        phrase = raw_value.rsplit("<", 1)[0].strip()
        if phrase.startswith('"'):
            self.assertEqual(expected, addresses[0].display_name)
        else:
            decoded = str(email.header.make_header(email.header.decode_header(phrase)))
            self.assertEqual(expected, decoded)
            if "?= =?" not in " ".join(phrase.split()):
                self.assertEqual(expected, addresses[0].display_name)

    def test_mails_parse_without_defects_and_read_back(self):
        for label, mail in MAILS.items():
            with self.subTest(label):
                message_id = f"<{label}.1@example.jp>"
                raw = self.compose(label, mail, message_id)
                msg = email.message_from_bytes(raw, policy=email.policy.default)
                self.check_no_defects(msg)
                self.check_line_lengths(raw)

                date = email.utils.parsedate_to_datetime(str(msg["Date"]))
                self.assertEqual(mail["stamp"], date.timestamp())
                local = datetime.datetime.fromtimestamp(mail["stamp"], zoneinfo.ZoneInfo(mail["tz"]))
                self.assertEqual(local.utcoffset(), date.utcoffset())
                self.assertEqual(message_id, str(msg["Message-ID"]))
                self.assertEqual("1.0", str(msg["MIME-Version"]))
                self.check_display_name(raw, "From", "taro@example.jp", mail["from_name"])
                self.check_display_name(raw, "To", "hanako@example.net", mail["to_name"])
                self.assertEqual(mail["title"], str(msg["Subject"]))

                # The layouts put a line end of their own after the body text.
                body = (BODY.replace("%NAME", mail["to_name"])
                        .replace("%DATE", local.strftime("%Y年%m月%d日"))
                        .replace("%TIME", local.strftime("%H時%M分"))) + "\r\n"
                if mail["attach"]:
                    text, attachment = list(msg.iter_parts())
                    path, data = mail["attach"]
                    self.assertEqual(os.path.basename(path), attachment.get_filename())
                    self.assertEqual(data, attachment.get_content())
                else:
                    self.assertFalse(msg.is_multipart())
                    text = msg
                self.assertEqual("text/plain", text.get_content_type())
                self.assertEqual(body, text.get_content())

    def test_message_ids_are_new_for_every_mail_and_name_the_sender_domain(self):
        mail = MAILS["quotes_berlin_summer"]
        ids = set()
        for _ in range(3):
            msg = email.message_from_bytes(self.compose("id", mail), policy=email.policy.default)
            self.check_no_defects(msg)
            message_id = str(msg["Message-ID"])
            self.assertRegex(message_id, r"^<[A-Za-z0-9.]+@example\.jp>$")
            ids.add(message_id)
        self.assertEqual(3, len(ids))


if __name__ == "__main__":
    unittest.main()
