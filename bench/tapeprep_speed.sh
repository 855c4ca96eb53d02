#!/usr/bin/env bash
# tapeprep's speed on recordings as a sound card makes them: 44.1 kHz, 16-bit, stereo with
# the tape on both channels, played by a good deck and by an ordinary cassette deck, where
# the first setting tapeprep tries reads every file, and a worn tape on a tired deck, whose
# alerts make tapeprep try every setting; the decks are those of bench/conditions.sh, all
# three through its card44.
#
# Records MINUTES of tape (random binary data) with tapegen, prepares it with tapeprep and
# reads it once with bench/sndfile_read, a plain read of every frame with libsndfile. Prints
# for each the best wall time of RUNS runs, the CPU time of that run, the speed in times
# real time (the recording's length over the wall time) and the peak memory, and for
# tapeprep the settings it tried; checks that tarn decodes the prepared recording to the
# recorded bytes. tapeprep runs on one core.
#
# Usage: bench/tapeprep_speed.sh [MINUTES]...   (default: 10 60)
# Environment: BUILD (build folder, default build-bench), RUNS (default 3), TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${RUNS:-3}
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(10 60)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON -DTARN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarn tapegen tapeprep sndfile_read measure >/dev/null
measure=$build/bench/measure

work=$(mktemp -d "${TMPDIR:-/tmp}/tapeprep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command RUNS times; prints the wall and CPU time of the fastest run and the
# largest peak memory (KiB) of all.
fastest() {
  local best="" cpu_best="" peak=0 wall cpu rss status
  for _ in $(seq "$runs"); do
    read -r wall cpu rss status < <("$measure" "$@")
    [ "$status" = 0 ] || { echo "failed: $*" >&2; exit 1; }
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall cpu_best=$cpu
    fi
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  echo "$best $cpu_best $peak"
}

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"
declare -A knobs=([good]=$good_deck [cassette]=$cassette_deck [worn]=$worn_deck)

printf '%-9s %-7s %-26s %9s %9s %10s %9s  %s\n' deck length program wall cpu "x realtime" peak decoded
for deck in good cassette worn; do
for m in "${minutes[@]}"; do
  # A byte takes 16 half cells of 0.544 ms on the tape: 115 bytes a second.
  head -c $((m * 60 * 115)) /dev/urandom >"$work/file.bin"
  # shellcheck disable=SC2086
  "$build/tools/tapegen" --binary $card44 ${knobs[$deck]} \
    "$work/file.bin" "$work/tape.wav"
  seconds=$(awk -v b="$(stat -c %s "$work/tape.wav")" 'BEGIN { printf "%.1f", (b - 44) / 176400 }')
  read -r wall cpu peak < <(fastest "$build/bench/sndfile_read" "$work/tape.wav")
  printf '%-9s %-7s %-26s %8.3fs %8.3fs %9.0fx %6.1fMiB\n' "$deck" "${m}min" "sndfile_read (plain read)" \
    "$wall" "$cpu" "$(awk -v s="$seconds" -v w="$wall" 'BEGIN { print s / w }')" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  read -r wall cpu peak < <(MEASURE_STDOUT=$work/report.json fastest "$build/prep/tapeprep" --quiet --json \
    "$work/tape.wav" "$work/prepared.wav")
  # The settings tried, each in one polarity or both.
  settings=$(grep -o '{"band_top": [^,]*, "undo_hz": [^,]*' "$work/report.json" | sort -u | wc -l)
  setsid -w "$build/tarn" IN="$work/prepared.wav" OUT="$work/back.bin" BINARY=1 NOMUSIC=1 NOSOUND=1 \
    PRINT=0 </dev/null >/dev/null 2>&1 || true
  decoded=wrong
  cmp -s "$work/file.bin" "$work/back.bin" && decoded=exact
  [ "$deck" = worn ] && [ "$decoded" = wrong ] && decoded="wrong (a worn tape loses bytes)"
  printf '%-9s %-7s %-26s %8.3fs %8.3fs %9.0fx %6.1fMiB  %s\n' "$deck" "${m}min" \
    "tapeprep ($settings setting$([ "$settings" = 1 ] || echo s))" "$wall" "$cpu" \
    "$(awk -v s="$seconds" -v w="$wall" 'BEGIN { print s / w }')" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$decoded"
  rm -f "$work/tape.wav" "$work/prepared.wav" "$work/report.json"
done
done
