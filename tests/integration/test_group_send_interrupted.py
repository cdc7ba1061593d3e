"""A group send of ten members through real servers, cut short by SIGKILL or
SIGTERM at random moments, then taken up again.

Each round: Wingtap starts the send as Chimko starts it; once the send is
under way the test waits a random part of a whole send's time and sends the
signal. After a SIGKILL the next start of Wingtap turns the journal of the
dead send into log entries. The log must then hold exactly one entry for
every member of the cut send: sent (the server has the mail), not sent (it
has none) or unknown (either). A rerun of the same send must send only to the
members not known to have the mail, log the others as left out, and leave
every member with the mail. SIGTERM must end the program by itself, the
current member finished and every member logged. A send that ran to its end
keeps its record too: sent again within the hour it mails no one. Each round
is a send of its own (its own body text).

The figures of every round (delivered, logged, duplicated, lost) are printed."""
import os
import random
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_servers import MailServers  # noqa: E402
from wingtap_programs import (MARKS, SENDER_TOOL, WINGTAP, group_book, log_bytes, program_env,  # noqa: E402
                              program_folder, run_to_end, sjis)
LOGIN = "jiro"
PASSWORD = "pw-group-kill-4410"
MEMBERS = [("会員%02d" % i, "m%02d@example.net" % i) for i in range(1, 11)]
RUN_LIMIT = 90  # seconds for one run of Wingtap
SIGNALS = [signal.SIGKILL, signal.SIGTERM] * 3


def log_entries(data):
    """[(mark, name)] of a piece of the send log."""
    out = []
    for entry in data.decode("cp932").split("\r\n\r\n"):
        if not entry.strip():
            continue
        mark = next((m for t, m in MARKS.items() if entry.startswith(t)), None)
        name = re.search(r"宛先名: (.*)\r\n", entry)
        out.append((mark, name.group(1) if name else None))
    return out


@unittest.skipUnless(os.path.exists(WINGTAP) and os.path.exists(SENDER_TOOL),
                     "Wingtap or wingtap_sender_file_tool not built")
class GroupSendInterruptedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servers = MailServers("wingtap-kill-", LOGIN, PASSWORD)
        cls.prog = program_folder(os.path.join(cls.servers.root, "prog"), "山田次郎", "jiro@example.jp",
                                  f"127.0.0.1:{cls.servers.smtp_port}", f"127.0.0.1:{cls.servers.pop3_port}",
                                  LOGIN, PASSWORD)
        with open(os.path.join(cls.prog, "@team.wtp"), "wb") as f:
            f.write(group_book(MEMBERS))
        with open(os.path.join(cls.prog, "body.txt"), "wb") as f:
            f.write(sjis("%NAME 様\r\n定例のお知らせです。\r\n"))
        with open(os.path.join(cls.prog, "WtpSendInf.txt"), "wb") as f:
            f.write(sjis(f"Name=班\r\nAddress=@team.wtp\r\nTitle=定例\r\nTextFile={cls.prog}/body.txt\r\n"))
        cls.env = program_env(os.path.join(cls.servers.root, "xdg"), PLATFORM_SHOW_WINDOW="minimized")

    @classmethod
    def tearDownClass(cls):
        cls.servers.close("group_send_interrupted_")

    # --- helpers -----------------------------------------------------------

    def deliveries(self):
        """{address: number of mails the server holds for it}."""
        counts = {address: 0 for _, address in MEMBERS}
        for m in self.servers.stored_mails():
            counts[m["to"].addresses[0].addr_spec] += 1
        return counts

    def log_bytes(self):
        return log_bytes(self.prog)

    def logins(self):
        return self.servers.dovecot_log().count(f"Login: user=<{LOGIN}>")

    def journals(self, prefix):
        folder = os.path.join(self.prog, "log")
        return [n for n in os.listdir(folder) if n.startswith(prefix)] if os.path.isdir(folder) else []

    def start(self, args):
        return subprocess.Popen([os.path.join(self.prog, "Wingtap"), args], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run_to_end(self, args):
        status, _, err = run_to_end(self, [os.path.join(self.prog, "Wingtap"), args], self.env, RUN_LIMIT)
        self.assertEqual(0, status, err)

    def send_whole(self):
        self.run_to_end("/sendinf=WtpSendInf.txt /sendon /quit")

    def new_send(self, number):
        """Makes the next send another one than the last: its own body text."""
        with open(os.path.join(self.prog, "body.txt"), "wb") as f:
            f.write(sjis(f"%NAME 様\r\n定例のお知らせです (第 {number} 回)。\r\n"))

    # --- the test ------------------------------------------------------------

    def test_killed_and_terminated_group_sends(self):
        seed = int(os.environ.get("KILL_TEST_SEED", str(int(time.time()))))
        rng = random.Random(seed)
        print(f"\nseed {seed}", flush=True)

        # A whole send: every member once, every entry sent, its record kept.
        self.new_send(0)
        before, log_before = self.deliveries(), self.log_bytes()
        started = time.monotonic()
        self.send_whole()
        after = self.deliveries()
        self.assertTrue(all(after[a] - before[a] == 1 for _, a in MEMBERS), after)
        self.assertEqual([("sent", n) for n, _ in MEMBERS], log_entries(self.log_bytes()[len(log_before):]))
        self.assertEqual([], self.journals(".group_"))
        self.assertEqual(1, len(self.journals(".resume_")))
        print(f"whole send: {time.monotonic() - started:.1f} s with start and end", flush=True)
        # The same send again within the hour mails no one.
        log_before = self.log_bytes()
        self.send_whole()
        self.assertEqual(after, self.deliveries())
        self.assertEqual([("left out", n) for n, _ in MEMBERS], log_entries(self.log_bytes()[len(log_before):]))

        totals = {"delivered": 0, "logged": 0, "duplicated": 0, "lost": 0, "unknown": 0}
        for round_no, sig in enumerate(SIGNALS, 1):
            self.new_send(round_no)
            records = set(self.journals(".resume_"))
            before, log_before, logins = self.deliveries(), self.log_bytes(), self.logins()
            proc = self.start("/sendinf=WtpSendInf.txt /sendon /quit")
            try:
                # The first member's POP3 login starts the send.
                deadline = time.monotonic() + RUN_LIMIT
                while self.logins() == logins:
                    self.assertIsNone(proc.poll(), "Wingtap ended before the send began")
                    self.assertLess(time.monotonic(), deadline, "the group send never began")
                    time.sleep(0.005)
                # Ten members through a POP3 login and SMTP each take about a second here.
                time.sleep(rng.uniform(0.0, 1.2))
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=RUN_LIMIT)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
            if sig == signal.SIGTERM:
                self.assertEqual(0, proc.returncode, err)
            else:
                # The next start turns the dead send's journal into log entries.
                self.run_to_end("/quit")
            self.assertEqual([], self.journals(".group_"))
            cut = self.deliveries()
            got = {a: cut[a] - before[a] for _, a in MEMBERS}
            entries = log_entries(self.log_bytes()[len(log_before):])
            # One entry for every member, each true to what the server has.
            self.assertEqual(sorted(n for n, _ in MEMBERS), sorted(n for _, n in entries), entries)
            by_name = dict((n, m) for m, n in entries)
            for name, address in MEMBERS:
                mark = by_name[name]
                self.assertIn(mark, ("sent", "not sent", "unknown"), (name, entries))
                if mark == "sent":
                    self.assertEqual(1, got[address], name)
                if mark == "not sent":
                    self.assertEqual(0, got[address], name)
            delivered = sum(got.values())
            logged = sum(1 for n, a in MEMBERS if got[a] and by_name[n] in ("sent", "unknown"))
            unknown = sum(1 for n, _ in MEMBERS if by_name[n] == "unknown")

            # The cut send left its record, complete or not.
            self.assertEqual(1, len(set(self.journals(".resume_")) - records))
            completed = all(m == "sent" for m, _ in entries)

            # The rerun: only to those not known to have it.
            log_before = self.log_bytes()
            self.send_whole()
            rerun = self.log_bytes()[len(log_before):]
            final = self.deliveries()
            self.assertEqual(sorted(n for n, _ in MEMBERS), sorted(n for _, n in log_entries(rerun)))
            for mark, name in log_entries(rerun):
                expected = "left out" if by_name[name] == "sent" else "sent"
                self.assertEqual(expected, mark, (name, entries))
            self.assertEqual([], self.journals(".group_"))
            duplicated = sum(1 for _, a in MEMBERS if final[a] - before[a] > 1)
            lost = sum(1 for _, a in MEMBERS if final[a] - before[a] == 0)
            print(f"round {round_no} {signal.Signals(sig).name}: delivered {delivered}, logged {logged}, "
                  f"unknown {unknown}, not sent {sum(1 for n, _ in MEMBERS if by_name[n] == 'not sent')}"
                  f"{' (complete before the signal)' if completed else ''}; "
                  f"after the rerun duplicated {duplicated}, lost {lost}", flush=True)
            self.assertEqual(0, lost)
            # Only a member whose outcome could not be known may get it twice.
            for name, address in MEMBERS:
                if final[address] - before[address] > 1:
                    self.assertEqual("unknown", by_name[name], name)
            for key, value in (("delivered", delivered), ("logged", logged), ("duplicated", duplicated),
                               ("lost", lost), ("unknown", unknown)):
                totals[key] += value
        print("totals: " + ", ".join(f"{k} {v}" for k, v in totals.items()), flush=True)
        self.assertEqual(totals["delivered"], totals["logged"])


if __name__ == "__main__":
    unittest.main()
