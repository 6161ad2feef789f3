#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every row of the speed table in one run: each conversion pinned with taskset to 1, 2 and 5 cores
# with --jobs to match, against a `cp` of the same file pinned the same way, with the machine's load.
#
#   bench/run_table.sh [WORKDIR [REFERENCE]]
#
# Builds the bench preset and makes the drawings in WORKDIR (default /tmp/ostrelo-bench-table; put it
# on tmpfs where you can): reading alone (pairs and numbers, one core) and convert1 on 50 MB of
# straight outlines, convert1 on 20 MB of noisy arcs
# (LWPOLYLINE); one closed circle of radius 1000 in 100,000, 1,000,000 and 3,000,000 segments and a
# spiral with its vertices 0.01 apart (1,000,000 vertices), each with the sampling test and with
# --exact on one core (the goal: the sampling test linear in the run's length); convert2 on 1,000,000
# shuffled LINEs and convert3 on 200,000 shuffled short polylines. Each row is the median of RUNS
# (default 3) runs taken in turn with its `cp`; what counts are the ratios printed beside the times
# (the machine is shared). Outputs of every thread count are compared byte for byte, and with those of
# REFERENCE (another build's ostrelo) when it is given. ROWS=joining prints only the rows of the
# chaining and the joining (and adds 2,000,000 LWPOLYLINEs of two vertices in chains of 1,000, the
# memory bench's drawing, to the joining's rows).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-table}
reference=$2
runs=${RUNS:-3}
rows=${ROWS:-all}
mkdir -p "$work"
(cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
bin="$top/build/bench/bin"

if [ "$rows" = joining ] && [ ! -f "$work/polylines-2m.dxf" ]; then
    awk 'BEGIN {
        printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
        for (k = 0; k < 2000000; k++) {
            x = k % 1000; y = int(k / 1000)
            printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n2\r\n70\r\n0\r\n10\r\n%d\r\n20\r\n%d\r\n10\r\n%d\r\n20\r\n%d\r\n", x, y, x + 1, y
        }
        printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/polylines-2m.dxf"
fi
[ "$rows" = joining ] || [ -f "$work/straight-50mb.dxf" ] || "$bin/bench_convert1" make straight lwpolyline 50 "$work/straight-50mb.dxf" >/dev/null
[ "$rows" = joining ] || [ -f "$work/arcs-20mb.dxf" ] || "$bin/bench_convert1" make arcs lwpolyline 20 "$work/arcs-20mb.dxf" >/dev/null
for n in 100000 1000000 3000000; do
    [ "$rows" = joining ] || [ -f "$work/circle-$n.dxf" ] || "$bin/bench_convert1" make circle $n "$work/circle-$n.dxf" >/dev/null
done
[ "$rows" = joining ] || [ -f "$work/spiral-1000000.dxf" ] || "$bin/bench_convert1" make spiral 1000000 "$work/spiral-1000000.dxf" >/dev/null
[ -f "$work/lines-1m.dxf" ] || "$bin/bench_joining" make lines 1000000 "$work/lines-1m.dxf" >/dev/null
[ -f "$work/polylines-200k.dxf" ] || "$bin/bench_joining" make polylines 200000 "$work/polylines-200k.dxf" >/dev/null

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-22s %-22s %5s %8s %8s %9s %9s %7s %s\n' drawing run cores seconds "cp s" "x cp" "MB/s" vertices load
# The median wall time of $runs runs of a command pinned to the first `cores` cores, to the millisecond
# (a `cp` of 50 MB on tmpfs takes a few hundredths of a second, too short for /usr/bin/time's).
median() { # cores command...
    cores=$1; shift
    i=0
    : >"$work/times.txt"
    while [ $i -lt "$runs" ]; do
        start=$(date +%s%N)
        taskset -c "0-$((cores - 1))" "$@" >/dev/null
        end=$(date +%s%N)
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) / 1e9 }' >>"$work/times.txt"
        i=$((i + 1))
    done
    sort -n "$work/times.txt" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
row() { # drawing label cores vertices command...
    name=$1; label=$2; cores=$3; vertices=$4; shift 4
    size=$(stat -c %s "$work/$name")
    load=$(cut -d' ' -f1 /proc/loadavg)
    seconds=$(median "$cores" "$@")
    copied=$(median "$cores" cp "$work/$name" "$work/copied.dxf")
    awk -v n="$name" -v l="$label" -v c="$cores" -v s="$seconds" -v k="$copied" -v b="$size" -v v="$vertices" \
        -v a="$load" 'BEGIN {
        if (s < 0.001) s = 0.001
        if (k < 0.001) k = 0.001
        rate = "-"
        if (v > 0) rate = sprintf("%.2f M/s", v / s / 1e6)
        printf "%-22s %-22s %5d %8.3f %8.3f %9.1f %9.1f %9s %s\n", n, l, c, s, k, s / k, b / 1e6 / s, rate, a }'
}
same() { # a b what
    if cmp -s "$1" "$2"; then :; else echo "    $3: DIFFERENT outputs"; exit 1; fi
}
vertices() { # drawing: the vertices the arc conversion sees
    "$bin/bench_convert1" convert copy "$work/$1" "$work/counted.dxf" | sed -n 's/.* \([0-9][0-9]*\) vertices,.*/\1/p'
}

skipped=""
[ "$rows" = joining ] && skipped="none"
# Reading alone on one core: every pair and the x and y of every vertex as numbers (the best of 5
# passes over the mapped drawing), against a `cp` of the same file.
for name in ${skipped:-straight-50mb.dxf}; do
    [ "$name" = none ] && continue
    size=$(stat -c %s "$work/$name")
    load=$(cut -d' ' -f1 /proc/loadavg)
    seconds=$(taskset -c 0 "$bin/bench_convert1" read "$work/$name" | awk '{ print $4 }')
    copied=$(median 1 cp "$work/$name" "$work/copied.dxf")
    awk -v n="$name" -v s="$seconds" -v k="$copied" -v b="$size" -v a="$load" 'BEGIN {
        printf "%-22s %-22s %5d %8.3f %8.3f %9.1f %9.1f %9s %s\n", n, "reading pairs, numbers", 1, s, k, s / k,
               b / 1e6 / s, "-", a }'
done

for name in ${skipped:-straight-50mb.dxf arcs-20mb.dxf}; do
    [ "$name" = none ] && continue
    n=$(vertices "$name")
    for cores in 1 2 5; do
        row "$name" "convert1" $cores "$n" "$bin/ostrelo" convert1 "$work/$name" "$work/out-$cores.dxf" --jobs=$cores
        same "$work/out-1.dxf" "$work/out-$cores.dxf" "$name, 1 thread and $cores"
    done
    row "$name" "convert1 --exact" 1 "$n" "$bin/ostrelo" --exact convert1 "$work/$name" "$work/out-exact.dxf" --jobs=1
    if [ -n "$reference" ]; then
        "$reference" convert1 "$work/$name" "$work/out-reference.dxf" --jobs=1 >/dev/null
        same "$work/out-reference.dxf" "$work/out-1.dxf" "$name, reference and this build"
    fi
done

# The dense runs: the sampling test against --exact on the same drawing, on one core.
for name in ${skipped:-circle-100000.dxf circle-1000000.dxf circle-3000000.dxf spiral-1000000.dxf}; do
    [ "$name" = none ] && continue
    n=$(vertices "$name")
    sampling=$(median 1 "$bin/ostrelo" convert1 "$work/$name" "$work/out-1.dxf" --jobs=1)
    exact=$(median 1 "$bin/ostrelo" --exact convert1 "$work/$name" "$work/out-exact.dxf" --jobs=1)
    load=$(cut -d' ' -f1 /proc/loadavg)
    awk -v d="$name" -v s="$sampling" -v x="$exact" -v n="$n" -v a="$load" 'BEGIN {
        printf "%-22s %-22s %5d %8.2f  exact %5.2f s: x %.2f   %.2f us/vertex (exact %.2f)   load %s\n",
               d, "convert1 sampling", 1, s, x, s / x, s / n * 1e6, x / n * 1e6, a }'
    "$bin/ostrelo" convert1 "$work/$name" "$work/out-2.dxf" --jobs=2 >/dev/null
    same "$work/out-1.dxf" "$work/out-2.dxf" "$name, 1 thread and 2"
done

joining="lines-1m.dxf polylines-200k.dxf"
[ "$rows" = joining ] && joining="$joining polylines-2m.dxf"
for name in $joining; do
    step=convert2
    [ "$name" != lines-1m.dxf ] && step=convert3
    for cores in 1 2 5; do
        row "$name" "$step" $cores 0 "$bin/ostrelo" $step "$work/$name" "$work/out-$cores.dxf" --jobs=$cores
        same "$work/out-1.dxf" "$work/out-$cores.dxf" "$name, 1 thread and $cores"
    done
    if [ -n "$reference" ]; then
        "$reference" $step "$work/$name" "$work/out-reference.dxf" --jobs=1 >/dev/null
        same "$work/out-reference.dxf" "$work/out-1.dxf" "$name, reference and this build"
    fi
done
echo "all outputs of 1, 2 and 5 threads identical"
