#!/usr/bin/env bash
# Installs a build under a scratch folder and checks each program there: it runs and knows
# the project's version; its manual page is in place, misses none of the options of --help
# (where it has a section for them) and draws no complaint from mandoc or groff.
#
# Usage: check_install.sh CMAKE BUILD BINDIR MANDIR VERSION PROGRAM...
# Exit status: 1 on a fault, 77 when all is in place but mandoc or groff is missing.
set -euo pipefail
cmake=$1 build=$2 bindir=$3 mandir=$4 version=$5
shift 5

fault() {
  echo "$1" >&2
  exit 1
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Naming the component keeps the install_manifest.txt of a real installation as it is.
DESTDIR=$stage "$cmake" --install "$build" --component Unspecified

for program in "$@"; do
  binary=$stage$bindir/$program page=$stage$mandir/man1/$program.1
  [ "$("$binary" --version)" = "$program $version" ] || fault "$program: not version $version"
  [ -s "$page" ] || fault "$program: no manual page"
  grep -q '^\.SH OPTIONS' "$page" || continue
  text=$(sed 's/\\-/-/g' "$page")
  for option in $("$binary" --help | grep -oE -- '--[a-z][a-z-]*'); do
    grep -qE -- "$option([^a-z-]|\$)" <<<"$text" || fault "$program.1: $option is missing"
  done
done

type mandoc groff >/dev/null || exit 77
for page in "$stage$mandir"/man1/*; do
  complaints=$(mandoc -T lint "$page" 2>&1 && groff -K utf8 -T utf8 -t -man -ww -z "$page" 2>&1) ||
    fault "$complaints"
  [ -z "$complaints" ] || fault "$complaints"
done
