# A private apt state for fetching Debian source packages: the machine's own apt entries, read as
# deb-src entries. The machine's apt configuration and lists stay as they are. Sourced, not run.
# zup_deb_fetch then fetches and unpacks one source package through it.
#
#   zup_deb_src_apt DIR [--next-suite]
# writes the source list into DIR and sets zup_apt_opts, the options that make apt-get and apt-cache
# use it (an `update` with them comes next). --next-suite gives the entries of the machine's own
# suite the next suite as well, for a source version that only the newer one serves.
zup_deb_src_apt() {
  local dir=$1 codename newer= f
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ "${2:-}" = --next-suite ]; then
    local -A next_suite=([bookworm]=trixie [trixie]=forky)
    newer=${next_suite[$codename]:-}
  fi
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  touch "$dir/parts/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v base="$codename" -v newer="$newer" 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ {
        s = $0
        sub(/Types:[^\n]*/, "Types: deb-src", s)
        if (newer != "" && match(s, "Suites:[^\n]*[ \t]" base "([ \t]|\n|$)")) sub(/Suites:[^\n]*/, "& " newer, s)
        print s
      }' "$f" >"$dir/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v base="$codename" -v newer="$newer" '$1 == "deb" {
        $1 = "deb-src"; print
        for (i = 2; i <= NF; i++) if ($i == base && newer != "") { $i = newer; print; break }
      }' "$f" >>"$dir/parts/sources.list"
  done
  zup_apt_opts=(-o Dir::Etc::SourceList="$dir/parts/sources.list" -o Dir::Etc::SourceParts="$dir/parts"
                -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o APT::Sandbox::User=root)
}

# The Debian revisions of source package $1 whose upstream version starts with $2, oldest first:
# the machine's own suite before the newer one.
zup_deb_versions() {
  apt-cache "${zup_apt_opts[@]}" showsrc "$1" 2>/dev/null |
    awk -v want="$2" '$1 == "Version:" { u = $2; sub(/^[0-9]+:/, "", u); if (index(u, want) == 1) print $2 }' |
    sort -uV
}

#   zup_deb_fetch WORK PACKAGE VERSION
# fetches and unpacks source package PACKAGE of upstream version VERSION into WORK/src/PACKAGE: the
# oldest revision whose files the archive serves, and says which in WORK/sources/PACKAGE.
zup_deb_fetch() {
  local work=$1 package=$2 version=$3 v orig
  mkdir -p "$work/sources" "$work/src"
  for v in $(zup_deb_versions "$package" "$version"); do
    rm -rf "$work/dl/$package" && mkdir -p "$work/dl/$package"
    if (cd "$work/dl/$package" && apt-get "${zup_apt_opts[@]}" -qq source --download-only "$package=$v") >/dev/null 2>&1 &&
       dpkg-source -q -x "$work/dl/$package"/*.dsc "$work/src/$package" >/dev/null 2>&1; then
      # The Debian patches touch Makefile.am files; the shipped Makefile.in files stay the ones to use.
      find "$work/src/$package" -name Makefile.in -exec touch {} +
      echo "$package $v" >"$work/sources/$package"
      return 0
    fi
    echo "the archive lists $package $v but does not serve all of its files"
  done
  # Without Debian's part, the upstream tarball that the archive keeps for it is built as it is.
  for v in $(zup_deb_versions "$package" "$version"); do
    rm -rf "$work/dl/$package" && mkdir -p "$work/dl/$package"
    (cd "$work/dl/$package" && apt-get "${zup_apt_opts[@]}" -qq source --download-only "$package=$v") >/dev/null 2>&1 || true
    orig=("$work/dl/$package"/*.orig.tar.*)
    if [ -f "${orig[0]}" ] && mkdir -p "$work/src/$package" &&
       tar -xf "${orig[0]}" -C "$work/src/$package" --strip-components=1; then
      echo "$package $v (its upstream tarball alone: the archive does not serve Debian's changes)" >"$work/sources/$package"
      return 0
    fi
  done
  echo "no source of $package $version could be fetched from the archive"
  return 1
}
