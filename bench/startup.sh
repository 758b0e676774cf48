#!/usr/bin/env bash
# The start-up cost of one complete run of sum_max against a C floor: a C
# program (bench/c_floor.c) that writes the same 19 lines with fwrite and
# fputc on unbuffered stdout, built here in the same run and linked the same
# way as the program it is compared with (dynamically, or fully static).
#
# Each pair runs in an empty environment (the loader's scan of the caller's
# environment is the same for both and would only dilute the ratio), from
# paths of the same length. For each build it reports callgrind's
# instructions and their ratio, the write system calls (strace) and the
# heap allocations (calls of malloc and its kin, from the same profile),
# and exits with 1 when a goal is missed:
#   - at most 1.12 times the floor's instructions;
#   - 19 writes;
#   - at most one allocation more than the floor: the C++ run-time's
#     emergency exception pool.
#
#   bench/startup.sh [BUILD[=PROGRAM]]...
# BUILD is dynamic (default program build/dev/driver/sum_max) or static
# (build/static/driver/sum_max); without arguments, both.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
ratio_goal=1.12
write_goal=19

declare -A preset=([dynamic]=dev [static]=static)
declare -A floor_flags=([dynamic]="" [static]="-static")

(($#)) || set -- dynamic static
builds=()
declare -A program
for item in "$@"; do
  build="${item%%=*}"
  if [[ -z "${preset[$build]:-}" ]]; then
    echo "bench/startup.sh: unknown build '$build' (dynamic or static)" >&2
    exit 2
  fi
  builds+=("$build")
  if [[ "$item" == *=* ]]; then
    program[$build]="${item#*=}"
  else
    program[$build]="$root/build/${preset[$build]}/driver/sum_max"
  fi
done

missing=()
for tool in cc valgrind strace; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "bench/startup.sh: needs ${missing[*]} (apt-get install -y gcc valgrind strace)" >&2
  exit 2
fi
for build in "${builds[@]}"; do
  if [[ ! -x "${program[$build]}" ]]; then
    echo "bench/startup.sh: ${program[$build]} is missing; build it with" \
      "'cmake --workflow --preset ${preset[$build]}'" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "INSTRUCTIONS ALLOCATIONS" of one run, from one callgrind profile.
profile() {
  env -i valgrind --tool=callgrind --callgrind-out-file="$work/profile" "$1" \
    >/dev/null 2>"$work/valgrind.log"
  local instructions
  instructions="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.log")"
  echo "$instructions $(awk -f "$root/bench/allocations.awk" "$work/profile")"
}

writes() {
  env -i strace -qq -o "$work/trace" -e trace=write "$1" >/dev/null
  grep -c '^write(' "$work/trace"
}

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "start-up, one complete run in an empty environment: $(date -u +%Y-%m-%d), $(uname -m), ${cpu:-unknown CPU}"
echo "  $(. /etc/os-release && echo "$PRETTY_NAME"), $(cc --version | head -n 1), $(valgrind --version)"
printf '%-8s %14s %14s %7s %7s %13s\n' build instructions "C floor" ratio writes allocations
status=0
for build in "${builds[@]}"; do
  # The same name length for both: sum_max and c_floor.
  mkdir -p "$work/$build"
  cp "${program[$build]}" "$work/$build/sum_max"
  # shellcheck disable=SC2086
  cc -std=c11 -O2 ${floor_flags[$build]} -o "$work/$build/c_floor" "$root/bench/c_floor.c"
  if ! cmp -s <(env -i "$work/$build/sum_max") <(env -i "$work/$build/c_floor"); then
    echo "FAIL: $build: sum_max and the C floor write different bytes" >&2
    status=1
    continue
  fi
  read -r program_ir program_allocs <<<"$(profile "$work/$build/sum_max")"
  read -r floor_ir floor_allocs <<<"$(profile "$work/$build/c_floor")"
  ratio="$(awk -v a="$program_ir" -v b="$floor_ir" 'BEGIN { printf "%.3f", a / b }')"
  program_writes="$(writes "$work/$build/sum_max")"
  printf '%-8s %14s %14s %7s %7s %13s\n' "$build" "$program_ir" "$floor_ir" "$ratio" \
    "$program_writes" "$program_allocs ($floor_allocs)"
  if ! awk -v r="$ratio" -v g="$ratio_goal" 'BEGIN { exit !(r <= g) }'; then
    echo "FAIL: $build: instruction ratio $ratio is above $ratio_goal"
    status=1
  fi
  if [[ "$program_writes" != "$write_goal" ]]; then
    echo "FAIL: $build: $program_writes write calls, not $write_goal"
    status=1
  fi
  if ((program_allocs > floor_allocs + 1)); then
    echo "FAIL: $build: $program_allocs heap allocations, the floor $floor_allocs"
    status=1
  fi
done
echo "goals: ratio at most $ratio_goal, $write_goal writes, at most one allocation more than the floor"
exit "$status"
