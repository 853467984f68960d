#!/usr/bin/python3
"""What a user meets with real encoders when a command line is unusual or a run fails, through
zuphost.exe under Wine and checked from the Linux side:

- a quoted program path without a space after it still gets its first option (lame);
- file mode takes a destination whose name holds "%d" (ffmpeg);
- an encoder that rejects an option, or stops reading before the end of the track, fails the run:
  exit code 1, the file that was at the destination before is back as it was, and the add-in's
  report names the command line, the exit code and the encoder's own last words (lame, ffmpeg);
- so does one that reads the whole track, exits with 0 and writes less of it (ffmpeg told to keep
  one second, in file mode): the report names both lengths; and a FLAC file that holds other samples
  than the track's (one sample changed, made by Debian's flac and copied there by the test encoder):
  the report names both MD5s, while the same file made of the track itself is taken;
- a track that is encoded replaces the old file and leaves no backup behind.

usage: run_failures_test.py BIN_DIR WINE_RUN"""
import os
import subprocess
import sys
import tempfile
import wave

from e2e_support import Checker, decode, encoder_program, make_track, player_folder, read_wav, windows_path

SECONDS = 5
OLD = b"the file that was here before the run"


def xml_attribute(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")


def preset_file(encoder, ext, param):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\n'
            '<zup_cmdline_encoder version="1" current="0">\n'
            f'\t<preset name="case" encoder="{xml_attribute(encoder)}" ext="{ext}" param="{xml_attribute(param)}"'
            ' bps="16" tagtype="0" />\n</zup_cmdline_encoder>\n')


def encode(wine_run, player, track, output):
    run = subprocess.run([wine_run, os.path.join(player, "zuphost.exe"), "--no-dialogs", "encode", "--no-progress",
                          windows_path(track), windows_path(output)],
                         env=dict(os.environ, LC_ALL="en_US.UTF-8"), capture_output=True, text=True,
                         errors="replace")
    return run.returncode, run.stdout + run.stderr


def frames_in(c, name, path, decoder, folder):
    """Frames of `path` as Debian's decoder reads them, or None."""
    decoded = os.path.join(folder, "decoded.wav")
    rc, said = decode(decoder(path, decoded))
    if not c.check(f"{name}: {decoder(path, decoded)[0]} decodes it", 0, rc):
        print(said)
        return None
    with open(decoded, "rb") as f:
        return (len(f.read()) - 44) // 4


def flac_of(track, folder, name, change_one_sample):
    """A FLAC file of `track` made by Debian's flac, with one sample's lowest bit changed or not."""
    channels, rate, width, pcm = read_wav(track)
    if change_one_sample:
        pcm = bytearray(pcm)
        pcm[len(pcm) // 2 & ~1] ^= 1
    source = os.path.join(folder, name + ".wav")
    with wave.open(source, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes(pcm))
    flac = os.path.join(folder, name + ".flac")
    subprocess.run(["flac", "-s", "-f", "-o", flac, source], check=True)
    return flac


def main():
    bin_dir, wine_run = sys.argv[1], sys.argv[2]
    found = {program: encoder_program(program) for program in ("ffmpeg.exe", "lame.exe")}
    for program, (path, why) in found.items():
        if path is None:
            print(f"FAILED: no {program}: {why}")
            return 1
    ffmpeg, lame = found["ffmpeg.exe"][0], found["lame.exe"][0]
    quiet = "-hide_banner -loglevel error -y"
    mp3 = lambda src, dst: ["mpg123", "-q", "-w", dst, src]  # noqa: E731
    flac = lambda src, dst: ["flac", "-s", "-d", "-f", "-o", dst, src]  # noqa: E731
    # (what, program field, ext, param, output name, encoded, the report's words, decoder)
    cases = [
        ("a quoted program path without a space", f'"{windows_path(lame)}"', "mp3", '-V 2 - "%d"', "track",
         True, [], mp3),
        ("file mode and a destination holding %d", windows_path(ffmpeg), "flac",
         f'{quiet} -i "%s" -c:a flac "%d"', "track %d 50%", True, [], flac),
        ("lame rejects an option", windows_path(lame), "mp3", '--no-such-option -V 2 - "%d"', "track", False,
         ["the encoder exited with code 1", "  exit code: 1\n", "unrecognized option --no-such-option"], None),
        ("ffmpeg stops reading after a second", windows_path(ffmpeg), "flac", f'{quiet} -f wav -i - -t 1 -c:a flac "%d"',
         "track", False, ["the encoder did not take the whole track"], None),
    ]
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-failures.") as folder:
        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        # The test encoder reads the whole track and copies a FLAC file made beside it to the destination.
        copier = windows_path(os.path.join(bin_dir, "zup_test_encoder.exe"))
        copy_in = lambda flac: f'--read-stdin "{windows_path(os.path.join(folder, "input.wav"))}" --copy "{windows_path(flac)}" "%d"'  # noqa: E731
        same, changed = flac_of(track, folder, "same", False), flac_of(track, folder, "changed", True)
        sent = f"the add-in sent {44100 * SECONDS} frames at 44100 Hz ({SECONDS}.000 s)"
        cases += [
            ("ffmpeg keeps one second of the temporary file", windows_path(ffmpeg), "flac",
             f'{quiet} -i "%s" -t 1 -c:a flac "%d"', "track", False,
             ["the file the encoder wrote is shorter than the track: its FLAC headers state 44100 frames at 44100 Hz "
              "(1.000 s), " + sent, "  exit code: 0\n"], None),
            ("ffmpeg keeps one second of MP3", windows_path(ffmpeg), "mp3",
             f'{quiet} -i "%s" -t 1 -c:a libmp3lame "%d"', "track", False,
             ["the file the encoder wrote is shorter than the track: its MP3 headers state 44100 frames", sent], None),
            ("a FLAC file of the track copied in", copier, "flac", copy_in(same), "track", True, [], flac),
            ("a FLAC file of other samples copied in", copier, "flac", copy_in(changed), "track", False,
             ["the samples in the file the encoder wrote are not those of the track: the MD5 in its FLAC header is",
              f"that of the {44100 * SECONDS} frames the add-in sent is"], None),
        ]
        for name, encoder, ext, param, stem, encoded, says, decoder in cases:
            player = player_folder(os.path.join(folder, str(len(os.listdir(folder)))), bin_dir)
            with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
                f.write(preset_file(encoder, ext, param))
            output = os.path.join(player, f"{stem}.{ext}")
            with open(output, "wb") as f:
                f.write(OLD)
            code, said = encode(wine_run, player, track, output)
            if not c.check(f"{name}: exit code", 0 if encoded else 1, code):
                print(said)
            c.check(f"{name}: no backup left", [], [f for f in os.listdir(player) if "_zup_" in f])
            if encoded:
                frames = frames_in(c, name, output, decoder, folder)
                c.check(f"{name}: the track's frames", 44100 * SECONDS, frames)
            else:
                with open(output, "rb") as f:
                    c.check(f"{name}: the old file", OLD, f.read())
                for words in ["zup_clienc: the track was not encoded into", "  command line: "] + says:
                    c.contains(f"{name}: zuphost", words, said)
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
