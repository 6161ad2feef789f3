#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Many drawings at once: one batch on all cores against a shell loop of single runs (what users wrote
# before there was a batch) and against GNU parallel starting one single run per file, in one run on
# one machine, on two sets of drawings:
#   corpus     tests/corpus copied COPIES times (default 20): many small real drawings, where a single
#              run's start dominates;
#   synthetic  60 drawings of 300 closed outlines each (circles and rounded slots cut into 360 and 200
#              segments, a little noise on half of them; about 3 MB each): where the conversion dominates.
#
#   bench/run_batch.sh [WORKDIR] [COPIES]
#
# Builds the bench preset and prints per set and arc test (sampling, --exact):
#   loop       one `ostrelo convert1 IN OUT` per file, one after the other (each on all cores);
#   parallel   GNU parallel, a run per core, each on one thread (where parallel is installed);
#   batch      one `ostrelo convert1 -r -o DIR FOLDER` (files side by side, threads divided between them);
#   batch+report  the same with --report, which reads every drawing again for its largest deviation;
# with wall seconds, the ratios, and peak memory (/usr/bin/time -v): the batch's against the largest
# single run's. The outputs of loop and batch are compared byte for byte.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-batch}
copies=${2:-20}
(cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
ostrelo="$top/build/bench/bin/ostrelo"

mkdir -p "$work"
rm -rf "$work/corpus"
i=0
while [ "$i" -lt "$copies" ]; do
    mkdir -p "$work/corpus/$i"
    cp "$top"/tests/corpus/*.dxf "$work/corpus/$i/"
    i=$((i + 1))
done
if [ ! -d "$work/synthetic" ]; then
    mkdir -p "$work/synthetic"
    awk -v folder="$work/synthetic" 'BEGIN {
        srand(7)
        for (f = 0; f < 60; f++) {
            file = sprintf("%s/drawing-%02d.dxf", folder, f)
            printf "0\r\nSECTION\r\n2\r\nENTITIES\r\n" > file
            for (k = 0; k < 300; k++) {
                cx = (k % 20) * 30; cy = int(k / 20) * 30; noise = (k % 2) * 0.002
                slot = k % 3 == 0
                n = slot ? 200 : 360
                printf "0\r\nLWPOLYLINE\r\n8\r\n0\r\n90\r\n%d\r\n70\r\n1\r\n", n > file
                for (i = 0; i < n; i++) {
                    a = i * 6.283185307179586 / n
                    x = 10 * cos(a); y = 10 * sin(a)
                    if (slot) x += (x > 0 ? 5 : -5)
                    printf "10\r\n%.6f\r\n20\r\n%.6f\r\n", cx + x + noise * (rand() - 0.5), cy + y > file
                }
            }
            printf "0\r\nENDSEC\r\n0\r\nEOF\r\n" > file
            close(file)
        }
    }'
fi

peak() { # file of /usr/bin/time -v
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"
}
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

for set in corpus synthetic; do
    in="$work/$set"
    files=$(find "$in" -name '*.dxf' | wc -l)
    bytes=$(du -sb "$in" | cut -f1)
    echo "$set: $files files, $bytes bytes; $(nproc) cores"
    for method in sampling exact; do
        option=""
        [ "$method" = exact ] && option="--exact"
        rm -rf "$work/loop" "$work/spread" "$work/batch" "$work/batch-report"
        mkdir -p "$work/loop"
        largest=0
        start=$(now)
        for f in $(cd "$in" && find . -name '*.dxf' | sort); do
            out="$work/loop/${f%.dxf}-arcs.dxf"
            mkdir -p "$(dirname "$out")"
            /usr/bin/time -v -o "$work/time.txt" "$ostrelo" $option convert1 "$in/$f" "$out" -q 2>/dev/null || true
            kb=$(peak "$work/time.txt")
            [ "$kb" -gt "$largest" ] && largest=$kb
        done
        loop=$(calc "$(now) - $start")
        spread=0
        if command -v parallel >/dev/null; then
            start=$(now)
            (cd "$in" && find . -name '*.dxf' | parallel --will-cite -j "$(nproc)" \
                "mkdir -p $work/spread/{//} && $ostrelo $option convert1 {} $work/spread/{.}-arcs.dxf --jobs=1 -q" \
                2>/dev/null) || true
            spread=$(calc "$(now) - $start")
        fi
        start=$(now)
        /usr/bin/time -v -o "$work/time.txt" "$ostrelo" convert1 $option -q -r -o "$work/batch" "$in" 2>/dev/null || true
        batch=$(calc "$(now) - $start")
        batchPeak=$(peak "$work/time.txt")
        start=$(now)
        /usr/bin/time -v -o "$work/time.txt" "$ostrelo" convert1 $option -q -r -o "$work/batch-report" \
            --report="$work/report.json" "$in" 2>/dev/null || true
        reported=$(calc "$(now) - $start")
        reportPeak=$(peak "$work/time.txt")
        same=yes
        diff -r -x .ostrelo-batch "$work/loop" "$work/batch" >/dev/null || same=NO
        printf '  %-8s loop %6.2f s  parallel %6.2f s  batch %6.2f s  loop/batch %5.1fx  parallel/batch %4.1fx  batch+report %6.2f s  equal: %s\n' \
            "$method" "$loop" "$spread" "$batch" "$(calc "$loop / $batch")" "$(calc "$spread / $batch")" \
            "$reported" "$same"
        printf '  %-8s peak memory: largest single run %d KB, batch %d KB, batch+report %d KB\n' \
            "$method" "$largest" "$batchPeak" "$reportPeak"
    done
done
