"""What the checks from the Linux side share: the counter of passed and failed checks, the tags of a
file as mutagen reads them against the kinds a tagtype value names, where each tag name lands in
each format, and what an ID3v1 field holds for a given value."""

# The tagtype bits as a preset file holds them (the README's table): the numbers users write, which
# the add-in must go on reading as the same kinds. Stated here, not read from the contract's header,
# so that a run's check of its tags tests that meaning instead of following what the header says.
ID3V1, APE, ID3V2, NATIVE = 1, 4, 8, 16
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


# The container's own tags that the native tag type writes, by mutagen's name of the file type,
# and where the usual names that the tests set land in them; any other name lands under its own
# name in upper case (a Vorbis comment, an MP4 free-form atom of iTunes' kind, an ID3v2 user text
# frame, an APE item).
VORBIS = {"Title": "TITLE", "Artist": "ARTIST", "Album": "ALBUM"}
NATIVE_FIELDS = {
    "FLAC": VORBIS, "OggVorbis": VORBIS, "OggOpus": VORBIS, "OggFLAC": VORBIS,
    "MP4": {"Title": "\xa9nam", "Artist": "\xa9ART", "Album": "\xa9alb"},
    "MP3": {"Title": "TIT2", "Artist": "TPE1", "Album": "TALB"},
    "Musepack": {}, "WavPack": {}, "MonkeysAudio": {},
}
ID3V2_FRAMES = NATIVE_FIELDS["MP3"]
# The containers whose own tags are a kind that the host's library writes as well.
NATIVE_HOST_KIND = {"MP3": ID3V2, "Musepack": APE, "WavPack": APE, "MonkeysAudio": APE}


def field_key(fields, kind, name):
    """Where the tag `name` lands among the fields of `kind` (a NATIVE_FIELDS key)."""
    if name in fields:
        return fields[name]
    upper = name.upper()
    return {"MP4": "----:com.apple.iTunes:" + upper, "MP3": "TXXX:" + upper}.get(kind, upper)


def text_of(item):
    """One value of a field as mutagen gives it, as text."""
    if isinstance(item, list):
        item = item[0] if item else None
    if isinstance(item, bytes):  # an MP4 free-form atom
        return item.decode("utf-8")
    return None if item is None else str(item)


def container_of(path):
    """mutagen's name of the file's type, read from its content; None when it knows none."""
    import mutagen
    try:
        f = mutagen.File(path)
    except mutagen.MutagenError:
        return None
    return None if f is None else type(f).__name__


def read_tags(c, name, path, tagtype):
    """The file's ID3v2, APEv2 and ID3v1 tags and its container's own tags (each None when absent or
    not named by `tagtype`), after checking that exactly the kinds that `tagtype` names are there. The
    native tags of MP3 are its ID3v2 tag, of Musepack, WavPack and APE files their APEv2 tag, unless
    `tagtype` names that kind for the host's library too."""
    # Imported here: the checks that read no tags do not need mutagen.
    import mutagen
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
    kind = container_of(path)
    native_kind = NATIVE_HOST_KIND.get(kind, 0) if tagtype & NATIVE else 0
    c.check(f"{name}: has ID3v2", bool((tagtype | native_kind) & ID3V2), id3 is not None)
    c.check(f"{name}: has APEv2", bool((tagtype | native_kind) & APE), ape is not None)
    c.check(f"{name}: has ID3v1", bool(tagtype & ID3V1), v1 is not None)
    native = None
    if kind in NATIVE_FIELDS and kind not in NATIVE_HOST_KIND:
        own = mutagen.File(path).tags
        has_title = own is not None and text_of(own.get(NATIVE_FIELDS[kind]["Title"])) is not None
        c.check(f"{name}: has {kind}'s own tags", bool(tagtype & NATIVE), has_title)
        native = own if tagtype & NATIVE else None
    elif tagtype & NATIVE:
        c.check(f"{name}: a container that the native tag type tags", True, kind in NATIVE_FIELDS)
        native = id3 if native_kind == ID3V2 else ape if native_kind == APE else None
    return (id3 if tagtype & ID3V2 else None, ape if tagtype & APE else None,
            v1 if tagtype & ID3V1 else None, native, kind)
