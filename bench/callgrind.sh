#!/bin/sh
# callgrind.sh BENCHMARK FILTER FUNCTION [SECONDS]: instruction counts, per
# function, inside the calls of FUNCTION made by the benchmarks that FILTER
# selects, under callgrind; then the total per call of FUNCTION.  Instruction
# counts stay the same from run to run on a busy machine, where times do not.
#   bench/callgrind.sh build/bench/ormend2_bench BM_FigureThroughPlatform platform_picture
#   bench/callgrind.sh build/bench/ormend2_bench BM_FigurePlainLoop plain_picture
#   bench/callgrind.sh build/bench/platform_bench BM_LineToShort api_outline 1
# SECONDS (default 0: one iteration) lets a benchmark run long enough that
# the one-time work of its first iteration no longer counts.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 BENCHMARK FILTER FUNCTION [SECONDS]" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="*$3*" \
    "$1" --benchmark_filter="$2" --benchmark_min_time="${4:-0}" >"$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }
grep -E "^BM_" "$out/log" || true
callgrind_annotate "$out/cg" | sed -n '/PROGRAM TOTALS/,$p' | grep -v -e '^-' -e '^$'
# Calls of FUNCTION: the call lines after each reference to its id.
awk -v name="$3" '
    /^cfn=/ { id = $1; sub(/^cfn=/, "", id); if (index($0, name) && !(id in ids)) ids[id] = 1; cur = id; next }
    /^calls=/ { split($1, c, "="); if (cur in ids) calls += c[2]; cur = ""; next }
    /^summary:|^totals:/ { total = $2 }
    END { if (calls) printf "%d calls of %s, %.1f instructions each\n", calls, name, total / calls }
' "$out/cg"
