#!/usr/bin/env bash
# How well tarn reads the recordings users make of real tapes, alone and after tapeprep.
#
# For each condition below it records 10 random binary files of 2000 bytes (fixed seeds:
# every run records the same sounds) with tapegen and the condition's knobs, decodes each
# with tarn alone (default settings, a batch run), and, where the build has tapeprep,
# prepares each with tapeprep and decodes the prepared recording with tarn. A file counts
# as read when the decoded bytes are the recorded ones, byte for byte. It prints a Markdown
# table: the condition, the files read by tarn alone, those read after tapeprep ("not
# built" without it), and the condition's knobs as tapegen options.
#
# The conditions, and what each models, are those of bench/conditions.sh.
#
# Usage: bench/robustness.sh              (about 20 seconds on 8 cores)
# Environment: BUILD (build folder with tarn, tools/tapegen and prep/tapeprep; default
# build, configured and built when it lacks them), JOBS (conditions at once, default 8),
# FILES (recordings per condition, default 10), TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
jobs=${JOBS:-8}
files=${FILES:-10}

if [ ! -x "$build/tarn" ] || [ ! -x "$build/tools/tapegen" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$jobs" --target tarn tapegen >/dev/null
  cmake --build "$build" -j"$jobs" --target tapeprep >/dev/null 2>&1 || true
fi
tarn=$build/tarn
tapegen=$build/tools/tapegen
tapeprep=$build/prep/tapeprep

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-robustness.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Decodes RECORDING into OUTPUT with tarn's default settings, as a batch run.
decode() {
  timeout 120 setsid -w "$tarn" IN="$1" OUT="$2" BINARY=1 NOMUSIC=1 NOSOUND=1 PRINT=0 \
    </dev/null >/dev/null 2>&1 || true
}

# One condition: prints "row|read alone|read after tapeprep|knobs".
run_condition() {
  local index=$1 name=${conditions[$1]%%|*} knobs=${conditions[$1]#*|}
  local dir="$work/$index" alone=0 prepared=0 f
  mkdir -p "$dir"
  for f in $(seq 1 "$files"); do
    payload "$f" >"$dir/file.bin"
    # shellcheck disable=SC2086  # the knobs are words
    if ! "$tapegen" --binary --seed="$f" $knobs "$dir/file.bin" "$dir/tape.wav" 2>"$dir/tapegen.log"; then
      echo "$name|not recorded|–|\`$knobs\` ($(sed -n '1s/^tapegen: //p' "$dir/tapegen.log"))"
      return
    fi
    rm -f "$dir/out.bin"
    decode "$dir/tape.wav" "$dir/out.bin"
    cmp -s "$dir/out.bin" "$dir/file.bin" && alone=$((alone + 1))
    if [ -x "$tapeprep" ]; then
      rm -f "$dir/prepared.wav" "$dir/out.bin"
      if "$tapeprep" --quiet "$dir/tape.wav" "$dir/prepared.wav" 2>/dev/null; then
        decode "$dir/prepared.wav" "$dir/out.bin"
        cmp -s "$dir/out.bin" "$dir/file.bin" && prepared=$((prepared + 1))
      fi
    fi
  done
  local after="not built"
  [ -x "$tapeprep" ] && after="$prepared/$files"
  echo "$name|$alone/$files|$after|\`$knobs\`"
}

export -f payload decode run_condition
export tarn tapegen tapeprep files work
# Arrays do not pass to the children: each gets its condition by index from this script.
for i in "${!conditions[@]}"; do echo "$i"; done |
  xargs -P "$jobs" -I{} bash -c "$(declare -p conditions); run_condition {} >'$work/row-{}'"

echo "| the recording | tarn alone | after tapeprep | the knobs (tapegen options) |"
echo "|---|---|---|---|"
for i in "${!conditions[@]}"; do
  IFS='|' read -r name alone after knobs <"$work/row-$i"
  echo "| $name | $alone | $after | $knobs |"
done
echo
echo "($files recordings of 2000 random bytes for each row, each also with --binary --seed=1 to $files.)"
