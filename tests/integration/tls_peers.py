"""TLS peers for the process tests and the mail benchmark:

- TestCertificates: a throwaway certificate authority and server certificates
  made with the openssl command: a good one for "localhost", an expired one,
  one for another host name, and one from an authority nobody trusts.
- SmtpServers: aiosmtpd servers with STARTTLS, TLS from the first byte or
  clear text, with AUTH for one user (tls_smtp_server.py, run by Debian's
  python3), which note every command and whether TLS carried it.
- WireTap: a relay in front of a server that keeps every byte the client
  sent, so a test can see what went over the wire in clear text.

Every peer listens on 127.0.0.1 on a port picked here; every wait is bounded.
"""
import json
import os
import socket
import subprocess
import threading
import time

from mail_servers import PYTHON, WAIT, free_port, stop, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))

CA_CONFIG = """
[ ca ]
default_ca = test
[ test ]
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[ anything ]
commonName = supplied
[ server ]
subjectAltName = DNS:$ENV::SERVER_NAME
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
"""


def openssl(args, cwd, env=None):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True, capture_output=True, timeout=WAIT,
                   env=dict(os.environ, **(env or {})))


class Authority:
    """A certificate authority in its own folder, issuing server certificates."""

    def __init__(self, folder, name):
        self.folder = folder
        os.makedirs(os.path.join(folder, "issued"))
        with open(os.path.join(folder, "ca.cnf"), "w") as f:
            f.write(CA_CONFIG)
        open(os.path.join(folder, "index.txt"), "w").close()
        with open(os.path.join(folder, "serial"), "w") as f:
            f.write("1000\n")
        self.cert = os.path.join(folder, "ca.pem")
        openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj", "/CN=" + name,
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"], folder)

    def issue(self, stem, host, start=None, end=None):
        """(certificate, key) for host; start and end as YYYYMMDDHHMMSSZ, else from now for 2 days."""
        openssl(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", stem + ".key", "-out", stem + ".csr", "-subj", "/CN=" + host], self.folder)
        dates = ["-startdate", start, "-enddate", end] if start else ["-days", "2"]
        openssl(["ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-notext",
                 "-extensions", "server", "-in", stem + ".csr", "-out", stem + ".pem"] + dates,
                self.folder, env={"SERVER_NAME": host})
        return os.path.join(self.folder, stem + ".pem"), os.path.join(self.folder, stem + ".key")


class TestCertificates:
    """ca: the trusted authority's file (the client's extra authorities file);
    good, expired, wrong_name, unknown_issuer: (certificate, key) pairs."""

    def __init__(self, folder):
        trusted = Authority(os.path.join(folder, "trusted"), "Wingtap Test CA")
        stranger = Authority(os.path.join(folder, "stranger"), "Unknown Test CA")
        self.ca = trusted.cert
        self.good = trusted.issue("good", "localhost")
        self.expired = trusted.issue("expired", "localhost", "20200101000000Z", "20200201000000Z")
        self.wrong_name = trusted.issue("wrong-name", "mail.wrong-name.example")
        self.unknown_issuer = stranger.issue("unknown-issuer", "localhost")


class SmtpServers:
    """aiosmtpd servers in one process: setups maps a name to (mode, (cert, key))
    with mode "plain", "starttls", "tls" or "tls-silent". ports[name] is each
    one's port; stored mails are in root/smtp-<name>."""

    def __init__(self, root, user, password, setups):
        self.root = root
        self.ports = {}
        self.record = os.path.join(root, "smtp-commands.jsonl")
        servers = []
        for name, (mode, pair) in setups.items():
            port = free_port()
            self.ports[name] = port
            server = {"port": port, "mode": mode, "maildir": os.path.join(root, "smtp-" + name)}
            if pair:
                server["cert"], server["key"] = pair
            servers.append(server)
        config = os.path.join(root, "smtp-servers.json")
        with open(config, "w") as f:
            json.dump({"user": user, "record": self.record, "servers": servers}, f)
        self.log = open(os.path.join(root, "smtp-servers.out"), "wb")
        self.proc = subprocess.Popen([PYTHON, os.path.join(HERE, "tls_smtp_server.py"), config],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
        try:
            self.proc.stdin.write(password.encode() + b"\n")
            self.proc.stdin.close()
            for port in self.ports.values():
                wait_for_port(port, self.proc)
        except Exception:
            self.close()
            raise

    def close(self):
        stop(self.proc)
        self.proc.stdout.close()
        self.log.close()

    def commands(self, name):
        """[(verb, secure)] of every command the server named name has read, in order."""
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as f:
            rows = [json.loads(line) for line in f if line.strip()]
        return [(r["verb"], r["secure"]) for r in rows if r["port"] == self.ports[name]]

    def mail_count(self, name):
        new = os.path.join(self.root, "smtp-" + name, "new")
        return len(os.listdir(new)) if os.path.isdir(new) else 0


class WireTap:
    """Relays each connection on port to upstream_port and keeps every byte the
    client sent (sent(); unless keep_bytes is false, as for a benchmark that
    only wants the times), and each connection's (opened, closed) times."""

    def __init__(self, upstream_port, keep_bytes=True):
        self.upstream = upstream_port
        self.keep_bytes = keep_bytes
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.client_bytes = []
        self.sessions = []
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.accept_loop, daemon=True)
        self.thread.start()

    def accept_loop(self):
        while not self.stopped.is_set():
            try:
                client, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            opened = time.monotonic()
            try:
                server = socket.create_connection(("127.0.0.1", self.upstream), timeout=WAIT)
            except OSError:
                client.close()
                continue
            kept = bytearray() if self.keep_bytes else None
            if kept is not None:
                with self.lock:
                    self.client_bytes.append(kept)
            # Per connection, passed in: a closure would see the next connection's.
            done = []

            def pump(a, b, keep, done, opened):
                a.settimeout(WAIT)
                try:
                    while True:
                        data = a.recv(1 << 16)
                        if not data:
                            break
                        if keep is not None:
                            with self.lock:
                                keep.extend(data)
                        b.sendall(data)
                except OSError:
                    pass
                try:
                    b.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                with self.lock:
                    done.append(time.monotonic())
                    if len(done) == 2:
                        self.sessions.append((opened, max(done)))
                        a.close()
                        b.close()

            threading.Thread(target=pump, args=(client, server, kept, done, opened), daemon=True).start()
            threading.Thread(target=pump, args=(server, client, None, done, opened), daemon=True).start()

    def sent(self):
        """Every byte clients sent, all connections joined in the order they came."""
        with self.lock:
            return b"".join(bytes(b) for b in self.client_bytes)

    def take_sessions(self, count, timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if len(self.sessions) >= count:
                    got, self.sessions = self.sessions[:count], self.sessions[count:]
                    return sorted(got)
            time.sleep(0.01)
        raise RuntimeError("only %d of %d sessions" % (len(self.sessions), count))

    def close(self):
        self.stopped.set()
        self.sock.close()
        self.thread.join(timeout=WAIT)
