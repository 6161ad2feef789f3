#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Times the outline preparation on shuffled pieces against a plain copy and GEOS's line merger.
#
#   bench/run_prepare.sh [WORKDIR]
#
# Builds the bench preset, makes the drawings in WORKDIR (default /tmp/ostrelo-bench-prepare) with
# bench/make_pieces.py: 100,000 and 1,000,000 shuffled LINEs and ARCs forming closed octagons (the soup
# of a CAD export; each size ten times the other, to show the time grows with the pieces), and prints one
# row per run: wall seconds, CPU seconds, pieces per second, input MB per wall second, peak memory
# (maximum resident set size from /usr/bin/time) and the peak over the input's size, and the goal
# 1.5 x input + 32 MB. GEOS's line merger (shapely.ops.linemerge, Debian's python3-shapely) merges the
# same pieces, each as its chord; cp copies the file. All three run side by side in this one run.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-prepare}
mkdir -p "$work"
(cd "$top" && cmake --preset bench >/dev/null && cmake --build build/bench -j6 --target ostrelo >/dev/null)
bin="$top/build/bench/bin"
for n in 100000 1000000; do
    [ -f "$work/pieces-$n.dxf" ] || /usr/bin/python3 "$top/bench/make_pieces.py" "$n" "$work/pieces-$n.dxf"
done

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %-16s %9s %7s %8s %8s %11s %7s %8s %6s %8s\n' drawing run pieces MB seconds "CPU s" pieces/s MB/s \
    "peak MB" xinput "goal MB"
run() { # drawing label pieces command...
    name=$1; label=$2; pieces=$3; shift 3
    size=$(stat -c %s "$work/$name")
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    set -- $(cat "$work/time.txt")
    awk -v n="$name" -v l="$label" -v r="$pieces" -v b="$size" -v s="$1" -v u="$2" -v y="$3" -v m="$4" 'BEGIN {
        if (s < 0.005) s = 0.005
        printf "%-20s %-16s %9d %7.1f %8.2f %8.2f %11.0f %7.1f %8.1f %6.2f %8.1f\n",
               n, l, r, b / 1e6, s, u + y, r / s, b / 1e6 / s, m / 1024, m * 1024 / b, (1.5 * b + 32e6) / 1048576 }'
}
for n in 100000 1000000; do
    d=pieces-$n.dxf
    run "$d" "prepare" "$n" "$bin/ostrelo" prepare "$work/$d" "$work/prepared-$d" -q
    run "$d" "prepare --no-fit" "$n" "$bin/ostrelo" prepare "$work/$d" "$work/prepared-$d" -q --no-fit
    run "$d" "GEOS linemerge" "$n" /usr/bin/python3 "$top/bench/linemerge.py" "$work/$d.segments"
    cat "$work/out.txt"
    run "$d" "cp" "$n" cp "$work/$d" "$work/copy-$d"
    "$bin/ostrelo" prepare "$work/$d" "$work/prepared-$d"
done
