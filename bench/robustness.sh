#!/usr/bin/env bash
# How well tarn reads the recordings users make of real tapes, alone and after tapeprep, and
# whether tapeprep's verdict on a file can be trusted.
#
# For each condition of bench/conditions.sh it records 10 random binary files of 2000 bytes
# (for a long condition 5 of 20 000 bytes) with tapegen; the seeds are fixed, so every run
# records the same sounds. It decodes each recording with tarn alone (default settings, a
# batch run), then prepares it with tapeprep and decodes the prepared recording. It prints a
# Markdown table, a row for each condition:
#
#   tarn alone       the files that tarn read byte for byte from the recording as it is
#   after tapeprep   those it read byte for byte from the prepared recording
#   bytes lost       after tapeprep, the median of the files and the worst: the bytes that
#                    differ, position by position, plus the difference in length
#   wrong, suspect   how many of the files with a byte lost tapeprep reported suspect
#   exact, suspect   how many of the exact files it reported suspect all the same
#
# A file on which tapeprep failed is lost whole; it is reported neither clean nor suspect.
# The exit status is 1 when tapeprep reported a wrong file clean, 2 when a measurement failed.
#
# Usage: bench/robustness.sh [PATTERN]   (only the rows whose name matches this regular
#                                         expression; all of them take about a minute)
# Environment: BUILD (build folder with tarn, tools/tapegen and prep/tapeprep; default
# build, configured and built when it lacks them), TAPEPREP (another tapeprep to measure),
# JOBS (recordings at once, default 8), FILES (recordings per condition, default 10; half as
# many for a long one), TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
jobs=${JOBS:-8}
files=${FILES:-10}
pattern=${1:-.}

tarn=$build/tarn
tapegen=$build/tools/tapegen
tapeprep=${TAPEPREP:-$build/prep/tapeprep}
if [ ! -x "$tarn" ] || [ ! -x "$tapegen" ] || [ ! -x "$tapeprep" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$jobs" --target tarn tapegen tapeprep >/dev/null ||
    { echo "$0: cannot build tarn, tapegen and tapeprep (it needs libsndfile and libsoxr)" >&2; exit 2; }
fi

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-robustness.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The rows of the table, each "bytes|files|name|knobs".
rows=()
add_rows() {
  local bytes=$1 count=$2 condition
  for condition in "${@:3}"; do
    if [[ ${condition%%|*} =~ $pattern ]]; then rows+=("$bytes|$count|$condition"); fi
  done
}
add_rows 2000 "$files" "${conditions[@]}"
add_rows 20000 $(((files + 1) / 2)) "${long_conditions[@]}"
[ ${#rows[@]} -gt 0 ] || { echo "$0: no row matches '$pattern'" >&2; exit 2; }

# Decodes RECORDING with tarn's default settings, as a batch run; prints how many bytes of
# FILE were lost.
bytes_lost() {
  local recording=$1 file=$2 decoded=$1.bin differing missing
  : >"$decoded"
  timeout 120 setsid -w "$tarn" IN="$recording" OUT="$decoded" BINARY=1 NOMUSIC=1 NOSOUND=1 \
    PRINT=0 </dev/null >/dev/null 2>&1 || true
  differing=$(cmp -l "$file" "$decoded" 2>/dev/null | wc -l)
  missing=$(($(wc -c <"$file") - $(wc -c <"$decoded")))
  echo $((differing + ${missing#-}))
}

# One recording of row ROW: writes "lost by tarn alone, lost after tapeprep, verdict".
measure() {
  local row=$1 seed=$2 bytes=$3 knobs=("${@:4}")
  local dir="$work/$row-$seed" status=0 lost=$bytes verdict=failed
  mkdir "$dir"
  payload "$seed" "$bytes" >"$dir/file"
  "$tapegen" --binary --seed="$seed" "${knobs[@]}" "$dir/file" "$dir/tape.wav"
  "$tapeprep" --quiet "$dir/tape.wav" "$dir/prepared.wav" 2>/dev/null || status=$?
  case $status in
    0) verdict=clean ;;
    3) verdict=suspect ;;
  esac
  [ "$verdict" = failed ] || lost=$(bytes_lost "$dir/prepared.wav" "$dir/file")
  echo "$(bytes_lost "$dir/tape.wav" "$dir/file") $lost $verdict" >"$dir.result"
  rm -r "$dir"
}

# The cells of row ROW from its results.
summarise() {
  sort -k2,2n "$work/$1"-*.result | awk '
    function share(part, whole) { return whole ? (part + 0) "/" whole : "–" }
    { lost[NR] = $2; alone += $1 == 0 }
    $2 == 0 { exact++; exactSuspect += $3 == "suspect" }
    $2 != 0 { wrong++; wrongSuspect += $3 == "suspect" }
    END {
      median = (lost[int((NR + 1) / 2)] + lost[int(NR / 2) + 1]) / 2
      printf "%s | %s | %g (%d) | %s | %s", share(alone, NR), share(exact, NR), median, lost[NR],
        share(wrongSuspect, wrong), share(exactSuspect, exact)
    }'
}

export -f payload bytes_lost measure
export tarn tapegen tapeprep work
for row in "${!rows[@]}"; do
  IFS='|' read -r bytes count _ knobs <<<"${rows[row]}"
  for seed in $(seq "$count"); do echo "$row $seed $bytes $knobs"; done
done | xargs -P "$jobs" -L 1 bash -ec 'measure "$@"' measure || exit 2

echo "| the recording | tarn alone | after tapeprep | bytes lost: median (worst) | wrong, suspect | exact, suspect | the knobs (tapegen options) |"
echo "|---|---|---|---|---|---|---|"
for row in "${!rows[@]}"; do
  IFS='|' read -r _ _ name knobs <<<"${rows[row]}"
  echo "| $name | $(summarise "$row") | \`$knobs\` |"
done
echo
echo "(Files of 2000 random bytes unless the row says otherwise, recorded with --binary --seed=1, 2, ...)"

trusted=$(awk '$2 != 0 && $3 == "clean" { n++ } END { print n + 0 }' "$work"/*.result)
echo "Wrong files reported clean: $trusted"
[ "$trusted" -eq 0 ]
