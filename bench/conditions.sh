# The recordings the benchmarks make, as tapegen options; sourced by bench/robustness.sh,
# bench/tapeprep_speed.sh and bench/tapeprep_same.sh.
#
# What a deck adds to the tape, whatever the sound card records it as:
#   good_deck      a deck in good order: 40 Hz to 12 kHz, wow and flutter of a good
#                  transport (0.08 % and 0.04 %), hiss some 50 dB below the signal
#   cassette_deck  an ordinary cassette deck or portable recorder, through a sound card
#                  that inverts: 120 Hz to 7 kHz, wow of 0.25 % and flutter of 0.1 %, hiss
#                  some 35 dB below the signal
#   worn_deck      an old, worn tape on a tired deck with the heads out of line, inverted:
#                  200 Hz to 4.5 kHz, wow of 0.5 % and flutter of 0.2 %, a dropout of 15 ms
#                  at -20 dB every second, hiss some 30 dB below the signal and hum
# and card44, a sound card at 44.1 kHz, 16-bit, stereo with the tape on both channels.
#
# The conditions of the robustness table ("row|knobs"), and what each models:
#   good deck          the good deck through card44
#   cassette deck      the cassette deck through card44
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
#   worn tape          the worn tape at 48 kHz, 16-bit stereo
# and combinations of a good deck with what else a recording may bring: 48 kHz float and
# inverted; 24-bit with the tape on the right channel only and an open left input; a
# computer that wrote edges; mains hum, a DC offset and a deck with automatic gain. Last,
# the cassette deck playing a tape whose computer wrote edges: its high-pass shifts the
# phase of a square wave far more than that of a smooth one.
# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source this

good_deck="--high-pass=40 --low-pass=12000 --wow=0.08 --wow-rate=0.8 --flutter=0.04 --flutter-rate=12 --amplitude=70 --pink-noise=0.12 --noise=0.08"
cassette_deck="--high-pass=120 --low-pass=7000 --wow=0.25 --wow-rate=1.2 --flutter=0.1 --flutter-rate=18 --amplitude=60 --pink-noise=0.6 --noise=0.4 --invert"
worn_deck="--right-delay=2 --high-pass=200 --low-pass=4500 --wow=0.5 --wow-rate=0.7 --flutter=0.2 --flutter-rate=25 --dropouts=1 --dropout-length=15 --dropout-depth=20 --amplitude=50 --pink-noise=0.9 --noise=0.6 --hum=0.5 --invert"
card44="--rate=44100 --format=s16 --stereo=both"

good44="$card44 $good_deck"
cassette44="$card44 $cassette_deck"
conditions=(
  "good deck, 44.1 kHz, 16-bit stereo|$good44"
  "cassette deck, 44.1 kHz, inverted|$cassette44"
  "16-bit WAV handed to tarn as it is|--format=s16"
  "stereo WAV handed to tarn as it is|--stereo=both"
  "48 kHz, 16-bit|--rate=48000 --format=s16 --amplitude=70 --pink-noise=0.2"
  "polarity inverted|--invert"
  "DC offset that clips|--amplitude=120 --dc-offset=50"
  "pink noise|--pink-noise=7 --hum=2"
  "quiet 8-bit|--amplitude=6 --noise=0.4"
  "dropouts of 10 ms at -20 dB|--noise=1.5 --dropouts=0.5 --dropout-length=10 --dropout-depth=20"
  "worn tape, 48 kHz, inverted, dropouts|--rate=48000 --format=s16 --stereo=both $worn_deck"
  "good deck, 48 kHz float, inverted|${good44/--rate=44100 --format=s16/--rate=48000 --format=f32} --invert"
  "good deck, 24-bit, tape on the right only|--rate=44100 --format=s24 --stereo=right --other=noise $good_deck"
  "good deck, a computer that wrote edges|$good44 --edges"
  "good deck with hum, DC offset and automatic gain|$good44 --hum=0.5 --hum-frequency=50 --dc-offset=-10 --agc=300"
  "cassette deck, a computer that wrote edges|$cassette44 --edges"
)

# The 2000 bytes of a recording of the robustness table, which depend on the seed only:
# SHA-256 of the seed and a counter, in turn.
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
