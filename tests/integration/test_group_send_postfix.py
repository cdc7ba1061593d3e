"""Group sends through a real Postfix on loopback: refusals, retries, a
restarted server, the announced size limit, and a POP3 login that is cut.

Postfix runs as an instance of its own (mail_servers.PostfixServer: its own
config, queue and Maildirs in a temporary root, smtpd on a loopback port the
test picks). Wingtap runs as Chimko starts it, "/sendinf=WtpSendInf.txt
/sendon /quit" on the offscreen platform, from a program folder of its own per
test, with the POP3 login left out of its transport settings (the POP3 case
has a peer of its own). What each member got is read from its Maildir; what
Wingtap made of it from its send log; what went over the wire from Postfix's
log and Wingtap's transcript (WINGTAP_TRANSCRIPT).

  - a member answered 550 at RCPT is final: logged failed with the reply as
    its reason, and a second send of the same group leaves out everyone who
    had it;
  - a member answered 450 is tried again within the run (four RCPTs in all,
    about 1 s, 3 s and 8 s apart) before it is logged failed with the reply
    as its reason;
  - the greeting is answered with EHLO and a fully qualified name or an
    address literal;
  - Postfix stopped and started again in the middle of a group: in the end
    every member has the mail exactly once;
  - a mail larger than the SIZE in the EHLO reply is not uploaded (no DATA);
  - a POP3 server that cuts the login: the automatic send ends by itself.
"""
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import WAIT, PostfixServer, free_port, postfix_missing  # noqa: E402
from wingtap_programs import (MARKS, SENDER_TOOL, TRANSPORT_TOOL, WINGTAP, group_book, log_bytes,  # noqa: E402
                              program_env, program_folder, sjis)
LOGIN = "saburo"
PASSWORD = "pw-Postfix-Group-7731"
DOMAIN = "example.net"
RUN_LIMIT = 90  # seconds for one run of Wingtap, retries and all
SEND = "/sendinf=WtpSendInf.txt /sendon /quit"

REASON = "　　　　理由: "
LABELS = (("　　　宛先名: ", "name"), ("宛先アドレス: ", "address"), (REASON, "reason"))

BUILT = all(os.path.exists(p) for p in (WINGTAP, SENDER_TOOL, TRANSPORT_TOOL))
NOT_BUILT = "Wingtap, wingtap_sender_file_tool or wingtap_transport_file_tool not built"


def members(tag, count=10):
    """[(name, address)] of a group whose addresses no other test uses."""
    return [("%s会員%02d" % (tag, i), "%s-m%02d@%s" % (tag, i, DOMAIN)) for i in range(1, count + 1)]


def log_entries(data):
    """[{"mark", "name", "address", "reason"(, "reason_after_attachment")}]
    of a piece of the send log."""
    out = []
    for entry in data.decode("cp932").split("\r\n\r\n"):
        if not entry.strip():
            continue
        lines = entry.split("\r\n")
        fields = {"mark": next((m for t, m in MARKS.items() if lines[0].startswith(t)), None),
                  "name": None, "address": None, "reason": None}
        for i, line in enumerate(lines[1:], 1):
            for label, key in LABELS:
                if line.startswith(label):
                    fields[key] = line[len(label):]
            if line.startswith(REASON):
                # The reason follows the attachment line, on a line of its own.
                fields["reason_after_attachment"] = lines[i - 1].startswith("添付ファイル: ")
        out.append(fields)
    return out


class ProgramFolder:
    """A program folder with Wingtap, its sender settings (SMTP at smtp_port,
    POP3 at pop3_port), transport settings, a body text and group books."""

    def __init__(self, root, name, smtp_port, pop3_port=None):
        self.path = program_folder(os.path.join(root, name), "山田三郎", "saburo@example.jp",
                                   f"127.0.0.1:{smtp_port}", f"127.0.0.1:{pop3_port or free_port()}",
                                   LOGIN, PASSWORD)
        # Without a POP3 peer the login before SMTP is left out.
        transport = [] if pop3_port else ["--no-pop3-login"]
        r = subprocess.run([TRANSPORT_TOOL, self.path] + transport, input=b"\n", capture_output=True, timeout=WAIT)
        assert r.returncode == 0, r.stderr
        with open(os.path.join(self.path, "body.txt"), "wb") as f:
            f.write(sjis("%NAME 様\r\n定例のお知らせです。\r\n"))
        self.transcript = os.path.join(self.path, "transcript.txt")
        self.env = program_env(os.path.join(self.path, "xdg"), PLATFORM_SHOW_WINDOW="minimized",
                               WINGTAP_TRANSCRIPT=self.transcript)

    def send_info(self, address, attach=None, name="班"):
        text = f"Name={name}\r\nAddress={address}\r\nTitle=定例\r\nTextFile={self.path}/body.txt\r\n"
        if attach:
            text += f"BinFile={attach}\r\n"
        with open(os.path.join(self.path, "WtpSendInf.txt"), "wb") as f:
            f.write(sjis(text))

    def group(self, book, entries):
        with open(os.path.join(self.path, book), "wb") as f:
            f.write(group_book(entries))
        self.send_info(book)

    def log_bytes(self):
        return log_bytes(self.path)

    def transcript_text(self):
        if not os.path.exists(self.transcript):
            return ""
        with open(self.transcript, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def start(self):
        return subprocess.Popen([os.path.join(self.path, "Wingtap"), SEND], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def finish(self, test, proc, limit=RUN_LIMIT):
        """Waits for the run to end by itself (killed and failed after limit
        seconds); returns the log entries it added."""
        try:
            out, err = proc.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            test.fail("Wingtap %s did not end by itself within %d s" % (SEND, limit))
        test.assertEqual(0, proc.returncode, err)

    def run(self, test, limit=RUN_LIMIT):
        """One automatic send to its end; the log entries it added."""
        before = len(self.log_bytes())
        self.finish(test, self.start(), limit)
        return log_entries(self.log_bytes()[before:])


def by_address(entries):
    return {e["address"]: e for e in entries}


def keep_artifacts(prog, name):
    """The program folder's send log and transcript into TEST_ARTIFACT_DIR."""
    artifacts = os.environ.get("TEST_ARTIFACT_DIR")
    if not artifacts:
        return
    os.makedirs(artifacts, exist_ok=True)
    with open(os.path.join(artifacts, f"group_send_postfix_{name}_send-log.txt"), "wb") as f:
        f.write(prog.log_bytes())
    if os.path.exists(prog.transcript):
        shutil.copy(prog.transcript, os.path.join(artifacts, f"group_send_postfix_{name}_transcript.txt"))


@unittest.skipUnless(BUILT, NOT_BUILT)
@unittest.skipIf(postfix_missing(), postfix_missing())
class GroupSendPostfixTest(unittest.TestCase):
    """One Postfix for the refusals and the restart, each test with its own
    group (addresses of its own) and program folder."""

    GROUPS = {"r550": members("r550"), "r450": members("r450"), "restart": members("restart")}
    REFUSED = {"r550-m05@" + DOMAIN: "550 5.1.1 No such mailbox here",
               "r450-m04@" + DOMAIN: "450 4.2.1 Mailbox busy, try later"}

    @classmethod
    def setUpClass(cls):
        # The restart group's RCPTs are answered after a second each, as a
        # busy server answers: the restart then falls inside the group.
        cls.postfix = PostfixServer("wingtap-postfix-", [a for g in cls.GROUPS.values() for _, a in g],
                                    recipient_replies=cls.REFUSED,
                                    slow_recipients=[a for _, a in cls.GROUPS["restart"]], rcpt_delay=1)

    @classmethod
    def tearDownClass(cls):
        cls.postfix.close("group_send_postfix_")

    def folder(self, name):
        prog = ProgramFolder(self.postfix.root, name, self.postfix.port)
        self.addCleanup(keep_artifacts, prog, name)
        return prog

    def rcpt_rejections(self, address, log_text):
        """Seconds of the day of each RCPT TO refused for address in log_text."""
        stamps = re.findall(r"(?m)^\w+ +\d+ (\d+):(\d+):(\d+) .*NOQUEUE: reject: RCPT .*to=<%s>"
                            % re.escape(address), log_text)
        return [int(h) * 3600 + int(m) * 60 + int(sec) for h, m, sec in stamps]

    def check_refused_member(self, tag, code):
        """Two sends of a group with one member refused with code: the others
        have the mail once, the refused one none; the first log says why it
        failed; the second leaves out everyone who had it."""
        group = self.GROUPS[tag]
        refused = next(a for a in self.REFUSED if a.startswith(tag + "-"))
        others = [a for _, a in group if a != refused]
        prog = self.folder(tag)
        prog.group(f"@{tag}.wtp", group)

        log_start = len(self.postfix.log())
        first = prog.run(self)
        server_log = self.postfix.log()[log_start:]
        first_rcpts = self.rcpt_rejections(refused, server_log)
        # The greeting was answered with EHLO and a fully qualified name or an address literal.
        greeted = re.findall(r"NOQUEUE: reject: RCPT .* proto=(\S+) helo=<([^>]*)>", server_log)
        self.assertTrue(greeted, server_log)
        for proto, name in greeted:
            self.assertEqual("ESMTP", proto)
            self.assertRegex(name, r"^(\[\d+\.\d+\.\d+\.\d+\]|[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)$")
        self.assertEqual(sorted(a for _, a in group), sorted(e["address"] for e in first), first)
        marks = by_address(first)
        for a in others:
            self.assertEqual("sent", marks[a]["mark"], a)
            self.assertIsNone(marks[a]["reason"], a)
        self.assertEqual("failed", marks[refused]["mark"])
        self.assertIsNotNone(marks[refused]["reason"], "no reason line in the failed entry")
        # The server's code and its words.
        self.assertIn(str(code), marks[refused]["reason"])
        self.assertIn(self.REFUSED[refused].split(" ", 2)[2], marks[refused]["reason"])
        self.assertTrue(marks[refused]["reason_after_attachment"], first)

        second = prog.run(self)
        marks = by_address(second)
        self.assertEqual(sorted(a for _, a in group), sorted(marks), second)
        for a in others:
            self.assertEqual("left out", marks[a]["mark"], a)
        self.assertEqual("failed", marks[refused]["mark"])
        self.assertIn(str(code), marks[refused]["reason"] or "")

        self.postfix.wait_delivered(len(others), addresses=others)
        for a in others:
            self.assertEqual(1, len(self.postfix.mails_for(a)), a)
        self.assertEqual([], self.postfix.mails_for(refused))
        return first_rcpts

    def test_member_refused_550_is_final_and_left_alone_on_the_second_send(self):
        rcpts = self.check_refused_member("r550", 550)
        # Final: not tried again within the run.
        self.assertEqual(1, len(rcpts))

    def test_member_refused_450_is_tried_four_times_then_logged_failed(self):
        rcpts = self.check_refused_member("r450", 450)
        self.assertEqual(4, len(rcpts))
        # Waits of about 1 s, 3 s and 8 s between the tries (the log has whole seconds).
        waits = [(b - a) % 86400 for a, b in zip(rcpts, rcpts[1:])]
        self.assertTrue(0 <= waits[0] <= 3, rcpts)
        self.assertTrue(2 <= waits[1] <= 6, rcpts)
        self.assertTrue(6 <= waits[2] <= 11, rcpts)

    def test_server_restarted_in_the_middle_of_a_group(self):
        group = self.GROUPS["restart"]
        prog = self.folder("restart")
        prog.group("@restart.wtp", group)
        restarted = []  # members accepted when the server had stopped
        errors = []

        def accepted():
            return len(re.findall(r"smtpd\[\d+\]: \w+: client=", self.postfix.log()[log_start:]))

        def restart_when_some_are_sent(proc):
            try:
                deadline = time.monotonic() + RUN_LIMIT
                while time.monotonic() < deadline and proc.poll() is None:
                    if accepted() >= 3:
                        self.postfix.stop()
                        restarted.append(accepted())
                        time.sleep(1.6)  # as long as a real restart takes
                        self.postfix.start()
                        return
                    time.sleep(0.01)
            except Exception as e:  # noqa: BLE001 (shown by the test below)
                errors.append(e)

        log_start = len(self.postfix.log())
        before = len(prog.log_bytes())
        proc = prog.start()
        restarter = threading.Thread(target=restart_when_some_are_sent, args=(proc,))
        restarter.start()
        try:
            prog.finish(self, proc)
        finally:
            restarter.join(timeout=WAIT * 3)
            if not self.postfix.running:
                self.postfix.start()
        self.assertEqual([], errors)
        self.assertTrue(restarted, "the group was not under way when it was expected")
        self.assertLess(restarted[0], len(group), "the server stopped after the last member")
        first = log_entries(prog.log_bytes()[before:])
        self.assertEqual(sorted(a for _, a in group), sorted(e["address"] for e in first), first)
        for e in first:
            if e["mark"] != "sent":
                self.assertTrue(e["reason"], e)

        second = prog.run(self)
        marks_first, marks_second = by_address(first), by_address(second)
        self.assertEqual(sorted(a for _, a in group), sorted(marks_second), second)
        for _, a in group:
            expected = "left out" if marks_first[a]["mark"] == "sent" else "sent"
            self.assertEqual(expected, marks_second[a]["mark"], (a, first, second))

        self.postfix.wait_delivered(len(group), timeout=WAIT * 2, addresses=[a for _, a in group])
        for _, a in group:
            self.assertEqual(1, len(self.postfix.mails_for(a)), a)


@unittest.skipUnless(BUILT, NOT_BUILT)
@unittest.skipIf(postfix_missing(), postfix_missing())
class AnnouncedSizeTest(unittest.TestCase):
    """A Postfix whose EHLO reply announces SIZE 20000."""

    LIMIT = 20000
    SMALL, LARGE = "small@" + DOMAIN, "large@" + DOMAIN

    @classmethod
    def setUpClass(cls):
        cls.postfix = PostfixServer("wingtap-postfix-size-", [cls.SMALL, cls.LARGE],
                                    message_size_limit=cls.LIMIT)

    @classmethod
    def tearDownClass(cls):
        cls.postfix.close("group_send_postfix_size_")

    def test_mail_over_the_announced_size_is_not_uploaded(self):
        prog = ProgramFolder(self.postfix.root, "size", self.postfix.port)
        self.addCleanup(keep_artifacts, prog, "size")
        # A mail under the limit goes through: the limit is not refusing everything.
        prog.send_info(self.SMALL, name="小")
        small = prog.run(self)
        self.assertEqual(["sent"], [e["mark"] for e in small], small)
        self.assertEqual(1, self.postfix.wait_delivered(1))

        attach = os.path.join(prog.path, "large.bin")
        with open(attach, "wb") as f:
            f.write(os.urandom(3 * self.LIMIT))
        prog.send_info(self.LARGE, attach=attach, name="大")
        log_start = len(self.postfix.log())
        transcript_start = len(prog.transcript_text())
        large = prog.run(self)
        self.assertEqual(1, len(large), large)
        self.assertEqual("failed", large[0]["mark"])
        self.assertTrue(large[0]["reason"], "no reason line in the failed entry")
        self.assertIn(str(self.LIMIT), large[0]["reason"])

        # No DATA went out, nothing was queued or delivered.
        transcript = prog.transcript_text()[transcript_start:]
        self.assertIn("SIZE %d" % self.LIMIT, transcript)  # it read the announcement
        self.assertNotRegex(transcript, r"(?m)^C: DATA")
        server_log = self.postfix.log()[log_start:]
        self.assertNotIn("message-id=", server_log)
        self.assertNotIn("Message size exceeds", server_log)
        self.assertTrue(self.postfix.queue_empty())
        self.assertEqual([], self.postfix.mails_for(self.LARGE))


class CuttingPop3Peer:
    """A POP3 peer on loopback that greets "+OK", then resets the connection
    (SO_LINGER 0 close) when the command cut_at ("USER" or "PASS") arrives.
    Counts the connections it took and the ones it cut."""

    def __init__(self, cut_at):
        self.cut_at = cut_at.encode()
        self.connections = 0
        self.cuts = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.done.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.connections += 1
            with conn:
                conn.settimeout(WAIT)
                try:
                    conn.sendall(b"+OK POP3 ready\r\n")
                    pending = b""
                    while True:
                        data = conn.recv(512)
                        if not data:
                            break
                        pending += data
                        while b"\r\n" in pending:
                            line, pending = pending.split(b"\r\n", 1)
                            if line.upper().startswith(self.cut_at):
                                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                                self.cuts += 1
                                raise ConnectionResetError
                            conn.sendall(b"+OK\r\n")
                except OSError:
                    pass

    def close(self):
        self.done.set()
        self.listener.close()
        self.thread.join(timeout=WAIT)


@unittest.skipUnless(BUILT, NOT_BUILT)
class Pop3ResetTest(unittest.TestCase):
    """A POP3 server that cuts the login: the automatic send logs the member
    failed and the program ends by itself, never waiting at a box."""

    LIMIT = 60  # seconds the whole run may take, its tries of the login included

    def test_reset_at_user_and_at_pass_ends_the_run_by_itself(self):
        root = tempfile.mkdtemp(prefix="wingtap-pop3-reset-")
        self.addCleanup(shutil.rmtree, root, True)
        for cut_at in ("USER", "PASS"):
            with self.subTest(cut_at=cut_at):
                peer = CuttingPop3Peer(cut_at)
                try:
                    # SMTP is never reached: its port takes no connection.
                    prog = ProgramFolder(root, "pop3-" + cut_at.lower(), free_port(), peer.port)
                    prog.send_info("ichiro@" + DOMAIN, name="鈴木一郎")
                    entries = prog.run(self, limit=self.LIMIT)
                finally:
                    peer.close()
                self.assertGreaterEqual(peer.connections, 1, "Wingtap never reached the POP3 peer")
                self.assertLessEqual(peer.connections, 4, "the login was tried more than four times")
                self.assertEqual(peer.connections, peer.cuts, "a login ended before " + cut_at)
                self.assertEqual(["failed"], [e["mark"] for e in entries], entries)
                self.assertTrue(entries[0]["reason"], "no reason line in the failed entry")
                if cut_at == "PASS":
                    self.assertNotIn(PASSWORD, prog.transcript_text())


if __name__ == "__main__":
    unittest.main()
