# Shared by the scripts: where things live. Sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/wine-session.sh"
tools=$zup_tools
build=${ZUP_BUILD:-$root/build}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine converts the command lines it is given by the locale's character set: without a UTF-8
# locale (a bare environment has none) the tags that scripts/run passes reach zuphost garbled.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
export WINEARCH=win32
export ZUP_FFMPEG=$tools/ffmpeg/ffmpeg.exe
export ZUP_ENCODERS=$tools/encoders

# Windows paths for Wine (which maps / to Z:), without asking a running Wine.
win() { printf 'Z:%s' "${1//\//\\}"; }

ensure_setup() {
  if ! command -v i686-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
     ! command -v Xvfb >/dev/null || ! /usr/bin/python3 -c 'import markdown' 2>/dev/null ||
     [ ! -f "$ZUP_FFMPEG" ] || [ ! -f "$zup_wine_template/$zup_prefix_mark" ] ||
     ! "$root/scripts/build-encoders" --check || ! "$root/scripts/build-taglib" --check ||
     { [ "$(id -u)" -eq 0 ] && ! id "$zup_wine_user" >/dev/null 2>&1; }; then
    "$root/scripts/setup"
  fi
}

# The options every configuration of the tree takes: the cross compiler, TagLib's cached build.
zup_cmake_options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
                   -DZUP_TAGLIB_DIR="$zup_taglib")

build_all() {
  cmake -S "$root" -B "$build" "${zup_cmake_options[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)"
}

# A Wine session of the script's own (scripts/wine-session.sh): a private copy of the prepared prefix
# and a display, with a wineserver that stays up between its wine calls; it ends with the script.
# Cleanups of the script's own go through zup_at_exit.
use_fresh_prefix() {
  zup_wine_session copy persistent
}
