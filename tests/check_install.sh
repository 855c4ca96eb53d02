#!/usr/bin/env bash
# Installs a build under a scratch folder and checks each program there: it runs and knows
# the project's version; its manual page is in place, misses none of the options of --help
# (where it has a section for them) and draws no complaint from mandoc or groff. The README
# and every document of docs/ are installed as they are in SOURCE, and each link between
# them leads to a document that is installed.
#
# Usage: check_install.sh CMAKE BUILD BINDIR MANDIR DOCDIR SOURCE VERSION PROGRAM...
# Exit status: 1 on a fault, 77 when all is in place but mandoc or groff is missing.
set -euo pipefail
cmake=$1 build=$2 bindir=$3 mandir=$4 docdir=$5 source=$6 version=$7
shift 7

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

cd "$source"
for document in README.md docs/*.md; do
  cmp -s "$document" "$stage$docdir/$document" || fault "$document: not installed as it is"
done
cd "$stage$docdir"
for document in README.md docs/*.md; do
  # Each link that leads to no place of its own: a file beside it, before any #anchor.
  for link in $(grep -oE '\]\([^)]+\)' "$document" | sed -E 's/^\]\(//; s/\)$//; s/#.*//'); do
    case $link in *://* | '') continue ;; esac
    [ -e "$(dirname "$document")/$link" ] || fault "$document: its link to $link leads nowhere"
  done
done

type mandoc groff >/dev/null || exit 77
for page in "$stage$mandir"/man1/*; do
  complaints=$(mandoc -T lint "$page" 2>&1 && groff -K utf8 -T utf8 -t -man -ww -z "$page" 2>&1) ||
    fault "$complaints"
  [ -z "$complaints" ] || fault "$complaints"
done
