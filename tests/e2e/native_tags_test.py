#!/usr/bin/python3
"""The native tag type with each container's real encoder, run through zuphost.exe as a user runs
it: a preset file beside the add-in naming the encoder (the one scripts/setup builds, or ffmpeg.exe),
a generated track with Latin, CJK and emoji tags and a name that no format has a field for, encoded
once with tagtype 0 and once with the native type. From the Linux side: mutagen reads every value
back from the container's own tags, the encoder's own fields are still there, the container's
checker (flac -t, ogginfo, opusinfo) takes the file, and Debian's decoder gets the same samples, bit
for bit, from the tagged file as from the untagged one (and, for the lossless ones, the track's).

A failure case runs the same preset where the tags cannot be written: zuphost then exits with 3
(encoded, the tags not written) with the add-in's report of why, and the file is byte for byte the
one the encoder wrote, with nothing left beside it.
  full_disk   the destination's folder is a file system of its own with room for the encoded file
              but not for the tagged copy (a tmpfs in a mount namespace of the test's own; skipped
              when the system allows the test no such namespace)
  read_only   the encoder's run marks its file read-only (cmd.exe runs flac.exe, then attrib +r),
              and the player runs as a user other than root (cmake/wine-run's ZUP_WINE_AS_USER):
              Wine run as root writes read-only files all the same

usage: native_tags_test.py BIN_DIR WINE_RUN CASE"""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (NATIVE, RATE, SKIPPED, Checker, check_tags, check_valid, decode, encoder_program,
                         make_track, player_folder, read_wav, windows_path, xml_attribute)

SECONDS = 20
TAGS = [("Title", "Grüße aus Köln – Café"), ("Artist", "夜空の合唱団"), ("Album", "Roadtrip 🌙🚗 Mixtape"),
        ("Occasion", "Sonntag 🌞 日曜日")]
# mpcenc reads its arguments in the ANSI code page; the others take any name.
UNICODE_NAME, ANSI_NAME = "曲 01 – Grüße", "Track 01 – Grüße"
FFMPEG = "-hide_banner -loglevel error -y -f wav -i - -fflags +bitexact -flags:a +bitexact "

# Each container with its encoder: the program, its extension, its parameters, and Debian's decoder
# (source, WAV file to write) of the result.
FORMATS = {
    "flac": ("flac.exe", "flac", '--silent - -o "%d"', lambda s, d: ["flac", "-s", "-d", "-o", d, s]),
    "ogg_flac": ("flac.exe", "oga", '--silent --ogg - -o "%d"', lambda s, d: ["flac", "-s", "-d", "--ogg", "-o", d, s]),
    "vorbis": ("oggenc.exe", "ogg", '-Q - -o "%d"', lambda s, d: ["oggdec", "-Q", "-o", d, s]),
    "opus": ("opusenc.exe", "opus", '--quiet - "%d"', lambda s, d: ["opusdec", "--quiet", "--rate", str(RATE), s, d]),
    "aac": ("ffmpeg.exe", "m4a", FFMPEG + '-c:a aac -b:a 160k "%d"', lambda s, d: ["faad", "-q", "-o", d, s]),
    "mp3": ("lame.exe", "mp3", '--quiet -V 2 - "%d"', lambda s, d: ["mpg123", "-q", "-w", d, s]),
    "mpc": ("mpcenc.exe", "mpc", '--silent --quality 5 - "%d"', lambda s, d: ["mpcdec", s, d]),
    "wavpack": ("ffmpeg.exe", "wv", FFMPEG + '-c:a wavpack "%d"', lambda s, d: ["wvunpack", "-q", "-y", s, "-o", d]),
}
LOSSLESS = {"flac", "ogg_flac", "wavpack"}
FAILURES = {"full_disk": "flac", "read_only": "flac"}


class Player:
    """zuphost.exe with the add-in and the tagging library, and the encoder beside them."""

    def __init__(self, folder, bin_dir, wine_run, encoder, fmt):
        self.folder = player_folder(folder, bin_dir)
        self.wine_run = wine_run
        self.program, self.ext, self.param, _ = FORMATS[fmt]
        shutil.copy(encoder, os.path.join(self.folder, self.program))

    def command(self, track, output, tagtype, encoder=None, param=None):
        """The zuphost command line that encodes `track` into `output` with the preset of `tagtype`
        (and another encoder and parameters, if given)."""
        with open(os.path.join(self.folder, "zup_clienc.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<zup_cmdline_encoder version="1" current="0">\n'
                    f'<preset name="native" encoder="{encoder or self.program}" ext="{self.ext}" '
                    f'param="{xml_attribute(param or self.param)}" bps="16" tagtype="{tagtype}"/>\n'
                    '</zup_cmdline_encoder>\n')
        command = [self.wine_run, os.path.join(self.folder, "zuphost.exe"), "encode", "--no-progress",
                   windows_path(track), windows_path(output)]
        for key, value in TAGS:
            command += ["--tag", f"{key}={value}"]
        return command

    def encode(self, track, output, tagtype):
        """(exit code, what zuphost said, the encoded file's path)."""
        run = subprocess.run(self.command(track, output, tagtype), env=dict(os.environ, LC_ALL="en_US.UTF-8"),
                             capture_output=True, text=True, errors="replace")
        return run.returncode, (run.stdout + run.stderr).strip(), f"{output}.{self.ext}"


def samples(c, name, decoder, path, folder):
    """The samples that Debian's decoder makes of `path`, or None."""
    wav = os.path.join(folder, os.path.basename(path) + ".wav")
    rc, said = decode(decoder(path, wav))
    if not c.check(f"{name}: {decoder(path, wav)[0]} decodes {os.path.basename(path)}", 0, rc):
        print(said)
        return None
    return read_wav(wav)


def own_fields(path):
    """The container's own fields as mutagen reads them: {key: [text, ...]}."""
    import mutagen
    tags = mutagen.File(path).tags
    return {} if tags is None else {k: [str(v) for v in (vs if isinstance(vs, list) else [vs])] for k, vs in tags.items()}


def check_format(c, fmt, player, track, folder):
    name = fmt
    output = os.path.join(folder, ANSI_NAME if fmt == "mpc" else UNICODE_NAME)
    rc, said, untagged = player.encode(track, output + " untagged", 0)
    if not c.check(f"{name}: zuphost encodes with tagtype 0", 0, rc):
        print(said)
        return
    rc, said, tagged = player.encode(track, output, NATIVE)
    if not c.check(f"{name}: zuphost encodes with the native tags", 0, rc):
        print(said)
        return
    check_tags(c, f"{name} untagged", untagged, 0, [])
    check_tags(c, name, tagged, NATIVE, TAGS)
    before, after = own_fields(untagged), own_fields(tagged)
    for key, values in before.items():
        c.check(f"{name}: the encoder's own {key}", values, after.get(key))
    check_valid(c, name, tagged, NATIVE)
    decoder = FORMATS[fmt][3]
    plain, with_tags = samples(c, name, decoder, untagged, folder), samples(c, name, decoder, tagged, folder)
    if plain is not None and with_tags is not None:
        c.check(f"{name}: the same samples as before tagging, bit for bit", True, plain == with_tags)
        print(f"{name}: {len(with_tags[3]) // 4} frames decoded from each; {os.path.getsize(untagged)} bytes "
              f"untagged, {os.path.getsize(tagged)} tagged")
        if fmt in LOSSLESS:
            c.check(f"{name}: exactly the track's samples", read_wav(track)[3], with_tags[3])


def in_mount_namespace(script, *args):
    """`script` (sh) run in a mount namespace of its own, where it may mount; None when the system
    gives the test none (neither as root nor as a user namespace's root)."""
    for unshare in (["unshare", "--mount", "--propagation", "private"],
                    ["unshare", "--user", "--map-root-user", "--mount", "--propagation", "private"]):
        probe = subprocess.run(unshare + ["sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"], capture_output=True)
        if probe.returncode == 0:
            return subprocess.run(unshare + ["sh", "-c", script, "sh", *args], capture_output=True, text=True,
                                  errors="replace")
    return None


def check_full_disk(c, fmt, player, track, folder):
    name = f"{fmt}, full disk"
    rc, said, reference = player.encode(track, os.path.join(folder, "reference"), 0)
    if not c.check(f"{name}: zuphost encodes with tagtype 0", 0, rc):
        print(said)
        return None
    size = os.path.getsize(reference)
    # Room for the encoded file and half of it again: not for a tagged copy beside it.
    room = (size + size // 2) // 4096 * 4096
    disk, kept = os.path.join(folder, "disk"), os.path.join(folder, "kept")
    os.makedirs(disk)
    os.makedirs(kept)
    output = os.path.join(disk, UNICODE_NAME)
    script = ('mount -t tmpfs -o size="$1" tmpfs "$2" || exit 99; shift 3; "$@"; rc=$?; '
              f'cp -a {disk!r}/. {kept!r}/; exit $rc')
    run = in_mount_namespace(script, str(room), disk, "--", *player.command(track, output, NATIVE))
    if run is None:
        return "the system gives the test no mount namespace to make a small file system in"
    if not c.check(f"{name}: zuphost says the track is encoded but the tags could not be written", 3, run.returncode):
        print(run.stdout, run.stderr)
    c.contains(f"{name}: zuphost", "the tags could not be written", run.stdout + run.stderr)
    c.contains(f"{name}: the add-in's report", "the tagged copy cannot be written: ", run.stderr)
    c.contains(f"{name}: the add-in's report", "(error 112)", run.stderr)
    left = sorted(os.listdir(kept))
    ext = FORMATS[fmt][1]
    c.check(f"{name}: only the encoded file is on the full disk", [f"{UNICODE_NAME}.{ext}"], left)
    result = os.path.join(kept, f"{UNICODE_NAME}.{ext}")
    if os.path.isfile(result):
        c.check(f"{name}: the file is byte for byte as the encoder wrote it", open(reference, "rb").read(),
                open(result, "rb").read())
        check_valid(c, name, result, 0)
    return None


def check_read_only(c, fmt, player, track, folder):
    name = f"{fmt}, read-only"
    rc, said, reference = player.encode(track, os.path.join(folder, "reference"), 0)
    if not c.check(f"{name}: zuphost encodes with tagtype 0", 0, rc):
        print(said)
        return None
    if os.geteuid() == 0 and subprocess.run(["id", "zup-wine"], capture_output=True).returncode != 0:
        c.check(f"{name}: the user zup-wine that scripts/setup creates", True, False)
        return None
    # The other user's programs write into the test's folder and read the player's.
    for f in (folder, player.folder):
        os.chmod(f, 0o777)
    output = os.path.join(folder, UNICODE_NAME)
    # The encoder is found on the PATH: the first word of what cmd runs stays unquoted.
    program, _, param, _ = FORMATS[fmt]
    command = player.command(track, output, NATIVE, "cmd.exe", f'/c {program} {param} && attrib +r "%d"')
    env = dict(os.environ, LC_ALL="en_US.UTF-8", ZUP_WINE_AS_USER="1", WINEPATH=windows_path(player.folder))
    run = subprocess.run(command, env=env, capture_output=True, text=True, errors="replace")
    said = run.stdout + run.stderr
    if not c.check(f"{name}: zuphost says the track is encoded but the tags could not be written", 3, run.returncode):
        print(said)
    c.contains(f"{name}: zuphost", "the tags could not be written", said)
    c.contains(f"{name}: the add-in's report", "the file cannot be opened for writing: ", run.stderr)
    c.contains(f"{name}: the add-in's report", "(error 5)", run.stderr)
    ext = FORMATS[fmt][1]
    result = f"{output}.{ext}"
    c.check(f"{name}: nothing but the encoded file is added beside the track",
            sorted([os.path.basename(result), "player", os.path.basename(reference), "track.wav"]),
            sorted(os.listdir(folder)))
    if os.path.isfile(result):
        c.check(f"{name}: the encoder's run left the file read-only", 0, os.stat(result).st_mode & 0o222)
        c.check(f"{name}: the file is byte for byte as the encoder wrote it", open(reference, "rb").read(),
                open(result, "rb").read())
    return None


def main():
    bin_dir, wine_run, case = sys.argv[1], sys.argv[2], sys.argv[3]
    fmt = FAILURES.get(case, case)
    program = FORMATS[fmt][0]
    encoder, why = encoder_program(program)
    if encoder is None:
        print(f"FAILED {case}: no {program}: {why}")
        return 1
    decoder = FORMATS[fmt][3]("in", "out")[0]
    if not shutil.which(decoder):
        print(f"SKIPPED {case}: Debian's {decoder} is missing (scripts/setup installs it)")
        return SKIPPED
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-native.") as folder:
        player = Player(folder, bin_dir, wine_run, encoder, fmt)
        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        if case in FAILURES:
            skipped = {"full_disk": check_full_disk, "read_only": check_read_only}[case](c, fmt, player, track, folder)
            if skipped:
                print(f"SKIPPED {case}: {skipped}")
                return SKIPPED
        else:
            check_format(c, fmt, player, track, folder)
    print(f"{case}: {c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
