#!/bin/sh
# Compares the arc conversion with the literal arc test, with a plain copy, and across file sizes.
#
#   bench/run_convert1.sh [WORKDIR]
#
# Builds the bench preset, makes synthetic drawings (arcs and straight outlines, LWPOLYLINE and
# POLYLINE form, 1 MB to 100 MB) in WORKDIR (default /tmp/ostrelo-bench), and prints for each: the
# end-to-end time of `ostrelo convert1` with default settings (MB/s, vertices/s, peak memory from
# /usr/bin/time), and a `cp` of the same file. The literal arc test runs on the 1 MB drawing only: it is
# two orders of magnitude slower.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench}
mkdir -p "$work"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin="$top/build/bench/bin"

make_drawing() { # kind form megabytes name
    [ -f "$work/$4" ] || "$bin/bench_convert1" make "$1" "$2" "$3" "$work/$4" >/dev/null
}
make_drawing arcs lwpolyline 1 arcs-1mb.dxf
make_drawing arcs lwpolyline 10 arcs-10mb.dxf
make_drawing arcs polyline 10 arcs-r12-10mb.dxf
make_drawing arcs lwpolyline 100 arcs-100mb.dxf
make_drawing straight lwpolyline 100 straight-100mb.dxf

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
printf '%-22s %-9s %8s %9s %10s %13s %10s\n' drawing run MB seconds MB/s vertices/s "peak MB"
run() { # name run-label command...
    name=$1; label=$2; shift 2
    size=$(stat -c %s "$work/$name")
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    set -- $(cat "$work/time.txt")
    vertices=$(sed -n 's/.* \([0-9][0-9]*\) vertices,.*/\1/p' "$work/out.txt")
    awk -v n="$name" -v l="$label" -v b="$size" -v s="$1" -v m="$2" -v v="${vertices:-0}" 'BEGIN {
        if (s < 0.005) s = 0.005
        vs = v > 0 ? sprintf("%13.0f", v / s) : sprintf("%13s", "-")
        printf "%-22s %-9s %8.1f %9.2f %10.1f %s %10.1f\n", n, l, b / 1e6, s, b / 1e6 / s, vs, m / 1024 }'
}
for name in arcs-1mb.dxf arcs-10mb.dxf arcs-r12-10mb.dxf arcs-100mb.dxf straight-100mb.dxf; do
    run "$name" fast "$bin/bench_convert1" convert fast "$work/$name" "$work/converted.dxf"
    run "$name" ostrelo "$bin/ostrelo" convert1 "$work/$name" "$work/converted.dxf"
    run "$name" cp cp "$work/$name" "$work/copied.dxf"
done
run arcs-1mb.dxf literal "$bin/bench_convert1" convert literal "$work/arcs-1mb.dxf" "$work/converted-literal.dxf"
"$bin/bench_convert1" convert fast "$work/arcs-1mb.dxf" "$work/converted-fast.dxf" >/dev/null
if cmp -s "$work/converted-literal.dxf" "$work/converted-fast.dxf"; then
    echo "fast and literal outputs of arcs-1mb.dxf: identical"
else
    echo "fast and literal outputs of arcs-1mb.dxf: DIFFERENT"
    exit 1
fi
