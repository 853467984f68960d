#!/usr/bin/python3
"""Tracks longer than 2 and 4 GiB of samples, run end to end through zuphost.exe and the real
encoders under Wine, as a user's preset runs them: every byte reaches the encoder and the file holds
the whole track, or the run fails. Slow (minutes each): ctest runs them under the label `slow`
(`scripts/test --slow`).

The track is a sparse file: ten seconds of sound at each end and silence between that takes no disk.
zuphost reads it (RF64 past 4 GiB) and the add-in sends it on in the preset's width: 16-bit PCM as
the built-in presets do; the lossy encoders get 32-bit floats (or mpcenc 32-bit PCM), which reach
4 GiB in half the playing time. From the Linux side: a FLAC file's STREAMINFO holds the track's
length and the MD5 of its samples, computed by the encoder from what it read; a lossy file decodes
to the track's length with its last ten seconds in place.

usage: long_tracks_test.py BIN_DIR WINE_RUN CASE"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy

from e2e_support import (Checker, check_not_encoded, encoder_program, example_preset, player_folder, preset_file,
                         zuphost_encode)
from builtin_presets import builtin_preset  # noqa: E402  (tests/common, which e2e_support puts on the path)

RATE, CHANNELS = 48000, 2
ENDS = 10 * RATE  # frames of sound at each end
GIB = 1 << 30
QUIET_FFMPEG = "-hide_banner -loglevel error -y"

# Each case: the preset (a built-in one by its name, an example one by its index, or one of a preset file's own
# with its program and parameters), the preset's bps, the bytes of samples the encoder is to get (in
# whole frames), and whether it takes them all ("whole") or the run must fail ("fails").
FLAC_BUILTIN, LAME_BUILTIN = ("builtin", "FLAC Encoder"), ("builtin", "LAME cbr 128")
MPC_BUILTIN, VORBIS_BUILTIN = ("builtin", "MPC --radio"), ("builtin", "Vorbis -q4")
FFMPEG_FLAC_EXAMPLE, OPUSENC_EXAMPLE, FLAC_EXAMPLE = ("example", 3), ("example", 4), ("example", 6)
PAST_4GIB = 4 * GIB + (1 << 20)
CASES = {
    "flac_builtin_past_2GiB": (FLAC_BUILTIN, 16, 4 * GIB - (1 << 20), "whole"),
    "flac_builtin_past_4GiB_fails": (FLAC_BUILTIN, 16, PAST_4GIB, "fails"),
    "flac_example_past_4GiB": (FLAC_EXAMPLE, 16, PAST_4GIB, "whole"),
    "flac_file_past_4GiB": (("own", "flac.exe", "flac", '--silent "%s" -o "%d"'), 16, PAST_4GIB, "whole"),
    "ffmpeg_example_past_4GiB": (FFMPEG_FLAC_EXAMPLE, 16, PAST_4GIB, "whole"),
    "ffmpeg_file_past_4GiB": (("own", "ffmpeg.exe", "flac", QUIET_FFMPEG + ' -i "%s" -c:a flac "%d"'), 16, PAST_4GIB,
                              "whole"),
    "lame_builtin_past_4GiB": (LAME_BUILTIN, 0, PAST_4GIB, "whole"),
    "oggenc_builtin_past_4GiB": (VORBIS_BUILTIN, 0, PAST_4GIB, "whole"),
    "oggenc_without_ignorelength_past_4GiB_fails": (("own", "oggenc.exe", "ogg", '-q4 - -o "%d"'), 0, PAST_4GIB,
                                                    "fails"),
    "mpcenc_builtin_past_4GiB": (MPC_BUILTIN, 32, PAST_4GIB, "whole"),
    "opusenc_example_past_4GiB": (OPUSENC_EXAMPLE, 0, PAST_4GIB, "whole"),
}
# The file that setup builds for a program a preset names.
BUILT_AS = {"mppenc.exe": "mpcenc.exe"}
# Debian's decoders writing 16-bit little-endian PCM at the track's rate to standard output, and how
# many bytes of header they put before it.
DECODERS = {
    "mp3": (lambda src: ["mpg123", "-q", "-s", "-e", "s16", src], 0),
    "ogg": (lambda src: ["oggdec", "-Q", "-R", "-o", "-", src], 0),
    "opus": (lambda src: ["opusdec", "--quiet", "--rate", str(RATE), src, "-"], 0),
    "mpc": (lambda src: ["mpcdec", src, "-"], 44),
}
# The last ten seconds must come back this close to what was sent: only a tail that is missing or
# out of place falls below.
END_SNR_FLOOR_DB = 10


def end_sound(seed):
    """Ten seconds of 16-bit stereo: chords of sines over a little noise, one of its own per end."""
    rng = numpy.random.default_rng(seed)
    t = numpy.arange(ENDS) / RATE
    left = sum(0.12 * numpy.sin(2 * numpy.pi * f * t) for f in rng.uniform(150, 3000, 4))
    right = sum(0.12 * numpy.sin(2 * numpy.pi * f * t) for f in rng.uniform(150, 3000, 4))
    frames = numpy.stack([left, right], axis=1) + rng.normal(0, 0.01, (ENDS, CHANNELS))
    return numpy.round(frames * 32767).astype("<i2")


def sparse_track(path, frames, head, tail):
    """A 16-bit stereo WAV file of `frames` frames: `head`, silence, `tail`; the silence is a hole in
    the file. RF64 when its sizes do not fit in 32 bits. Returns the offset of its samples."""
    data = frames * CHANNELS * 2
    fmt = struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * 4, 4, 16)
    if 4 + 8 + len(fmt) + 8 + data <= 0xFFFFFFFF:
        header = b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data) + b"WAVE"
        data_size = data
    else:
        ds64 = struct.pack("<QQQI", 4 + 36 + 8 + len(fmt) + 8 + data, data, frames, 0)
        header = b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + b"ds64" + struct.pack("<I", len(ds64)) + ds64
        data_size = 0xFFFFFFFF
    header += b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data_size)
    with open(path, "wb") as f:
        f.write(header + head.tobytes())
        f.seek(len(header) + data - tail.nbytes)
        f.write(tail.tobytes())
    return len(header)


def md5_of(path, start, length):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        f.seek(start)
        while length > 0:
            piece = f.read(min(length, 8 << 20))
            digest.update(piece)
            length -= len(piece)
    return digest.hexdigest()


def metaflac(path, what):
    return subprocess.run(["metaflac", f"--show-{what}", path], capture_output=True, text=True).stdout.strip()


def decoded_length_and_end(command, skip):
    """The frames a decoder writes, and its last ENDS frames."""
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    total, kept = 0, b""
    skip_left = skip
    while True:
        piece = run.stdout.read(8 << 20)
        if not piece:
            break
        if skip_left:
            dropped = min(skip_left, len(piece))
            piece, skip_left = piece[dropped:], skip_left - dropped
        total += len(piece)
        kept = (kept + piece)[-ENDS * CHANNELS * 2:]
    run.wait()
    return run.returncode, total // (CHANNELS * 2), numpy.frombuffer(kept, dtype="<i2").reshape(-1, CHANNELS)


def snr_db(reference, decoded):
    ref = reference.astype(numpy.float64)
    noise = numpy.sum((ref - decoded.astype(numpy.float64)) ** 2)
    return float("inf") if noise == 0 else 10 * numpy.log10(numpy.sum(ref ** 2) / noise)


def main():
    bin_dir, wine_run, case = sys.argv[1:4]
    source, bps, sent_bytes, expect = CASES[case]
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-long.") as folder:
        player = player_folder(folder, bin_dir)
        if source[0] == "builtin":
            preset = builtin_preset(source[1])
            program, ext, param = preset.encoder, preset.ext, preset.param
        elif source[0] == "example":
            program, ext, param = example_preset(source[1])
        else:
            program, ext, param = source[1:]
        encoder, why = encoder_program(BUILT_AS.get(program, program))
        if encoder is None:
            print(f"FAILED {case}: no {program}: {why}")
            return 1
        shutil.copy(encoder, os.path.join(player, program))
        preset_file(player, case, program, ext, param, bps)
        sent_frame = CHANNELS * (4 if bps in (0, 32) else bps // 8)
        frames = sent_bytes // sent_frame
        head, tail = end_sound(1), end_sound(2)
        track = os.path.join(folder, "track.wav")
        samples_at = sparse_track(track, frames, head, tail)
        print(f"{case}: {frames} frames, {frames * sent_frame} bytes of samples to {program} {param}")
        output = os.path.join(folder, "out")
        code, said = zuphost_encode(wine_run, player, track, output)
        path = f"{output}.{ext}"
        if expect == "fails":
            check_not_encoded(c, case, code, said)
            print(said[-2000:])
        elif not c.check(f"{case}: zuphost encode exit code", 0, code):
            print(said[-2000:])
        elif ext == "flac":
            c.check(f"{case}: FLAC length", str(frames), metaflac(path, "total-samples"))
            # The add-in sends the file's own 16-bit samples: the MD5 of its data chunk.
            c.check(f"{case}: MD5 of the samples flac read", md5_of(track, samples_at, frames * 4),
                    metaflac(path, "md5sum"))
        else:
            command, skip = DECODERS[ext]
            rc, length, end = decoded_length_and_end(command(path), skip)
            c.check(f"{case}: {command(path)[0]} decodes it", 0, rc)
            c.check(f"{case}: decoded length", frames, length)
            snr = snr_db(tail, end) if len(end) == len(tail) else float("-inf")
            print(f"{case}: SNR of the last ten seconds {snr:.1f} dB")
            c.check(f"{case}: the last ten seconds are in place", True, snr >= END_SNR_FLOOR_DB)
    print(f"{case}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
