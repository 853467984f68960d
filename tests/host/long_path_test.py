"""zuphost.exe in a folder whose path is longer than MAX_PATH finds the add-in and the tagging
library beside itself: a path cut at MAX_PATH names a file in some other folder. Run from the
Linux side, since Windows programs cannot start a program from such a path."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from checks import Checker  # noqa: E402


def main():
    bin_dir, wine_run = sys.argv[1], sys.argv[2]
    c = Checker()
    with tempfile.TemporaryDirectory(prefix="zup-long-") as root:
        folder = root
        n = 0
        while len("Z:" + folder) < 400:
            n += 1
            folder = os.path.join(folder, f"very-long-folder-name-{n:02}")
        os.makedirs(folder)
        for f in ("zuphost.exe", "zup_clienc.dll", "zupctrl.dll"):
            shutil.copy(os.path.join(bin_dir, f), folder)
        run = subprocess.run([wine_run, os.path.join(folder, "zuphost.exe"), "info"], capture_output=True,
                             text=True, errors="replace")
        said = run.stdout + run.stderr
        c.check("exit code of zuphost info", 0, run.returncode)
        c.contains("zuphost info", "encoder class: CommandLine Encoder v1.0", said)
        c.contains("zuphost info", "add-in: zup_clienc ", said)
    print(f"{c.passed} checks passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
