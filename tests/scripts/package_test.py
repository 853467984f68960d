#!/usr/bin/python3
"""scripts/package, as the person making a release and the user installing it meet it.

The working tree is committed into two copies in different folders and packaged in each: the two
archives, their checksums and the add-ins inside are byte for byte the same, and the archive holds
exactly the release's files, the guides as web pages whose every link and picture is in the
archive. One copy is then spoiled three ways (a changed file, a new file, a link that brings in a
non-system DLL): the script refuses each and says why. Last, the archive is
unpacked into a fresh folder whose name holds a space and letters from outside ASCII, and loaded by
zuphost.exe under Wine in two code pages: `info` shows the version of the VERSION file, `presets`
says the built-in presets are used, and once the example file is copied to zup_clienc.xml, the
add-in and `presets` read it.

usage: package_test.py SOURCE_DIR BIN_DIR WINE_RUN"""
import datetime
import hashlib
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from checks import Checker  # noqa: E402

RELEASE_FILES = ["zup_clienc.dll", "LICENSE.txt", "third-party.txt", "TagLib-MPL-1.1.txt", "user-guide.html",
                 "user-guide.zh-CN.html", "zup_clienc.example.xml", "dialog-en.png", "dialog-zh.png"]
GUIDES = {"user-guide.html": "en", "user-guide.zh-CN.html": "zh"}
# The section that the settings dialog's "Download encoders" link opens, and its heading.
ENCODER_SECTION = "encoders"
ENCODER_HEADINGS = {"user-guide.html": "Where the encoders go", "user-guide.zh-CN.html": "编码器放在哪里"}
# Markdown that a page shows as text when it was not rendered: emphasis, code, links, pictures,
# headings, table rows, quotes, raw HTML.
MARKDOWN_LEFT = re.compile(r"\*\*|`|\]\(|!\[|^\s*#+\s|^\s*\|.*\||^\s*>|<a ", re.M)
EXAMPLE_PRESETS = ["Opus 128 kbit/s VBR (ffmpeg)", "AAC 192 kbit/s (ffmpeg)", "MP3 VBR -V 2 (ffmpeg)",
                   "FLAC -8, best compression (ffmpeg)", "Opus 128 kbit/s VBR (opusenc)", "MP3 VBR -V 2 (lame)",
                   "FLAC -8, best compression (flac)"]
COMMIT_DATE = "2026-03-14T15:09:26+00:00"


class Page(html.parser.HTMLParser):
    """What a guide's page links, shows and names: the addresses of its links and pictures, its ids
    with the text of the heading each lies in, and its text outside code."""

    def __init__(self, text):
        super().__init__()
        self.links, self.pictures, self.ids, self.text = [], [], {}, []
        self._code = 0
        self._heading = None
        self._heading_ids = []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("code", "pre"):
            self._code += 1
        if tag in ("h1", "h2", "h3", "h4"):
            self._heading, self._heading_ids = [], []
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "img":
            self.pictures.append(attrs.get("src"))
        if "id" in attrs:
            self.ids[attrs["id"]] = None
            if self._heading is not None:
                self._heading_ids.append(attrs["id"])

    def handle_endtag(self, tag):
        if tag in ("code", "pre"):
            self._code -= 1
        if tag in ("h1", "h2", "h3", "h4") and self._heading is not None:
            for name in self._heading_ids:
                self.ids[name] = "".join(self._heading).strip()
            self._heading = None

    def handle_data(self, data):
        if self._heading is not None:
            self._heading.append(data)
        if not self._code:
            self.text.append(data)


def check_guides(c, archive, source):
    """Each guide is a page in its language whose links and pictures all lie in the archive."""
    names = archive.namelist()
    pages = {name: Page(archive.read(name).decode("utf-8").replace("\r\n", "\n")) for name in GUIDES}
    for name, language in GUIDES.items():
        text = archive.read(name).decode("utf-8")
        page = pages[name]
        c.check(f"{name} has Windows line ends", text.count("\n"), text.count("\r\n"))
        c.contains(f"the page of {name}", f'<html lang="{language}', text)
        left = sorted(set(MARKDOWN_LEFT.findall("".join(page.text))))
        c.check(f"Markdown that {name} shows as text", [], left)
        # Each guide shows the dialog in its language; the picture lies beside it, as committed.
        c.check(f"the pictures that {name} shows", [f"dialog-{language}.png"], page.pictures)
        for picture in (p for p in page.pictures if p in names):
            c.check(f"{picture} in the archive is the committed one", True,
                    archive.read(picture) == read(os.path.join(source, "docs", picture)))
        others = [link for link in page.links if link.partition("#")[0] in GUIDES.keys() - {name}]
        c.check(f"{name} links the other guide", True, bool(others))
        for link in page.links:
            target, _, anchor = link.partition("#")
            target = target or name
            if not c.check(f"{name} links {link!r}: a file of the archive", True, target in names):
                continue
            if anchor:
                c.check(f"{name} links {link!r}: an id of {target}", True, anchor in pages[target].ids)
        c.check(f"{name}: the heading of the section the dialog's link opens",
                ENCODER_HEADINGS[name], page.ids.get(ENCODER_SECTION))


def git(tree, *args):
    env = dict(os.environ, GIT_AUTHOR_NAME="Release Test", GIT_AUTHOR_EMAIL="release@test",
               GIT_COMMITTER_NAME="Release Test", GIT_COMMITTER_EMAIL="release@test",
               GIT_AUTHOR_DATE=COMMIT_DATE, GIT_COMMITTER_DATE=COMMIT_DATE)
    subprocess.run(["git", "-C", tree, *args], env=env, check=True, capture_output=True)


def committed_copy(source, tree):
    """The working tree as it is (changes and new files included) as the one commit of a new repository."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "-co", "--exclude-standard"],
                            check=True, capture_output=True).stdout.split(b"\0")
    for name in (n.decode() for n in listed if n):
        if os.path.isfile(os.path.join(source, name)):
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            shutil.copy2(os.path.join(source, name), os.path.join(tree, name))
    git(tree, "init", "-q")
    git(tree, "add", "-A")
    git(tree, "commit", "-q", "-m", "release")


def package(tree):
    run = subprocess.run([os.path.join(tree, "scripts", "package")], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_reproducible(c, source, work, version):
    trees = [os.path.join(work, "first tree"), os.path.join(work, "another place", "the same tree")]
    archives = []
    for tree in trees:
        committed_copy(source, tree)
        code, said = package(tree)
        if not c.check(f"scripts/package in {tree} exit code", 0, code):
            print(said)
            return None
        archive = os.path.join(tree, "dist", f"zup_clienc-{version}-win32.zip")
        c.check(f"{archive} exists", True, os.path.isfile(archive))
        sums = read(os.path.join(tree, "dist", "SHA256SUMS")).decode()
        c.check("SHA256SUMS", f"{hashlib.sha256(read(archive)).hexdigest()}  {os.path.basename(archive)}\n", sums)
        archives.append(archive)
    first, second = (read(a) for a in archives)
    c.check("the two archives are byte for byte the same", True, first == second)
    with zipfile.ZipFile(archives[0]) as a, zipfile.ZipFile(archives[1]) as b:
        c.check("the files of the archive, in order", RELEASE_FILES, a.namelist())
        dll = a.read("zup_clienc.dll")
        c.check("the add-ins of the two builds are the same", True, dll == b.read("zup_clienc.dll"))
        for tree in trees:
            c.check(f"the add-in names no folder of the build ({tree})", False, tree.encode() in dll)
        commit_time = datetime.datetime.fromisoformat(COMMIT_DATE).utctimetuple()
        for info in a.infolist():
            # Zip times step by two seconds.
            c.check(f"{info.filename} is dated with the commit", commit_time[:5], info.date_time[:5])
        check_guides(c, a, source)
        # TagLib, linked in, under the license the notice names, with where its source comes from.
        notice = a.read("third-party.txt").decode("utf-8")
        c.contains("the notice", "under the Mozilla Public License 1.1", notice)
        c.contains("the notice", "TagLib-MPL-1.1.txt", notice)
        c.contains("the notice", "apt-get source taglib=2.0.2-", notice)
        c.contains("the notice", "libz-mingw-w64-dev", notice)
        c.contains("TagLib's license", "MOZILLA PUBLIC LICENSE", a.read("TagLib-MPL-1.1.txt").decode("utf-8"))
    return trees[0], archives[0]


def check_refusals(c, tree, archive):
    before = read(archive)
    readme = os.path.join(tree, "README.md")
    original = read(readme)
    spoilers = [
        ("a changed file", "README.md", lambda: open(readme, "ab").write(b"\nmore\n")),
        ("a new file", "notes.txt", lambda: open(os.path.join(tree, "notes.txt"), "w").write("draft\n")),
    ]
    for what, named, spoil in spoilers:
        spoil()
        code, said = package(tree)
        c.check(f"with {what}: exit code", 1, code)
        c.contains(f"with {what}: the refusal", "uncommitted changes", said)
        c.contains(f"with {what}: the refusal", named, said)
        git(tree, "checkout", "-q", "--", ".")
        git(tree, "clean", "-q", "-f")
    c.check("README.md is back", original, read(readme))

    # The mistake that makes a DLL a user's Windows cannot load: the runtime linked dynamically.
    cmake = os.path.join(tree, "CMakeLists.txt")
    text = open(cmake).read()
    static = "add_link_options(-static -static-libgcc -static-libstdc++)\n"
    c.check("CMakeLists.txt links the runtime statically", True, static in text)
    open(cmake, "w").write(text.replace(static, ""))
    git(tree, "commit", "-q", "-am", "dynamic runtime")
    code, said = package(tree)
    c.check("with a dynamically linked runtime: exit code", 1, code)
    c.contains("with a dynamically linked runtime: the refusal", "which Windows does not ship", said)
    c.contains("with a dynamically linked runtime: the refusal", "libstdc++-6.dll", said)
    c.check("a refused package leaves the last archive alone", True, before == read(archive))


def zuphost(wine_run, player, locale, *args):
    env = dict(os.environ, LC_ALL=locale)
    run = subprocess.run([wine_run, os.path.join(player, "zuphost.exe"), *args], env=env, capture_output=True)
    return run.returncode, (run.stdout + run.stderr).decode("utf-8", errors="replace")


def check_installed(c, archive, bin_dir, wine_run, work, version):
    # The encoders' folder, the player's, holds the host and its tagging library; the add-in lives
    # where the user unpacked it.
    player = os.path.join(work, "player")
    os.mkdir(player)
    for f in ("zuphost.exe", "zupctrl.dll"):
        shutil.copy(os.path.join(bin_dir, f), player)
    for locale, folder in [("en_US.UTF-8", "Zup Plug-ins é ü"), ("zh_CN.UTF-8", "音乐播放器 插件")]:
        where = os.path.join(work, folder)
        os.mkdir(where)
        with zipfile.ZipFile(archive) as z:
            z.extractall(where)
        addin = "Z:" + os.path.join(where, "zup_clienc.dll").replace("/", "\\")
        what = f"{locale}, {folder}"

        code, said = zuphost(wine_run, player, locale, "--addin", addin, "info")
        c.check(f"{what}: info exit code", 0, code)
        c.contains(f"{what}: info", f"zup_clienc {version} (file version {version}.0)", said)
        c.contains(f"{what}: info", "current preset's extension: mp3", said)
        # The class's name in the locale's language, as the build's own add-in gives it (the add-in's
        # tests check that name against each language's text).
        _, built = zuphost(wine_run, bin_dir, locale, "info")
        class_line = next((line for line in built.splitlines() if line.startswith("encoder class: ")), None)
        if c.check(f"{what}: the built add-in names its class", True, class_line not in (None, "encoder class: ")):
            c.contains(f"{what}: info", class_line, said)

        code, said = zuphost(wine_run, player, locale, "--addin", addin, "presets")
        c.check(f"{what}: presets without a preset file, exit code", 0, code)
        c.contains(f"{what}: presets without a preset file", "built-in presets", said)

        shutil.copy(os.path.join(where, "zup_clienc.example.xml"), os.path.join(where, "zup_clienc.xml"))
        code, said = zuphost(wine_run, player, locale, "--addin", addin, "presets")
        c.check(f"{what}: presets of the example file, exit code", 0, code)
        for name in EXAMPLE_PRESETS:
            c.contains(f"{what}: presets of the example file", name, said)
        code, said = zuphost(wine_run, player, locale, "--addin", addin, "info")
        c.contains(f"{what}: info with the example file", "current preset's extension: opus", said)


def main():
    source, bin_dir, wine_run = sys.argv[1:4]
    version = open(os.path.join(source, "VERSION")).readline().strip()
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-package-test.") as work:
        made = check_reproducible(c, source, work, version)
        if made:
            tree, archive = made
            check_installed(c, archive, bin_dir, wine_run, work, version)
            check_refusals(c, tree, archive)
    print("package:", "all checks passed" if c.failed == 0 else f"{c.failed} checks failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
