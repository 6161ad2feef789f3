#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Times convert1 --curves on 100,000 random SPLINEs and ELLIPSEs (bench/curves.py make) against ezdxf's
# flattening of the same curves in one run, at three tolerances, with each one's peak memory
# (/usr/bin/time) and the vertices each writes or makes.
#
#   bench/run_curves.sh [WORKDIR [COUNT]]
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/ostrelo-bench-curves}
count=${2:-100000}
mkdir -p "$work"
build=$top/build/bench
(cd "$top" && cmake --preset bench >/dev/null && cmake --build --preset bench --target ostrelo >/dev/null)
input=$work/curves.dxf
/usr/bin/python3 "$top/bench/curves.py" make "$input" "$count"
echo "input: $count curves, $(du -m "$input" | cut -f1) MB"
echo "| tolerance | ostrelo s | ostrelo peak MB | ostrelo vertices | ezdxf read s | ezdxf flattening s | ezdxf peak MB | ezdxf vertices | flattening / ostrelo s | vertices ostrelo / ezdxf |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for tolerance in 0.1 0.01 0.001; do
    /usr/bin/time -f "%e %M" -o "$work/time-ostrelo" "$build/bin/ostrelo" -q --jobs=1 convert1 "$input" \
        "$work/out.dxf" "$tolerance" --curves
    ours=$(/usr/bin/python3 "$top/bench/curves.py" count "$work/out.dxf")
    /usr/bin/time -f "%e %M" -o "$work/time-ezdxf" /usr/bin/python3 "$top/bench/curves.py" flatten \
        "$input" "$tolerance" >"$work/ezdxf"
    read oursSeconds oursKb <"$work/time-ostrelo"
    read _ ezdxfKb <"$work/time-ezdxf"
    read ezRead ezFlatten _ ezVertices <"$work/ezdxf"
    awk -v t="$tolerance" -v os="$oursSeconds" -v ok="$oursKb" -v ov="$ours" -v er="$ezRead" \
        -v ef="$ezFlatten" -v ek="$ezdxfKb" -v ev="$ezVertices" 'BEGIN {
        printf "| %s | %.2f | %d | %d | %.2f | %.2f | %d | %d | %.1f | %.3f |\n",
            t, os, ok / 1024, ov, er, ef, ek / 1024, ev, ef / os, ov / ev }'
done
