"""What the end-to-end runs share: the player folder for zuphost.exe under Wine, the test track,
the checks of an encoded file's audio and tags from the Linux side (Debian's decoders, mutagen)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import wave
import xml.etree.ElementTree
from xml.sax.saxutils import quoteattr

import mutagen.apev2
import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from checks import (APE, ID3V2_FRAMES, NATIVE, NATIVE_FIELDS, Checker, ansi_form, field_key,  # noqa: E402
                    read_tags, text_of)

SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests
RATE, CHANNELS = 44100, 2

# Where the usual names that the runs set land in an ID3v1 tag (mutagen names its fields as frames).
ID3V1_FIELD = {"Title": "TIT2", "Artist": "TPE1", "Album": "TALB"}


def tools_folder():
    """The tools cache (ffmpeg.exe, the built encoders) as scripts/wine-session.sh names it."""
    session = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine-session.sh")
    return subprocess.run(["bash", "-c", 'source "$1" && printf %s "$zup_tools"', "bash", session],
                          capture_output=True, text=True, check=True).stdout


def ffmpeg_program():
    """The Windows ffmpeg.exe that scripts/setup fetches (or the one $ZUP_FFMPEG names)."""
    return os.environ.get("ZUP_FFMPEG") or os.path.join(tools_folder(), "ffmpeg", "ffmpeg.exe")


def encoder_cache():
    """The folder of the encoders that scripts/setup builds (or the one $ZUP_ENCODERS names)."""
    return os.environ.get("ZUP_ENCODERS") or os.path.join(tools_folder(), "encoders")


def encoder_program(program):
    """(the path of `program`, None) when the setup has it, ffmpeg.exe or an encoder it builds; else
    (None, why not)."""
    if program == "ffmpeg.exe":
        path = ffmpeg_program()
        return (path, None) if os.path.isfile(path) else (None, "scripts/setup fetches ffmpeg.exe")
    cache = encoder_cache()
    path = os.path.join(cache, program)
    return (path, None) if os.path.isfile(path) else (None, why_not_built(cache, program))


def xml_attribute(text):
    """`text` as it stands between the double quotes of an XML attribute."""
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def why_not_built(cache, program):
    """Why the setup's cache lacks `program`: the reason its failed build left, or that it never ran."""
    failed = os.path.join(cache, os.path.splitext(program)[0] + ".failed")
    if os.path.isfile(failed):
        with open(failed, encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    return f"{program} is not in {cache}: scripts/setup builds it"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def player_folder(folder, bin_dir):
    """A folder with the host stand-in, the tagging library and the add-in, as a player installs them."""
    player = os.path.join(folder, "player")
    os.makedirs(player, exist_ok=True)
    for f in ("zuphost.exe", "zupctrl.dll", "zup_clienc.dll"):
        shutil.copy(os.path.join(bin_dir, f), player)
    return player


def make_track(path, seconds):
    """Music-like stereo, 16-bit: a chord progression of plucked notes with harmonics, decaying
    envelopes and a bass line, panned apart, over a little noise."""
    n = RATE * seconds
    t = numpy.arange(n) / RATE
    rng = numpy.random.default_rng(17)
    left = numpy.zeros(n)
    right = numpy.zeros(n)
    chords = [(220.0, 277.2, 329.6), (196.0, 246.9, 293.7), (174.6, 220.0, 261.6), (196.0, 246.9, 311.1)]
    beat = RATE // 4  # a note every quarter second
    for start in range(0, n, beat):
        chord = chords[(start // (beat * 8)) % len(chords)]
        note = chord[(start // beat) % 3] * (2 if (start // beat) % 5 == 0 else 1)
        length = min(beat * 2, n - start)
        s = t[:length]
        envelope = numpy.exp(-s * 6.0) * numpy.minimum(1.0, s * 400)
        tone = sum(numpy.sin(2 * numpy.pi * note * k * s) / k for k in (1, 2, 3, 5)) * envelope
        pan = 0.3 + 0.4 * ((start // beat) % 2)
        left[start:start + length] += 0.22 * tone * (1 - pan)
        right[start:start + length] += 0.22 * tone * pan
    bass = 0.18 * numpy.sin(2 * numpy.pi * 55.0 * t) * (0.6 + 0.4 * numpy.sin(2 * numpy.pi * 0.25 * t))
    left += bass + rng.normal(0, 0.004, n)
    right += bass + rng.normal(0, 0.004, n)
    pcm = numpy.clip(numpy.round(numpy.stack([left, right], axis=1) * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(CHANNELS)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    """(channels, rate, sample width, the raw sample bytes) of a PCM WAV file."""
    with wave.open(path, "rb") as w:
        return w.getnchannels(), w.getframerate(), w.getsampwidth(), w.readframes(w.getnframes())


def frames_of(pcm16, channels):
    return numpy.frombuffer(pcm16, dtype="<i2").reshape(-1, channels).astype(numpy.float64)


def best_delay(reference, decoded, most):
    """The delay in frames, 0 to `most`, at which `decoded` best matches `reference` (mono mixes)."""
    ref = reference.mean(axis=1)
    dec = decoded.mean(axis=1)
    size = 1 << int(numpy.ceil(numpy.log2(len(ref) + len(dec))))
    corr = numpy.fft.irfft(numpy.fft.rfft(dec, size) * numpy.conj(numpy.fft.rfft(ref, size)), size)
    return int(numpy.argmax(corr[:most + 1]))


def snr_db(reference, decoded, delay):
    """Signal-to-noise ratio of `decoded`, shifted back by `delay` frames, against `reference`."""
    shifted = decoded[delay:delay + len(reference)]
    ref = reference[:len(shifted)]
    noise = numpy.sum((ref - shifted) ** 2)
    return float("inf") if noise == 0 else 10 * numpy.log10(numpy.sum(ref ** 2) / noise)


def check_tags(c, name, path, tagtype, tags):
    """The file holds exactly the tag kinds that `tagtype` names, each with the values of `tags`
    ((name, value) pairs) as far as its format can hold them."""
    id3, ape, v1, native, kind = read_tags(c, name, path, tagtype)
    if id3 is not None:
        for key, value in tags:
            c.check(f"{name}: ID3v2 {key}", value, text_of(id3.get(field_key(ID3V2_FRAMES, "MP3", key))))
    if ape is not None:
        for key, value in tags:
            c.check(f"{name}: APEv2 {key}", value, text_of(ape.get(key)))
        c.check(f"{name}: APEv2 item count", len(tags), len(ape))
    if v1 is not None:
        # ID3v1 holds the ANSI code page: letters outside it become "?", one per UTF-16 unit.
        for key, value in tags:
            if key in ID3V1_FIELD:
                frame = v1.get(ID3V1_FIELD[key])
                c.check(f"{name}: ID3v1 {key}", ansi_form(value, 30), str(frame) if frame is not None else None)
    if native is not None:
        for key, value in tags:
            c.check(f"{name}: {kind}'s own {key}", value, text_of(native.get(field_key(NATIVE_FIELDS[kind], kind, key))))


def check_valid(c, name, path, tagtype):
    """The container's own checker takes the file whole, without a warning: flac -t (unless an
    APEv2 tag follows the last frame, where strict FLAC decoders stop), ogginfo, opusinfo."""
    from checks import container_of
    kind = container_of(path)
    command = {"FLAC": None if tagtype & APE else ["flac", "-s", "-t", path], "OggVorbis": ["ogginfo", path],
               "OggFLAC": ["ogginfo", path], "OggOpus": ["opusinfo", path]}.get(kind)
    if command is None:
        return
    rc, said = decode(command)
    warned = [line.strip() for line in said.splitlines() if "warning" in line.lower() or "error" in line.lower()]
    if not c.check(f"{name}: {command[0]} takes the {kind} file", (0, []), (rc, warned)):
        print(said)


def without_ape(path, folder):
    """A copy of `path` without its APEv2 tag, for decoders that read only their own format."""
    copy = os.path.join(folder, "untagged-" + os.path.basename(path))
    shutil.copyfile(path, copy)
    mutagen.apev2.delete(copy)
    return copy


def decode(command):
    """Runs a Linux decoder; its result code and what it said."""
    run = subprocess.run(command, capture_output=True, text=True, errors="replace")
    return run.returncode, (run.stdout + run.stderr).strip()


def check_audio(c, name, source, decoder, lossless, floor, track, folder):
    """`source` decodes to the track's channels, rate and width; a lossless one holds exactly the
    track's samples, a lossy one the track's length within the decoder's delay and padding and an
    SNR of at least `floor` dB. `decoder` is (the command writing a WAV file from a source, the most
    frames of delay at the start, the most frames beyond the track at the end). False when it did
    not decode."""
    command, most_delay, most_extra = decoder
    decoded = os.path.join(folder, "decoded.wav")
    rc, said = decode(command(source, decoded))
    if not c.check(f"{name}: {command(source, decoded)[0]} decodes it", 0, rc):
        print(said)
        return False
    channels, rate, width, pcm = read_wav(decoded)
    _, _, _, reference = read_wav(track)
    c.check(f"{name}: channels", CHANNELS, channels)
    c.check(f"{name}: sample rate", RATE, rate)
    c.check(f"{name}: sample width", 2, width)
    if lossless:
        c.check(f"{name}: FLAC holds exactly the track's samples", True, pcm == reference)
        return True
    got = len(pcm) // (channels * width)
    ref = frames_of(reference, CHANNELS)
    dec = frames_of(pcm, channels)
    delay = best_delay(ref, dec, most_delay)
    extra = got - len(ref) - delay
    c.check(f"{name}: {got} frames decoded, {delay} of delay at the start (at most {most_delay}) and "
            f"{extra} beyond the track at the end (0 to {most_extra})", True, 0 <= extra <= most_extra)
    snr = snr_db(ref, dec, delay)
    if c.check(f"{name}: has an SNR floor", True, floor is not None):
        c.check(f"{name}: SNR {snr:.1f} dB at least {floor} dB", True, snr >= floor)
    print(f"{name}: {got} frames, delay {delay}, {extra} frames of padding, SNR {snr:.1f} dB")
    return True


def preset_file(player, name, encoder, ext, param, bps, tagtype=0):
    """A preset file beside the add-in in `player` holding one preset, the current one."""
    attrs = " ".join(f"{k}={quoteattr(str(v))}" for k, v in
                     (("name", name), ("encoder", encoder), ("ext", ext), ("param", param), ("bps", bps),
                      ("tagtype", tagtype)))
    with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<zup_cmdline_encoder version="1" current="0">\n'
                f'\t<preset {attrs} />\n</zup_cmdline_encoder>\n')


def zuphost_encode(wine_run, player, track, output, env=None):
    """zuphost.exe encode TRACK OUTPUT in the player folder under Wine: its exit code and what it
    said."""
    command = [wine_run, os.path.join(player, "zuphost.exe"), "encode", "--no-progress", windows_path(track),
               windows_path(output)]
    run = subprocess.run(command, env=dict(os.environ, LC_ALL="en_US.UTF-8", **(env or {})), capture_output=True,
                         text=True, errors="replace")
    return run.returncode, (run.stdout + run.stderr).strip()



def check_not_encoded(c, case, code, said):
    """That zuphost reported the track as not encoded: exit code 1, its words, and no line that says
    it was encoded."""
    c.check(f"{case}: zuphost encode fails", 1, code)
    c.contains(f"{case}: zuphost", "the track was not encoded into", said)
    c.check(f"{case}: no line that says it was encoded", False,
            re.search(r"^encoded \d+ frames", said, re.M) is not None)

# Sample kinds of the WAV files the tests write and read: (format tag, bits, numpy type).
WAV_KINDS = {"pcm16": (1, 16, "<i2"), "pcm24": (1, 24, None), "pcm32": (1, 32, "<i4"), "f32": (3, 32, "<f4"),
             "f64": (3, 64, "<f8")}


def wav_bytes(frames, kind):
    """The sample bytes of `frames` (numpy, frames x channels): integers for PCM, floats for floats."""
    dtype = WAV_KINDS[kind][2]
    if kind == "pcm24":
        v = numpy.asarray(frames, dtype="<i4").reshape(-1)
        return numpy.stack([v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF], axis=1).astype("u1").tobytes()
    return numpy.asarray(frames).astype(dtype).tobytes()


def write_wav(path, frames, rate, kind):
    """A plain WAV file (a WAVEFORMATEX of 16 or 18 bytes, whatever the channel count, which is what
    zuphost reads) of `frames` in `kind`."""
    tag, bits, _ = WAV_KINDS[kind]
    channels = frames.shape[1]
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + (b"\0\0" if tag == 3 else b"")
    data = wav_bytes(frames, kind)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read_wav_chunks(path):
    """(the fmt chunk's fields as a dict, the data chunk's bytes) of a RIFF or RF64 file, any format."""
    with open(path, "rb") as f:
        data = f.read()
    at, fmt, sizes = 12, None, {}
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = at + 8
        if tag == b"ds64":
            sizes["data"] = struct.unpack("<Q", data[body + 8:body + 16])[0]
        elif tag == b"fmt ":
            f = struct.unpack("<HHIIHH", data[body:body + 16])
            fmt = dict(zip(("tag", "channels", "rate", "byte_rate", "align", "bits"), f))
            if fmt["tag"] == 0xFFFE and size >= 40:
                fmt["valid_bits"], fmt["mask"] = struct.unpack("<HI", data[body + 18:body + 24])
                fmt["sub_format"] = struct.unpack("<H", data[body + 24:body + 26])[0]
        elif tag == b"data":
            if size == 0xFFFFFFFF and "data" in sizes:
                size = sizes["data"]
            return fmt, data[body:body + size]
        at = body + size + (size & 1)
    return fmt, b""


def example_preset(index):
    """(encoder, ext, param) of example preset `index` of the release's example file."""
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "zup_clienc.example.xml")
    preset = xml.etree.ElementTree.parse(example).getroot()[index]
    return preset.get("encoder"), preset.get("ext"), preset.get("param")
