"""Real mail servers for the process tests: Dovecot for the POP3 login and
aiosmtpd for SMTP, started on loopback ports picked here, with every file in
one temporary folder; and Postfix as an instance of its own (PostfixServer).
Stored mails are read back with Python's email package.
"""
import email
import email.policy
import grp
import mailbox
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import time

DOVECOT = "/usr/sbin/dovecot"
POSTFIX = "/usr/sbin/postfix"
POSTQUEUE = "/usr/sbin/postqueue"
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



def postfix_missing():
    """Why a PostfixServer cannot run here, or None when it can."""
    if os.getuid() != 0:
        return "a Postfix instance of its own needs root"
    if not (os.path.exists(POSTFIX) and os.path.exists(POSTQUEUE)):
        return "postfix is missing: run tools/setup-deps.sh"
    return None


POSTFIX_MASTER = """\
# service type  private unpriv  chroot  wakeup  maxproc command
127.0.0.1:{port} inet n  -       n       -       -       smtpd
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
"""


class PostfixServer:
    """A Postfix instance of its own under a temporary root: its config, queue
    and data folders, its log (postfix.log) and the Maildirs it delivers into
    (maildir/<local part>/) are all there. smtpd listens on 127.0.0.1:port
    only; mail for domain is accepted from 127.0.0.0/8 and delivered, nothing
    else is relayed or delivered anywhere.

    recipients: the addresses (of domain) that have a Maildir; any other
    address of domain is refused at RCPT TO (550, unknown user).
    recipient_replies: {address: "550 5.1.1 text"} answered at RCPT TO.
    message_size_limit: bytes; EHLO then announces "SIZE n".
    slow_recipients: addresses whose RCPT TO is answered only after
    rcpt_delay whole seconds, as a busy server answers.
    Needs root (postfix_missing() says why not)."""

    def __init__(self, prefix, recipients, domain="example.net", recipient_replies=None,
                 message_size_limit=None, slow_recipients=(), rcpt_delay=1):
        why = postfix_missing()
        if why:
            raise RuntimeError(why)
        self.domain = domain
        self.root = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.root, 0o755)  # Postfix's own users look inside
        self.config = os.path.join(self.root, "config")
        self.queue = os.path.join(self.root, "queue")
        self.data = os.path.join(self.root, "data")
        self.maildir = os.path.join(self.root, "maildir")
        self.log_path = os.path.join(self.root, "postfix.log")
        postfix_user = pwd.getpwnam("postfix")
        nobody = pwd.getpwnam("nobody")
        for d in (self.config, self.queue, self.data, self.maildir):
            os.mkdir(d, 0o755)
        os.chown(self.data, postfix_user.pw_uid, postfix_user.pw_gid)
        os.chown(self.maildir, nobody.pw_uid, nobody.pw_gid)
        # The log is written by programs that run as root and by others that
        # run as postfix (postsuper at a start): made here, so that whoever
        # comes first does not leave it to the one user alone.
        with open(self.log_path, "a"):
            pass
        os.chown(self.log_path, postfix_user.pw_uid, postfix_user.pw_gid)
        os.chmod(self.log_path, 0o644)
        self.port = free_port()
        with open(os.path.join(self.config, "recipient_access"), "w") as f:
            for address, reply in (recipient_replies or {}).items():
                f.write(f"{address} {reply}\n")
            for address in slow_recipients:
                f.write(f"{address} slow\n")
        with open(os.path.join(self.config, "mailboxes"), "w") as f:
            # <local part>@domain -> maildir/<local part>/ (the slash: Maildir).
            # A texthash table: no postmap, and virtual(8) takes no regexp
            # substitution for a mailbox path.
            for address in recipients:
                local, _, at = address.partition("@")
                if at != domain or not re.fullmatch(r"[a-z0-9._-]+", local):
                    raise ValueError("not a test recipient of %s: %r" % (domain, address))
                f.write(f"{address} {local}/\n")
        size = f"message_size_limit = {message_size_limit}\n" if message_size_limit else ""
        with open(os.path.join(self.config, "main.cf"), "w") as f:
            f.write(f"""compatibility_level = 3.6
config_directory = {self.config}
queue_directory = {self.queue}
data_directory = {self.data}
mail_owner = postfix
setgid_group = postdrop
myhostname = postfix-test.localdomain
mydomain = localdomain
myorigin = $myhostname
mydestination =
local_recipient_maps =
relay_domains =
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks_style = host
mynetworks = 127.0.0.0/8
smtpd_peername_lookup = no
smtpd_banner = $myhostname ESMTP
smtpd_relay_restrictions = reject_unauth_destination
smtpd_restriction_classes = slow
slow = sleep {int(rcpt_delay)}, permit_mynetworks, reject
smtpd_recipient_restrictions = check_recipient_access texthash:{self.config}/recipient_access,
    permit_mynetworks, reject
virtual_mailbox_domains = {domain}
virtual_mailbox_base = {self.maildir}
virtual_mailbox_maps = texthash:{self.config}/mailboxes
virtual_uid_maps = static:{nobody.pw_uid}
virtual_gid_maps = static:{nobody.pw_gid}
default_transport = error:nothing leaves this test instance
relay_transport = error:nothing leaves this test instance
local_transport = error:nothing is delivered locally here
notify_classes =
biff = no
smtputf8_enable = no
queue_run_delay = 1s
minimal_backoff_time = 1s
maximal_backoff_time = 2s
maillog_file = {self.log_path}
maillog_file_prefixes = {self.root}
{size}""")
        with open(os.path.join(self.config, "master.cf"), "w") as f:
            f.write(POSTFIX_MASTER.format(port=self.port))
        self.running = False
        try:
            self.start()
        except Exception:
            self.close()
            raise

    def _postfix(self, *args):
        return subprocess.run([POSTFIX, "-c", self.config] + list(args), capture_output=True,
                              timeout=WAIT, text=True)

    def _master_pid(self):
        try:
            with open(os.path.join(self.queue, "pid", "master.pid")) as f:
                pid = int(f.read().split()[0])
            os.kill(pid, 0)
            return pid
        except (OSError, ValueError, IndexError):
            return None

    def start(self):
        """Starts the instance and waits for its greeting."""
        r = self._postfix("start")
        if r.returncode != 0:
            raise RuntimeError("postfix start failed: " + r.stdout + r.stderr)
        self.running = True
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                    if s.recv(256).startswith(b"220"):
                        s.sendall(b"QUIT\r\n")
                        return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("no Postfix greeting on port %d" % self.port)

    def stop(self):
        """Stops the instance (its sessions are cut) and waits until its master is gone."""
        if not self.running:
            return
        pid = self._master_pid()
        self._postfix("stop")
        deadline = time.monotonic() + WAIT
        while pid and self._master_pid() == pid and time.monotonic() < deadline:
            time.sleep(0.05)
        if self._master_pid():
            self._postfix("abort")
        self.running = False

    def restart(self, pause=1.6):
        """stop(), a pause as long as a real restart takes, start()."""
        self.stop()
        time.sleep(pause)
        self.start()

    def queue_empty(self):
        r = subprocess.run([POSTQUEUE, "-c", self.config, "-p"], capture_output=True, timeout=WAIT, text=True)
        return r.returncode == 0 and "Mail queue is empty" in r.stdout

    def _mail_files(self, address):
        local, _, domain = address.partition("@")
        new = os.path.join(self.maildir, local, "new")
        if domain != self.domain or not os.path.isdir(new):
            return []
        return [os.path.join(new, f) for f in sorted(os.listdir(new))]

    def delivered_count(self, addresses=None):
        """Mails in the Maildirs of addresses (all recipients when None)."""
        if addresses is None:
            return sum(len(os.listdir(os.path.join(self.maildir, d, "new"))) for d in os.listdir(self.maildir)
                       if os.path.isdir(os.path.join(self.maildir, d, "new")))
        return sum(len(self._mail_files(a)) for a in addresses)

    def wait_delivered(self, expected_count, timeout=WAIT, addresses=None):
        """Waits until the Maildirs (of addresses, or all) hold expected_count
        mails and the queue is empty, at most timeout seconds; returns the
        count then."""
        deadline = time.monotonic() + timeout
        while True:
            count = self.delivered_count(addresses)
            if count >= expected_count and self.queue_empty():
                return count
            if time.monotonic() >= deadline:
                return count
            time.sleep(0.1)

    def mails_for(self, address):
        """The mails delivered to address, parsed (email.policy.default)."""
        mails = []
        for path in self._mail_files(address):
            with open(path, "rb") as f:
                mails.append(email.message_from_bytes(f.read(), policy=email.policy.default))
        return mails

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def close(self, artifact_prefix=None):
        """Stops the instance, copies its log into TEST_ARTIFACT_DIR when it
        is set, removes the root."""
        try:
            self.stop()
        finally:
            artifacts = os.environ.get("TEST_ARTIFACT_DIR")
            if artifacts and artifact_prefix and os.path.exists(self.log_path):
                os.makedirs(artifacts, exist_ok=True)
                shutil.copy(self.log_path, os.path.join(artifacts, artifact_prefix + "postfix.log"))
            shutil.rmtree(self.root, ignore_errors=True)
