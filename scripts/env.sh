# Shared by the scripts: where things live. Sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=${ZUP_TOOLS:-$HOME/.cache/zup_clienc}
build=${ZUP_BUILD:-$root/build}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32
export ZUP_FFMPEG=$tools/ffmpeg/ffmpeg.exe
export ZUP_ENCODERS=$tools/encoders

ensure_setup() {
  if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
     ! command -v xvfb-run >/dev/null || [ ! -f "$ZUP_FFMPEG" ] || [ ! -f "$tools/wineprefix/.zup-ready-2" ] ||
     ! "$root/scripts/build-encoders" --check; then
    "$root/scripts/setup"
  fi
}

build_all() {
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

# A private copy of the prepared Wine prefix for one run, removed when the script ends.
use_fresh_prefix() {
  WINEPREFIX=$(mktemp -d /tmp/zup-wine.XXXXXX)
  export WINEPREFIX
  cp -a "$tools/wineprefix/." "$WINEPREFIX/"
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  wineserver -p >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}
