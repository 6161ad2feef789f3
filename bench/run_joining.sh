#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares the line chaining (convert2) and the polyline joining (convert3) with their literal join
# passes, with GEOS's line merger on the same segments, and with a plain copy.
#
#   bench/run_joining.sh [WORKDIR [BUILDDIR [REFERENCE]]]
#
# Builds the bench preset (or configures BUILDDIR the same way), makes the drawings in WORKDIR (default
# /tmp/ostrelo-bench-joining): 100,000 and 1,000,000 shuffled LINEs forming chains, 50,000 and 200,000
# shuffled short LWPOLYLINEs forming chains; the literal passes, which are quadratic, run on the smaller
# ones (on the larger ones they would take about 100 times as long). Prints
# one row per run: wall seconds, CPU seconds (user + system), records per second (of wall time), input MB
# per wall second and per CPU second (steadier on a busy machine), peak memory (maximum resident set size
# from /usr/bin/time) and peak memory over the input's size. The rows of the literal passes come
# from bench_joining, which times the conversion without starting the program; each pair of outputs is
# compared byte for byte, and so are the program's outputs with those of REFERENCE (another build's
# ostrelo, e.g. of an earlier commit) when it is given. Then the 1,000,000 LINEs and the 200,000
# polylines on 1, 2 and 5 cores (taskset -c 0, 0-1, 0-4 with --jobs to match) and `cp` on 5, run in
# turn ROUNDS times (default 5): the median seconds, the speed-up over 1 core and the time over `cp`'s,
# the outputs of every core count compared with that of one.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-joining}
reference=$3
mkdir -p "$work"
if [ -n "$2" ]; then
    build=$2
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRELO_BUILD_TESTS=OFF \
        -DOSTRELO_BUILD_BENCH=ON -DOSTRELO_BUILD_GUI=OFF >/dev/null
    cmake --build "$build" -j2 --target ostrelo bench_joining >/dev/null
else
    build=$top/build/bench
    (cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
fi
bin="$build/bin"

make_drawing() { # kind count name
    [ -f "$work/$3" ] || "$bin/bench_joining" make "$1" "$2" "$work/$3" >/dev/null
}
make_drawing lines 100000 lines-100k.dxf
make_drawing lines 1000000 lines-1m.dxf
make_drawing polylines 50000 polylines-50k.dxf
make_drawing polylines 200000 polylines-200k.dxf

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %-18s %9s %7s %8s %8s %11s %7s %9s %8s %6s\n' drawing run records MB seconds "CPU s" records/s MB/s "MB/CPU s" \
    "peak MB" xinput
run() { # drawing label records command...
    name=$1; label=$2; records=$3; shift 3
    size=$(stat -c %s "$work/$name")
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    set -- $(cat "$work/time.txt")
    awk -v n="$name" -v l="$label" -v r="$records" -v b="$size" -v s="$1" -v u="$2" -v y="$3" -v m="$4" 'BEGIN {
        if (s < 0.005) s = 0.005
        c = u + y
        if (c < 0.005) c = 0.005
        printf "%-20s %-18s %9d %7.1f %8.2f %8.2f %11.0f %7.1f %9.1f %8.1f %6.2f\n",
               n, l, r, b / 1e6, s, u + y, r / s, b / 1e6 / s, b / 1e6 / c, m / 1024, m * 1024 / b }'
}
same() { # a b what
    if cmp -s "$1" "$2"; then echo "$3: identical outputs"; else echo "$3: DIFFERENT outputs"; exit 1; fi
}

for n in 100k 1m; do
    records=$(grep -c '^LINE$' "$work/lines-$n.dxf")
    run "lines-$n.dxf" "ostrelo convert2" "$records" "$bin/ostrelo" convert2 "$work/lines-$n.dxf" "$work/chained.dxf"
    run "lines-$n.dxf" "GEOS linemerge" "$records" /usr/bin/python3 "$top/bench/linemerge.py" "$work/lines-$n.dxf.segments"
    sed 's/^/    /' "$work/out.txt"
    run "lines-$n.dxf" "cp" "$records" cp "$work/lines-$n.dxf" "$work/copied.dxf"
    if [ -n "$reference" ]; then
        "$reference" convert2 "$work/lines-$n.dxf" "$work/chained-reference.dxf"
        same "$work/chained-reference.dxf" "$work/chained.dxf" "lines-$n.dxf, reference and this build"
    fi
done
run lines-100k.dxf "indexed passes" 100000 "$bin/bench_joining" convert2 indexed "$work/lines-100k.dxf" "$work/chained-indexed.dxf"
run lines-100k.dxf "literal passes" 100000 "$bin/bench_joining" convert2 literal "$work/lines-100k.dxf" "$work/chained-literal.dxf"
run polylines-200k.dxf "ostrelo convert3" 200000 "$bin/ostrelo" convert3 "$work/polylines-200k.dxf" "$work/joined.dxf"
run polylines-200k.dxf "cp" 200000 cp "$work/polylines-200k.dxf" "$work/copied.dxf"
if [ -n "$reference" ]; then
    "$reference" convert3 "$work/polylines-200k.dxf" "$work/joined-reference.dxf"
    same "$work/joined-reference.dxf" "$work/joined.dxf" "polylines-200k.dxf, reference and this build"
fi
run polylines-50k.dxf "indexed passes" 50000 "$bin/bench_joining" convert3 indexed "$work/polylines-50k.dxf" "$work/joined-indexed.dxf"
run polylines-50k.dxf "literal passes" 50000 "$bin/bench_joining" convert3 literal "$work/polylines-50k.dxf" "$work/joined-literal.dxf"
same "$work/chained-indexed.dxf" "$work/chained-literal.dxf" "lines-100k.dxf, indexed and literal passes"
same "$work/joined-indexed.dxf" "$work/joined-literal.dxf" "polylines-50k.dxf, indexed and literal passes"

rounds=${ROUNDS:-5}
echo "cores: medians of $rounds rounds in turn, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %-18s %6s %8s %9s %8s\n' drawing run cores seconds "x 1 core" "x cp"
scale() { # drawing conversion
    name=$1; conversion=$2
    : >"$work/scale.txt"
    for round in $(seq "$rounds"); do
        for cores in 1 2 5; do
            /usr/bin/time -f "$cores %e" -a -o "$work/scale.txt" taskset -c "0-$((cores - 1))" \
                "$bin/ostrelo" -q --jobs=$cores "$conversion" "$work/$name" "$work/scaled-$cores.dxf"
        done
        /usr/bin/time -f "cp %e" -a -o "$work/scale.txt" taskset -c 0-4 cp "$work/$name" "$work/copied.dxf"
    done
    same "$work/scaled-1.dxf" "$work/scaled-2.dxf" "$name, 1 and 2 cores"
    same "$work/scaled-1.dxf" "$work/scaled-5.dxf" "$name, 1 and 5 cores"
    median() { grep "^$1 " "$work/scale.txt" | cut -d' ' -f2 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    one=$(median 1); copy=$(median cp)
    for cores in 1 2 5; do
        awk -v n="$name" -v l="ostrelo $conversion" -v c="$cores" -v s="$(median $cores)" -v o="$one" -v p="$copy" 'BEGIN {
            if (p < 0.005) p = 0.005
            printf "%-20s %-18s %6d %8.3f %9.2f %8.2f\n", n, l, c, s, o / s, s / p }'
    done
    awk -v n="$name" -v p="$copy" 'BEGIN { printf "%-20s %-18s %6d %8.3f\n", n, "cp", 5, p }'
}
scale lines-1m.dxf convert2
scale polylines-200k.dxf convert3
