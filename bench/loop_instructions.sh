#!/usr/bin/env bash
# Instructions per call of sm::sum_max, of the same two checks in plain C
# (bench/checked_c_loop.c) and of the unchecked loop, as callgrind counts
# them in the benchmark program: one profile per data set, run in an empty
# environment, and for each of the three its inclusive count under its
# benchmark divided by its number of calls. Unlike the benchmark's times,
# the counts do not depend on the machine's load.
#
# With T1 and T4 among the data sets it also gives the cost of an element,
# (T4 - T1) / 99, and of a call, T1 less one element, and exits with 1 when
# a goal is missed:
#   - an element of sm::sum_max costs no more than one of the unchecked
#     loop;
#   - T4 costs sm::sum_max at most 0.80 times what it costs the C loop.
#
#   bench/loop_instructions.sh [BUILD_TREE [DATA_SET...]]
# BUILD_TREE (by default build/dev) holds bench/sum_max_bench. Without data
# sets: T1 T2a T2b T3 T4.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-$root/build/dev}"
sets=(T1 T2a T2b T3 T4)
if (($# > 1)); then
  sets=("${@:2}")
fi
bench="$tree/bench/sum_max_bench"
c_goal=0.80

for tool in valgrind callgrind_annotate; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/loop_instructions.sh: needs $tool (apt-get install -y valgrind)" >&2
    exit 2
  fi
done
if [[ ! -x "$bench" ]]; then
  echo "bench/loop_instructions.sh: $bench is missing; build it with" \
    "'cmake --workflow --preset dev' (libbenchmark-dev installed)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "SUM_MAX C_LOOP UNCHECKED" per call for one data set.
per_call() {
  env -i valgrind --tool=callgrind --callgrind-out-file="$work/profile" "$bench" \
    --benchmark_filter="^(checked|checked_c|unchecked)/$1\$" --benchmark_min_time=0.01 \
    >/dev/null 2>"$work/valgrind.log"
  # A block of the caller tree: its callers' lines, such as "  4,339,446
  # (25.91%)  < FILE:(anonymous namespace)::checked(benchmark::State&, ...)
  # (6,002x) [PROGRAM]", then the function's own line, marked "*".
  callgrind_annotate --tree=caller --inclusive=yes "$work/profile" |
    awk '/^ *[0-9,]+ .* < / { callers[++n] = $0; next }
         /^ *[0-9,]+ .* \* / {
           if ($0 ~ /:checked_c_sum_max |::(un)?checked_sum_max\(/) {
             for (i = 1; i <= n; i++) {
               line = callers[i]
               if (line !~ /::(checked|checked_c|unchecked)\(benchmark::State&/) continue
               name = line; sub(/\(benchmark::State&.*/, "", name); sub(/.*::/, "", name)
               count = line; sub(/^ */, "", count); sub(/ .*/, "", count); gsub(/,/, "", count)
               calls = line; sub(/.*\(/, "", calls); sub(/x\).*/, "", calls); gsub(/,/, "", calls)
               cost[name] = count / calls
             }
           }
           n = 0; next
         }
         { n = 0 }
         END { printf "%.1f %.1f %.1f\n", cost["checked"], cost["checked_c"], cost["unchecked"] }'
}

echo "instructions per call, callgrind, $("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' \
  "$tree/CMakeCache.txt" 2>/dev/null || echo c++)" --version | head -n 1), $tree"
printf '%-8s %10s %10s %10s %10s %12s\n' data sum_max "C loop" unchecked "/C loop" "/unchecked"
declare -A checked c_loop unchecked
for set in "${sets[@]}"; do
  read -r checked[$set] c_loop[$set] unchecked[$set] <<<"$(per_call "$set")"
  awk -v n="$set" -v s="${checked[$set]}" -v c="${c_loop[$set]}" -v u="${unchecked[$set]}" \
    'BEGIN { if (s == 0 || c == 0 || u == 0) { print "no calls of " n > "/dev/stderr"; exit 1 }
             printf "%-8s %10.1f %10.1f %10.1f %10.3f %12.3f\n", n, s, c, u, s / c, s / u }'
done

[[ -n "${checked[T1]:-}" && -n "${checked[T4]:-}" ]] || exit 0
status=0
awk -v s1="${checked[T1]}" -v s4="${checked[T4]}" -v c1="${c_loop[T1]}" -v c4="${c_loop[T4]}" \
  -v u1="${unchecked[T1]}" -v u4="${unchecked[T4]}" -v goal="$c_goal" 'BEGIN {
    se = (s4 - s1) / 99; ce = (c4 - c1) / 99; ue = (u4 - u1) / 99
    printf "%-8s %10.2f %10.2f %10.2f\n", "element", se, ce, ue
    printf "%-8s %10.2f %10.2f %10.2f\n", "call", s1 - se, c1 - ce, u1 - ue
    failed = 0
    if (se > ue) { printf "FAIL: an element costs sum_max %.2f, the unchecked loop %.2f\n", se, ue; failed = 1 }
    if (s4 > goal * c4) { printf "FAIL: T4 costs sum_max %.3f times the C loop, above %.2f\n", s4 / c4, goal; failed = 1 }
    exit failed
  }' || status=1
echo "goals: an element no dearer than the unchecked loop's, T4 at most $c_goal times the C loop"
exit "$status"
