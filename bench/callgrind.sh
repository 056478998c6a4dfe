#!/bin/sh
# callgrind.sh BENCHMARK FILTER FUNCTION: instruction counts, per function,
# of the calls of FUNCTION made by the benchmarks that FILTER selects, run
# once each under callgrind.  Instruction counts stay the same from run to
# run on a busy machine, where times do not.
#   bench/callgrind.sh build/bench/ormend2_bench BM_FigureThroughPlatform platform_picture
#   bench/callgrind.sh build/bench/ormend2_bench BM_FigurePlainLoop plain_picture
set -eu
[ $# -eq 3 ] || { echo "usage: $0 BENCHMARK FILTER FUNCTION" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="*$3*" \
    "$1" --benchmark_filter="$2" --benchmark_min_time=0 >"$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }
grep -E "^BM_" "$out/log" || true
callgrind_annotate "$out/cg" | sed -n '/PROGRAM TOTALS/,$p' | grep -v -e '^-' -e '^$'
