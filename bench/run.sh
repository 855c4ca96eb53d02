#!/usr/bin/env bash
# The decoder's speed and memory on long recordings, set beside a plain pass over the same
# samples.
#
# Records a fixed pseudo-random binary file (bench/payload) with the tape-signal generator,
# clean and with hiss of standard deviation 2 and 3, from 10 MB to 160 MB, at 22.05 kHz (a
# half-cell of 12 samples, decoded with the default settings) and at 44.1 kHz (24 samples,
# so every length in samples is doubled: N=35 MIN=12, and a window of GL=10 samples of
# which GLOBAL=4 reject; with the window of 22.05 kHz, hiss 3 at that rate costs a byte now
# and then).
#
# Each recording is timed in PAIRS pairs: tarn decodes it as a batch job (no terminal,
# NOMUSIC=1 NOSOUND=1 PRINT=0), then the baseline, a plain pass that only counts the local
# extrema, reads it once; then the next pair. Both runs of a pair meet nearly the same load
# of a shared machine, so the ratio of their times holds where the times themselves vary.
# A row shows the median of the pair ratios and their range, the two times and tarn's
# throughput in the pair of the median, tarn's largest peak resident memory, and whether
# the decoded file equals the recorded one.
#
# Finally, where valgrind is installed: tarn's and the baseline's instruction counts on a
# 4 MB recording of each kind (a measure that no load changes), and tarn's heap
# allocations on a short and a four times longer recording (equal counts mean that
# nothing is allocated per sample).
#
# Usage: bench/run.sh [SIZE_MB]...      (default: 10 40 160)
# Environment: BUILD (build folder, default build-bench), PAIRS (default 9), TMPDIR.
# Disk: one recording at a time, in a temporary folder that is removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
pairs=${PAIRS:-9}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 40 160)
[ "$pairs" -ge 1 ] || { echo "PAIRS must be 1 or more" >&2; exit 2; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target tarn tapegen baseline measure payload >/dev/null
tarn=$build/tarn
tapegen=$build/tools/tapegen
baseline=$build/bench/baseline
measure=$build/bench/measure
payload=$build/bench/payload

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The kinds of recording: the name and the standard deviation of the hiss.
kinds=(clean:0 hiss2:2 hiss3:3)

# Records SIZE_MB megabytes of tape at RATE with a half-cell of HALF and hiss NOISE.
record() {
  local mb=$1 rate=$2 half=$3 noise=$4
  "$payload" $((mb * 1000000 / (16 * half))) >"$work/file.bin"
  "$tapegen" --binary --rate="$rate" --half-cell="$half" --noise="$noise" \
    "$work/file.bin" "$work/tape.wav"
}

# Sets `decode` to tarn's command line for the recording at RATE.
decoder() {
  decode=("$tarn" IN="$work/tape.wav" OUT="$work/decoded.bin" BINARY=1)
  [ "$1" = 44100 ] && decode+=(N=35 MIN=12 GL=10 GLOBAL=4)
  decode+=(NOMUSIC=1 NOSOUND=1 PRINT=0)
}

# Times PAIRS pairs of runs, tarn's command first in each; prints one line per pair:
# "TARN_SECONDS BASELINE_SECONDS TARN_PEAK_KIB TARN_STATUS".
timePairs() {
  local wall rss status baseWall
  for _ in $(seq "$pairs"); do
    read -r wall _ rss status < <(MEASURE_STDOUT="$work/summary.txt" "$measure" "$@")
    read -r baseWall _ _ _ < <("$measure" "$baseline" "$work/tape.wav" 44)
    echo "$wall $baseWall $rss $status"
  done
}

printf '%-6s %-6s %8s %9s %7s %9s %7s %13s %9s  %s\n' \
  rate kind size tarn MB/s baseline ratio range peak decoded
for rate in 22050 44100; do
  if [ "$rate" = 22050 ]; then half=12; else half=24; fi
  for kind in "${kinds[@]}"; do
    for mb in "${sizes[@]}"; do
      record "$mb" "$rate" "$half" "${kind#*:}"
      size=$(stat -c %s "$work/tape.wav")
      decoder "$rate"
      timePairs "${decode[@]}" >"$work/pairs.txt"
      if ! awk '$4 != 255 { exit 1 }' "$work/pairs.txt"; then
        decoded="tarn ended with another status than 255"
      elif cmp -s "$work/decoded.bin" "$work/file.bin"; then
        decoded="exact"
      else
        decoded="$(stat -c %s "$work/decoded.bin") of $(stat -c %s "$work/file.bin") bytes, differs"
      fi
      # The pairs in the order of their ratios: the median, the range, the largest peak.
      awk '{ print $1 / $2, $0 }' "$work/pairs.txt" | sort -g |
        awk -v rate="$rate" -v kind="${kind%%:*}" -v size="$size" -v decoded="$decoded" '
          { ratio[NR] = $1; t[NR] = $2; b[NR] = $3; if ($4 > peak) peak = $4 }
          END {
            m = int((NR + 1) / 2)
            printf "%-6s %-6s %6.1fMB %8.3fs %7.1f %8.3fs %6.2fx %6.2f-%5.2fx %6.1fMiB  %s\n",
              rate, kind, size / 1e6, t[m], size / 1e6 / t[m], b[m], ratio[m], ratio[1],
              ratio[NR], peak / 1024, decoded }'
      rm -f "$work/tape.wav" "$work/decoded.bin"
    done
  done
done

if command -v valgrind >/dev/null; then
  echo "instructions on 4 MB at 22050 Hz (valgrind):"
  decoder 22050
  for kind in "${kinds[@]}"; do
    record 4 22050 12 "${kind#*:}"
    # tarn always exits with 255: the count is read whatever the status.
    ours=$(setsid -w valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
      "${decode[@]}" </dev/null 2>&1 >/dev/null | sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p'; true)
    theirs=$(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
      "$baseline" "$work/tape.wav" 44 2>&1 >/dev/null | sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p')
    awk -v kind="${kind%%:*}" -v a="${ours//,/}" -v b="${theirs//,/}" 'BEGIN {
      printf "  %-6s tarn %5.0f million, baseline %5.0f million: %.2fx\n", kind, a / 1e6, b / 1e6, a / b }'
  done
  counts=()
  for mb in 1 4; do
    record "$mb" 22050 12 0
    counts+=("$(setsid -w valgrind "${decode[@]}" </dev/null 2>&1 >/dev/null |
      sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p'; true)")
  done
  echo "heap allocations: ${counts[0]} for 1 MB, ${counts[1]} for 4 MB"
fi
