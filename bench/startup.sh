#!/usr/bin/env bash
# The whole-process cost of one complete run of sum_max against the C floor
# (bench/c_floor.c, built here with the system's C compiler), measured in the
# same run: callgrind instructions of both and their ratio, write system
# calls (strace), and the heap summary (valgrind). Exits with 1 when a goal
# is missed: a ratio above 1.15, other than 19 writes, or more on the heap
# than the C++ run-time's emergency pool (one block of 72,704 bytes).
#
#   bench/startup.sh [PROGRAM]    PROGRAM defaults to build/dev/driver/sum_max
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/dev/driver/sum_max}"
if [[ ! -x "$program" ]]; then
  echo "startup.sh: no program at $program" >&2
  echo "  build it first, from the repository's top: cmake --workflow --preset dev" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cc -std=c11 -O2 -o "$work/c_floor" "$root/bench/c_floor.c"
floor="$work/c_floor"

# The two must write the same bytes, or the comparison means nothing.
if ! cmp -s <("$program") <("$floor"); then
  echo "sum_max and the C floor write different bytes" >&2
  exit 1
fi

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

writes() {
  strace -qq -o "$work/trace" -e trace=write "$1" >/dev/null
  grep -c '^write(' "$work/trace"
}

# "ALLOCS BYTES" from memcheck's heap summary.
heap() {
  valgrind "$1" 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs, [0-9,]* frees, \([0-9,]*\) bytes allocated.*/\1 \2/p' |
    tr -d ,
}

program_ir="$(instructions "$program")"
floor_ir="$(instructions "$floor")"
ratio="$(awk -v a="$program_ir" -v b="$floor_ir" 'BEGIN { printf "%.3f", a / b }')"
program_writes="$(writes "$program")"
floor_writes="$(writes "$floor")"
read -r program_allocs program_bytes <<<"$(heap "$program")"
read -r floor_allocs floor_bytes <<<"$(heap "$floor")"

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "start-up, one complete run: $(date -u +%Y-%m-%d), $(uname -m), ${cpu:-unknown CPU}"
echo "  $(. /etc/os-release && echo "$PRETTY_NAME"), $(cc --version | head -n 1), $(valgrind --version)"
printf '%-22s %18s %18s\n' "" "sum_max" "C floor"
printf '%-22s %18s %18s   ratio %s (goal at most 1.15)\n' "instructions" "$program_ir" "$floor_ir" "$ratio"
printf '%-22s %18s %18s   (goal 19)\n' "write calls" "$program_writes" "$floor_writes"
printf '%-22s %18s %18s   (goal at most 1 of 72704 bytes)\n' "heap allocs (bytes)" \
  "$program_allocs ($program_bytes)" "$floor_allocs ($floor_bytes)"

status=0
if ! awk -v r="$ratio" 'BEGIN { exit !(r <= 1.15) }'; then
  echo "FAIL: instruction ratio $ratio is above 1.15"; status=1
fi
if [[ "$program_writes" != 19 ]]; then
  echo "FAIL: $program_writes write calls, not 19"; status=1
fi
if ! { [[ "$program_allocs" == 0 ]] || { [[ "$program_allocs" == 1 ]] && [[ "$program_bytes" == 72704 ]]; }; }; then
  echo "FAIL: $program_allocs heap allocations of $program_bytes bytes"; status=1
fi
exit "$status"
