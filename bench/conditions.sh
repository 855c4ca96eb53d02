# The recordings the benchmarks make, as tapegen options, and how the files tapeprep wrote of
# them are matched to the files recorded; sourced by bench/robustness.sh,
# bench/close_files.sh, bench/tapeprep_speed.sh and bench/tapeprep_same.sh.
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
#
# The old tapes that people still have are harsher than these, and so are the rows after
# them. Each has half a second of silence at either end. Its hiss is on the tape, so the
# same in both channels: their sum is no cleaner than one. Its dropouts are steady, so that
# no file is spared by luck, and last their stated time at the full depth (tapegen measures
# a dropout at half its depth, 2 ms more).
#   worn_tape       48 kHz, 16-bit stereo, inverted: 200 Hz (first order) to 4.5 kHz, wow of
#                   0.5 % and flutter of 0.2 %, peaks at 60 % of full scale, hum, and hiss
#                   some 26 dB below the signal in the tape's band (300 Hz to 1.3 kHz): in a
#                   dropout of -20 dB even an ideal reader loses one bit in a thousand
#   very_worn_tape  250 Hz to 3.5 kHz, wow of 0.8 %, peaks at 50 %, more hiss: in its
#                   dropouts of -26 dB the wave is no louder than the hiss
#   old_cassette    a cassette without dropouts on a deck that passes 150 Hz to 6 kHz, its
#                   hiss some 5 dB below the worn tape's
# The square-wave rows have their edges at the turns, as a computer's output has them.
# shellcheck shell=bash disable=SC2034  # the names are for the scripts that source this

good_deck="--high-pass=40 --low-pass=12000 --wow=0.08 --wow-rate=0.8 --flutter=0.04 --flutter-rate=12 --amplitude=70 --pink-noise=0.12 --noise=0.08"
cassette_deck="--high-pass=120 --low-pass=7000 --wow=0.25 --wow-rate=1.2 --flutter=0.1 --flutter-rate=18 --amplitude=60 --pink-noise=0.6 --noise=0.4 --invert"
worn_deck="--right-delay=2 --high-pass=200 --low-pass=4500 --wow=0.5 --wow-rate=0.7 --flutter=0.2 --flutter-rate=25 --dropouts=1 --dropout-length=15 --dropout-depth=20 --amplitude=50 --pink-noise=0.9 --noise=0.6 --hum=0.5 --invert"
card44="--rate=44100 --format=s16 --stereo=both"
silences="--lead-in=0.5 --lead-out=0.5"
old_tape="--rate=48000 --format=s16 --stereo=both --shared-hiss $silences --invert --hum=1.25 --high-pass-order=1 --wow-rate=0.7 --flutter-rate=25"
worn_tape="$old_tape --high-pass=200 --low-pass=4500 --wow=0.5 --flutter=0.2 --amplitude=77 --pink-noise=4 --noise=9"
very_worn_tape="$old_tape --high-pass=250 --low-pass=3500 --wow=0.8 --flutter=0.3 --amplitude=64 --pink-noise=4.5 --noise=10"
old_cassette="$card44 --shared-hiss $silences --invert --high-pass=150 --low-pass=6000 --wow=0.25 --wow-rate=1.2 --flutter=0.1 --flutter-rate=18 --amplitude=77 --pink-noise=2.5 --noise=3"

# dropouts PER_MINUTE MS DB: the knobs of that many dropouts, that long at that depth.
dropouts() {
  echo "--steady-dropouts --dropouts=$(LC_ALL=C awk -v n="$1" 'BEGIN { printf "%.3g", n / 60 }')" \
    "--dropout-length=$(($2 + 2)) --dropout-depth=$3"
}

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
  "square-wave source, good deck|$good44 --shared-hiss $silences --edges-at-turns"
  "square-wave source, cassette deck|$old_cassette --edges-at-turns"
  "worn tape without dropouts|$worn_tape"
  "worn tape, 15 dropouts a minute at -10 dB|$worn_tape $(dropouts 15 15 10)"
  "worn tape, 3 dropouts a minute at -20 dB|$worn_tape $(dropouts 3 15 20)"
  "worn tape, 15 dropouts a minute at -20 dB|$worn_tape $(dropouts 15 15 20)"
  "very worn tape, 25 dropouts a minute at -26 dB|$very_worn_tape $(dropouts 25 25 26)"
)
# The edges of a file, where a reader is most tempted to call a wrong file clean: a take
# stopped inside the tape signal; frames lost or played twice by a sound card whose buffer
# overran (1 to 30 ms); print-through on a good deck (a -35 dB copy of the tape 1.5 s early
# and late, with 2 s of silence at either end for the echoes to lie in); and many short
# files close together. A knob's {seed:LOW:HIGH} is a value from LOW to HIGH that differs
# from seed to seed, so that the cuts and splices fall at every place within a byte.
edge_conditions=(
  "stops early, inside the tape signal|--stop-at={seed:2:16}"
  "samples lost (1-30 ms)|--noise=0.5 --lose={seed:2:16}:{seed:1:30}"
  "samples played twice (1-30 ms)|--noise=0.5 --repeat={seed:2:16}:{seed:1:30}"
  "print-through at -35 dB, good deck|$good44 --lead-in=2 --lead-out=2 --print-through=-35"
)
# Tapes of 8 files of 5 to 40 bytes each, 0.4 s apart.
short_conditions=(
  "8 short files 0.4 s apart|--gap=0.4"
)

# The conditions for files of 20 000 bytes, three minutes of tape each.
long_conditions=(
  "worn tape, 15 dropouts a minute at -10 dB, 20 000 bytes|$worn_tape $(dropouts 15 15 10)"
)

# contact_dropouts PER_MINUTE MS DB: as dropouts, where the head loses contact in each take.
contact_dropouts() {
  echo "--contact-dropouts=$(LC_ALL=C awk -v n="$1" 'BEGIN { printf "%.3g", n / 60 }')" \
    "--contact-dropout-length=$(($2 + 2)) --contact-dropout-depth=$3"
}

# Several takes of one tape, as an archivist records a worn one: the knobs of each take, one
# after another, each behind a //; tapegen makes take K with --take=K, and {other-tape} in a
# take's knobs records other files on it. The very worn tape has its own 4 dropouts of 25 ms at
# -20 dB (on a file of 2000 bytes, some 18 s of tape) at the same places in every take, and 6
# more at -26 dB in each take where the head lost contact; the worn tape 15 a minute of 15 ms
# at -20 dB, all on the tape. Takes at two rates: a card at 44.1 kHz mono and one at 48 kHz
# stereo.
very_worn_takes="$very_worn_tape $(dropouts 13 25 20) $(contact_dropouts 20 25 26)"
worn_takes="$worn_tape $(dropouts 15 15 20)"
worn_mono44=${worn_takes/--rate=48000 --format=s16 --stereo=both --shared-hiss/--rate=44100 --format=s16}
takes_conditions=(
  "very worn tape, 1 take|// $very_worn_takes"
  "very worn tape, 2 takes|// $very_worn_takes // $very_worn_takes"
  "very worn tape, 3 takes|// $very_worn_takes // $very_worn_takes // $very_worn_takes"
  "worn tape, 2 takes|// $worn_takes // $worn_takes"
  "worn tape, 2 takes at 44.1 kHz mono and 48 kHz stereo|// $worn_mono44 // $worn_takes"
  "worn tape, 2 takes of different tapes|// $worn_takes // $worn_takes {other-tape}"
)

# knobs_for SEED KNOB...: the knobs with each {seed:LOW:HIGH} made a value for the seed: the
# k-th of them spread by the golden ratio, from seed to seed, over [LOW, HIGH).
knobs_for() {
  local seed=$1
  shift
  LC_ALL=C awk -v seed="$seed" 'BEGIN {
    for (i = 1; i < ARGC; i++) {
      word = ARGV[i]
      while (match(word, /\{seed:[0-9.]+:[0-9.]+\}/)) {
        split(substr(word, RSTART + 6, RLENGTH - 7), range, ":")
        share = seed * 0.6180339887 + (k++) * 0.4142135624
        share -= int(share)
        word = substr(word, 1, RSTART - 1) sprintf("%.4f", range[1] + share * (range[2] - range[1])) \
          substr(word, RSTART + RLENGTH)
      }
      print word
    }
  }' "$@"
}

# short_sizes SEED: the sizes of the 8 files of a tape of short files, 5 to 40 bytes each.
short_sizes() {
  local i
  for ((i = 0; i < 8; i++)); do echo $((5 + ($1 * 7 + i * 13 + i * i * 5) % 36)); done
}

# payload SEED [COUNT]: the bytes (2000 unless given) of a recording of the robustness
# table, which depend on the seed only: SHA-256 of the seed and a counter, in turn.
payload() {
  local seed=$1 count=${2:-2000} hex="" i
  for ((i = 0; 32 * i < count; i++)); do
    hex+=$(printf '%s:%d' "$seed" "$i" | sha256sum | cut -c1-64)
  done
  printf '%b' "$(sed 's/../\\x&/g' <<<"${hex:0:2*count}")"
}

# wrong_positions ORIGINAL COPY [held]: the positions (from 0) at which COPY's byte is
# wrong; with "held" only those of the bytes COPY holds, not the ones it lacks at its end.
wrong_positions() {
  local a b
  cmp -l "$1" "$2" 2>/dev/null | awk '{ print $1 - 1 }' || true
  a=$(wc -c <"$1") b=$(wc -c <"$2")
  if [ "$a" -lt "$b" ] || { [ "$a" -gt "$b" ] && [ -z "${3:-}" ]; }; then
    seq $((a < b ? a : b)) $((a < b ? b - 1 : a - 1))
  fi
}

# judge_files JSON ORIGINAL...: matches the files tapeprep wrote, as its JSON lists them, to
# the originals in order; writes "bytes lost, wrong files called clean, wrong bytes outside
# the places in doubt, wrong files, wrong files called suspect, exact files, exact files
# called suspect, originals of which no file was written".
judge_files() {
  local json=$1 rows next=0 j best count path verdict places original
  local lost=0 clean=0 outside=0 wrong=0 wrongSuspect=0 exact=0 exactSuspect=0 missing=0
  shift
  mapfile -t rows < <(jq -r '.files[] | "\(.extracted // "-") \(.verdict) \([.suspects[] | "\(.byte):\(.bytes)"] | join(","))"' \
    "$json" 2>/dev/null)
  local used=()
  for original in "$@"; do
    best=-1 least=
    for ((j = next; j < ${#rows[@]}; j++)); do
      read -r path verdict places <<<"${rows[j]}"
      [ -f "$path" ] || continue
      count=$(wrong_positions "$original" "$path" | wc -l)
      if [ -z "$least" ] || [ "$count" -lt "$least" ]; then best=$j least=$count; fi
    done
    if [ "$best" -lt 0 ]; then
      lost=$((lost + $(wc -c <"$original"))) missing=$((missing + 1))
      continue
    fi
    used[best]=1 next=$((best + 1))
    read -r path verdict places <<<"${rows[best]}"
    lost=$((lost + least))
    if [ "$least" -gt 0 ]; then
      wrong=$((wrong + 1))
      if [ "$verdict" = clean ]; then clean=$((clean + 1)); else wrongSuspect=$((wrongSuspect + 1)); fi
    else
      exact=$((exact + 1))
      [ "$verdict" = clean ] || exactSuspect=$((exactSuspect + 1))
    fi
    outside=$((outside + $(wrong_positions "$original" "$path" held | awk -v places="$places" '
      BEGIN {
        n = split(places, place, ",")
        for (i = 1; i <= n; i++) { split(place[i], at, ":"); from[i] = at[1]; to[i] = at[1] + at[2] }
      }
      { for (i = 1; i <= n; i++) if ($1 >= from[i] && $1 < to[i]) next; out++ }
      END { print out + 0 }')))
  done
  # A file that is none of the originals is wrong whole.
  for ((j = 0; j < ${#rows[@]}; j++)); do
    read -r path verdict places <<<"${rows[j]}"
    if [ -z "${used[j]:-}" ] && [ "$verdict" = clean ]; then clean=$((clean + 1)); fi
  done
  echo "$lost $clean $outside $wrong $wrongSuspect $exact $exactSuspect $missing"
}
