"""Wingtap with its passwords in the desktop keyring, as whole programs on a
session of their own: a private session bus with a real gnome-keyring-daemon
whose login keyring is unlocked with a known password.

"Wingtap --transport keyring=on ..." moves the POP3 and SMTP AUTH passwords
into the keyring (items with the attributes program, server, user, protocol)
and leaves both files' password fields empty. An alarm mail
("/sendinf=... /sendon /quit") signs in with the keyring's passwords (what
PASS and AUTH PLAIN carry, seen by fake servers), follows a change made in the
keyring, and, with the keyring locked, ends by itself at once with a failed
log entry whose reason says so, having connected to no server and asked for
no unlock prompt.
"""
import base64
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wingtap_programs import (SENDER_TOOL, WINGTAP, log_bytes, program_folder, run_to_end,  # noqa: E402
                              write_alarm_mail_info)

KEYRING_DAEMON = "/usr/bin/gnome-keyring-daemon"
DEBIAN_PYTHON = "/usr/bin/python3"  # has python3-dbus

RUN_LIMIT = 60  # seconds: the longest a run may take to end by itself
LOCKED_MARGIN = 4  # seconds: a locked keyring's run over a sending run's, well below the keyring's 10 s limit
WAIT = 10
LOGIN_PASSWORD = "login-keyring-password"

#Runs in Debian's Python (python3-dbus): stores, reads or locks items over the
#Secret Service's D-Bus interface with a plain session, as keyring managers do.
KEYRING_TOOL = r'''
import sys, dbus
bus = dbus.SessionBus()
service = dbus.Interface(bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
                         "org.freedesktop.Secret.Service")
_, session = service.OpenSession("plain", dbus.String("", variant_level=1))
default = "/org/freedesktop/secrets/aliases/default"
what = sys.argv[1]
if what == "lock":
    service.Lock([dbus.ObjectPath(default)])
    sys.exit(0)
attrs = dict(zip(["program", "server", "user", "protocol"], sys.argv[2:6]))
if what == "store":
    coll = dbus.Interface(bus.get_object("org.freedesktop.secrets", default),
                          "org.freedesktop.Secret.Collection")
    props = {"org.freedesktop.Secret.Item.Label": "changed by a keyring manager",
             "org.freedesktop.Secret.Item.Attributes": dbus.Dictionary(attrs, signature="ss")}
    secret = (session, dbus.ByteArray(b""), dbus.ByteArray(sys.stdin.buffer.read()), "text/plain")
    coll.CreateItem(props, secret, True)
elif what == "read":
    unlocked, locked = service.SearchItems(attrs)
    if not unlocked:
        print("locked" if locked else "none")
    else:
        secrets = service.GetSecrets(unlocked, session)
        print("secret:" + bytes(secrets[unlocked[0]][2]).decode())
'''


class RecordingMailServers:
    """A POP3 and an SMTP peer on loopback that accept any login and keep
    every PASS and AUTH line, and count the connections."""

    def __init__(self):
        self.pass_lines, self.auth_lines = [], []
        self.pop3_connections = self.smtp_connections = 0
        self.stop = threading.Event()
        self.socks, self.threads = [], []
        self.pop3_port = self._listen(self._pop3)
        self.smtp_port = self._listen(self._smtp)

    def _listen(self, handler):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", 0))
        s.listen(8)
        s.settimeout(0.2)
        t = threading.Thread(target=self._serve, args=(s, handler), daemon=True)
        self.socks.append(s)
        self.threads.append(t)
        t.start()
        return s.getsockname()[1]

    def _serve(self, sock, handler):
        while not self.stop.is_set():
            try:
                conn, _ = sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with conn:
                conn.settimeout(WAIT)
                try:
                    handler(conn, conn.makefile("rb"))
                except OSError:
                    pass

    def _pop3(self, conn, lines):
        self.pop3_connections += 1
        conn.sendall(b"+OK ready\r\n")
        for line in lines:
            if line.startswith(b"PASS "):
                self.pass_lines.append(line[5:].rstrip(b"\r\n"))
            conn.sendall(b"+OK\r\n")
            if line.upper().startswith(b"QUIT"):
                return

    def _smtp(self, conn, lines):
        self.smtp_connections += 1
        conn.sendall(b"220 fake ESMTP\r\n")
        for line in lines:
            verb = line[:4].upper()
            if verb == b"EHLO":
                conn.sendall(b"250-fake\r\n250 AUTH PLAIN LOGIN\r\n")
            elif verb == b"AUTH":
                self.auth_lines.append(line.rstrip(b"\r\n"))
                conn.sendall(b"235 2.7.0 accepted\r\n")
            elif verb == b"DATA":
                conn.sendall(b"354 go on\r\n")
                for body in lines:
                    if body == b".\r\n":
                        break
                conn.sendall(b"250 2.0.0 queued\r\n")
            elif verb == b"QUIT":
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"250 ok\r\n")

    def close(self):
        self.stop.set()
        for t in self.threads:
            t.join(WAIT)
        for s in self.socks:
            s.close()


def password_field_empty(path, offset, size):
    """The file is the record XOR a repeating 16-byte key: a field of zeros
    reads as that key over and over, so an empty field's first 16 bytes are
    the same as its last 16."""
    with open(path, "rb") as f:
        data = f.read()
    return data[offset:offset + 16] == data[offset + size - 16:offset + size]


@unittest.skipUnless(os.path.exists(WINGTAP) and os.path.exists(SENDER_TOOL), "Wingtap not built")
@unittest.skipUnless(os.path.exists(KEYRING_DAEMON), "gnome-keyring is not installed (tools/setup-deps.sh)")
class WingtapKeyringTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="wingtap-keyring-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8",
                        PLATFORM_SHOW_WINDOW="minimized")
        for key, name in (("HOME", "home"), ("XDG_RUNTIME_DIR", "run"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
            self.env[key] = os.path.join(self.root, name)
            os.makedirs(self.env[key], mode=0o700)
        for key in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.start_session()
        self.servers = RecordingMailServers()
        self.addCleanup(self.servers.close)
        self.pop3 = f"127.0.0.1:{self.servers.pop3_port}"
        self.smtp = f"127.0.0.1:{self.servers.smtp_port}"
        self.prog = program_folder(os.path.join(self.root, "prog"), "山田花子", "hanako@example.jp",
                                   self.smtp, self.pop3, "hanako", "pop-secret-1")
        write_alarm_mail_info(self.prog)

    def stop_process(self, proc):
        proc.terminate()
        try:
            proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(WAIT)

    def stop_bus(self, pid):
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            pass

    def start_session(self):
        conf = os.path.join(self.root, "bus.conf")
        with open(conf, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                    f"<busconfig><type>session</type><listen>unix:dir={self.root}</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\">"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                    "<allow own=\"*\"/></policy></busconfig>\n")
        out = subprocess.run(["dbus-daemon", "--fork", "--print-address=1", "--print-pid=1",
                              f"--config-file={conf}"], capture_output=True, timeout=WAIT, text=True)
        address, pid = out.stdout.split("\n")[:2]
        self.addCleanup(self.stop_bus, int(pid))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.keyring_log = os.path.join(self.root, "keyring.log")
        log = open(self.keyring_log, "wb")
        daemon = subprocess.Popen([KEYRING_DAEMON, "--foreground", "--unlock", "--components=secrets"],
                                  stdin=subprocess.PIPE, stdout=log, stderr=log, env=self.env)
        self.addCleanup(self.stop_process, daemon)
        self.addCleanup(log.close)
        daemon.stdin.write(LOGIN_PASSWORD.encode())
        daemon.stdin.close()
        deadline = time.monotonic() + WAIT
        while self.keyring("read", "Wingtap", "probe", "probe", "probe").returncode != 0:
            self.assertLess(time.monotonic(), deadline, "gnome-keyring-daemon did not answer")
            time.sleep(0.1)

    def keyring(self, what, *attrs, secret=b""):
        return subprocess.run([DEBIAN_PYTHON, "-c", KEYRING_TOOL, what, *attrs], input=secret,
                              capture_output=True, timeout=WAIT, env=self.env)

    def item(self, server, protocol):
        r = self.keyring("read", "Wingtap", server, "hanako", protocol)
        self.assertEqual(0, r.returncode, r.stderr)
        return r.stdout.decode().strip()

    def wingtap(self, *args, stdin=b""):
        start = time.monotonic()
        status, out, err = run_to_end(self, [os.path.join(self.prog, "Wingtap"), *args], self.env, RUN_LIMIT,
                                      cwd="/", stdin=stdin)
        return status, out.decode(errors="replace"), err.decode(errors="replace"), time.monotonic() - start

    def alarm_mail(self):
        return self.wingtap("/sendinf=WtpSendInf_007m.txt", "/sendon", "/quit")

    def log(self):
        return log_bytes(self.prog).decode("cp932")

    def auth_plain(self, password):
        return b"AUTH PLAIN " + base64.b64encode(b"\0hanako\0" + password.encode())

    def test_passwords_move_into_the_keyring_and_sends_use_what_it_holds(self):
        sender_file = os.path.join(self.prog, "SenderInf.wtp")
        transport_file = os.path.join(self.prog, "SenderTls.wtp")
        self.assertFalse(password_field_empty(sender_file, 768, 128))

        rc, out, err, _ = self.wingtap("--transport", "keyring=on", "auth=plain", "clear-auth=on",
                                       "auth-password=-", stdin=b"auth-secret-1\n")
        self.assertEqual(0, rc, err)
        self.assertEqual(self.item(self.pop3, "pop3"), "secret:pop-secret-1")
        self.assertEqual(self.item(self.smtp, "smtp"), "secret:auth-secret-1")
        self.assertTrue(password_field_empty(sender_file, 768, 128))
        self.assertTrue(password_field_empty(transport_file, 192, 128))
        self.assertEqual(896, os.path.getsize(sender_file))
        rc, out, err, _ = self.wingtap("--transport")
        ordinary = []  # how long the alarm mails that send take
        self.assertIn("keyring=on", out)
        self.assertNotIn("secret", out + err)

        rc, _, err, took = self.alarm_mail()
        ordinary.append(took)
        self.assertEqual(0, rc, err)
        self.assertEqual(self.servers.pass_lines, [b"pop-secret-1"])
        self.assertEqual(self.servers.auth_lines, [self.auth_plain("auth-secret-1")])

#Changed in the keyring : the next alarm mail signs in with the new ones.
        self.assertEqual(0, self.keyring("store", "Wingtap", self.pop3, "hanako", "pop3",
                                         secret=b"pop-secret-2").returncode)
        self.assertEqual(0, self.keyring("store", "Wingtap", self.smtp, "hanako", "smtp",
                                         secret=b"auth-secret-2").returncode)
        rc, _, err, took = self.alarm_mail()
        ordinary.append(took)
        self.assertEqual(0, rc, err)
        self.assertEqual(self.servers.pass_lines[-1], b"pop-secret-2")
        self.assertEqual(self.servers.auth_lines[-1], self.auth_plain("auth-secret-2"))
        self.assertNotIn("★ [送信失敗]", self.log())
#The files still hold no password after those runs' exit writes.
        self.assertTrue(password_field_empty(sender_file, 768, 128))

#Locked : the alarm mail ends by itself at once, connects nowhere and
#says why in the log and on standard error; nobody is asked to unlock.
        self.assertEqual(0, self.keyring("lock").returncode)
        self.assertEqual(self.item(self.pop3, "pop3"), "locked")
        with open(self.keyring_log, "rb") as f:
            before = len(f.read())
        connections = (self.servers.pop3_connections, self.servers.smtp_connections)
        rc, _, err, took = self.alarm_mail()
        self.assertEqual(0, rc, err)
        # As long as a run that sends: it waited neither for a prompt nor for
        # the keyring's own time limit.
        self.assertLess(took, min(ordinary) + LOCKED_MARGIN, err)
        self.assertEqual(connections, (self.servers.pop3_connections, self.servers.smtp_connections))
        log = self.log()
        self.assertIn("★ [送信失敗]", log)
        self.assertIn("理由: キーリングから", log)
        self.assertIn("キーリングがロックされています", log)
        self.assertIn("キーリングがロックされています", err)
        with open(self.keyring_log, "rb") as f:
            self.assertNotIn(b"prompt", f.read()[before:])


if __name__ == "__main__":
    unittest.main()
