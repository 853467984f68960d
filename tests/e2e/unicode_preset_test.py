#!/usr/bin/python3
"""A preset written in characters that no ANSI code page holds, run end to end: its program lies in a
folder named outside the code page, and its parameters name the output file outside it too. lame
(built with its wide entry point) receives the command line in UTF-16 and writes exactly that file;
`zuphost presets` lists every field whole. Run under code page 1252 or 936 (LC_ALL).

usage: unicode_preset_test.py BIN_DIR WINE_RUN LOCALE"""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import Checker, check_audio, encoder_program, make_track, player_folder, windows_path, xml_attribute

SECONDS = 5
# Latin, CJK and an emoji: neither code page spells all of them.
MIXED = "Grüße 曲 🎵"
MP3 = (lambda src, dst: ["mpg123", "-q", "-w", dst, src], 0, 0)


def main():
    bin_dir, wine_run, locale = sys.argv[1], sys.argv[2], sys.argv[3]
    lame, why = encoder_program("lame.exe")
    if lame is None:
        print("FAILED: " + why)
        return 1
    c = Checker()
    env = dict(os.environ, LC_ALL=locale)
    with tempfile.TemporaryDirectory(prefix="zup-unicode.") as folder:
        player = player_folder(folder, bin_dir)
        tools = os.path.join(folder, f"{MIXED} tools")
        os.makedirs(tools)
        shutil.copy(lame, tools)
        program = windows_path(os.path.join(tools, "lame.exe"))
        written = os.path.join(folder, f"{MIXED} out.mp3")
        param = f'--quiet -b 128 - "{windows_path(written)}"'
        name = f"{MIXED} lame"
        with open(os.path.join(player, "zup_clienc.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<zup_cmdline_encoder version="1" current="0">\n'
                    f'  <preset name="{xml_attribute(name)}" encoder="{xml_attribute(program)}" ext="mp3" '
                    f'param="{xml_attribute(param)}" bps="16" tagtype="0"/>\n</zup_cmdline_encoder>\n')

        listing = subprocess.run([wine_run, os.path.join(player, "zuphost.exe"), "presets"], env=env,
                                 capture_output=True)
        out = listing.stdout.decode("utf-8", errors="replace")
        c.check("zuphost presets exit code", 0, listing.returncode)
        for field in (f"*  0  {name}\n", f"encoder {program}, ext mp3", f"param   {param}\n"):
            c.contains("zuphost presets", field, out)

        track = os.path.join(folder, "track.wav")
        make_track(track, SECONDS)
        run = subprocess.run([wine_run, os.path.join(player, "zuphost.exe"), "encode", "--no-progress",
                              windows_path(track), windows_path(os.path.join(folder, "ignored"))],
                             env=env, capture_output=True, text=True, errors="replace")
        if not c.check("zuphost encode exit code", 0, run.returncode):
            print((run.stdout + run.stderr).strip())
        if c.check(f"lame wrote the file its parameters name, {os.path.basename(written)}", True,
                   os.path.isfile(written)):
            check_audio(c, "the file lame wrote", written, MP3, False, 16, track, folder)
        else:
            print("the folder holds:", sorted(os.listdir(folder)))
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
