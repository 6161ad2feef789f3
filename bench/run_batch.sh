#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Many drawings at once: the corpus copied 20 times, converted by one batch on all cores against a shell
# loop of single runs (what users wrote before there was a batch), in one run on one machine.
#
#   bench/run_batch.sh [WORKDIR] [COPIES]
#
# Builds the bench preset, copies tests/corpus COPIES times (default 20) into WORKDIR/in (default
# /tmp/ostrelo-bench-batch) and prints for convert1 with the sampling test and with --exact:
#   loop   one `ostrelo convert1 IN OUT` per file, one after the other (each on all cores);
#   batch  one `ostrelo convert1 -o DIR in/` (files side by side, threads divided between them);
#   parallel  GNU parallel starting one single run per file, a run per core, one thread each (where
#          parallel is installed);
#   batch+report  the same with --report, which reads every drawing again for its largest deviation;
# with wall seconds, the ratio loop / batch, and peak memory (/usr/bin/time -v): the batch's against the
# largest single run's. The outputs of loop and batch are compared byte for byte.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-batch}
copies=${2:-20}
(cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
ostrelo="$top/build/bench/bin/ostrelo"

rm -rf "$work"
mkdir -p "$work/in"
i=0
while [ "$i" -lt "$copies" ]; do
    mkdir -p "$work/in/$i"
    cp "$top"/tests/corpus/*.dxf "$work/in/$i/"
    i=$((i + 1))
done
files=$(find "$work/in" -name '*.dxf' | wc -l)
bytes=$(du -sb "$work/in" | cut -f1)
echo "input: $files files, $bytes bytes; $(nproc) cores"

peak() { # file of /usr/bin/time -v
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"
}
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

for method in sampling exact; do
    option=""
    [ "$method" = exact ] && option="--exact"
    rm -rf "$work/loop" "$work/batch" "$work/batch-report"
    mkdir -p "$work/loop"
    largest=0
    start=$(now)
    for f in $(cd "$work/in" && find . -name '*.dxf' | sort); do
        out="$work/loop/${f%.dxf}-arcs.dxf"
        mkdir -p "$(dirname "$out")"
        /usr/bin/time -v -o "$work/time.txt" "$ostrelo" $option convert1 "$work/in/$f" "$out" -q 2>/dev/null || true
        kb=$(peak "$work/time.txt")
        [ "$kb" -gt "$largest" ] && largest=$kb
    done
    loop=$(calc "$(now) - $start")
    # The peer: GNU parallel starting one single run per file, a run per core, each on one thread.
    spread=0
    if command -v parallel >/dev/null; then
        rm -rf "$work/spread"
        start=$(now)
        (cd "$work/in" && find . -name '*.dxf' | parallel --will-cite -j "$(nproc)" \
            "mkdir -p $work/spread/{//} && $ostrelo $option convert1 {} $work/spread/{.}-arcs.dxf --jobs=1 -q" \
            2>/dev/null) || true
        spread=$(calc "$(now) - $start")
    fi
    start=$(now)
    /usr/bin/time -v -o "$work/time.txt" "$ostrelo" convert1 $option -q -r -o "$work/batch" "$work/in" 2>/dev/null || true
    batch=$(calc "$(now) - $start")
    batchPeak=$(peak "$work/time.txt")
    start=$(now)
    /usr/bin/time -v -o "$work/time.txt" "$ostrelo" convert1 $option -q -r -o "$work/batch-report" \
        --report="$work/report.json" "$work/in" 2>/dev/null || true
    reported=$(calc "$(now) - $start")
    reportPeak=$(peak "$work/time.txt")
    same=yes
    diff -r -x .ostrelo-batch "$work/loop" "$work/batch" >/dev/null || same=NO
    printf '%-9s loop %6.2f s   parallel %6.2f s   batch %5.2f s (loop/batch %5.1fx, parallel/batch %4.1fx)   batch+report %5.2f s   outputs equal: %s\n' \
        "$method" "$loop" "$spread" "$batch" "$(calc "$loop / $batch")" "$(calc "$spread / $batch")" "$reported" "$same"
    printf '%-9s peak memory: largest single run %d KB, batch %d KB, batch+report %d KB\n' \
        "$method" "$largest" "$batchPeak" "$reportPeak"
done
