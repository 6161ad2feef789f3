#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Peak memory of every conversion on the inputs that once cost a multiple of their size, against the
# goal of at most 1.5 times the input plus 32 MB.
#
#   bench/run_memory.sh [WORKDIR [ROWS]]
#
# ROWS "joining" measures only the rows of the chaining and the joining (the last four inputs below).
# Builds the bench preset and makes in WORKDIR (default /tmp/ostrelo-bench-memory):
#   one-line.dxf       a drawing whose comment (group 999) is one line of 200 MB;
#   sparse.dxf         a 2.9 GiB file of zero bytes, made sparse with truncate (no DXF: refused);
#   one-polyline.dxf   one LWPOLYLINE of 10 million vertices on a circle;
#   one-polyline-r12.dxf the same as an R12 POLYLINE with VERTEX entities;
#   closed-circle.dxf  one closed LWPOLYLINE of 10 million vertices on one circle;
#   long-between.dxf   one LWPOLYLINE of 3 million vertices between 6,000 of 20 vertices;
#   comment-arc.dxf    a comment of 100 MB before a polyline with one arc run (for the picture);
#   lines-3m.dxf, lines-6m.dxf  3 and 6 million compact LINEs (small whole numbers), in chains of 1,000;
#   polylines-2m.dxf   2 million LWPOLYLINEs of two vertices, in chains of 1,000;
#   layer-name.dxf     two LINEs, the first on a layer whose name is one line of 100 MB.
# Prints per conversion and input: exit code, wall seconds, peak memory from /usr/bin/time -v, and
# that peak against the goal. The rows "cut to 0" convert a copy of the input that is cut to nothing a
# second into the run: the conversion stops where it meets the cut and writes nothing.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-memory}
rows=${2:-all}
mkdir -p "$work"
(cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
bin="$top/build/bench/bin"

make_lines() { # count name
    [ -f "$work/$2" ] || awk -v n="$1" 'BEGIN {
        printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
        for (k = 0; k < n; k++) {
            x = k % 1000; y = int(k / 1000)
            printf "0\r\nLINE\r\n8\r\n0\r\n10\r\n%d\r\n20\r\n%d\r\n11\r\n%d\r\n21\r\n%d\r\n", x, y, x + 1, y
        }
        printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/$2"
}
make_lines 3000000 lines-3m.dxf
make_lines 6000000 lines-6m.dxf
[ -f "$work/polylines-2m.dxf" ] || awk 'BEGIN {
    printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
    for (k = 0; k < 2000000; k++) {
        x = k % 1000; y = int(k / 1000)
        printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n2\r\n70\r\n0\r\n10\r\n%d\r\n20\r\n%d\r\n10\r\n%d\r\n20\r\n%d\r\n", x, y, x + 1, y
    }
    printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/polylines-2m.dxf"
if [ ! -f "$work/layer-name.dxf" ]; then
    {
        printf '0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n'
        head -c 100000000 /dev/zero | tr '\0' 'L'
        printf '\r\n10\r\n0\r\n20\r\n0\r\n11\r\n1\r\n21\r\n0\r\n0\r\nLINE\r\n8\r\n0\r\n10\r\n1\r\n20\r\n0\r\n'
        printf '11\r\n2\r\n21\r\n0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n'
    } >"$work/layer-name.dxf"
fi
if [ "$rows" != joining ] && [ ! -f "$work/one-line.dxf" ]; then
    {
        printf '999\r\n'
        head -c 200000000 /dev/zero | tr '\0' 'x'
        printf '\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n'
    } >"$work/one-line.dxf"
fi
# Zero bytes only: no DXF, refused; what matters is that it is not held more than once.
if [ "$rows" != joining ] && [ ! -f "$work/sparse.dxf" ]; then
    truncate -s 2900M "$work/sparse.dxf"
fi
make_polyline() { # form name
    [ "$rows" = joining ] || [ -f "$work/$2" ] || awk -v form="$1" 'BEGIN {
        n = 10000000
        printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
        if (form == "lw") printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n%d\r\n70\r\n0\r\n", n
        else printf "0\r\nPOLYLINE\r\n8\r\n0\r\n66\r\n1\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0.0\r\n"
        for (i = 0; i < n; i++) {
            a = i * 6.283185307179586 / 3600
            if (form == "lw") printf "10\r\n%.6f\r\n20\r\n%.6f\r\n", 100 * cos(a), 100 * sin(a)
            else printf "0\r\nVERTEX\r\n8\r\n0\r\n10\r\n%.6f\r\n20\r\n%.6f\r\n", 100 * cos(a), 100 * sin(a)
        }
        if (form != "lw") printf "0\r\nSEQEND\r\n"
        printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/$2"
}
make_polyline lw one-polyline.dxf
make_polyline r12 one-polyline-r12.dxf
# One closed LWPOLYLINE of 10 million vertices on one circle, a little noise on it.
[ "$rows" = joining ] || [ -f "$work/closed-circle.dxf" ] || awk 'BEGIN {
    n = 10000000
    printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n%d\r\n70\r\n1\r\n", n
    for (i = 0; i < n; i++) {
        a = i * 6.283185307179586 / n
        printf "10\r\n%.6f\r\n20\r\n%.6f\r\n", 1000 * cos(a) + 0.003 * sin(i * 0.7), 1000 * sin(a)
    }
    printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/closed-circle.dxf"

[ "$rows" = joining ] || [ -f "$work/long-between.dxf" ] || awk 'BEGIN {
    printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
    for (part = 0; part < 3; part++) {
        if (part == 1) {
            n = 3000000
            printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n%d\r\n70\r\n0\r\n", n
            for (i = 0; i < n; i++) printf "10\r\n%.6f\r\n20\r\n%.6f\r\n", i * 0.37, (i * i) % 7
            continue
        }
        for (p = 0; p < 3000; p++) {
            printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n20\r\n70\r\n0\r\n"
            for (i = 0; i < 20; i++) printf "10\r\n%.6f\r\n20\r\n%.6f\r\n", p * 10 + i * 0.37, (i * i) % 7
        }
    }
    printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" }' >"$work/long-between.dxf"

[ "$rows" = joining ] || [ -f "$work/comment-arc.dxf" ] || {
    printf '999\r\n'
    head -c 100000000 /dev/zero | tr '\0' 'x'
    printf '\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n5\r\n70\r\n0\r\n'
    printf '10\r\n1.0\r\n20\r\n0.0\r\n10\r\n0.707107\r\n20\r\n0.707107\r\n10\r\n0.0\r\n20\r\n1.0\r\n'
    printf '10\r\n-0.707107\r\n20\r\n0.707107\r\n10\r\n-1.0\r\n20\r\n0.0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n'
} >"$work/comment-arc.dxf"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %-9s %5s %8s %9s %9s %9s %s\n' input run exit MB seconds "peak MB" "goal MB" ""
measure() { # input conversion...
    input=$1
    shift
    rm -f "$work/out.dxf"
    set +e
    /usr/bin/time -v -o "$work/time.txt" "$bin/ostrelo" "$@" "$work/$input" "$work/out.dxf" \
        >/dev/null 2>"$work/err.txt"
    code=$?
    set -e
    size=$(stat -c %s "$work/$input")
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
        awk -F: '{ print ($1 * 60) + $2 }')
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    awk -v i="$input" -v c="$*" -v x="$code" -v b="$size" -v s="$seconds" -v p="$peak" 'BEGIN {
        goal = 1.5 * b / 1e6 + 32
        printf "%-22s %-9s %5d %8.0f %9.2f %9.0f %9.0f %s\n", i, c, x, b / 1e6, s, p / 1024, goal,
            (p / 1024 <= goal ? "within" : "OVER") }'
}
# The input cut to nothing a second into the run (the pages past the cut read as zeros).
measure_cut() { # input conversion...
    input=$1
    shift
    cp "$work/$input" "$work/cut-$input"
    rm -f "$work/out.dxf"
    (sleep 1 && truncate -s 0 "$work/cut-$input") &
    set +e
    /usr/bin/time -v -o "$work/time.txt" "$bin/ostrelo" "$@" "$work/cut-$input" "$work/out.dxf" \
        >/dev/null 2>"$work/err.txt"
    code=$?
    set -e
    wait
    size=$(stat -c %s "$work/$input")
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
        awk -F: '{ print ($1 * 60) + $2 }')
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    left=$(ls -a "$work" | grep -c '^\.out\.dxf\.ostrelo-' || true)
    awk -v i="$input" -v c="$* cut to 0" -v x="$code" -v b="$size" -v s="$seconds" -v p="$peak" -v l="$left" 'BEGIN {
        goal = 1.5 * b / 1e6 + 32
        printf "%-22s %-9s %5d %8.0f %9.2f %9.0f %9.0f %s%s\n", i, c, x, b / 1e6, s, p / 1024, goal,
            (p / 1024 <= goal ? "within" : "OVER"), (l > 0 ? ", temporary file left" : "") }'
    rm -f "$work/cut-$input"
}
if [ "$rows" != joining ]; then
    for input in one-line.dxf sparse.dxf one-polyline.dxf one-polyline-r12.dxf; do
        for conversion in convert1 convert2 convert3; do
            measure "$input" "$conversion"
        done
    done
    # The closed circle: the exact test's two halves, and the joining. (The sampling test is left out here:
    # on one circle of millions of vertices its runs grow a vertex at a time, each step judged over the
    # whole run: it had not ended after 11 minutes of CPU here.)
    measure closed-circle.dxf --exact convert1
    measure closed-circle.dxf convert3
    # A polyline of 3 million vertices between 6,000 small ones: the arc conversion's stretches on the
    # workers hold their output until it is written, and this one must not.
    measure long-between.dxf convert1
    # The picture of what changed, drawn from the streamed output while the input is mapped.
    measure one-polyline.dxf --svg "$work/out.svg" convert1
    measure comment-arc.dxf --svg "$work/out.svg" convert1
    # Cut to nothing while converted: the arc conversion of the closed circle (the sampling test, which
    # would run for minutes without the cut).
    measure_cut closed-circle.dxf convert1
fi
# The chaining and the joining of millions of small records, and a layer name that the POLYLINE form
# writes again in every VERTEX.
measure lines-3m.dxf convert2
measure lines-6m.dxf convert2
# The same on one thread and on five: the reading holds a different number of stretches at once.
measure lines-6m.dxf --jobs=1 convert2
measure lines-6m.dxf --jobs=5 convert2
measure polylines-2m.dxf convert3
measure layer-name.dxf convert2
# The joining of 2 million polylines cut to nothing while converted: each chain written after the cut
# once read the zeros to the mapping's end as one line and copied them.
measure_cut polylines-2m.dxf convert3
rm -f "$work/out.dxf" "$work/out.svg"
