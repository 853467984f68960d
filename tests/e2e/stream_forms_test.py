#!/usr/bin/python3
"""The forms of the stream that the add-in hands real encoders, each run end to end through
zuphost.exe under Wine with a preset of its own: more than two channels (WAVE_FORMAT_EXTENSIBLE
with the speakers of the count) and the 32-bit floats of "32 bit (IEEE Float)", on the pipe and in
the temporary file. Checked from the Linux side: flac keeps 5.1 and 7.1 exactly, channel by
channel, and records their speakers; mpcenc, which encodes two channels only, makes the run fail
instead of dropping the others; ffmpeg writes exactly the floats that numpy makes of the track's
doubles; opusenc and oggenc take the floats and keep the track's length.

usage: stream_forms_test.py BIN_DIR WINE_RUN CASE"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy

from e2e_support import (Checker, check_audio, check_not_encoded, encoder_program, make_track, player_folder,
                         preset_file, read_wav, read_wav_chunks, write_wav, zuphost_encode)

# The speakers flac assigns to 6 and 8 channels, which the add-in names for them.
MASKS = {6: 0x60F, 8: 0x63F}


def surround(channels, rate, seconds, bits):
    """Integer PCM of `bits` in which every channel has a tone and a level of its own, so that two
    channels swapped or one copied over another show."""
    t = numpy.arange(rate * seconds) / rate
    full = 2 ** (bits - 1) - 1
    columns = [numpy.round(full * (0.2 + 0.08 * c) * numpy.sin(2 * numpy.pi * (110 * (c + 1) + 7) * t))
               for c in range(channels)]
    frames = numpy.stack(columns, axis=1).astype(numpy.int64)
    frames[0] = [full, -full - 1] * (channels // 2)  # the extremes of the width, once
    return frames


def flac_keeps_every_channel(c, name, path, frames, bits, folder):
    """Debian's flac decodes exactly `frames`, channel by channel, and writes the speakers the add-in
    named into the WAV file it decodes to."""
    channels = frames.shape[1]
    raw = subprocess.run(["flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed",
                          path], capture_output=True)
    if not c.check(f"{name}: flac -d decodes it", 0, raw.returncode):
        print(raw.stderr.decode(errors="replace"))
        return
    width = bits // 8
    got = numpy.frombuffer(raw.stdout, dtype="u1").reshape(-1, width)
    values = sum(got[:, b].astype(numpy.int64) << (8 * b) for b in range(width))
    values = numpy.where(values >= 1 << (bits - 1), values - (1 << bits), values).reshape(-1, channels)
    if not c.check(f"{name}: frames", len(frames), len(values)):
        return
    for ch in range(channels):
        c.check(f"{name}: channel {ch} holds exactly its samples", True, bool((values[:, ch] == frames[:, ch]).all()))
    decoded = os.path.join(folder, "decoded.wav")
    subprocess.run(["flac", "-s", "-d", "-f", "-o", decoded, path], check=True)
    fmt, _ = read_wav_chunks(decoded)
    c.check(f"{name}: the speakers flac recorded", hex(MASKS[channels]), hex(fmt.get("mask", 0)))


def floats_exactly(c, name, path, doubles):
    """The WAV file that ffmpeg copied the stream into holds 32-bit floats, exactly numpy's float32 of
    the track's doubles, channel by channel."""
    fmt, data = read_wav_chunks(path)
    c.check(f"{name}: ffmpeg was handed 32-bit floats", 32, fmt["bits"])
    got = numpy.frombuffer(data, dtype="<u4").reshape(-1, doubles.shape[1])
    expected = doubles.astype("<f4").view("<u4")
    if c.check(f"{name}: frames", len(expected), len(got)):
        for ch in range(doubles.shape[1]):
            c.check(f"{name}: channel {ch} holds exactly the float of each double", True,
                    bool((got[:, ch] == expected[:, ch]).all()))


def probing_doubles(channels, rate, seconds):
    """Doubles where the rounding to float shows: random values between -1.2 and 1.2 with every bit
    of the double set at random, ties between neighbouring floats, values below the normal floats."""
    rng = numpy.random.default_rng(3306)
    frames = rng.uniform(-1.2, 1.2, (rate * seconds, channels))
    ties = numpy.array([1 + 2.0 ** -24, 1 + 3 * 2.0 ** -24, 2.0 ** -150, 3 * 2.0 ** -150, 1e-40, -1e-40, 0.1, -0.0])
    frames.reshape(-1)[:len(ties)] = ties
    return frames


# Each case: the encoder program, its parameters, the preset's bps, the track's channels, rate,
# seconds and kind in the file zuphost reads, and what must come of it.
CASES = {
    "flac_5.1_pipe": ("flac.exe", '--silent - -o "%d"', 24, 6, 48000, 10, "pcm24", "flac"),
    "flac_5.1_file": ("flac.exe", '--silent "%s" -o "%d"', 24, 6, 48000, 10, "pcm24", "flac"),
    "flac_7.1_pipe": ("flac.exe", '--silent - -o "%d"', 16, 8, 48000, 10, "pcm16", "flac"),
    "flac_7.1_file": ("flac.exe", '--silent "%s" -o "%d"', 16, 8, 48000, 10, "pcm16", "flac"),
    "mpcenc_5.1_fails": ("mpcenc.exe", '--xlevel --quality 5 - "%d"', 16, 6, 44100, 5, "pcm16", "fails"),
    "float_ffmpeg_pipe": ("ffmpeg.exe", '-hide_banner -loglevel error -y -f wav -i - -c:a copy "%d"', 0, 2,
                          48000, 5, "f64", "floats"),
    "float_ffmpeg_file": ("ffmpeg.exe", '-hide_banner -loglevel error -y -i "%s" -c:a copy "%d"', 0, 2,
                          48000, 5, "f64", "floats"),
    "float_ffmpeg_5.1_pipe": ("ffmpeg.exe", '-hide_banner -loglevel error -y -f wav -i - -c:a copy "%d"', 0,
                              6, 48000, 5, "f64", "floats"),
    "float_opusenc": ("opusenc.exe", '--quiet --bitrate 128 --vbr - "%d"', 0, 2, 44100, 20, "f64", "lossy"),
    "float_oggenc": ("oggenc.exe", '-Q -q5 - -o "%d"', 0, 2, 44100, 20, "f64", "lossy"),
}
EXTENSIONS = {"flac.exe": "flac", "mpcenc.exe": "mpc", "ffmpeg.exe": "wav", "opusenc.exe": "opus", "oggenc.exe": "ogg"}
# Debian's decoders for the lossy floats: a WAV at the track's rate, no delay, no padding.
DECODERS = {
    "opusenc.exe": ((lambda src, dst: ["opusdec", "--quiet", "--rate", "44100", src, dst], 0, 0), 20),
    "oggenc.exe": ((lambda src, dst: ["oggdec", "-Q", "-o", dst, src], 0, 0), 25),
}


def main():
    bin_dir, wine_run, case = sys.argv[1:4]
    program, param, bps, channels, rate, seconds, kind, expect = CASES[case]
    encoder, why = encoder_program(program)
    if encoder is None:
        print(f"FAILED {case}: no {program}: {why}")
        return 1
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-forms.") as folder:
        player = player_folder(folder, bin_dir)
        shutil.copy(encoder, os.path.join(player, program))
        preset_file(player, case, program, EXTENSIONS[program], param, bps)
        track = os.path.join(folder, "track.wav")
        reference = None
        if expect == "lossy":
            reference = os.path.join(folder, "reference.wav")
            make_track(reference, seconds)
            _, _, _, pcm = read_wav(reference)
            frames = numpy.frombuffer(pcm, dtype="<i2").reshape(-1, 2) / 32768.0
        elif kind == "f64":
            frames = probing_doubles(channels, rate, seconds)
        else:
            frames = surround(channels, rate, seconds, 24 if kind == "pcm24" else 16)
        write_wav(track, frames, rate, kind)
        output = os.path.join(folder, "out put")
        code, said = zuphost_encode(wine_run, player, track, output)
        path = f"{output}.{EXTENSIONS[program]}"
        if expect == "fails":
            check_not_encoded(c, case, code, said)
        elif c.check(f"{case}: zuphost encode exit code", 0, code) and c.check(f"{case}: wrote it", True,
                                                                                 os.path.isfile(path)):
            if expect == "flac":
                flac_keeps_every_channel(c, case, path, frames, 24 if kind == "pcm24" else 16, folder)
            elif expect == "floats":
                floats_exactly(c, case, path, frames)
            else:
                decoder, floor = DECODERS[program]
                check_audio(c, case, path, decoder, False, floor, reference, folder)
        if code != (1 if expect == "fails" else 0):
            print(said)
    print(f"{case}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
