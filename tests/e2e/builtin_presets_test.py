#!/usr/bin/python3
"""One built-in preset run end to end with the real encoder it names, as a user runs it: the encoder
program beside the player under the name the preset gives, a preset file beside the add-in that
holds no preset of its own and picks the built-in one with its `current` attribute, a generated
30-second track encoded by zuphost.exe under Wine with Latin, CJK and emoji tags. The result is
checked from the Linux side: Debian's decoder reads it, it has the track's channels and length
(exactly, where the format keeps the length), FLAC holds exactly the track's samples, a lossy file
stays above a signal-to-noise floor, the stream is the one the preset asks for, and the tags are
exactly the kinds that the preset's tagtype names, with the values given; the container's own
checker (flac -t, ogginfo) takes the file whole.

The preset's fields come from the built-in presets' one home (src/presets/BuiltInPresets.tsv); what
its run must give is this test's own data, keyed by the preset's name (EXPECTED below).

usage: builtin_presets_test.py BIN_DIR WINE_RUN NAME"""
import os
import shutil
import subprocess
import sys
import tempfile

import mutagen.mp3
import mutagen.oggvorbis

from e2e_support import (APE, SKIPPED, Checker, check_audio, check_tags, check_valid, decode, encoder_cache,
                         make_track, player_folder, read_wav, why_not_built, windows_path, without_ape)
from builtin_presets import builtin_preset  # noqa: E402  (tests/common, which e2e_support puts on the path)

SECONDS = 30
TAGS = [("Title", "Grüße aus Köln – Café"), ("Artist", "夜空の合唱団"), ("Album", "Roadtrip 🌙🚗 Mixtape"),
        ("Occasion", "a name with no field of its own")]
# A destination outside the ANSI code page, for encoders that take Unicode arguments; mpcenc reads
# its arguments in the ANSI code page, so its destination stays within it.
UNICODE_NAME, ANSI_NAME = "曲 01 – Grüße", "Track 01 – Grüße"


def mp3_stream(mode, kbps=None):
    def check(c, name, path):
        info = mutagen.mp3.MP3(path).info
        c.check(f"{name}: bitrate mode", mode, info.bitrate_mode)
        if kbps is not None:
            c.check(f"{name}: bitrate", kbps * 1000, info.bitrate)
        return f"{info.bitrate_mode} {info.bitrate // 1000} kbps, LAME settings {info.encoder_settings!r}"
    return check


def vorbis_stream(nominal):
    def check(c, name, path):
        info = mutagen.oggvorbis.OggVorbis(path).info
        c.check(f"{name}: nominal bitrate of the quality", nominal, info.bitrate)
        return f"nominal {info.bitrate // 1000} kbps"
    return check


def mpc_stream(profile, quality):
    def check(c, name, path):
        _, said = decode(["mpcdec", "-i", path])
        line = next((l.strip() for l in said.splitlines() if "profile" in l.lower()), "")
        c.check(f"{name}: Musepack profile", f"profile: '{profile}' (q={quality}.00)", line)
        return line
    return check


def no_stream_check(c, name, path):
    return ""


# What each format's decoder makes of a file: the command writing a WAV file, the most frames of
# delay at its start and the most frames beyond the track at its end.
# MP3 (LAME's gapless header read by mpg123), Vorbis and FLAC keep the exact length. AAC starts
# with the encoder's priming (1024 frames for faac) and pads to whole 1024-frame blocks.
FORMATS = {
    "mp3": (lambda src, dst: ["mpg123", "-q", "-w", dst, src], 0, 0),
    "ogg": (lambda src, dst: ["oggdec", "-Q", "-o", dst, src], 0, 0),
    "mpc": (lambda src, dst: ["mpcdec", src, dst], 0, 0),
    "m4a": (lambda src, dst: ["faad", "-q", "-o", dst, src], 2048, 3072),
    "flac": (lambda src, dst: ["flac", "-s", "-d", "-o", dst, src], 0, 0),
}

# What the run of each built-in preset must give, by the preset's name: what the stream must be, the
# file in the encoder cache that is installed under the program's name, and for a lossy one the SNR
# floor in dB: about 4 dB below what this track measured with the encoder built by the setup (faac's,
# unmeasured here, is a floor that only a broken file falls below). A preset without a row here
# fails, so that a new built-in preset comes with what its run must give.
EXPECTED = {
    "LAME cbr 128": (mp3_stream(mutagen.mp3.BitrateMode.CBR, 128), "lame.exe", 16),
    "LAME --standard": (mp3_stream(mutagen.mp3.BitrateMode.VBR), "lame.exe", 26),
    "LAME --extreme": (mp3_stream(mutagen.mp3.BitrateMode.VBR), "lame.exe", 30),
    "LAME --insane": (mp3_stream(mutagen.mp3.BitrateMode.CBR, 320), "lame.exe", 33),
    "MPC --radio": (mpc_stream("Radio", 4), "mpcenc.exe", 25),
    "MPC --standard": (mpc_stream("Standard", 5), "mpcenc.exe", 29),
    "MPC --xtreme": (mpc_stream("Extreme", 6), "mpcenc.exe", 30),
    "MPC --insane": (mpc_stream("Insane", 7), "mpcenc.exe", 31),
    "FAAC -q 100": (no_stream_check, "faac.exe", 12),
    "FAAC -q 150": (no_stream_check, "faac.exe", 12),
    "Vorbis -q4": (vorbis_stream(128000), "oggenc.exe", 23),
    "Vorbis -q5": (vorbis_stream(160000), "oggenc.exe", 25),
    "Vorbis -q6": (vorbis_stream(192000), "oggenc.exe", 28),
    "APE (Fast)": (no_stream_check, None, None),
    "APE (Normal)": (no_stream_check, None, None),
    "APE (High)": (no_stream_check, None, None),
    "APE (Extra High)": (no_stream_check, None, None),
    "FLAC Encoder": (no_stream_check, "flac.exe", None),
}


def encoder_file(cached):
    """The built encoder program, or (None, why there is none, whether that is a skip)."""
    cache = encoder_cache()
    if cached is None:
        return None, "mac.exe has no source package in Debian's archive, so no APE preset can be run", True
    if cached == "faac.exe":
        given = os.environ.get("ZUP_FAAC") or os.path.join(cache, "faac.exe")
        if os.path.isfile(given):
            return given, None, False
        return None, ("faac has no source in Debian's archive; give a Windows faac.exe to scripts/setup "
                      "in ZUP_FAAC (or put it in " + cache + ") to run the FAAC presets"), True
    path = os.path.join(cache, cached)
    if os.path.isfile(path):
        return path, None, False
    return None, why_not_built(cache, cached), False


def check_flac(c, name, path, tagtype, track, folder):
    """FLAC holds exactly the track's samples, read by flac -d (from a copy without the APEv2 tag, if
    the preset appends one) and by a forgiving flac -F from the tagged file itself."""
    if tagtype & APE:
        # The APEv2 tag follows the last frame, where strict FLAC decoders expect the end of the
        # file: players read such files, flac -d stops with an error at the tag.
        rc, _ = decode(["flac", "-s", "-t", path])
        print(f"{name}: strict flac -t on the tagged file exits {rc}")
    source = without_ape(path, folder) if tagtype & APE else path
    if check_audio(c, name, source, FORMATS["flac"], True, None, track, folder):
        _, _, _, reference = read_wav(track)
        forgiving = subprocess.run(["flac", "-s", "-d", "-F", "-c", "--force-raw-format", "--endian=little",
                                    "--sign=signed", path], capture_output=True)
        c.check(f"{name}: flac -F reads the same samples from the tagged file", True,
                forgiving.stdout == reference)


def main():
    bin_dir, wine_run, name = sys.argv[1:4]
    preset = builtin_preset(name)
    if name not in EXPECTED:
        print(f"FAILED: {name}: this test has no row in EXPECTED of what the preset's run must give")
        return 1
    check_stream, cached, floor = EXPECTED[name]
    index, program, ext, tagtype = preset.index, preset.encoder, preset.ext, preset.tagtype
    encoder, why, skip = encoder_file(cached)
    if encoder is None:
        print(("SKIPPED: " if skip else "FAILED: ") + f"{name}: {why}")
        return SKIPPED if skip else 1
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-builtin.") as folder:
        player = player_folder(folder, bin_dir)
        # Beside the player, under the name the preset runs: Windows finds a program named without a
        # folder in the folder of the program that starts it.
        shutil.copy(encoder, os.path.join(player, program))
        with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    f'<zup_cmdline_encoder version="1" current="{index}" />\n')
        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        output = os.path.join(folder, ANSI_NAME if ext == "mpc" else UNICODE_NAME)
        command = [wine_run, os.path.join(player, "zuphost.exe"), "encode", "--no-progress",
                   windows_path(track), windows_path(output)]
        for key, value in TAGS:
            command += ["--tag", f"{key}={value}"]
        run = subprocess.run(command, env=dict(os.environ, LC_ALL="en_US.UTF-8"), capture_output=True,
                             text=True, errors="replace")
        said = (run.stdout + run.stderr).strip()
        if not c.check(f"{name}: zuphost encode exit code", 0, run.returncode):
            print(said)
        path = f"{output}.{ext}"
        if c.check(f"{name}: the preset's extension chose {os.path.basename(path)}", True, os.path.isfile(path)):
            for line in said.replace("\r", "\n").splitlines():
                if "warning" in line.lower() or "ignored" in line.lower():
                    print(f"{name}: the encoder says: {line.strip()}")
            if ext == "flac":
                check_flac(c, name, path, tagtype, track, folder)
            else:
                check_audio(c, name, path, FORMATS[ext], False, floor, track, folder)
            check_valid(c, name, path, tagtype)
            stream = check_stream(c, name, path)
            if stream:
                print(f"{name}: stream: {stream}")
            check_tags(c, name, path, tagtype, TAGS)
    print(f"{name}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
