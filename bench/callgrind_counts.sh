#!/bin/sh
# Instructions per iteration of benchmarks, counted by callgrind: a figure that
# does not depend on the load of the machine, to confirm the timings of the
# small benchmarks (conversions, expressions). Everything the benchmark
# function does is counted, its set-up included, over all the runs Google
# Benchmark makes to choose the iteration count; the set-up is spread over
# those iterations, so keep to benchmarks whose set-up is small next to them.
# Benchmarks that start another program (qpdf, soffice) cannot be counted so.
#
# usage: bench/callgrind_counts.sh BUILD/bench/bench_NAME [FILTER]
# MIN_TIME (seconds of the slowed-down run, default 0.05) asks for more
# iterations where a first call is slow (lazy set-up inside a library).
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 BUILD/bench/bench_NAME [FILTER]" >&2
    exit 2
fi
bin=$1
filter=${2:-.}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

for name in $("$bin" --benchmark_list_tests --benchmark_filter="$filter"); do
    fn=${name%%/*}
    valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --collect-atstart=no \
        --toggle-collect="*::$fn(*" \
        "$bin" --benchmark_filter="^$name\$" --benchmark_min_time="${MIN_TIME:-0.05}" --v=2 >"$tmp/log" 2>&1 || {
        echo "$name: run failed (see valgrind output below)" >&2
        tail -5 "$tmp/log" >&2
        continue
    }
    iterations=$(grep -o "Running $name for [0-9]*" "$tmp/log" | awk '{s += $NF} END {print s + 0}')
    instructions=$(awk '/^totals:/ {print $2}' "$tmp/out")
    if [ "$iterations" -eq 0 ] || [ -z "$instructions" ]; then
        echo "$name: no iterations counted" >&2
        continue
    fi
    awk -v n="$name" -v ir="$instructions" -v it="$iterations" \
        'BEGIN {printf "%-36s %14.0f instructions/iteration (%d iterations)\n", n, ir / it, it}'
done
