#!/usr/bin/python3
"""One example preset of the release, run end to end as a user would run it: the example file copied
to zup_clienc.xml beside a copy of the built add-in, the preset chosen with the file's `current`
attribute, its encoder found on the PATH (the file names it without a folder), a generated track
encoded by zuphost.exe under Wine with Latin and CJK tags, into a destination named outside the
ANSI code page. The result is checked from the Linux side with Debian's decoders and mutagen: it
decodes to the track's channels and length, FLAC holds exactly the track's samples, a lossy file
stays above a signal-to-noise floor, the tags are the kinds that the preset's tagtype names, with
the values given, and the container's own checker (flac -t, ogginfo, opusinfo) takes the file whole.

Encoders are looked for in the folder of ZUP_FFMPEG and in ZUP_ENCODERS (both set by scripts/env.sh
and cmake/wine-run). The setup provides every one of them: a missing encoder fails the test with the
reason its build left; a missing decoder makes the test report that it did not run.

usage: example_presets_test.py BIN_DIR WINE_RUN EXAMPLE_FILE INDEX"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (APE, RATE, SKIPPED, Checker, check_audio, check_tags, check_valid, encoder_cache,
                         ffmpeg_program, make_track, player_folder, why_not_built, windows_path, without_ape)

SECONDS = 20
TAGS = [("Title", "Über den Wolken 云上"), ("Artist", "Zup Tester"), ("Album", "Examples 🎧"),
        ("Occasion", "a name with no field of its own")]

# What Debian's decoders make of each extension: the command that writes a WAV file at the track's
# rate, the most frames of delay at its start and the most frames beyond the track at its end.
# Opus and MP3 keep the exact length (opusdec applies the pre-skip; mpg123 reads LAME's gapless
# header); AAC starts with the encoder's priming and pads to whole 1024-frame blocks.
DECODERS = {
    "opus": (lambda src, dst: ["opusdec", "--quiet", "--rate", str(RATE), src, dst], 0, 0),
    "m4a": (lambda src, dst: ["faad", "-q", "-o", dst, src], 2048, 3072),
    "mp3": (lambda src, dst: ["mpg123", "-q", "-w", dst, src], 0, 0),
    "flac": (lambda src, dst: ["flac", "-s", "-d", "-o", dst, src], 0, 0),
}

# The SNR floor in dB of each lossy example: about 4 dB below what this track measured.
SNR_FLOORS = {
    "Opus 128 kbit/s VBR (ffmpeg)": 20,
    "AAC 192 kbit/s (ffmpeg)": 26,
    "MP3 VBR -V 2 (ffmpeg)": 26,
    "Opus 128 kbit/s VBR (opusenc)": 20,
    "MP3 VBR -V 2 (lame)": 26,
}


def presets_of(example):
    return re.findall(r'<preset name="([^"]*)" encoder="([^"]*)" ext="([^"]*)".*?tagtype="(\d+)"', example, re.S)


def encoder_folders():
    return [os.path.dirname(ffmpeg_program()), encoder_cache()]


def main():
    bin_dir, wine_run, example_file, index = sys.argv[1:4] + [int(sys.argv[4])]
    example = open(example_file, encoding="utf-8").read()
    name, encoder, ext, tagtype = presets_of(example)[index]
    folders = encoder_folders()
    if not any(os.path.isfile(os.path.join(f, encoder)) for f in folders):
        # The setup fetches ffmpeg.exe and builds the others: one that is missing is a failure of
        # the setup, reported with its reason, never a run that did not count.
        why = "scripts/setup fetches it" if encoder == "ffmpeg.exe" else why_not_built(folders[-1], encoder)
        print(f"FAILED {name}: no {encoder} in {' or '.join(folders)}: {why}")
        return 1
    decoder = DECODERS[ext][0]("in", "out")[0]
    if not shutil.which(decoder):
        print(f"SKIPPED {name}: Debian's {decoder} is missing (scripts/setup installs it)")
        return SKIPPED

    c = Checker()
    c.check(f"{name}: encoder named without a folder", os.path.basename(encoder), encoder)
    with tempfile.TemporaryDirectory(prefix="zup-examples.") as folder:
        player = player_folder(folder, bin_dir)
        chosen = re.sub(r'current="\d+"', f'current="{index}"', example, count=1)
        with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
            f.write(chosen)
        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        output = os.path.join(folder, "曲 01 – Grüße")
        command = [wine_run, os.path.join(player, "zuphost.exe"), "encode", "--no-progress",
                   windows_path(track), windows_path(output)]
        for key, value in TAGS:
            command += ["--tag", f"{key}={value}"]
        # On the PATH, as the example file tells its user.
        env = dict(os.environ, LC_ALL="en_US.UTF-8", WINEPATH=";".join(windows_path(f) for f in folders))
        run = subprocess.run(command, env=env, capture_output=True, text=True, errors="replace")
        path = f"{output}.{ext}"
        if not c.check(f"{name}: zuphost encode exit code", 0, run.returncode):
            print(run.stdout, run.stderr)
        if c.check(f"{name}: wrote {os.path.basename(path)}", True, os.path.isfile(path)):
            source = without_ape(path, folder) if int(tagtype) & APE else path
            check_audio(c, name, source, DECODERS[ext], ext == "flac", SNR_FLOORS.get(name), track, folder)
            check_valid(c, name, path, int(tagtype))
            check_tags(c, name, path, int(tagtype), TAGS)
    print(f"{name}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
