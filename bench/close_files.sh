#!/usr/bin/env bash
# Whether tapeprep reads short files that lie close together, each exactly or with every
# wrong byte inside a place it doubts.
#
# Records TAPES tapes of FILES random binary files each (LEAST to MOST bytes, the sizes and
# bytes fixed by the tape's number and the file's), GAP seconds of silence between them,
# with tapegen: a clean tape, upright, unless KNOBS gives it other tapegen options (the
# tape's number seeds its hiss). Prepares each with `tapeprep --json --extract=DIR` and
# compares each written file, in order, with the one recorded. Prints a line for each file that is wrong and a summary:
#
#   exact tapes      tapes whose files all came back byte for byte, and no more files
#   files            of all files recorded: exact (and of them those called suspect all the
#                    same), wrong, and of the wrong ones those called clean and those with a
#                    wrong (or missing, or extra) byte outside every place in doubt
#
# The exit status is 1 when a wrong byte lies outside the places in doubt or a wrong file
# was called clean, 2 when a measurement failed.
#
# Usage: bench/close_files.sh [TAPES [FILES [LEAST [MOST [GAP]]]]]
#        (default 20 8 5 40 0.4; a tape of 500 files: bench/close_files.sh 1 500 1 40 0.3;
#        files with runs of equal bytes on a worn tape: RUNS=1 KNOBS=... bench/close_files.sh
#        20 8 100 200 0.5)
# Environment: BUILD (build folder with tools/tapegen and prep/tapeprep, default build),
# TAPEPREP (another tapeprep to measure), SEED (seeds the sizes and bytes, default 1),
# KNOBS (more tapegen options, for example a deck of bench/conditions.sh), RUNS (when set,
# every file holds runs of 9 to 19 equal bytes, zeros or ones, each with the sync byte behind
# it, as programs and their data often do: behind a dropout such a run reads as a leader and a
# sync byte; a file of a few bytes may have no room for one), JOBS (tapes at
# once, default 6), KEEP (a folder where each tape that is not exact is kept:
# its files, the recording, the report and what was extracted), TMPDIR. Needs jq.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
tapegen=$build/tools/tapegen
tapeprep=${TAPEPREP:-$build/prep/tapeprep}
tapes=${1:-20} files=${2:-8} least=${3:-5} most=${4:-40} gap=${5:-0.4}
seed=${SEED:-1} jobs=${JOBS:-6} keep=${KEEP:-} knobs=${KNOBS:-} runs=${RUNS:-}
for program in "$tapegen" "$tapeprep"; do
  [ -x "$program" ] || { echo "$0: $program is not built" >&2; exit 2; }
done
command -v jq >/dev/null || { echo "$0: needs jq" >&2; exit 2; }

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-close-files.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A number from LEAST to MOST, fixed by KEY.
size_of() {
  local key=$1 hash
  hash=$(printf '%s' "$key" | sha256sum | cut -c1-8)
  echo $((least + 16#$hash % (most - least + 1)))
}

# COUNT bytes fixed by KEY: random ones, and with RUNS among them runs of equal bytes, each
# followed by the sync byte.
file_of() {
  local key=$1 count=$2 piece=0 hash
  if [ -z "$runs" ]; then payload "$key" "$count"; return; fi
  {
    for ((made = 0; made < count; piece++)); do
      hash=$(printf '%s:run:%d' "$key" "$piece" | sha256sum | cut -c1-8)
      local random=$((10 + 16#${hash:0:4} % 50)) equal=$((9 + 16#${hash:4:2} % 11))
      payload "$key:$piece" "$random"
      head -c "$equal" /dev/zero | if ((16#${hash:6:2} % 2)); then tr '\0' '\377'; else cat; fi
      printf '\xe6'
      made=$((made + random + equal + 1))
    done
  } | head -c "$count"
}

# The bytes of RECORDED that EXTRACTED gets wrong (0-based, a byte that only one of them has
# included) and that no place of SUSPECTS ("byte bytes" lines; 0 bytes: to the end) covers.
outside_places() {
  local recorded=$1 extracted=$2 suspects=$3
  {
    cmp -l "$recorded" "$extracted" 2>/dev/null | awk '{ print $1 - 1 }' || true
    local a b i
    a=$(wc -c <"$recorded") b=$(wc -c <"$extracted")
    for ((i = (a < b ? a : b); i < (a > b ? a : b); i++)); do echo "$i"; done
  } | awk -v places="$suspects" '
    BEGIN { n = split(places, p, "\n"); for (k = 1; k <= n; k++) if (split(p[k], q, " ") == 2) { from[k] = q[1]; count[k] = q[2] } }
    { inside = 0
      for (k in from) if ($1 >= from[k] && (count[k] == 0 || $1 < from[k] + count[k])) inside = 1
      if (!inside) print $1 }'
}

# One tape: writes "exact-tape exact exact-suspect wrong wrong-clean wrong-outside" and a line
# for each file that is wrong.
measure() {
  local tape=$1 dir="$work/$1" i status=0 found
  mkdir -p "$dir/out"
  local recorded=()
  for ((i = 1; i <= files; i++)); do
    file_of "$seed:$tape:$i" "$(size_of "$seed:$tape:$i")" >"$dir/$i.bin"
    recorded+=("$dir/$i.bin")
  done
  # shellcheck disable=SC2086 # the knobs are words
  "$tapegen" --binary --gap="$gap" --seed="$tape" $knobs "${recorded[@]}" "$dir/tape.wav"
  "$tapeprep" --json --extract="$dir/out" "$dir/tape.wav" >"$dir/report.json" 2>/dev/null ||
    status=$?
  [ "$status" -le 3 ] && [ -s "$dir/report.json" ] || { echo "tapeprep failed" >"$dir.result"; return; }
  found=$(jq '.files | length' "$dir/report.json")
  local exact=0 doubted=0 wrong=0 clean=0 outside=0 notes=""
  for ((i = 1; i <= (found > files ? found : files); i++)); do
    local extracted=/dev/null suspects="" verdict=missing
    if ((i <= found)); then
      extracted=$(jq -r ".files[$((i - 1))].extracted" "$dir/report.json")
      verdict=$(jq -r ".files[$((i - 1))].verdict" "$dir/report.json")
      suspects=$(jq -r ".files[$((i - 1))].suspects[] | \"\(.byte) \(.bytes)\"" "$dir/report.json")
    fi
    local original=/dev/null
    ((i <= files)) && original="$dir/$i.bin"
    if ((i <= files && i <= found)) && cmp -s "$original" "$extracted"; then
      exact=$((exact + 1))
      [ "$verdict" = suspect ] && doubted=$((doubted + 1))
      continue
    fi
    wrong=$((wrong + 1))
    [ "$verdict" = clean ] && clean=$((clean + 1))
    local out
    out=$(outside_places "$original" "$extracted" "$suspects" | awk 'NR == 1 { a = $1 } { b = $1 } END { if (NR) printf "%d-%d (%d bytes)", a, b, NR }')
    [ -n "$out" ] && outside=$((outside + 1))
    notes+="  tape $tape file $i: $verdict, $(jq -r ".files[$((i - 1))] // {} | \"\(.way // \"-\") inverted=\(.inverted // \"-\")\"" "$dir/report.json"), places $(tr '\n' ',' <<<"$suspects")${out:+ wrong outside: $out}"$'\n'
  done
  echo "$((wrong == 0)) $exact $doubted $wrong $clean $outside" >"$dir.result"
  printf '%s' "$notes" >>"$dir.result"
  if [ -n "$keep" ] && ((wrong > 0)); then mv "$dir" "$keep/tape-$tape"; else rm -r "$dir"; fi
}

export -f payload size_of file_of outside_places measure
[ -z "$keep" ] || { mkdir -p "$keep" && keep=$(cd "$keep" && pwd); }
export tapegen tapeprep work files least most gap seed keep knobs runs
seq "$tapes" | xargs -P "$jobs" -I{} bash -ec 'measure {}' || exit 2

if grep -l "tapeprep failed" "$work"/*.result >/dev/null 2>&1; then
  echo "$0: tapeprep failed on a tape" >&2
  exit 2
fi
for ((t = 1; t <= tapes; t++)); do tail -n +2 "$work/$t.result"; done
head -qn1 "$work"/*.result | awk -v tapes="$tapes" -v files="$files" '
  { exactTapes += $1; exact += $2; doubted += $3; wrong += $4; clean += $5; outside += $6 }
  END {
    printf "exact tapes %d/%d; files %d exact (%d of them suspect), %d wrong, %d of them called clean, %d with a wrong byte outside the places in doubt\n", exactTapes, tapes, exact, doubted, wrong, clean, outside
    exit (clean + outside > 0)
  }'
