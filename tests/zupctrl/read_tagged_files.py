#!/usr/bin/python3
"""Reads the files that tag_files_writer tagged, with mutagen, and checks each against its manifest:
the tag kinds its type names are there with the expected values, no other kind was added, and the
audio between the tags is byte for byte the reference audio."""
import json
import os
import struct
import sys

import mutagen.apev2
import mutagen.mp3

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from checks import Checker, ansi_form, read_tags  # noqa: E402


def regions(data):
    """(start, end) of the audio: after ID3v2 tags, before an APE tag and an ID3v1 tag."""
    start = 0
    while data[start:start + 3] == b"ID3":
        size = 0
        for b in data[start + 6:start + 10]:
            size = size << 7 | (b & 0x7F)
        footer = 10 if data[start + 3] == 4 and data[start + 5] & 0x10 else 0
        start += 10 + size + footer
    end = len(data)
    if data[end - 128:end - 125] == b"TAG" and data[end - 32:end - 24] != b"APETAGEX":
        end -= 128
    if data[end - 32:end - 24] == b"APETAGEX":
        _, size, _, flags = struct.unpack("<IIII", data[end - 24:end - 8])
        end -= size + (32 if flags & 0x80000000 else 0)
    return start, end


def check_file(c, folder, entry, fields):
    path = os.path.join(folder, entry["file"])
    kind = entry["type"]
    name = f"{entry['file']} (type {kind})"
    field = {k.lower(): v for k, v in fields}
    data = open(path, "rb").read()

    id3, ape, v1, _, _ = read_tags(c, name, path, kind)
    if id3 is not None:
        c.check(f"{name}: ID3v2 version", (2, 4, 0), id3.version)
        # TagLib's frames: its language "XXX" (none given) on the comment, a frame of its own for
        # the mood and the lyricist, a user text frame named in upper case for a name it has none for.
        frames = {
            "TIT2": field["title"], "TPE1": field["artist"], "TALB": field["album"], "TRCK": field["track"],
            "TCON": field["genre"], "TDRC": field["date"], "COMM::XXX": field["comment"],
            "TMOO": field["mood"], "TEXT": field["lyricist"], "TXXX:OCCASION": field["occasion"],
        }
        for key, value in frames.items():
            frame = id3.get(key)
            c.check(f"{name}: ID3v2 {key}", value, str(frame) if frame is not None else None)
        c.check(f"{name}: ID3v2 frame count", len(frames), len(id3))

    if ape is not None:
        items = {
            "Title": field["title"], "Artist": field["artist"], "Album": field["album"], "Year": field["date"],
            "Track": field["track"], "Genre": field["genre"], "Comment": field["comment"], "Mood": field["mood"],
            "Lyricist": field["lyricist"], "Occasion": field["occasion"],
        }
        for key, value in items.items():
            item = ape.get(key)
            c.check(f"{name}: APEv2 {key}", value, str(item) if item is not None else None)
            if item is not None:
                c.check(f"{name}: APEv2 {key} is text", mutagen.apev2.TEXT, item.kind)
        c.check(f"{name}: APEv2 item count", len(items), len(ape))

    if v1 is not None:
        expected = {
            "TIT2": ansi_form(field["title"], 30), "TPE1": ansi_form(field["artist"], 30),
            "TALB": ansi_form(field["album"], 30), "TDRC": field["date"][:4], "TRCK": "7",
            "TCON": field["genre"], "COMM": ansi_form(field["comment"], 28),
        }
        for key, value in expected.items():
            frame = next((f for k, f in v1.items() if k.split(":")[0] == key), None)
            text = None if frame is None else frame.genres[0] if key == "TCON" else str(frame)
            c.check(f"{name}: ID3v1 {key}", value, text)

    reference = open(os.path.join(folder, entry["reference"]), "rb").read()
    start, end = regions(data)
    ref_start, ref_end = regions(reference)
    c.check(f"{name}: audio between the tags is the reference audio", True,
            data[start:end] == reference[ref_start:ref_end])
    c.check(f"{name}: audio length in seconds", 2.0, round(mutagen.mp3.MP3(path).info.length, 1))


def main():
    folder = sys.argv[1]
    manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))
    c = Checker()
    types = sorted({e["type"] for e in manifest["files"] if e["file"].startswith("content_")})
    c.check("tag types written through the content object", [0, 1, 4, 5, 8, 9], types)
    for entry in manifest["files"]:
        check_file(c, folder, entry, manifest["fields"])
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
