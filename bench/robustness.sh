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
#   tarn alone       the files that tarn read byte for byte from the recording as it is (what
#                    it decodes from the hiss after the tape, behind the file, not counted)
#   after tapeprep   those it read byte for byte from the prepared recording
#   bytes lost       after tapeprep, the median of the files and the worst: the bytes that
#                    differ, position by position, plus the difference in length
#   wrong, suspect   how many of the files with a byte lost tapeprep reported suspect
#   exact, suspect   how many of the exact files it reported suspect all the same
#   wrong, clean     the files that tapeprep --extract wrote wrong and reported clean, a
#                    file that is none of the tape's (an echo, a piece) among them
#   wrong outside    the bytes of the files it wrote that are wrong outside the places in
#                    doubt its JSON lists for them: in all, and in the worst recording. A
#                    byte written is wrong when it differs from the original at its
#                    position, or when the original has none there; the bytes missing at
#                    the end of a file short are not counted here, only in bytes lost.
#
# The first five columns read the prepared recording with tarn; the last two the files
# tapeprep --extract writes in the same run, each matched to the original it is nearest to,
# in the tape's order. On a tape of many files (the short files' row) and one with echoes
# (print-through) the first columns count those files, and tarn alone is not measured ("–").
# A file on which tapeprep failed is lost whole; it is reported neither clean nor suspect.
# The rows of takes (bench/conditions.sh) record each take of the tape and give tapeprep all of
# them; tarn alone reads the first take. Where the takes are of two tapes, tapeprep must refuse
# them: a run that writes files at all counts as a wrong file called clean.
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
add_rows 2000 "$files" "${edge_conditions[@]}"
add_rows short $((2 * files)) "${short_conditions[@]}"
add_rows 2000 "$files" "${takes_conditions[@]}"
[ ${#rows[@]} -gt 0 ] || { echo "$0: no row matches '$pattern'" >&2; exit 2; }

# Decodes RECORDING with tarn's default settings, as a batch run; prints how many bytes of
# FILE were lost. With "then-hiss", bytes behind the file's last are not counted: tarn reads on
# to the end of a recording, and decodes the hiss of the half second after the tape as bytes.
bytes_lost() {
  local recording=$1 file=$2 decoded=$1.bin differing missing
  : >"$decoded"
  timeout 120 setsid -w "$tarn" IN="$recording" OUT="$decoded" BINARY=1 NOMUSIC=1 NOSOUND=1 \
    PRINT=0 </dev/null >/dev/null 2>&1 || true
  if [ "${3:-}" = then-hiss ]; then truncate -s "<$(wc -c <"$file")" "$decoded"; fi
  differing=$(cmp -l "$file" "$decoded" 2>/dev/null | wc -l)
  missing=$(($(wc -c <"$file") - $(wc -c <"$decoded")))
  echo $((differing + ${missing#-}))
}

# One recording of row ROW: writes "lost by tarn alone, lost after tapeprep, verdict, and
# the counts of judge_files", a line for each original file of a tape of many.
measure() {
  local row=$1 seed=$2 bytes=$3 knobs
  local dir="$work/$row-$seed" status=0 lost verdict=failed originals=() size i
  mapfile -t knobs < <(knobs_for "$seed" "${@:4}")
  mkdir "$dir"
  if [ "$bytes" = short ]; then
    i=0
    for size in $(short_sizes "$seed"); do
      payload "$seed$i" "$size" >"$dir/file$i"
      originals+=("$dir/file$i") i=$((i + 1))
    done
  else
    payload "$seed" "$bytes" >"$dir/file"
    originals=("$dir/file")
  fi
  lost=$(cat "${originals[@]}" | wc -c)
  local takes=("$dir/tape.wav") other=0
  if [ "${knobs[0]:-}" = // ]; then
    record_takes "$dir" "$seed" "${knobs[@]}"
    mapfile -t takes < <(printf '%s\n' "$dir"/take*.wav | sort -V)
    cp "${takes[0]}" "$dir/tape.wav"
    [[ " ${knobs[*]} " != *" {other-tape} "* ]] || other=1
  else
    "$tapegen" --binary --seed="$seed" "${knobs[@]}" "${originals[@]}" "$dir/tape.wav"
  fi
  "$tapeprep" --quiet --json --extract="$dir/files" --output="$dir/prepared.wav" "${takes[@]}" \
    >"$dir/report.json" 2>/dev/null || status=$?
  case $status in
    0) verdict=clean ;;
    3) verdict=suspect ;;
  esac
  local judged
  judged=$(judge_files "$dir/report.json" "${originals[@]}")
  # Takes of two tapes merged into files at all: wrong, however they are called.
  if [ "$other" = 1 ] && [ "$status" != 1 ]; then judged="0 1 0 1 0 0 0 0" verdict=clean; fi
  if [ "$bytes" = short ] || [[ " ${knobs[*]}" == *" --print-through"* ]]; then
    # tarn reads the echoes and every file of the tape into one output: the first columns
    # count the files written, each original a line of its own.
    judge_each "$dir/report.json" "${originals[@]}" >"$dir.result"
    sed -i "1s/\$/ $judged/" "$dir.result"
  else
    [ "$verdict" = failed ] || lost=$(bytes_lost "$dir/prepared.wav" "$dir/file")
    echo "$(bytes_lost "$dir/tape.wav" "$dir/file" then-hiss) $lost $verdict $judged" >"$dir.result"
  fi
  rm -r "$dir"
}

# record_takes DIR SEED // KNOB... // KNOB...: records take K of DIR/file with the knobs behind
# the K-th //, as DIR/takeK.wav; with {other-tape} among them, of other bytes.
record_takes() {
  local dir=$1 seed=$2 take=0 word own=()
  shift 2
  for word in "$@" //; do
    if [ "$word" != // ]; then
      own+=("$word")
      continue
    fi
    if [ "$take" -gt 0 ]; then
      local file=$dir/file
      local knobs=()
      for word in ${own[@]+"${own[@]}"}; do
        if [ "$word" = "{other-tape}" ]; then
          payload "$seed-other" 2000 >"$dir/other"
          file=$dir/other
        else
          knobs+=("$word")
        fi
      done
      "$tapegen" --binary --seed="$seed" --take="$take" ${knobs[@]+"${knobs[@]}"} "$file" \
        "$dir/take$take.wav"
    fi
    take=$((take + 1)) own=()
  done
}

# judge_each JSON ORIGINAL...: for each original file, "–, bytes lost, verdict" as the
# files tapeprep wrote give them.
judge_each() {
  local json=$1 original
  shift
  for original in "$@"; do
    read -r lost _ _ _ wrongSuspect _ exactSuspect missing <<<"$(judge_files "$json" "$original")"
    if [ "$missing" -gt 0 ]; then
      echo "- $lost failed"
    elif [ $((wrongSuspect + exactSuspect)) -gt 0 ]; then
      echo "- $lost suspect"
    else
      echo "- $lost clean"
    fi
  done
}

# The cells of row ROW from its results.
summarise() {
  sort -k2,2n "$work/$1"-*.result | awk '
    function share(part, whole) { return whole ? (part + 0) "/" whole : "–" }
    { lost[NR] = $2; alone += $1 == 0; unmeasured += $1 == "-" }
    NF >= 4 { called += $5; outside += $6; if ($6 > worst) worst = $6 }
    $2 == 0 { exact++; exactSuspect += $3 == "suspect" }
    $2 != 0 { wrong++; wrongSuspect += $3 == "suspect" }
    END {
      median = (lost[int((NR + 1) / 2)] + lost[int(NR / 2) + 1]) / 2
      printf "%s | %s | %g (%d) | %s | %s | %d | %d (%d)", unmeasured ? "–" : share(alone, NR),
        share(exact, NR), median, lost[NR], share(wrongSuspect, wrong), share(exactSuspect, exact),
        called, outside, worst
    }'
}

export -f payload knobs_for short_sizes bytes_lost wrong_positions judge_files judge_each measure \
  record_takes
export tarn tapegen tapeprep work
for row in "${!rows[@]}"; do
  IFS='|' read -r bytes count _ knobs <<<"${rows[row]}"
  for seed in $(seq "$count"); do echo "$row $seed $bytes $knobs"; done
done | xargs -P "$jobs" -L 1 bash -ec 'measure "$@"' measure || exit 2

echo "| the recording | tarn alone | after tapeprep | bytes lost: median (worst) | wrong, suspect | exact, suspect | wrong, clean | wrong outside places: all (worst) | the knobs (tapegen options) |"
echo "|---|---|---|---|---|---|---|---|---|"
for row in "${!rows[@]}"; do
  IFS='|' read -r _ _ name knobs <<<"${rows[row]}"
  echo "| $name | $(summarise "$row") | \`$knobs\` |"
done
echo
echo "(Files of 2000 random bytes unless the row says otherwise, recorded with --binary --seed=1, 2, ...)"

# A wrong file reported clean, by tarn's reading of the prepared recording or by the files
# written; on a tape of many files the written ones count, for all of them at once.
trusted=$(awk 'NF >= 4 { old = $2 != 0 && $3 == "clean"; n += old > $5 ? old : $5 }
  END { print n + 0 }' "$work"/*.result)
echo "Wrong files reported clean: $trusted"
[ "$trusted" -eq 0 ]
