#!/usr/bin/env bash
# The start-up cost of one complete run of sum_max against a C floor: a C
# program (bench/c_floor.c) that writes the same 19 lines with fwrite and
# fputc on unbuffered stdout, built as a target of the same build tree
# (build/PRESET/bench/c_floor), so with the same compiler flags and linked
# the same way as the program it is compared with.
#
# Each pair runs in an empty environment (the loader's scan of the caller's
# environment is the same for both and would only dilute the ratio), from
# paths of the same length. For each build it reports callgrind's
# instructions and their ratio, how the program's imports are bound (lazy,
# now, or static: none), the write system calls (strace) and the heap
# allocations (calls of malloc and its kin, from the same profile), and
# exits with 1 when a goal is missed:
#   - at most 1.02 times the floor's instructions for release and dev,
#     1.08 for static, and 1.05 for a tree linked with -z now
#     (SUM_MAX_BIND_NOW), whose floor is linked so as well: bind-now binds
#     every import at start, the failure paths' too, so the floor's few
#     imports weigh less against it;
#   - the floor bound as the program is (lazy, now or static);
#   - 19 writes;
#   - no allocation more than the floor: the program allocates nothing of
#     its own.
#
#   bench/startup.sh [PRESET[=BUILD_TREE]]...
# PRESET is release, dev or static and gives the goal; BUILD_TREE (by
# default build/PRESET) holds the program, driver/sum_max, and the floor,
# bench/c_floor, and names the row when given. Without arguments: release
# dev static.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
declare -A ratio_goal=([release]=1.02 [dev]=1.02 [static]=1.08)
bind_now_goal=1.05
write_goal=19

(($#)) || set -- release dev static
# Per row: the preset whose goal applies, its build tree, its name.
presets=()
trees=()
names=()
for item in "$@"; do
  preset="${item%%=*}"
  if [[ -z "${ratio_goal[$preset]:-}" ]]; then
    echo "bench/startup.sh: unknown build '$preset' (release, dev or static)" >&2
    exit 2
  fi
  presets+=("$preset")
  if [[ "$item" == *=* ]]; then
    trees+=("${item#*=}")
    names+=("$(basename "${item#*=}")")
  else
    trees+=("$root/build/$preset")
    names+=("$preset")
  fi
done

missing=()
for tool in valgrind strace readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "bench/startup.sh: needs ${missing[*]} (apt-get install -y valgrind strace binutils)" >&2
  exit 2
fi
for i in "${!presets[@]}"; do
  for file in driver/sum_max bench/c_floor; do
    if [[ ! -x "${trees[i]}/$file" ]]; then
      echo "bench/startup.sh: ${trees[i]}/$file is missing; build it with" \
        "'cmake --workflow --preset ${presets[i]}'" >&2
      exit 2
    fi
  done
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

# How the loader binds the program's imports: at their first call, all at
# start (-z now), or not at all (no dynamic section).
binding() {
  local dynamic
  dynamic="$(readelf -dW "$1")"
  if ! grep -q '(NEEDED)' <<<"$dynamic"; then
    echo static
  elif grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$dynamic"; then
    echo now
  else
    echo lazy
  fi
}

# The compiler of a build tree, as its CMake cache names it.
compiler() {
  local cxx
  cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null)"
  "${cxx:-c++}" --version | head -n 1
}

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "start-up, one complete run in an empty environment: $(date -u +%Y-%m-%d), $(uname -m), ${cpu:-unknown CPU}"
echo "  $(. /etc/os-release && echo "$PRETTY_NAME"), $(compiler "${trees[0]}"), $(valgrind --version)"
printf '%-12s %14s %14s %7s %7s %7s %13s\n' build instructions "C floor" ratio binding writes allocations
status=0
for i in "${!presets[@]}"; do
  build="${names[i]}"
  # The same name length for both: sum_max and c_floor, in one folder per
  # row, each named by its index.
  mkdir -p "$work/$i"
  cp "${trees[i]}/driver/sum_max" "$work/$i/sum_max"
  cp "${trees[i]}/bench/c_floor" "$work/$i/c_floor"
  if ! cmp -s <(env -i "$work/$i/sum_max") <(env -i "$work/$i/c_floor"); then
    echo "FAIL: $build: sum_max and the C floor write different bytes" >&2
    status=1
    continue
  fi
  read -r program_ir program_allocs <<<"$(profile "$work/$i/sum_max")"
  read -r floor_ir floor_allocs <<<"$(profile "$work/$i/c_floor")"
  ratio="$(awk -v a="$program_ir" -v b="$floor_ir" 'BEGIN { printf "%.3f", a / b }')"
  program_writes="$(writes "$work/$i/sum_max")"
  program_binding="$(binding "$work/$i/sum_max")"
  floor_binding="$(binding "$work/$i/c_floor")"
  printf '%-12s %14s %14s %7s %7s %7s %13s\n' "$build" "$program_ir" "$floor_ir" "$ratio" \
    "$program_binding" "$program_writes" "$program_allocs ($floor_allocs)"
  goal="${ratio_goal[${presets[i]}]}"
  if [[ "$program_binding" == now ]]; then
    goal="$bind_now_goal"
  fi
  if [[ "$floor_binding" != "$program_binding" ]]; then
    echo "FAIL: $build: the floor's binding is $floor_binding, the program's $program_binding"
    status=1
  fi
  if ! awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r <= g) }'; then
    echo "FAIL: $build: instruction ratio $ratio is above $goal"
    status=1
  fi
  if [[ "$program_writes" != "$write_goal" ]]; then
    echo "FAIL: $build: $program_writes write calls, not $write_goal"
    status=1
  fi
  if ((program_allocs > floor_allocs)); then
    echo "FAIL: $build: $program_allocs heap allocations, the floor $floor_allocs"
    status=1
  fi
done
echo "goals: ratio at most ${ratio_goal[release]} (release, dev), ${ratio_goal[static]} (static)" \
  "and $bind_now_goal (bind-now, against a bind-now floor), $write_goal writes," \
  "no allocation more than the floor"
exit "$status"
