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
# The conditions, and what each models:
#   good deck          a deck in good order played into a sound card at 44.1 kHz, 16-bit,
#                      stereo with the tape on both channels: 40 Hz to 12 kHz, wow and
#                      flutter of a good transport (0.08 % and 0.04 %), hiss some 50 dB
#                      below the signal
#   cassette deck      an ordinary cassette deck or portable recorder at 44.1 kHz, 16-bit
#                      stereo, through a sound card that inverts: 120 Hz to 7 kHz, wow of
#                      0.25 % and flutter of 0.1 %, hiss some 35 dB below the signal
#   16-bit WAV         a clean tape, 22.05 kHz, recorded as 16-bit mono
#   stereo WAV         a clean tape, 22.05 kHz, recorded as 8-bit stereo (both channels)
#   48 kHz 16-bit      a clean tape with a little hiss, 48 kHz, 16-bit mono
#   inverted           a clean tape, 22.05 kHz 8-bit mono, through a card that inverts
#   DC offset          8-bit mono recorded hot (peaks at 120 of 128 steps) on a card whose
#                      middle lies 50 steps off: the tops are cut flat by a third
#   pink noise         8-bit mono with pink hiss and mains hum some 20 dB below the signal,
#                      as on a noisy copy of a tape
#   quiet 8-bit        8-bit mono recorded far too quietly: peaks of 6 steps, the card's
#                      hiss at 0.4
#   dropouts           8-bit mono with hiss of 1.5 steps and a dropout of 10 ms at -20 dB
#                      every two seconds on average
#   worn tape          an old, worn tape on a tired deck at 48 kHz, 16-bit stereo with the
#                      heads out of line, inverted: 200 Hz to 4.5 kHz, wow of 0.5 % and
#                      flutter of 0.2 %, a dropout of 15 ms at -20 dB every second, hiss
#                      some 30 dB below the signal and hum
# and combinations of a good deck with what else a recording may bring: 48 kHz float and
# inverted; 24-bit with the tape on the right channel only and an open left input; a
# computer that wrote edges; mains hum, a DC offset and a deck with automatic gain. Last,
# the cassette deck playing a tape whose computer wrote edges: its high-pass shifts the
# phase of a square wave far more than that of a smooth one.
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

good="--high-pass=40 --low-pass=12000 --wow=0.08 --wow-rate=0.8 --flutter=0.04 --flutter-rate=12 --amplitude=70 --pink-noise=0.12 --noise=0.08"
good44="--rate=44100 --format=s16 --stereo=both $good"
cassette="--rate=44100 --format=s16 --stereo=both --high-pass=120 --low-pass=7000 --wow=0.25 --wow-rate=1.2 --flutter=0.1 --flutter-rate=18 --amplitude=60 --pink-noise=0.6 --noise=0.4 --invert"
conditions=(
  "good deck, 44.1 kHz, 16-bit stereo|$good44"
  "cassette deck, 44.1 kHz, inverted|$cassette"
  "16-bit WAV handed to tarn as it is|--format=s16"
  "stereo WAV handed to tarn as it is|--stereo=both"
  "48 kHz, 16-bit|--rate=48000 --format=s16 --amplitude=70 --pink-noise=0.2"
  "polarity inverted|--invert"
  "DC offset that clips|--amplitude=120 --dc-offset=50"
  "pink noise|--pink-noise=7 --hum=2"
  "quiet 8-bit|--amplitude=6 --noise=0.4"
  "dropouts of 10 ms at -20 dB|--noise=1.5 --dropouts=0.5 --dropout-length=10 --dropout-depth=20"
  "worn tape, 48 kHz, inverted, dropouts|--rate=48000 --format=s16 --stereo=both --right-delay=2 --high-pass=200 --low-pass=4500 --wow=0.5 --wow-rate=0.7 --flutter=0.2 --flutter-rate=25 --dropouts=1 --dropout-length=15 --dropout-depth=20 --amplitude=50 --pink-noise=0.9 --noise=0.6 --hum=0.5 --invert"
  "good deck, 48 kHz float, inverted|${good44/--rate=44100 --format=s16/--rate=48000 --format=f32} --invert"
  "good deck, 24-bit, tape on the right only|--rate=44100 --format=s24 --stereo=right --other=noise $good"
  "good deck, a computer that wrote edges|$good44 --edges"
  "good deck with hum, DC offset and automatic gain|$good44 --hum=0.5 --hum-frequency=50 --dc-offset=-10 --agc=300"
  "cassette deck, a computer that wrote edges|$cassette --edges"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-robustness.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 2000 bytes that depend on the seed only: SHA-256 of the seed and a counter, in turn.
payload() {
  local seed=$1 hex="" i=0
  while [ ${#hex} -lt 4000 ]; do
    hex+=$(printf '%s:%d' "$seed" "$i" | sha256sum | cut -c1-64)
    i=$((i + 1))
  done
  hex=${hex:0:4000}
  local escaped=""
  for ((i = 0; i < 4000; i += 2)); do escaped+="\\x${hex:i:2}"; done
  printf '%b' "$escaped"
}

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
