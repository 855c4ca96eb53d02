#!/usr/bin/env bash
# The decoder's speed and memory on long recordings.
#
# Records random binary files with the tape-signal generator, clean and with hiss, at
# 22.05 kHz (a half-cell of 12 samples) and at 44.1 kHz (24 samples, so the lengths in
# samples are doubled: N=35 MIN=12; every other setting is the default), from 10 MB to
# 160 MB. Each recording is decoded by
# tarn as a batch job (no terminal, NOMUSIC=1 NOSOUND=1 PRINT=0) and read once by the
# baseline, a plain pass that only finds the local extrema. For each it prints tarn's time
# and throughput, the baseline's time and the ratio of the two, tarn's peak resident memory
# and whether the decoded file equals the recorded one. Times are the best of RUNS runs.
# Finally it counts tarn's heap allocations on a short and a four times longer recording
# (with valgrind, where it is installed): equal counts mean nothing is allocated per sample.
#
# Usage: bench/run.sh [SIZE_MB]...      (default: 10 40 160)
# Environment: BUILD (build folder, default build-bench), RUNS (default 3), TMPDIR.
# Disk: one recording at a time, in a temporary folder that is removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 40 160)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarn tapegen baseline measure >/dev/null
tarn=$build/tarn
tapegen=$build/tools/tapegen
baseline=$build/bench/baseline
measure=$build/bench/measure

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command RUNS times; prints the wall time of the fastest run and the largest
# peak memory (KiB) of all of them.
fastest() {
  local best="" peak=0 wall cpu rss status
  for _ in $(seq "$runs"); do
    read -r wall cpu rss status < <("$measure" "$@")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  echo "$best $peak"
}

# Records SIZE_MB megabytes of tape at RATE; KIND is clean or noisy.
record() {
  local mb=$1 rate=$2 kind=$3 half=$4
  local bytes=$((mb * 1000000 / (16 * half)))
  local noise=()
  [ "$kind" = noisy ] && noise=(--noise=2)
  head -c "$bytes" /dev/urandom >"$work/file.bin"
  "$tapegen" --binary --rate="$rate" --half-cell="$half" "${noise[@]}" "$work/file.bin" "$work/tape.wav"
}

printf '%-6s %-6s %8s %9s %9s %10s %7s %9s  %s\n' \
  rate kind size tarn MB/s baseline ratio peak decoded
for rate in 22050 44100; do
  if [ "$rate" = 22050 ]; then lengths=(N=17 MIN=6) half=12; else lengths=(N=35 MIN=12) half=24; fi
  for kind in clean noisy; do
    for mb in "${sizes[@]}"; do
      record "$mb" "$rate" "$kind" "$half"
      size=$(stat -c %s "$work/tape.wav")
      read -r tarnTime peak < <(MEASURE_STDOUT="$work/summary.txt" fastest "$tarn" \
        IN="$work/tape.wav" OUT="$work/decoded.bin" BINARY=1 "${lengths[@]}" NOMUSIC=1 NOSOUND=1 PRINT=0)
      read -r baseTime _ < <(fastest "$baseline" "$work/tape.wav" 44)
      if cmp -s "$work/decoded.bin" "$work/file.bin"; then
        decoded="exact"
      else
        decoded="$(stat -c %s "$work/decoded.bin") of $(stat -c %s "$work/file.bin") bytes, differs"
      fi
      awk -v rate="$rate" -v kind="$kind" -v size="$size" -v t="$tarnTime" -v b="$baseTime" \
        -v peak="$peak" -v decoded="$decoded" 'BEGIN {
          printf "%-6s %-6s %6.1fMB %8.3fs %9.1f %9.3fs %6.2fx %6.1fMiB  %s\n",
            rate, kind, size / 1e6, t, size / 1e6 / t, b, t / b, peak / 1024, decoded }'
      rm -f "$work/tape.wav" "$work/decoded.bin"
    done
  done
done

if command -v valgrind >/dev/null; then
  counts=()
  for mb in 1 4; do
    record "$mb" 22050 clean 12
    # tarn always exits with 255: the count is read whatever the status.
    counts+=("$(setsid -w valgrind "$tarn" IN="$work/tape.wav" OUT="$work/decoded.bin" BINARY=1 \
      NOMUSIC=1 NOSOUND=1 PRINT=0 </dev/null 2>&1 >/dev/null |
      sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p'; true)")
  done
  echo "heap allocations: ${counts[0]} for 1 MB, ${counts[1]} for 4 MB"
fi
