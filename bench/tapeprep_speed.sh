#!/usr/bin/env bash
# tapeprep's speed on recordings as a sound card makes them: 44.1 kHz, 16-bit, stereo with
# the tape on both channels. The decks are those of bench/conditions.sh: a good deck and an
# ordinary cassette deck, where the first settings tapeprep tries leave nothing in doubt, and
# the worn tape with 15 dropouts a minute, on which it tries every setting.
#
# Records MINUTES of tape (fixed pseudo-random bytes) with tapegen and times it in PAIRS
# pairs: tapeprep prepares it, then bench/sndfile_read reads every frame with libsndfile. The
# two runs of a pair meet nearly the same load. A row shows the pair of the median ratio: the
# read's time, tapeprep's wall and CPU time, the ratio and its range, the speed in times real
# time; then the peak memory, the settings tried, and the bytes of the file that came back
# wrong.
#
# Usage: bench/tapeprep_speed.sh [MINUTES]...   (default: 10 60)
# Environment: BUILD (build folder, default build-bench), PAIRS (default 9), JOBS (tapeprep's
# --jobs, one row for each word; default "N 1" for N cores), TMPDIR.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
pairs=${PAIRS:-9}
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(10 60)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tapegen tapeprep sndfile_read measure payload >/dev/null
measure=$build/bench/measure

work=$(mktemp -d "${TMPDIR:-/tmp}/tapeprep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One pair: "ratio read wall cpu peak".
pair() {
  local wall cpu peak status plain
  read -r wall cpu peak status < <(MEASURE_STDOUT=$work/report.json "$measure" "$build/prep/tapeprep" \
    --jobs="$1" --json --extract="$work" --output="$work/prepared.wav" "$work/tape.wav")
  [ "$status" = 0 ] || [ "$status" = 3 ] || { echo "tapeprep failed: status $status" >&2; exit 1; }
  read -r plain _ < <("$measure" "$build/bench/sndfile_read" "$work/tape.wav")
  awk -v p="$plain" -v w="$wall" -v rest="$cpu $peak" 'BEGIN { print w / p, p, w, rest }'
}

# shellcheck source=bench/conditions.sh
source "$root/bench/conditions.sh"
declare -A knobs=([good]=$good_deck [cassette]=$cassette_deck [worn]="$worn_tape $(dropouts 15 15 20)")

printf '%-9s %6s %4s %7s %7s %7s %6s %11s %9s %8s %8s %6s\n' deck length jobs read wall cpu ratio \
  range realtime peak settings wrong
for deck in good cassette worn; do
  for m in "${minutes[@]}"; do
    # A byte takes 16 half cells of 0.544 ms on the tape: 115 bytes a second.
    "$build/bench/payload" $((m * 60 * 115)) >"$work/file.bin"
    # shellcheck disable=SC2086  # the knobs are words
    "$build/tools/tapegen" --binary ${knobs[$deck]} $card44 "$work/file.bin" "$work/tape.wav"
    sync "$work/tape.wav"
    for jobs in ${JOBS:-$(nproc) 1}; do
      for _ in $(seq "$pairs"); do pair "$jobs"; done | sort -g >"$work/pairs"
      settings=$(sed -n '/"trials"/,$p' "$work/report.json" | grep -c '"way"')
      wrong=$(cmp -l "$work/file.bin" "$work/01.bin" 2>&1 | wc -l) || true
      awk -v head="$(printf '%-9s %3smin %4s' "$deck" "$m" "$jobs")" -v seconds=$((m * 60)) \
        -v settings="$settings" -v wrong="$wrong" '
        { ratio[NR] = $1; plain[NR] = $2; wall[NR] = $3; cpu[NR] = $4; if ($5 > peak) peak = $5 }
        END { k = int((NR + 1) / 2)
              printf "%s %6.3fs %6.3fs %6.2fs %5.1fx %5.1f-%4.1fx %8.0fx %5.1fMiB %8d %6d\n", head,
                plain[k], wall[k], cpu[k], ratio[k], ratio[1], ratio[NR], seconds / wall[k],
                peak / 1024, settings, wrong }' "$work/pairs"
    done
  done
done
