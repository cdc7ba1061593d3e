"""The user guide (docs/guide.html) that the help menu opens: one self-contained
UTF-8 page (no scripts, style sheets, pictures or addresses outside it; every
link inside goes to a heading that is there), every caption it quotes
(class "ui") is a text the programs show, every switch it lists (class "opt")
is one that Chimko's or Wingtap's --help names, and the build has put it
beside the programs, where the support command of the program run from the
build folder finds it."""
import html.parser
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chimko_runs as cr  # noqa: E402
from chimko_runs import BIN_DIR  # noqa: E402

SOURCE_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(SOURCE_ROOT, "docs", "guide.html")
UI_SOURCES = ("chimko", "wingtap", "platform")


class GuideParser(html.parser.HTMLParser):
    """Collects the texts of elements with a class of interest, the ids, the
    links and whatever could load something from outside the page."""

    def __init__(self):
        super().__init__()
        self.texts = {"ui": [], "opt": []}
        self.ids, self.links, self.outside = set(), [], []
        self._open = []  # (tag, class of interest or None, collected text)
        self.lang = None
        self.charset = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "html":
            self.lang = a.get("lang")
        if tag == "meta" and "charset" in a:
            self.charset = a["charset"]
        if "id" in a:
            self.ids.add(a["id"])
        if "href" in a:
            self.links.append(a["href"])
        if tag in ("script", "link", "img", "iframe", "object", "embed", "source") or "src" in a:
            self.outside.append(self.get_starttag_text())
        wanted = a.get("class") if a.get("class") in self.texts else None
        self._open.append((tag, wanted, []))

    def handle_endtag(self, tag):
        while self._open:
            open_tag, wanted, text = self._open.pop()
            if wanted:
                self.texts[wanted].append("".join(text))
            if open_tag == tag:
                break

    def handle_data(self, data):
        for _, wanted, text in self._open:
            if wanted:
                text.append(data)


def program_texts():
    """Every string literal of the programs' sources, with the '&' that marks a
    menu's access key taken out (the menu shows "設定(S)" for "設定(&S)"),
    without the key after a tab ("ミニサイズ切替(&M)\\tF2") and the blanks around it."""
    literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
    texts = set()
    for top in UI_SOURCES:
        for folder, _, files in os.walk(os.path.join(SOURCE_ROOT, top)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        for m in literal.finditer(f.read()):
                            # The key named after a tab is shown apart from the caption.
                            texts.add(m.group(1).split("\\t")[0].replace("&", "").strip())
    return texts


class UserGuideTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(GUIDE, "rb") as f:
            cls.raw = f.read()
        cls.page = GuideParser()
        cls.page.feed(cls.raw.decode("utf-8"))  # fails on anything that is not UTF-8
        cls.page.close()

    def test_is_one_self_contained_japanese_page(self):
        self.assertEqual((self.page.lang, self.page.charset.lower()), ("ja", "utf-8"))
        self.assertEqual(self.page.outside, [])
        self.assertNotRegex(self.raw.decode(), r"@import|url\(")
        for href in self.page.links:
            self.assertTrue(href.startswith("#"), href)
            self.assertIn(href[1:], self.page.ids)

    def test_quoted_captions_are_texts_the_programs_show(self):
        shown = program_texts()
        captions = self.page.texts["ui"]
        self.assertGreater(len(captions), 50)
        for caption in captions:
            self.assertTrue(caption in shown, "not a text of the programs: " + caption)

    def test_listed_switches_are_those_of_the_programs(self):
        helps = ""
        for program in ("Chimko", "Wingtap"):
            exe = os.path.join(BIN_DIR, program)
            if not os.path.exists(exe):
                self.skipTest("BIN_DIR with Chimko and Wingtap is needed")
            r = subprocess.run([exe, "--help"], capture_output=True, env=cr.no_display_env(LANG="C.UTF-8"),
                               timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr)
            helps += r.stdout.decode()
        switches = [s.rstrip("=") for s in self.page.texts["opt"]]
        named = set(re.findall(r"(?m)^\s+(--[a-z-]+|/[a-z]+)", helps))
        self.assertEqual(sorted(set(switches)), sorted(named))

    def test_the_build_puts_it_beside_the_programs(self):
        built = os.path.join(BIN_DIR, "guide.html")
        if not os.path.exists(os.path.join(BIN_DIR, "Chimko")):
            self.skipTest("BIN_DIR with Chimko is needed")
        with open(built, "rb") as f:
            self.assertEqual(f.read(), self.raw)


if __name__ == "__main__":
    unittest.main()
