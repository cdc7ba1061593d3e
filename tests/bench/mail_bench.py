#!/usr/bin/env python3
"""Wingtap against real servers on loopback (Dovecot for the POP3 login,
aiosmtpd for SMTP), next to two references:

  1. a group of 50 members sent by one `Wingtap "/sendinf=... /sendon /quit"`,
     against the same 50 mails sent by msmtp started once per mail;
  2. one mail with a 10 MiB attachment sent by Wingtap, against the same bytes
     sent by Python's smtplib from one process (the servers' own floor);
  3. a group of 50 sent by Wingtap over STARTTLS with SMTP AUTH (certificate
     checked against a throwaway authority made here with openssl; settings
     in its SenderTls.wtp), once with the POP3 login over STLS before each
     mail and once without it, next to the same group in clear text to the
     same servers (aiosmtpd with STARTTLS and AUTH, Dovecot with STLS);
  4. a group of 50 sent by Wingtap to a Postfix instance of its own (no
     POP3 login), with Postfix stopped and started again once in the middle
     of the group so that Wingtap's tries again are in play, beside the same
     50 mails sent to the same Postfix by msmtp started once per mail: the
     wall time of each and their ratio. Needs root and postfix; skipped
     without them.

Every SMTP connection passes a small relay that notes when it opened and
closed, so both sides are timed the same way: mails per second over the SMTP
sessions of a run, and the length of the one session of the 10 MiB mail. The
fixed one-second steps of Wingtap's command-line sequence lie outside the
sessions and are reported apart. Peak memory is the process's own (its VmHWM,
read while it runs: ru_maxrss would also count this script's pages, which a
child holds until it starts its program).

    tests/bench/mail_bench.py [build/bin]

Needs msmtp (tools/setup-deps.sh installs it, and postfix). Not run by ctest.
"""
import email.message
import email.policy
import os
import re
import shutil
import smtplib
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))
from mail_servers import MailServers, PostfixServer, postfix_missing  # noqa: E402
from tls_peers import SmtpServers, TestCertificates, WireTap  # noqa: E402

LOGIN, PASSWORD = "bench", "pw-Bench-0042"
MEMBERS = 50


def rate(sessions):
    span = sessions[-1][1] - sessions[0][0]
    return len(sessions) / span, span


def shape(sessions):
    """Median length of one SMTP session and median gap between two, in ms."""
    lengths = sorted(b - a for a, b in sessions)
    gaps = sorted(sessions[i + 1][0] - sessions[i][1] for i in range(len(sessions) - 1))
    return 1000 * lengths[len(lengths) // 2], 1000 * gaps[len(gaps) // 2]


def wait_with_peak(p, program):
    """Waits for p; returns (exit code, peak resident MB of program in it).

    The peak is VmHWM of /proc/<pid>/status, read every 2 ms by a helper
    thread while the program runs (only once the process is the program: just
    after the fork it still shares this script's memory)."""
    program = os.path.realpath(program)
    peak_kb = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            try:
                if os.path.realpath("/proc/%d/exe" % p.pid) == program:
                    with open("/proc/%d/status" % p.pid) as f:
                        for line in f:
                            if line.startswith("VmHWM:"):
                                peak_kb[0] = max(peak_kb[0], int(line.split()[1]))
            except (OSError, ValueError):
                pass
            done.wait(0.002)

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    status = p.wait()
    done.set()
    watcher.join()
    return status, peak_kb[0] / 1024.0


def run_measured(args, env, cwd):
    """(wall seconds, peak resident MB) of one process."""
    start = time.monotonic()
    p = subprocess.Popen(args, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    status, peak = wait_with_peak(p, args[0])
    if status != 0:
        raise RuntimeError("%s ended with %d" % (args[0], status))
    return time.monotonic() - start, peak


def write_book(path, entries):
    data = b""
    for name, addr in entries:
        data += name.ljust(128, b"\0") + addr.ljust(256, b"\0")
    data = data.ljust(19200, b"\0")
    with open(path, "wb") as f:
        f.write(data)


def member_address(i):
    return "m%02d@example.jp" % i


def make_program_folder(folder, bin_dir, smtp, pop3, transport=None):
    """A program folder with Wingtap, its sender settings (and transport
    settings: the switches of wingtap_transport_file_tool), the body text and
    the group book of MEMBERS."""
    os.mkdir(folder)
    shutil.copy2(os.path.join(bin_dir, "Wingtap"), folder)
    lines = ["ベンチ送信者", "sender@example.jp", smtp, pop3, LOGIN, PASSWORD]
    subprocess.run([os.path.join(bin_dir, "wingtap_sender_file_tool"), folder],
                   input="\n".join(lines).encode() + b"\n", check=True, capture_output=True)
    if transport:
        subprocess.run([os.path.join(bin_dir, "wingtap_transport_file_tool"), folder] + transport,
                       input=b"\n", check=True, capture_output=True)
    body = ("本日の定例会議は 10 時からです。\r\n" * 20).encode("cp932")
    with open(os.path.join(folder, "body.txt"), "wb") as f:
        f.write(body)
    write_book(os.path.join(folder, "@bench.wtp"),
               [(("メンバー%02d" % i).encode("cp932"), member_address(i).encode()) for i in range(1, MEMBERS + 1)])


def send_info(folder, address, attach=None):
    text = ("Name= グループ\r\nAddress= %s\r\nTitle= 定例会議\r\nTextFile= %s\r\n"
            % (address, os.path.join(folder, "body.txt")))
    if attach:
        text += "BinFile=%s\r\n" % attach
    with open(os.path.join(folder, "WtpSendInf.txt"), "wb") as f:
        f.write(text.encode("cp932"))


def wingtap_command(folder):
    return [os.path.join(folder, "Wingtap"), "/sendinf=WtpSendInf.txt /sendon /quit"]


MSMTP_MESSAGE = ("From: sender@example.jp\r\nTo: %s\r\nSubject: bench\r\n\r\n"
                 + ("本日の定例会議は 10 時からです。\r\n" * 20)).encode("utf-8")


def msmtp_group(msmtp, port):
    """The group's mails through msmtp started once per mail, one after the
    other; the peak resident MB of each."""
    peaks = []
    for i in range(1, MEMBERS + 1):
        to = member_address(i)
        p = subprocess.Popen([msmtp, "--host=127.0.0.1", "--port=%d" % port, "--auth=off",
                              "--tls=off", "--from=sender@example.jp", to],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        p.stdin.write(MSMTP_MESSAGE % to.encode())
        p.stdin.close()
        status, peak = wait_with_peak(p, msmtp)
        if status != 0:
            raise RuntimeError("msmtp to %s ended with %d: %s" % (to, status, p.stderr.read().decode()))
        p.stderr.close()
        peaks.append(peak)
    return peaks


def postfix_group(bin_dir, msmtp, env):
    """4. The group through a Postfix of its own, restarted once in the middle."""
    why = postfix_missing()
    if why:
        print("Postfix group: skipped (%s)" % why)
        return
    addresses = [member_address(i) for i in range(1, MEMBERS + 1)]
    postfix = PostfixServer("wingtap-bench-postfix-", addresses, domain="example.jp")
    try:
        prog = os.path.join(postfix.root, "program")
        make_program_folder(prog, bin_dir, f"127.0.0.1:{postfix.port}", "127.0.0.1:9", ["--no-pop3-login"])
        send_info(prog, "@bench.wtp")
        accepted_pattern = re.compile(r"smtpd\[\d+\]: \w+: client=")
        log_start = len(postfix.log())
        stopped_after = []

        def accepted():
            return len(accepted_pattern.findall(postfix.log()[log_start:]))

        def restart_once(proc):
            # Stopped as soon as the first member is in: stopping takes about
            # a second and a half, by then the group is well under way.
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and proc.poll() is None:
                if accepted() >= 1:
                    postfix.stop()
                    stopped_after.append(accepted())
                    time.sleep(1.6)  # as long as a real restart takes
                    postfix.start()
                    return
                time.sleep(0.005)

        start = time.monotonic()
        p = subprocess.Popen(wingtap_command(prog), env=env, cwd=prog,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        restarter = threading.Thread(target=restart_once, args=(p,))
        restarter.start()
        status, peak = wait_with_peak(p, wingtap_command(prog)[0])
        w_wall = time.monotonic() - start
        restarter.join()
        if not postfix.running:
            postfix.start()
        if status != 0:
            raise RuntimeError("Wingtap ended with %d" % status)
        # A member cut off by the stop after the end of its data went out is
        # logged "unknown" and not tried again in the run (the server may
        # have it); every other member must have its mail, once.
        log = b""
        for name in os.listdir(os.path.join(prog, "log")):
            if name.startswith("Wingtap_"):
                with open(os.path.join(prog, "log", name), "rb") as f:
                    log += f.read()
        unknown = log.count("△ [送信不明]".encode("cp932"))
        failed = log.count("★ [送信失敗]".encode("cp932"))
        delivered = postfix.wait_delivered(MEMBERS - unknown, timeout=60)
        once = sum(1 for a in addresses if len(postfix.mails_for(a)) == 1)
        assert failed == 0 and MEMBERS - unknown <= delivered <= MEMBERS and once == delivered, \
            (delivered, once, unknown, failed)
        if stopped_after and stopped_after[0] < MEMBERS:
            restart = "stopped after %d members had been taken in" % stopped_after[0]
            if unknown:
                restart += ", %d cut off after the end of its data (logged unknown)" % unknown
        else:
            restart = "the restart came after the whole group: no tries again in play"

        start = time.monotonic()
        msmtp_group(msmtp, postfix.port)
        m_wall = time.monotonic() - start
        assert postfix.wait_delivered(delivered + MEMBERS, timeout=60) == delivered + MEMBERS
        print("Postfix group of %d, restarted once (%s): Wingtap %.2f s in one process with the one-second "
              "command-line steps and its waits before trying again, peak %.1f MB; msmtp, one process per "
              "mail, no restart: %.2f s; wall-time ratio Wingtap / msmtp: %.2f"
              % (MEMBERS, restart, w_wall, peak, m_wall, w_wall / m_wall))
    finally:
        postfix.close()


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "bin")
    msmtp = shutil.which("msmtp")
    if not msmtp:
        sys.exit("msmtp is missing: run tools/setup-deps.sh")
    servers = MailServers("wingtap-bench-", LOGIN, PASSWORD)
    tls_servers = None
    try:
        relay = WireTap(servers.smtp_port, keep_bytes=False)
        prog = os.path.join(servers.root, "program")
        make_program_folder(prog, bin_dir, f"127.0.0.1:{relay.port}", f"127.0.0.1:{servers.pop3_port}")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   XDG_RUNTIME_DIR=os.path.join(servers.root, "run"))
        wingtap = wingtap_command(prog)
        with open("/proc/loadavg") as f:
            print("load average at start:", f.read().split()[0])

        # 1. The group.
        send_info(prog, "@bench.wtp")
        before = len(servers.stored_mails())
        wall, peak = run_measured(wingtap, env, prog)
        group = relay.take_sessions(MEMBERS)
        w_rate, w_span = rate(group)
        assert len(servers.stored_mails()) - before == MEMBERS
        print("Wingtap group of %d: %.1f mails/s over the sessions (%.3f s; SMTP session %.1f ms, "
              "gap %.1f ms with the POP3 login), process %.2f s with the one-second command-line steps, "
              "peak %.1f MB" % ((MEMBERS, w_rate, w_span) + shape(group) + (wall, peak)))

        peaks = msmtp_group(msmtp, relay.port)
        started_each = relay.take_sessions(MEMBERS)
        m_rate, m_span = rate(started_each)
        print("msmtp, one process per mail: %.1f mails/s over the sessions (%.3f s; SMTP session %.1f ms, "
              "gap %.1f ms), peak %.1f MB" % ((m_rate, m_span) + shape(started_each) + (max(peaks),)))
        print("group ratio Wingtap / msmtp: %.1f (target at least 10)" % (w_rate / m_rate))

        # 2. 10 MiB attachment.
        attach = os.path.join(prog, "big.bin")
        with open(attach, "wb") as f:
            f.write(os.urandom(10 * 1024 * 1024))
        send_info(prog, "one@example.jp", attach)
        wall, peak = run_measured(wingtap, env, prog)
        (opened, closed), = relay.take_sessions(1)
        w_big = closed - opened

        msg = email.message.EmailMessage(policy=email.policy.SMTP)
        msg["From"], msg["To"], msg["Subject"] = "sender@example.jp", "one@example.jp", "big"
        msg.set_content("本日の定例会議は 10 時からです。\n", charset="iso-2022-jp")
        with open(attach, "rb") as f:
            msg.add_attachment(f.read(), maintype="application", subtype="octet-stream", filename="big.bin")
        raw = msg.as_bytes()
        with smtplib.SMTP("127.0.0.1", relay.port) as s:
            s.sendmail("sender@example.jp", ["one@example.jp"], raw)
        (opened, closed), = relay.take_sessions(1)
        floor = closed - opened
        print("10 MiB mail: Wingtap session %.3f s (process %.2f s, peak %.1f MB); smtplib session %.3f s; "
              "ratio %.2f (target at most 1.5)" % (w_big, wall, peak, floor, w_big / floor))

        # 3. Wingtap over STARTTLS + AUTH against clear text, same servers.
        certs = TestCertificates(os.path.join(servers.root, "certs"))
        tls_root = os.path.join(servers.root, "tls")
        os.mkdir(tls_root)
        tls_servers = SmtpServers(tls_root, LOGIN, PASSWORD,
                                  {"clear": ("plain", None), "starttls": ("starttls", certs.good)})
        pop3_tls = MailServers("wingtap-bench-stls-", LOGIN, PASSWORD, tls=certs.good, smtp=False)

        def wingtap_group(label, server, transport):
            relay_tls = WireTap(tls_servers.ports[server], keep_bytes=False)
            folder = os.path.join(tls_root, "program-" + label)
            # "localhost": the name the server's certificate is made out for.
            make_program_folder(folder, bin_dir, f"localhost:{relay_tls.port}", f"localhost:{pop3_tls.pop3_port}",
                                transport)
            send_info(folder, "@bench.wtp")
            before = tls_servers.mail_count(server)
            wall, peak = run_measured(wingtap_command(folder), env, folder)
            sessions = relay_tls.take_sessions(MEMBERS)
            assert tls_servers.mail_count(server) - before == MEMBERS
            relay_tls.close()
            return rate(sessions) + shape(sessions) + (wall, peak)

        secure = ["--smtp-mode", "starttls", "--auth", "auto", "--ca-file", certs.ca]
        try:
            groups = [
                ("clear text, POP3 login", wingtap_group("clear", "clear", None)),
                ("STARTTLS + AUTH, POP3 login over STLS",
                 wingtap_group("stls", "starttls", secure + ["--pop3-mode", "starttls"])),
                ("STARTTLS + AUTH, no POP3 login", wingtap_group("auth", "starttls", secure + ["--no-pop3-login"])),
            ]
        finally:
            pop3_tls.close()
        plain_rate = groups[0][1][0]
        for name, (g_rate, span, length, gap, wall, peak) in groups:
            print("Wingtap group of %d, %s: %.1f mails/s over the sessions (%.3f s; SMTP session %.1f ms, "
                  "gap %.1f ms), process %.2f s, peak %.1f MB; %.2f of the clear-text rate"
                  % (MEMBERS, name, g_rate, span, length, gap, wall, peak, g_rate / plain_rate))
        print("STARTTLS + AUTH with the POP3 login over STLS / clear text: %.2f (target at least 0.5)"
              % (groups[1][1][0] / plain_rate))

        # 4. A group through Postfix, restarted once in the middle.
        postfix_group(bin_dir, msmtp, env)
    finally:
        if tls_servers:
            tls_servers.close()
        servers.close()


if __name__ == "__main__":
    main()
