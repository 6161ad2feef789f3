#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares the arc conversion with the literal arc test, with a plain copy, and across file sizes.
#
#   bench/run_convert1.sh [WORKDIR [REFERENCE]]
#
# Builds the bench preset, makes synthetic drawings (arcs and straight outlines, LWPOLYLINE and
# POLYLINE form, 1 MB to 100 MB) in WORKDIR (default /tmp/ostrelo-bench), and prints for each, with the
# machine's load: the end-to-end time of `ostrelo convert1` with default settings on one thread
# (--jobs=1), on two (where there are more cores) and on all cores (MB/s, vertices/s, CPU seconds, peak
# memory from /usr/bin/time), and a `cp` of the same file. The outputs of one thread, two and all cores
# are compared byte for byte, and with those of REFERENCE (another build's ostrelo, e.g. of an earlier
# commit) when it is given. The literal arc test runs on the 1 MB drawing only: it is two orders of
# magnitude slower.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench}
reference=$2
mkdir -p "$work"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin="$top/build/bench/bin"

make_drawing() { # kind form megabytes name
    [ -f "$work/$4" ] || "$bin/bench_convert1" make "$1" "$2" "$3" "$work/$4" >/dev/null
}
make_drawing arcs lwpolyline 1 arcs-1mb.dxf
make_drawing arcs lwpolyline 20 arcs-20mb.dxf
make_drawing arcs polyline 20 arcs-r12-20mb.dxf
make_drawing straight lwpolyline 50 straight-50mb.dxf
make_drawing arcs lwpolyline 100 arcs-100mb.dxf

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-20s %-10s %6s %8s %7s %8s %11s %8s %s\n' drawing run MB seconds "CPU s" MB/s vertices/s "peak MB" load
run() { # name run-label vertices command...
    name=$1; label=$2; vertices=$3; shift 3
    size=$(stat -c %s "$work/$name")
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    set -- $(cat "$work/time.txt")
    awk -v n="$name" -v l="$label" -v b="$size" -v s="$1" -v u="$2" -v y="$3" -v m="$4" -v v="$vertices" \
        -v a="$load" 'BEGIN {
        if (s < 0.005) s = 0.005
        vs = v > 0 ? sprintf("%11.0f", v / s) : sprintf("%11s", "-")
        printf "%-20s %-10s %6.1f %8.2f %7.2f %8.1f %s %8.1f %s\n", n, l, b / 1e6, s, u + y, b / 1e6 / s, vs, m / 1024, a }'
}
same() { # a b what
    if cmp -s "$1" "$2"; then echo "    $3: identical outputs"; else echo "    $3: DIFFERENT outputs"; exit 1; fi
}
for name in arcs-1mb.dxf straight-50mb.dxf arcs-20mb.dxf arcs-r12-20mb.dxf arcs-100mb.dxf; do
    "$bin/bench_convert1" convert fast "$work/$name" "$work/converted.dxf" >"$work/out.txt"
    vertices=$(sed -n 's/.* \([0-9][0-9]*\) vertices,.*/\1/p' "$work/out.txt")
    run "$name" "1 thread" "$vertices" "$bin/ostrelo" convert1 "$work/$name" "$work/converted-1.dxf" --jobs=1
    if [ "$(nproc)" -gt 2 ]; then
        run "$name" "2 threads" "$vertices" "$bin/ostrelo" convert1 "$work/$name" "$work/converted-2.dxf" --jobs=2
        same "$work/converted-1.dxf" "$work/converted-2.dxf" "$name, 1 thread and 2"
    fi
    run "$name" "$(nproc) threads" "$vertices" "$bin/ostrelo" convert1 "$work/$name" "$work/converted.dxf"
    run "$name" cp 0 cp "$work/$name" "$work/copied.dxf"
    same "$work/converted-1.dxf" "$work/converted.dxf" "$name, 1 thread and $(nproc)"
    if [ -n "$reference" ]; then
        "$reference" convert1 "$work/$name" "$work/converted-reference.dxf"
        same "$work/converted-reference.dxf" "$work/converted.dxf" "$name, reference and this build"
    fi
done
run arcs-1mb.dxf literal 0 "$bin/bench_convert1" convert literal "$work/arcs-1mb.dxf" "$work/converted-literal.dxf"
"$bin/bench_convert1" convert fast "$work/arcs-1mb.dxf" "$work/converted-fast.dxf" >/dev/null
if cmp -s "$work/converted-literal.dxf" "$work/converted-fast.dxf"; then
    echo "fast and literal outputs of arcs-1mb.dxf: identical"
else
    echo "fast and literal outputs of arcs-1mb.dxf: DIFFERENT"
    exit 1
fi
