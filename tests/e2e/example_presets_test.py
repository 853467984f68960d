#!/usr/bin/python3
"""One example preset of the release, run end to end as a user would run it: the example file copied
to zup_clienc.xml beside a copy of the built add-in, the preset chosen with the file's `current`
attribute, its encoder found on the PATH (the file names it without a folder), a generated track
encoded by zuphost.exe under Wine with Latin and CJK tags. The result is checked from the Linux side
with Debian's decoders and mutagen: it decodes to the track's length and channels, a lossy one keeps
the track's loudness, FLAC holds exactly its samples, and the tags are the kinds that the preset's
tagtype names, with the values given.

Encoders are looked for in the folder of ZUP_FFMPEG and in ZUP_ENCODERS (both set by scripts/env.sh
and cmake/wine-run); a missing encoder or decoder makes the test report that it did not run.

usage: example_presets_test.py BIN_DIR WINE_RUN EXAMPLE_FILE INDEX"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from e2e_support import (APE, CHANNELS, RATE, SKIPPED, Checker, check_tags, make_track,
                         player_folder, read_wav, windows_path, without_ape)

SECONDS = 20
TAGS = [("Title", "Über den Wolken 云上"), ("Artist", "Zup Tester"), ("Album", "Examples")]

# What Debian's decoders make of each extension: the command that writes a WAV file, and the rate of
# the decoded audio (Opus decodes at 48 kHz, whatever rate went in).
DECODERS = {
    "opus": (lambda src, dst: ["opusdec", "--quiet", "--rate", "48000", src, dst], 48000),
    "m4a": (lambda src, dst: ["faad", "-q", "-o", dst, src], RATE),
    "mp3": (lambda src, dst: ["mpg123", "-q", "-w", dst, src], RATE),
    "flac": (lambda src, dst: ["flac", "-s", "-d", "-o", dst, src], RATE),
}


def rms(pcm16):
    samples = struct.unpack(f"<{len(pcm16) // 2}h", pcm16)
    return math.sqrt(sum(s * s for s in samples[::7]) / len(samples[::7]))


def presets_of(example):
    return re.findall(r'<preset name="([^"]*)" encoder="([^"]*)" ext="([^"]*)".*?tagtype="(\d+)"', example, re.S)


def check_audio(c, name, path, ext, tagtype, track, folder):
    decode, rate = DECODERS[ext]
    source = without_ape(path, folder) if tagtype & APE else path
    decoded = os.path.join(folder, f"decoded-{ext}.wav")
    run = subprocess.run(decode(source, decoded), capture_output=True, text=True)
    if not c.check(f"{name}: {decode(source, decoded)[0]} decodes it", 0, run.returncode):
        print(run.stderr)
        return
    channels, got_rate, width, pcm = read_wav(decoded)
    _, _, _, reference = read_wav(track)
    c.check(f"{name}: channels", CHANNELS, channels)
    c.check(f"{name}: sample rate", rate, got_rate)
    c.check(f"{name}: sample width", 2, width)
    seconds = len(pcm) / (channels * width * got_rate)
    # Lossy encoders add their priming and pad to whole frames; 50 ms covers every one of them.
    c.check(f"{name}: length {seconds:.3f} s within 50 ms of {SECONDS} s", True, abs(seconds - SECONDS) <= 0.05)
    if ext == "flac":
        c.check(f"{name}: FLAC holds exactly the track's samples", True, pcm == reference)
    else:
        ratio = rms(pcm) / rms(reference)
        c.check(f"{name}: loudness ratio {ratio:.3f} within 1 dB", True, 0.89 <= ratio <= 1.12)


def encoder_folders():
    tools = os.path.expanduser("~/.cache/zup_clienc")
    ffmpeg = os.environ.get("ZUP_FFMPEG") or os.path.join(tools, "ffmpeg", "ffmpeg.exe")
    return [os.path.dirname(ffmpeg), os.environ.get("ZUP_ENCODERS") or os.path.join(tools, "encoders")]


def main():
    bin_dir, wine_run, example_file, index = sys.argv[1:4] + [int(sys.argv[4])]
    example = open(example_file, encoding="utf-8").read()
    name, encoder, ext, tagtype = presets_of(example)[index]
    folders = encoder_folders()
    if not any(os.path.isfile(os.path.join(f, encoder)) for f in folders):
        print(f"SKIPPED {name}: no {encoder} in {' or '.join(folders)} (scripts/setup provides it)")
        return SKIPPED
    decoder = DECODERS[ext][0]("in", "out")[0]
    if not shutil.which(decoder):
        print(f"SKIPPED {name}: Debian's {decoder} is missing (scripts/setup installs it)")
        return SKIPPED

    c = Checker()
    c.check(f"{name}: encoder named without a folder", os.path.basename(encoder), encoder)
    with tempfile.TemporaryDirectory(prefix="zup-examples.") as folder:
        player = player_folder(folder, bin_dir)
        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        chosen = re.sub(r'current="\d+"', f'current="{index}"', example, count=1)
        with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
            f.write(chosen)

        output = os.path.join(folder, "out")
        command = [wine_run, os.path.join(player, "zuphost.exe"), "encode", "--no-progress",
                   windows_path(track), windows_path(output)]
        for key, value in TAGS:
            command += ["--tag", f"{key}={value}"]
        env = dict(os.environ, LC_ALL="en_US.UTF-8", WINEPATH=";".join(windows_path(f) for f in folders))
        run = subprocess.run(command, env=env, capture_output=True, text=True)
        path = f"{output}.{ext}"
        if c.check(f"{name}: zuphost encode exit code", 0, run.returncode) and \
                c.check(f"{name}: wrote {os.path.basename(path)}", True, os.path.isfile(path)):
            check_audio(c, name, path, ext, int(tagtype), track, folder)
            check_tags(c, name, path, int(tagtype), TAGS)
        else:
            print(run.stdout, run.stderr)
    print(f"{name}:", "all checks passed" if c.failed == 0 else f"{c.failed} checks failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
