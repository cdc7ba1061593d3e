"""Wingtap's program folders for the process tests: the built programs, a
folder with Wingtap and its sender settings, the environment it runs in
without a desktop, one run to its end, and the send log it leaves."""
import os
import shutil
import subprocess

BIN_DIR = os.environ.get("BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
WINGTAP = os.path.join(BIN_DIR, "Wingtap")
SENDER_TOOL = os.path.join(BIN_DIR, "wingtap_sender_file_tool")
TRANSPORT_TOOL = os.path.join(BIN_DIR, "wingtap_transport_file_tool")
COMPOSE_TOOL = os.path.join(BIN_DIR, "wingtap_compose_tool")

TOOL_WAIT = 10  # seconds: the longest a settings tool may take

# The first words of a send log entry, by outcome.
MARKS = {"☆ [送信成功]  ": "sent", "★ [送信失敗]  ": "failed", "★ [送信中断]  ": "not sent",
         "△ [送信不明]  ": "unknown", "○ [送信省略]  ": "left out"}


def sjis(text):
    return text.encode("cp932")


def write_sender_settings(prog, name, address, smtp, pop3, login, password):
    """The sender settings file of prog, scrambled with this build's key."""
    lines = [name, address, smtp, pop3, login, password]
    r = subprocess.run([SENDER_TOOL, prog], input="\n".join(lines).encode() + b"\n",
                       capture_output=True, timeout=TOOL_WAIT)
    if r.returncode != 0:
        raise AssertionError("wingtap_sender_file_tool failed: %r" % r.stderr)


def program_folder(path, name, address, smtp, pop3, login, password):
    """A new program folder at path with Wingtap and its sender settings; path."""
    os.mkdir(path)
    shutil.copy(WINGTAP, path)
    write_sender_settings(path, name, address, smtp, pop3, login, password)
    return path


def write_alarm_mail_info(prog, name="鈴木一郎"):
    """The body and the send-info file a bell's alarm mail hands Wingtap
    (wtp_007.txt, WtpSendInf_007m.txt), the recipient named name."""
    with open(os.path.join(prog, "wtp_007.txt"), "wb") as f:
        f.write(sjis("起床\r\n07:30 のアラームです。\r\n"))
    with open(os.path.join(prog, "WtpSendInf_007m.txt"), "wb") as f:
        f.write(sjis(f"Name= {name}\r\nAddress= ichiro@example.net\r\nTitle= 起床\r\n"
                     "TextFile= wtp_007.txt\r\n"))


def program_env(runtime_dir, **extra):
    """The environment of a run without a desktop: Qt's offscreen platform and
    a private runtime folder (made here), with extra on top."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime_dir)
    env.update(extra)
    os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
    return env


def run_to_end(test, argv, env, limit, cwd=None, stdin=b""):
    """Runs argv until it ends by itself; (exit status, stdout, stderr) as
    bytes. Kills it and fails test when it has not ended after limit seconds."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        out, err = proc.communicate(stdin, timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        test.fail("%s did not end by itself within %s s\n%s" % (
            " ".join(argv[1:]) or argv[0], limit, err.decode(errors="replace")))
    return proc.returncode, out, err


def log_bytes(prog):
    """The send logs of prog's data folder (log/Wingtap_*), oldest first, as
    one piece of bytes; empty while there is no log folder."""
    folder = os.path.join(prog, "log")
    data = b""
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.startswith("Wingtap_"):
            with open(os.path.join(folder, name), "rb") as f:
                data += f.read()
    return data


def group_book(entries):
    """The bytes of a group address book: 50 entries of 384 bytes, the name
    (Shift-JIS) at 0 and the address at 128 of each."""
    book = bytearray(50 * 384)
    for i, (name, address) in enumerate(entries):
        book[i * 384:i * 384 + len(sjis(name))] = sjis(name)
        book[i * 384 + 128:i * 384 + 128 + len(address)] = address.encode()
    return bytes(book)
