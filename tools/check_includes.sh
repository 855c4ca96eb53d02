#!/usr/bin/env bash
# Checks that the includes of the program's rooms point one way: down the order in which
# the data passes through them, app -> wave -> decoder -> output -> console -> platform; and
# that those of tapeprep's rooms point back along the order its data passes them.
# A room may include a room above it only for that room's state header, which declares the
# program-wide variables the room owns and nothing else. platform/ includes only itself,
# and no room of the program knows the helper programs, the tests or the benchmark.
#
# Usage: tools/check_includes.sh [SOURCE_ROOT]     (exit status 1 on a fault)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

rooms=(app wave decoder output console platform)
stateHeaders=(app/settings.h decoder/decoder_state.h output/assembler_state.h)

declare -A rank
for i in "${!rooms[@]}"; do rank[${rooms[$i]}]=$i; done
isStateHeader() {
  local header
  for header in "${stateHeaders[@]}"; do [ "$header" = "$1" ] && return 0; done
  return 1
}

faults=0
fault() {
  echo "$1: $2" >&2
  faults=$((faults + 1))
}

for header in "${stateHeaders[@]}"; do
  [ -f "$header" ] || fault "$header" "state header missing"
done

for room in "${rooms[@]}"; do
  for file in "$room"/*.h "$room"/*.cpp; do
    [ -f "$file" ] || continue
    while IFS=: read -r line target; do
      [ -n "$target" ] || continue
      to=${target%%/*}
      if isStateHeader "$file"; then
        fault "$file:$line" "a state header includes only the standard library, not $target"
      elif [ -z "${rank[$to]+known}" ]; then
        [ "$target" = "$to" ] || fault "$file:$line" "the program's rooms do not know $to/"
      elif [ "$room" = platform ] && [ "$to" != platform ]; then
        fault "$file:$line" "platform/ includes only itself, not $target"
      elif [ "${rank[$to]}" -lt "${rank[$room]}" ] && ! isStateHeader "$target"; then
        fault "$file:$line" "$target is above $room/ in the room order and no state header"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
               sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done
done

# tapeprep's rooms, in the order its data passes them: each includes only itself and the rooms
# before it (and the program's rooms, which know nothing of it).
prepRooms=(common recording wave demodulator framer merge judge search findings cli)
declare -A prepRank
for i in "${!prepRooms[@]}"; do prepRank[${prepRooms[$i]}]=$i; done
if [ -d prep ]; then
  for file in prep/*.h prep/*.cpp; do
    [ -f "$file" ] && fault "$file" "tapeprep's files live in its rooms (${prepRooms[*]})"
  done
  for dir in prep/*/; do
    room=$(basename "$dir")
    [ -n "${prepRank[$room]+known}" ] || { fault "$dir" "no room of tapeprep"; continue; }
    for file in "$dir"*.h "$dir"*.cpp; do
      [ -f "$file" ] || continue
      while IFS=: read -r line target; do
        to=${target#prep/}
        to=${to%%/*}
        if [ -z "${prepRank[$to]+known}" ]; then
          fault "$file:$line" "$target is in no room of tapeprep"
        elif [ "${prepRank[$to]}" -gt "${prepRank[$room]}" ]; then
          fault "$file:$line" "$target is after prep/$room/ in the order of tapeprep's rooms"
        fi
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"prep/' "$file" |
                 sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
    done
  done
fi

if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) against the room order (${rooms[*]}; prep/: ${prepRooms[*]})" >&2
  exit 1
fi
echo "includes follow the room order (${rooms[*]}; prep/: ${prepRooms[*]})"
