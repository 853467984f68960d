# A private apt state for fetching Debian source packages: the machine's own apt entries, read as
# deb-src entries. The machine's apt configuration and lists stay as they are. Sourced, not run.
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
