"""Real mail servers for the process tests: Dovecot for the POP3 login and
aiosmtpd for SMTP, started on loopback ports picked here, with every file in
one temporary folder. Stored mails are read back with Python's email package.
"""
import email
import email.policy
import grp
import mailbox
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time

DOVECOT = "/usr/sbin/dovecot"
PYTHON = "/usr/bin/python3"  # Debian's, which has aiosmtpd
WAIT = 15  # seconds: the longest any server step waits


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_greeting(port, prefix, proc):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("server ended early with status %s" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                if s.recv(256).startswith(prefix):
                    s.sendall(b"QUIT\r\n")
                    return
        except OSError:
            pass
        time.sleep(0.1)
    raise RuntimeError("no greeting on port %d" % port)


def wait_for_port(port, proc):
    """Waits until port takes connections (for a listener that speaks TLS first)."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("server ended early with status %s" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2):
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("nothing listens on port %d" % port)


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=WAIT)


def dovecot_config(root, port, tls=None, tls_port=0):
    """Config of a POP3-only Dovecot whose every file lives under root. With
    tls (certificate and key files) it offers STLS on port and speaks TLS from
    the first byte on tls_port."""
    if os.getuid() == 0:
        internal, internal_group, login_user = "dovecot", "dovecot", "dovenull"
        mail_uid, mail_gid = "nobody", grp.getgrgid(pwd.getpwnam("nobody").pw_gid).gr_name
    else:
        me = pwd.getpwuid(os.getuid()).pw_name
        internal, internal_group, login_user = me, grp.getgrgid(os.getgid()).gr_name, me
        mail_uid, mail_gid = me, internal_group
    ssl = f"ssl = yes\nssl_cert = <{tls[0]}\nssl_key = <{tls[1]}" if tls else "ssl = no"
    pop3s = f"address = 127.0.0.1\n    port = {tls_port}\n    ssl = yes" if tls else "port = 0"
    return f"""
protocols = pop3
listen = 127.0.0.1
base_dir = {root}/run
state_dir = {root}/state
log_path = {root}/dovecot.log
{ssl}
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = {internal}
default_internal_group = {internal_group}
default_login_user = {login_user}
mail_location = maildir:{root}/pop3mail/%u
first_valid_uid = 1
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {root}/passwd
}}
userdb {{
  driver = static
  args = uid={mail_uid} gid={mail_gid} home={root}/pop3mail/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    {pop3s}
  }}
}}
"""



class MailServers:
    """Dovecot and aiosmtpd in a temporary root; a user login / password for POP3.
    With tls (certificate and key files) Dovecot offers STLS and listens for
    TLS from the first byte on pop3s_port; with smtp false no aiosmtpd starts."""

    def __init__(self, prefix, login, password, folders=(), tls=None, smtp=True):
        self.root = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.root, 0o755)  # the servers' own users look inside
        for d in ("run", "state", "pop3mail", "smtpmail") + tuple(folders):
            os.mkdir(os.path.join(self.root, d))
        os.chmod(os.path.join(self.root, "pop3mail"), 0o777)
        with open(os.path.join(self.root, "passwd"), "w") as f:
            f.write(f"{login}:{{PLAIN}}{password}::::::\n")
        os.chmod(os.path.join(self.root, "passwd"), 0o644)
        conf = os.path.join(self.root, "dovecot.conf")
        self.pop3_port = free_port()
        self.pop3s_port = free_port() if tls else 0
        with open(conf, "w") as f:
            f.write(dovecot_config(self.root, self.pop3_port, tls, self.pop3s_port))
        self.smtp_port = free_port()
        self.logs = []
        self.procs = []
        try:
            dovecot_log = open(os.path.join(self.root, "dovecot.out"), "wb")
            self.logs.append(dovecot_log)
            self.procs.append(subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=dovecot_log,
                                               stderr=subprocess.STDOUT))
            if smtp:
                smtp_log = open(os.path.join(self.root, "aiosmtpd.out"), "wb")
                self.logs.append(smtp_log)
                self.procs.append(subprocess.Popen(
                    [PYTHON, "-m", "aiosmtpd", "-n", "-l", f"127.0.0.1:{self.smtp_port}",
                     "-c", "aiosmtpd.handlers.Mailbox", os.path.join(self.root, "smtpmail", "box")],
                    stdout=smtp_log, stderr=subprocess.STDOUT))
            wait_for_greeting(self.pop3_port, b"+OK", self.procs[0])
            if smtp:
                wait_for_greeting(self.smtp_port, b"220", self.procs[1])
            if tls:
                wait_for_port(self.pop3s_port, self.procs[0])
        except Exception:
            self.close()
            raise

    def close(self, artifact_prefix=None, extra=()):
        """Stops both servers, copies their logs (and extra files of the root)
        into TEST_ARTIFACT_DIR when it is set, removes the root."""
        for p in self.procs:
            stop(p)
        for f in self.logs:
            f.close()
        artifacts = os.environ.get("TEST_ARTIFACT_DIR")
        if artifacts and artifact_prefix:
            os.makedirs(artifacts, exist_ok=True)
            for name in ("dovecot.log", "dovecot.out", "aiosmtpd.out") + tuple(extra):
                src = os.path.join(self.root, name)
                if os.path.exists(src):
                    shutil.copy(src, os.path.join(artifacts, artifact_prefix + name))
        shutil.rmtree(self.root, ignore_errors=True)

    def stored_mails(self):
        box = os.path.join(self.root, "smtpmail", "box")
        if not os.path.isdir(box):
            return []
        md = mailbox.Maildir(box, factory=None, create=False)
        return [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in md]

    def dovecot_log(self):
        with open(os.path.join(self.root, "dovecot.log"), encoding="utf-8", errors="replace") as f:
            return f.read()
