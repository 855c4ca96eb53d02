#!/usr/bin/env bash
# Whether two builds of tapeprep prepare alike: for a change that should make tapeprep
# faster, or its code cleaner, and nothing else.
#
# Records every condition of the robustness table (bench/conditions.sh, FILES seeds each)
# and the three decks of the speed benchmark (MINUTES of random bytes each, through
# card44) with tapegen, and prepares each recording with both builds, once with each set
# of options below: the defaults, and each step that changes which settings are tried, or
# how, left out. Each run is made twice, for the report on standard error and for the JSON;
# the folder each leaves (the prepared recording, the recordings of --split, the picture of
# --plot, the report, the JSON, the exit status, and any temporary file left behind) must
# be the same byte for byte. Prints each recording and options that differ, and a summary;
# the exit status is 1 when anything differs.
#
# Usage: bench/tapeprep_same.sh OLD_BUILD NEW_BUILD   (build folders with prep/tapeprep)
# Environment: FILES (seeds per condition, default 10), MINUTES (length of the decks'
# recordings, default 2; 0 for none), JOBS (recordings at once, default 8), OLD_OPTIONS (given
# to the old build alone: with one build for both and --jobs=1, one core against all), TMPDIR.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)/prep/tapeprep
new=$(cd "$2" && pwd)/prep/tapeprep
tapegen=$(cd "$2" && pwd)/tools/tapegen
files=${FILES:-10}
minutes=${MINUTES:-2}
jobs=${JOBS:-8}
for program in "$old" "$new" "$tapegen"; do
  [ -x "$program" ] || { echo "$0: $program is not built" >&2; exit 2; }
done

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"
variants=("" "--no-polarity" "--no-undo" "--no-band-limit" "--no-resample" "--no-envelope --no-mute"
  "--channel=1" "--split --plot=plot.svg --extract=files --output=prepared.wav")

work=$(mktemp -d "${TMPDIR:-/tmp}/tapeprep-same.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prepares DIR/tape.wav with the tapeprep PROGRAM and the OPTIONS, in the folder DIR/TAG.
prepare_with() {
  local program=$1 dir=$2 tag=$3 options=$4
  mkdir -p "$dir/$tag"
  # shellcheck disable=SC2086  # the options are words
  (
    cd "$dir/$tag"
    status=0
    # With --extract the prepared recording is named by --output, and by a second name otherwise.
    local output=prepared.wav
    [[ $options == *--output=* ]] && output=
    "$program" --json $options ../tape.wav $output >json 2>json-errors || status=$?
    echo "$status" >json-status
    status=0
    "$program" $options ../tape.wav $output 2>report || status=$?
    echo "$status" >report-status
  )
}

# Prepares DIR/tape.wav with both builds and every set of options; prints a line for each
# that differs, and "same N" for the N that do not.
compare() {
  local dir=$1 name=$2 same=0 v
  for v in "${!variants[@]}"; do
    rm -rf "$dir/old" "$dir/new"
    prepare_with "$old" "$dir" old "${OLD_OPTIONS:-} ${variants[$v]}"
    prepare_with "$new" "$dir" new "${variants[$v]}"
    if diff -r -q "$dir/old" "$dir/new" >"$dir/diff"; then
      same=$((same + 1))
    else
      echo "DIFFERS: $name, options '${variants[$v]}': $(sed "s|$dir/||g" "$dir/diff" | tr '\n' ';')"
    fi
  done
  echo "same $same"
}

# One condition of the robustness table, every seed.
run_condition() {
  local name=${conditions[$1]%%|*} knobs=${conditions[$1]#*|} dir="$work/c$1" f
  mkdir -p "$dir"
  for f in $(seq 1 "$files"); do
    payload "$f" >"$dir/file.bin"
    # shellcheck disable=SC2086  # the knobs are words
    "$tapegen" --binary --seed="$f" $knobs "$dir/file.bin" "$dir/tape.wav" 2>/dev/null ||
      { echo "DIFFERS: $name, seed $f: not recorded"; continue; }
    compare "$dir" "$name, seed $f"
  done
}

# One deck of the speed benchmark, MINUTES long.
run_deck() {
  local deck=$1 dir="$work/$1"
  local -n knobs=${deck}_deck
  mkdir -p "$dir"
  # A byte takes 16 half cells of 0.544 ms on the tape: 115 bytes a second.
  head -c $((minutes * 60 * 115)) /dev/urandom >"$dir/file.bin"
  # shellcheck disable=SC2086  # the knobs are words
  "$tapegen" --binary $card44 $knobs "$dir/file.bin" "$dir/tape.wav"
  compare "$dir" "$deck deck, $minutes minutes"
}

export -f payload prepare_with compare run_condition run_deck
export old new tapegen files minutes work good_deck cassette_deck worn_deck card44
{
  for i in "${!conditions[@]}"; do echo "run_condition $i"; done
  if [ "$minutes" -gt 0 ]; then printf 'run_deck %s\n' good cassette worn; fi
} | xargs -P "$jobs" -I{} bash -c "$(declare -p conditions variants); {}" >"$work/results"

grep '^DIFFERS' "$work/results" || true
same=$(awk '/^same/ { n += $2 } END { print n + 0 }' "$work/results")
differ=$(grep -c '^DIFFERS' "$work/results" || true)
decks="no decks"
[ "$minutes" -gt 0 ] && decks="3 decks of $minutes minutes"
echo "tapeprep $1 and $2: $same runs alike, $differ differ" \
  "(${#conditions[@]} conditions x $files seeds and $decks, ${#variants[@]} sets of options each)"
[ "$differ" -eq 0 ]
