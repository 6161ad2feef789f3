#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Times convert1 --curves on 100,000 random SPLINEs and ELLIPSEs (bench/curves.py make) against ezdxf's
# flattening of the same curves in one run, at three tolerances, with each one's peak memory
# (/usr/bin/time) and the vertices each writes or makes. The program runs twice: on one thread, and on
# one per core (its default: each curve is fitted on its own, the output is the same); ezdxf flattens
# on one.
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
echo "| tolerance | ostrelo 1 thread s | ostrelo s (CPU s) | ostrelo peak MB | ostrelo vertices | ezdxf read s | ezdxf flattening s | ezdxf peak MB | ezdxf vertices | flattening / ostrelo (1 thread) | vertices ostrelo / ezdxf |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for tolerance in 0.1 0.01 0.001; do
    /usr/bin/time -f "%e %M" -o "$work/time-one" "$build/bin/ostrelo" -q --jobs=1 convert1 "$input" \
        "$work/one.dxf" "$tolerance" --curves
    /usr/bin/time -f "%e %M %U %S" -o "$work/time-ostrelo" "$build/bin/ostrelo" -q convert1 "$input" \
        "$work/out.dxf" "$tolerance" --curves
    cmp "$work/one.dxf" "$work/out.dxf"
    ours=$(/usr/bin/python3 "$top/bench/curves.py" count "$work/out.dxf")
    /usr/bin/time -f "%e %M" -o "$work/time-ezdxf" /usr/bin/python3 "$top/bench/curves.py" flatten \
        "$input" "$tolerance" >"$work/ezdxf"
    read oneSeconds _ <"$work/time-one"
    read oursSeconds oursKb oursUser oursSystem <"$work/time-ostrelo"
    read _ ezdxfKb <"$work/time-ezdxf"
    read ezRead ezFlatten _ ezVertices <"$work/ezdxf"
    awk -v t="$tolerance" -v o1="$oneSeconds" -v os="$oursSeconds" -v oc="$oursUser" -v oy="$oursSystem" \
        -v ok="$oursKb" -v ov="$ours" -v er="$ezRead" -v ef="$ezFlatten" -v ek="$ezdxfKb" \
        -v ev="$ezVertices" 'BEGIN {
        printf "| %s | %.2f | %.2f (%.2f) | %d | %d | %.2f | %.2f | %d | %d | %.1f (%.1f) | %.3f |\n",
            t, o1, os, oc + oy, ok / 1024, ov, er, ef, ek / 1024, ev, ef / os, ef / o1, ov / ev }'
done
