"""What the checks from the Linux side share: the counter of passed and failed checks, the tags of a
file as mutagen reads them against the kinds a tagtype value names, and what an ID3v1 field holds
for a given value."""

import os
import re


def _tag_bits():
    """The TagType bits as the contract states them, one a line in sdk/zup_tagtype.h."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sdk", "zup_tagtype.h")
    with open(header, encoding="utf-8") as f:
        bits = dict(re.findall(r"^inline constexpr int (\w+) = (\d+);$", f.read(), re.M))
    missing = {"Id3v1", "Ape", "Id3v2", "Native"} - bits.keys()
    if missing:
        raise RuntimeError(f"{header} no longer states {sorted(missing)} as the checks read them")
    return (int(bits[k]) for k in ("Id3v1", "Ape", "Id3v2", "Native"))


ID3V1, APE, ID3V2, NATIVE = _tag_bits()
ANSI = "cp1252"  # Wine's ANSI code page under LC_ALL=en_US.UTF-8, which the tagged runs use


class Checker:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, what, expected, actual):
        if expected == actual:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED {what}: expected {expected!r}, got {actual!r}")
        return expected == actual

    def contains(self, what, needle, text):
        if not self.check(f"{what} says {needle!r}", True, needle in text):
            print(text)


def ansi_form(value, size):
    """What an ID3v1 field holds, as mutagen reads it: the value in the ANSI code page, one '?' per
    UTF-16 unit that the code page lacks, cut to the field, read back as Latin-1 (the format's own
    character set, which mutagen assumes: a byte 0x80 to 0x9F reads as a control, not as cp1252's
    letter)."""
    out = b""
    for ch in value:
        try:
            b = ch.encode(ANSI)
        except UnicodeEncodeError:
            b = b"?" * (2 if ord(ch) > 0xFFFF else 1)
        out += b
    return out[:size].decode("latin-1")


def read_tags(c, name, path, tagtype):
    """The file's ID3v2, APEv2 and ID3v1 tags, each None when absent or not named by `tagtype`,
    after checking that exactly the kinds that `tagtype` names are there."""
    # Imported here: the checks that read no tags do not need mutagen.
    import mutagen.apev2
    import mutagen.id3
    from mutagen.id3._id3v1 import ParseID3v1

    try:
        id3 = mutagen.id3.ID3(path, load_v1=False)
    except mutagen.id3.ID3NoHeaderError:
        id3 = None
    try:
        ape = mutagen.apev2.APEv2(path)
    except mutagen.apev2.APENoHeaderError:
        ape = None
    with open(path, "rb") as f:
        data = f.read()
    v1 = ParseID3v1(data[-128:]) if data[-128:-125] == b"TAG" else None
    c.check(f"{name}: has ID3v2", bool(tagtype & ID3V2), id3 is not None)
    c.check(f"{name}: has APEv2", bool(tagtype & APE), ape is not None)
    c.check(f"{name}: has ID3v1", bool(tagtype & ID3V1), v1 is not None)
    return (id3 if tagtype & ID3V2 else None, ape if tagtype & APE else None,
            v1 if tagtype & ID3V1 else None)
