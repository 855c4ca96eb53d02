#!/usr/bin/env bash
# Whether tapeprep reads short files that lie close together, each exactly or with every
# wrong byte inside a place it doubts.
#
# Records TAPES tapes of FILES random binary files each (LEAST to MOST bytes, the sizes and
# bytes fixed by the tape's number and the file's), GAP seconds of silence between them,
# with tapegen: a clean tape, upright, unless KNOBS gives it other tapegen options (the
# tape's number seeds its hiss). Prepares each with `tapeprep --json --extract=DIR` and
# matches each file it wrote to the recorded file nearest to it, in the tape's order, as
# bench/robustness.sh does. Prints a line for each tape that is not exact and a summary:
#
#   exact tapes      tapes whose files all came back byte for byte, and no more files
#   files            of all files recorded: exact (and of them those called suspect all the
#                    same), wrong or not written at all; the files written that are none of
#                    the recorded ones; the wrong files called clean, those among them; and
#                    the wrong bytes of the files written that lie outside every place in
#                    doubt (a byte missing at the end of a file short not counted)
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

# One tape: writes "exact-tape" and the counts of judge_files, and a line for a tape that is
# not exact.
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
  local lost clean outside wrong wrongSuspect exact exactSuspect missing
  read -r lost clean outside wrong wrongSuspect exact exactSuspect missing \
    <<<"$(judge_files "$dir/report.json" "${recorded[@]}")"
  local whole=$((exact == files && found == files))
  echo "$whole $exact $exactSuspect $((wrong + missing)) $clean $outside $((found - files + missing))" >"$dir.result"
  ((whole)) || echo "  tape $tape: $found files written for $files; $wrong wrong, $missing missing," \
    "$clean wrong called clean, $outside wrong bytes outside the places in doubt" >>"$dir.result"
  if [ -n "$keep" ] && ((!whole)); then mv "$dir" "$keep/tape-$tape"; else rm -r "$dir"; fi
}

export -f payload size_of file_of wrong_positions judge_files measure
[ -z "$keep" ] || { mkdir -p "$keep" && keep=$(cd "$keep" && pwd); }
export tapegen tapeprep work files least most gap seed keep knobs runs
seq "$tapes" | xargs -P "$jobs" -I{} bash -ec 'measure {}' || exit 2

if grep -l "tapeprep failed" "$work"/*.result >/dev/null 2>&1; then
  echo "$0: tapeprep failed on a tape" >&2
  exit 2
fi
for ((t = 1; t <= tapes; t++)); do tail -n +2 "$work/$t.result"; done
head -qn1 "$work"/*.result | awk -v tapes="$tapes" '
  { exactTapes += $1; exact += $2; doubted += $3; wrong += $4; clean += $5; outside += $6; extra += $7 }
  END {
    printf "exact tapes %d/%d; files %d exact (%d of them suspect), %d wrong or missing, %d files that are none of the recorded, %d wrong files called clean, %d wrong bytes outside the places in doubt\n", exactTapes, tapes, exact, doubted, wrong, extra, clean, outside
    exit (clean + outside > 0)
  }'
