# Where the tools live and how a Wine session is made, for ctest (cmake/wine-run), the scripts and
# the benchmarks alike. Sourced, not run.

# The tools cache (ffmpeg.exe, the built encoders, the prepared Wine prefix), shared by everyone
# who builds on this machine.
zup_tools=${ZUP_TOOLS:-$HOME/.cache/zup_clienc}
zup_wine_template=${ZUP_WINE_TEMPLATE:-$zup_tools/wineprefix}
# TagLib, cross-built by scripts/build-taglib and linked into the add-in and the stand-in.
zup_taglib=$zup_tools/taglib
# scripts/wine-prefix leaves this file in the prepared prefix once it is set up; a new name there
# makes every machine set its prefix up again.
zup_prefix_mark=.zup-ready-2
# The user a session runs its programs as when ZUP_WINE_AS_USER is set and the caller is root: Wine
# run as root writes read-only files all the same, so a test of what only root may do runs as this
# user (scripts/setup creates it).
zup_wine_user=zup-wine

# What runs when the script ends, last added first. A script that set a trap on EXIT of its own
# would drop the others (and leak a prefix or a display), so every cleanup is added here.
zup_exit_steps=()
zup_at_exit() {
  zup_exit_steps+=("$1")
  trap zup_run_exit_steps EXIT
}
zup_run_exit_steps() {
  local i
  for ((i = ${#zup_exit_steps[@]} - 1; i >= 0; i--)); do
    eval "${zup_exit_steps[i]}" || true
  done
}

# Starts a Wine session of this script's own and exports WINEPREFIX and DISPLAY for it; the session
# ends when the script does. Its prefix is made from the prepared one: `link` hard-links the files
# (quick; for programs that only add files, as the tests do) but copies the registry files, which
# Wine rewrites in place; `copy` copies everything, for scripts that may change anything. With
# `persistent` the wineserver stays up between the script's wine calls. Windows, message boxes and
# focus belong to this session alone, whatever runs beside it. With ZUP_WINE_AS_USER set, a root
# caller's session belongs to $zup_wine_user: run its programs through zup_in_session.
zup_wine_session() {
  local how=$1 persistent=${2:-} work prefix f
  work=$(mktemp -d /tmp/zup-wine.XXXXXX)
  prefix=$work/prefix
  zup_at_exit "rm -rf '$work'"
  if [ "$how" = link ]; then
    cp -al "$zup_wine_template" "$prefix"
    for f in system.reg user.reg userdef.reg; do
      rm -f "$prefix/$f"
      cp "$zup_wine_template/$f" "$prefix/$f"
    done
  else
    cp -a "$zup_wine_template" "$prefix"
  fi
  zup_session_user=
  if [ -n "${ZUP_WINE_AS_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
    zup_session_for_user "$work" "$how"
  fi

  # Started from a subshell, so that the display is no job of the script's: a `wait` there waits
  # only for the script's own programs.
  (Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
   echo $! >"$work/xvfb.pid")
  zup_at_exit "kill \$(cat '$work/xvfb.pid') 2>/dev/null"
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display") WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
  zup_at_exit "zup_in_session env WINEPREFIX='$prefix' wineserver -k >/dev/null 2>&1"

  if [ -n "$persistent" ]; then
    zup_in_session wineserver -p </dev/null >/dev/null 2>&1 || true
  fi
  # The first program of a session starts Wine's own service processes, which inherit its standard
  # handles and outlive it; whoever reads the script's output would then wait for their copy of it.
  # Booting the session here, with other handles, keeps them out.
  zup_in_session wine wineboot </dev/null >/dev/null 2>&1 || true
}

# Hands the session in `work` to $zup_wine_user. Wine wants its prefix owned by whoever runs it; the
# prepared prefix is root's, and so are the profile folders (Desktop, Documents, ...) that link to
# the home of whoever prepared it, which no one else may enter: they link to a home of the session's own instead. In a
# linked prefix only the folders and the registry change hands, so the shared files stay read-only
# for the user, as the prepared prefix must stay unchanged.
zup_session_for_user() {
  local work=$1 how=$2 prefix=$1/prefix
  if ! id "$zup_wine_user" >/dev/null 2>&1; then
    echo "wine-session: there is no user $zup_wine_user to run Wine as; run scripts/setup" >&2
    exit 1
  fi
  zup_session_user=$zup_wine_user
  zup_session_home=$work/home
  # The user runs programs of the build and reads files of the checkout, wherever they lie: a folder
  # on the way that only root may enter (mktemp -d makes them so) gets search permission for others,
  # and nothing more (they may pass through it, not list or read it).
  zup_searchable_for_user "$PWD" "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  mkdir "$zup_session_home"
  chmod 755 "$work"
  find "$prefix/drive_c/users" -maxdepth 2 -type l \( -lname "$HOME" -o -lname "$HOME/*" \) \
    -exec ln -sfn "$zup_session_home" {} \;
  # Where the wineserver of root's sessions keeps its socket: each user's server writes its own.
  rm -f "$prefix/wineserver"
  if [ "$how" = link ]; then
    find "$prefix" -type d -exec chown "$zup_wine_user:" {} +
    chown "$zup_wine_user:" "$prefix"/*.reg
  else
    chown -R "$zup_wine_user:" "$prefix"
  fi
  chown "$zup_wine_user:" "$zup_session_home"
}

# Gives others search permission on every folder from each PATH up to / that $zup_wine_user cannot
# pass through.
zup_searchable_for_user() {
  local dir
  for dir in "$@"; do
    while [ -n "$dir" ] && [ "$dir" != / ]; do
      if ! setpriv --reuid="$zup_wine_user" --regid="$zup_wine_user" --clear-groups test -x "$dir"; then
        chmod o+x "$dir"
      fi
      dir=$(dirname "$dir")
    done
  done
}

# Runs a command of the session: as the session's user when it has one, else as the caller.
zup_in_session() {
  if [ -n "${zup_session_user:-}" ]; then
    # Wine names the profile folder after $USER, and the prepared prefix's registry names root's.
    setpriv --reuid="$zup_session_user" --regid="$zup_session_user" --clear-groups \
      env HOME="$zup_session_home" USER=root LOGNAME=root "$@"
  else
    "$@"
  fi
}
