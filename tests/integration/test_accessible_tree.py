"""What a screen reader reads of Chimko: the AT-SPI tree of the running program.

Starts Chimko on a virtual X server with a session bus of the test's own and
the accessibility bus on it (at-spi-bus-launcher), Qt's bridge switched on,
and walks the tree with pyatspi as a screen reader does: the main window
(clock, date, countdown, kitchen field, stop button, lists) and the dialogs
opened from the menu. A visible control without a name fails the test, with
the list of the ones found.

Wingtap runs in the same session (a process keeps its first accessibility
bus): its send form and the dialogs its menus and form buttons open, the
encryption dialog opened from the sender settings among them.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from chimko_files import sounding_alarm_file as alarm_file
from chimko_screenshots import pids_of
from wingtap_programs import group_book, program_folder

try:
    import gi  # noqa: F401  (pyatspi needs it)
    HAVE_PYATSPI = True
except ImportError:
    HAVE_PYATSPI = False

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={dir}</listen><auth>EXTERNAL</auth>
<standard_session_servicedirs/>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
"""

# Roles a user operates or reads on their own: each needs a name. Containers
# (panels, fillers, scroll panes) and the scroll bars of a list are read
# through what they hold.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "entry",
    "password text", "spin button", "combo box", "list", "tree", "tree table", "table",
    "page tab", "page tab list", "slider", "date editor", "static", "label", "menu item",
}


def wait_until(what, seconds, step=0.1):
    """what() until it returns something true, for at most seconds; its last result."""
    deadline = time.monotonic() + seconds
    while True:
        value = what()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


@unittest.skipUnless(HAVE_PYATSPI, "python3-gi is not installed")
class AccessibleTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin_dir = os.environ.get("BIN_DIR")
        if not cls.bin_dir or not os.path.exists(os.path.join(cls.bin_dir, "Chimko")):
            raise unittest.SkipTest("BIN_DIR with the Chimko executable is not set")
        for tool in ("Xvfb", "dbus-daemon"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(tool + " is not installed")
        if not os.path.exists(BUS_LAUNCHER):
            raise unittest.SkipTest("at-spi2-core is not installed")
        cls.procs = []
        cls.root = tempfile.mkdtemp(prefix="chimko-a11y-")
        try:
            cls._start_session()
            global pyatspi, Atspi, GLib
            try:
                import pyatspi  # noqa: F401  (connects to the buses of os.environ)
                from gi.repository import Atspi, GLib
            except ImportError:
                raise unittest.SkipTest("python3-pyatspi is not installed")
            cls._start_chimko()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def _spawn(cls, args, **kw):
        proc = subprocess.Popen(args, start_new_session=True, stdin=subprocess.DEVNULL, **kw)
        cls.procs.append(proc)
        return proc

    @classmethod
    def _start_session(cls):
        # The X server: it writes its display number once it listens.
        r, w = os.pipe()
        cls._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        if not display:
            raise unittest.SkipTest("Xvfb did not start")
        runtime = os.path.join(cls.root, "run")
        os.mkdir(runtime, 0o700)
        with open(os.path.join(cls.root, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(dir=cls.root))
        bus = cls._spawn(["dbus-daemon", "--nofork", "--print-address=1",
                          "--config-file=" + os.path.join(cls.root, "bus.conf")],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise unittest.SkipTest("no session bus")
        os.environ.update({
            "DISPLAY": ":" + display,
            "DBUS_SESSION_BUS_ADDRESS": address,
            "XDG_RUNTIME_DIR": runtime,
            "HOME": cls.root,
            "NO_AT_BRIDGE": "0",
        })
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        cls._spawn([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

        def bus_up():
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               capture_output=True, text=True, timeout=10)
            return r.returncode == 0 and "unix:" in r.stdout
        if not wait_until(bus_up, 20, 0.2):
            raise unittest.SkipTest("the accessibility bus did not start")

    @classmethod
    def _start_chimko(cls):
        cls.folder = os.path.join(cls.root, "program")
        os.mkdir(cls.folder)
        shutil.copy(os.path.join(cls.bin_dir, "Chimko"), cls.folder)
        with open(os.path.join(cls.folder, "Chimko.alm"), "wb") as f:
            f.write(alarm_file({3: (7, 30, "朝の会議"), 8: (12, 0, "昼休み"), 12: (18, 45, "帰宅")}))
        env = dict(os.environ, LANG="ja_JP.UTF-8", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        cls.log = open(os.path.join(cls.root, "chimko.log"), "w+")
        cls.chimko = cls._spawn([os.path.join(cls.folder, "Chimko")], cwd=cls.folder, env=env,
                                stdout=cls.log, stderr=subprocess.STDOUT)
        cls.app = wait_until(cls._find_app, 30, 0.3)
        if cls.app is None:
            raise AssertionError("Chimko did not appear in the accessible tree")

    @classmethod
    def _find_app(cls):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Chimko" and app.childCount > 0:
                return app
        return None

    @classmethod
    def _start_wingtap(cls):
        """Wingtap in a program folder of its own, with sender settings and a
        main and a group address book (so the lists hold rows); its
        application in the tree."""
        if getattr(cls, "wingtap_app", None) is not None:
            return cls.wingtap_app
        folder = program_folder(os.path.join(cls.root, "wingtap"), "山田花子", "hanako@example.jp",
                                "127.0.0.1:1", "127.0.0.1:1", "hanako", "pw-a11y")
        with open(os.path.join(folder, "Address.wtp"), "wb") as f:
            f.write(group_book([("鈴木一郎", "ichiro@example.net"), ("営業部", "@営業.wtp")]))
        with open(os.path.join(folder, "@営業.wtp"), "wb") as f:
            f.write(group_book([("部員", "member@example.net")]))
        env = dict(os.environ, LANG="ja_JP.UTF-8", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        cls.wingtap_log = open(os.path.join(cls.root, "wingtap.log"), "w+")
        cls.wingtap = cls._spawn([os.path.join(folder, "Wingtap")], cwd=folder, env=env,
                                 stdout=cls.wingtap_log, stderr=subprocess.STDOUT)

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "Wingtap" and app.childCount > 0:
                    return app
            return None
        cls.wingtap_app = wait_until(find, 30, 0.3)
        if cls.wingtap_app is None:
            raise AssertionError("Wingtap did not appear in the accessible tree")
        return cls.wingtap_app

    @classmethod
    def tearDownClass(cls):
        wingtap = getattr(cls, "wingtap", None)
        if wingtap is not None and wingtap.poll() is None:
            wingtap.terminate()
            try:
                wingtap.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if getattr(cls, "wingtap_log", None):
            cls.wingtap_log.close()
        folder = getattr(cls, "folder", None)
        if folder:
            for pid in pids_of(os.path.join(folder, "Chimko")):
                os.kill(pid, signal.SIGTERM)
        for proc in reversed(cls.procs):
            try:
                proc.wait(timeout=10 if proc is getattr(cls, "chimko", None) else 0.1)
            except subprocess.TimeoutExpired:
                pass
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(timeout=10)
            if proc.stdout:
                proc.stdout.close()
        if getattr(cls, "log", None):
            cls.log.close()
        shutil.rmtree(cls.root, True)

    # --- walking -------------------------------------------------------------

    def walk(self, node, depth=0):
        """(node, role name, name, states) of node and everything shown below it."""
        found = []
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
        if depth > 0 and not showing:
            return found
        found.append((node, node.getRoleName(), node.name, states))
        if depth > 40:
            return found
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                found.extend(self.walk(child, depth + 1))
        return found

    def window(self, role, name_pattern, seconds=15):
        """The application's top-level window of role whose name matches."""
        def find():
            for i in range(self.app.childCount):
                w = self.app.getChildAtIndex(i)
                if w is not None and w.getRoleName() == role and re.search(name_pattern, w.name or ""):
                    if w.getState().contains(pyatspi.STATE_SHOWING):
                        return w
            return None
        w = wait_until(find, seconds, 0.2)
        self.assertIsNotNone(w, "no %s named like %r; windows: %r" % (role, name_pattern, [
            (self.app.getChildAtIndex(i).getRoleName(), self.app.getChildAtIndex(i).name)
            for i in range(self.app.childCount)]))
        return w

    maxDiff = None

    def assert_every_control_named(self, window):
        nodes = self.walk(window)
        unnamed = [(role, self.path_of(node)) for node, role, name, _ in nodes
                   if role in NAMED_ROLES and not (name or "").strip()]
        self.assertEqual(unnamed, [], "controls without a name in %r" % window.name)
        self.assertGreater(sum(1 for n in nodes if n[1] in NAMED_ROLES), 5)
        return nodes

    @staticmethod
    def path_of(node):
        parts = []
        while node is not None and len(parts) < 6:
            parts.append("%s[%s]" % (node.getRoleName(), node.name))
            node = node.parent
        return " < ".join(parts)

    @staticmethod
    def text_of(node):
        try:
            t = node.queryText()
        except NotImplementedError:
            return ""
        return t.getText(0, -1)

    def named(self, nodes, role, name_pattern):
        hits = [n for n in nodes if n[1] == role and re.search(name_pattern, n[2] or "")]
        self.assertTrue(hits, "no %s named like %r among %r" % (
            role, name_pattern, sorted({(n[1], n[2]) for n in nodes})))
        return hits[0]

    def open_dialog(self, menu_item_pattern, title_pattern):
        main = self.window("frame", "")
        items = [n for n in self.walk_all(main) if n.getRoleName() == "menu item"
                 and re.search(menu_item_pattern, n.name or "")]
        self.assertTrue(items, "no menu item like %r" % menu_item_pattern)
        # The item's action opens a modal dialog, and the program answers the
        # call only when the dialog has closed: the call is left unanswered.
        Atspi.set_timeout(300, -1)
        try:
            items[0].queryAction().doAction(0)
        except GLib.GError:
            pass
        finally:
            Atspi.set_timeout(-1, -1)
        return self.window("dialog", title_pattern)

    def walk_all(self, node, depth=0):
        """Every node below node, shown or not (menus are not shown until opened)."""
        out = [node]
        if depth < 12:
            for i in range(node.childCount):
                c = node.getChildAtIndex(i)
                if c is not None:
                    out.extend(self.walk_all(c, depth + 1))
        return out

    def close_dialog(self, dialog):
        for node, role, name, _ in self.walk(dialog):
            if role == "push button" and name in ("ｷｬﾝｾﾙ", "キャンセル", "閉じる", "Cancel"):
                node.queryAction().doAction(0)
                break
        wait_until(lambda: not any(
            self.app.getChildAtIndex(i) is not None and self.app.getChildAtIndex(i).getRoleName() == "dialog"
            for i in range(self.app.childCount)), 10, 0.2)

    # --- tests ---------------------------------------------------------------

    def test_1_main_window(self):
        main = self.window("frame", "")
        nodes = self.assert_every_control_named(main)
        # The window is named as its caption reads: the countdown, not the program.
        caption = wait_until(lambda: main.name if main.name != "Chimko" else None, 5)
        self.assertRegex(caption or "", "♪|秒", "the window's name does not follow its caption")

        clock = self.named(nodes, "label", "^現在時刻$")
        self.assertRegex(self.text_of(clock[0]), r"^\s*\d{1,2}時\d{2}分\d{2}秒$")
        date = self.named(nodes, "label", "^日付$")
        self.assertRegex(self.text_of(date[0]), r"^\d{4}年\d{1,2}月\d{1,2}日")
        calendar = self.named(nodes, "label", "^カレンダー$")
        self.assertRegex(self.text_of(calendar[0]), r"\d{4}年\d{1,2}月")
        countdown = self.named(nodes, "label", "^次のアラーム$")
        self.assertRegex(self.text_of(countdown[0]), "♪")

        stop = self.named(nodes, "push button", "停止")
        self.assertTrue(stop[3].contains(pyatspi.STATE_FOCUSABLE), "the stop button is no Tab stop")
        self.assertIn("press", [stop[0].queryAction().getName(i).lower()
                                for i in range(stop[0].queryAction().nActions)])

        self.named(nodes, "tree", "予定")
        # The list names stay in the tree while their page is not shown.
        lists = [n.name for n in self.walk_all(main) if n.getRoleName() == "tree"]
        self.assertEqual(len(lists), 2, lists)
        self.assertTrue(all(lists), lists)

    def test_2_alarm_settings_dialog(self):
        dialog = self.open_dialog("新規アラーム設定", "アラームの設定")
        try:
            nodes = self.assert_every_control_named(dialog)
            for mode in ("毎日", "特定曜日", "年月日指定の特定日", "毎月特定日"):
                self.named(nodes, "radio button", "^" + mode + "$")
            # So are the choices of a page not shown.
            roles = {n.name: n.getRoleName() for n in self.walk_all(dialog)}
            for choice in ("通常起動", "最小化起動", "最大化起動"):
                self.assertEqual(roles.get(choice), "radio button", choice)
            # The edits of the times carry the words around them.
            self.named(nodes, "text", "本鈴.*時")
            self.named(nodes, "text", "今から")
            self.named(nodes, "text", "予鈴.*分前")
            self.named(nodes, "push button", "予鈴.*分前.*増やす")
            self.named(nodes, "text", "設定タイトル")
        finally:
            self.close_dialog(dialog)

    def test_3_options_dialog(self):
        dialog = self.open_dialog(r"^オプション\(O\)", "オプション")
        try:
            self.assert_every_control_named(dialog)
        finally:
            self.close_dialog(dialog)

    def test_4_kitchen_timer_dialog(self):
        dialog = self.open_dialog("^キッチンタイマー", "キッチン")
        try:
            self.assert_every_control_named(dialog)
        finally:
            self.close_dialog(dialog)

    # --- Wingtap ---------------------------------------------------------------
    # These tests walk Wingtap's windows: self.app is Wingtap's application
    # for the length of each.

    def use_wingtap(self):
        self.app = self._start_wingtap()

    def do_action(self, node):
        """node's first action, left unanswered when it opens a modal dialog
        (the program answers only once the dialog has closed)."""
        Atspi.set_timeout(300, -1)
        try:
            node.queryAction().doAction(0)
        except GLib.GError:
            pass
        finally:
            Atspi.set_timeout(-1, -1)

    def press(self, window, name_pattern):
        node = self.named(self.walk(window), "push button", name_pattern)[0]
        self.do_action(node)

    def close_window(self, dialog, button_pattern="^(ｷｬﾝｾﾙ|キャンセル|閉じる|Cancel|OK)$"):
        """Presses the dialog's closing button and waits until it is gone."""
        self.press(dialog, button_pattern)
        self.assertTrue(wait_until(lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING), 10, 0.2),
                        "%r did not close" % dialog.name)

    def test_5_wingtap_send_form(self):
        self.use_wingtap()
        main = self.window("frame", "Wingtap")
        nodes = self.assert_every_control_named(main)
        for name in ("宛先名", "宛先アドレス", "タイトル", "送信テキストファイル名", "送信添付ファイル名", "送信状況"):
            self.named(nodes, "text", "^" + name + "$")
        for name in ("宛先・メインアドレス帳", "送信", "終了"):
            self.named(nodes, "push button", "^" + name + "$")
        self.assertTrue(any(re.search("送信の進み具合", n.name or "") for n in self.walk_all(main)),
                        "the progress line has no name")

    def test_6_wingtap_options_dialog(self):
        self.use_wingtap()
        dialog = self.open_dialog(r"^オプション\(O\)", "^オプション$")
        try:
            self.assert_every_control_named(dialog)
        finally:
            self.close_window(dialog)

    def test_7_wingtap_sender_and_encryption_dialogs(self):
        self.use_wingtap()
        sender = self.open_dialog(r"^発送元設定", "^発送元設定$")
        try:
            nodes = self.assert_every_control_named(sender)
            self.named(nodes, "password text", ".")
            transport_button = [n for n in nodes if n[1] == "push button" and n[2] not in (
                "OK", "ｷｬﾝｾﾙ", "キャンセル", "Cancel")]
            self.assertTrue(transport_button, "the sender dialog has no button besides OK and Cancel")
            self.do_action(transport_button[0][0])
            transport = self.window("dialog", "^暗号化と認証$")
            try:
                nodes = self.assert_every_control_named(transport)
                self.named(nodes, "combo box", ".")
                # Yes/no settings, each on its own: check boxes.
                self.named(nodes, "check box", "POP before SMTP")
                self.named(nodes, "check box", "キーリング")
            finally:
                self.close_window(transport)
        finally:
            self.close_window(sender)

    def test_8_wingtap_address_book_dialogs(self):
        self.use_wingtap()
        dialog = self.open_dialog("メインアドレス帳の編集", "メイン・アドレス帳")
        try:
            nodes = self.assert_every_control_named(dialog)
            self.named(nodes, "text", "氏名")
            self.named(nodes, "text", "メールアドレス")
            self.named(nodes, "text", "登録No")
        finally:
            self.close_window(dialog)
        # The form's button opens the main book to choose from.
        self.press(self.window("frame", "Wingtap"), "^宛先・メインアドレス帳$")
        dialog = self.window("dialog", "メイン・アドレス帳")
        try:
            nodes = self.assert_every_control_named(dialog)
            self.named(nodes, "tree", "アドレス帳")
        finally:
            self.close_window(dialog, "^宛先ｷｬﾝｾﾙ$")
        # A group book: the file chooser first, taking the book it offers.
        self.open_dialog("グループアドレス帳の編集", ".")
        chooser = self.window("dialog", ".")
        chooser_nodes = self.walk(chooser)
        name_edit = [n for n in chooser_nodes if n[1] in ("text", "entry", "combo box")
                     and n[3].contains(pyatspi.STATE_EDITABLE)]
        self.assertTrue(name_edit, "no file name edit in the chooser")
        self.press(chooser, "^(開く|保存|Open|Save|選択|Choose)")
        dialog = self.window("dialog", "グループ・アドレス帳|グループアドレス帳|@")
        try:
            self.assert_every_control_named(dialog)
        finally:
            self.close_window(dialog)

    def test_9_wingtap_about_box(self):
        self.use_wingtap()
        dialog = self.open_dialog("バージョン情報|ﾊﾞｰｼﾞｮﾝ情報", "ﾊﾞｰｼﾞｮﾝ情報")
        try:
            nodes = self.walk(dialog)
            unnamed = [(role, self.path_of(node)) for node, role, name, _ in nodes
                       if role in NAMED_ROLES and not (name or "").strip()]
            self.assertEqual(unnamed, [], "controls without a name in %r" % dialog.name)
            self.named(nodes, "push button", "^OK$")
        finally:
            self.close_window(dialog, "^OK$")


if __name__ == "__main__":
    unittest.main()
