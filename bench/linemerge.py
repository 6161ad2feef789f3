#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""GEOS's line merger (shapely.ops.linemerge) on the segments that bench_joining wrote next to a drawing.

    linemerge.py DRAWING.dxf.segments

Prints the seconds to build the segments as shapely lines and to merge them, the merged line count,
segments per second and the peak memory of the process.
"""
import resource
import sys
import time

import numpy
from shapely.geometry import MultiLineString
from shapely.ops import linemerge

start = time.perf_counter()
raw = numpy.fromfile(sys.argv[1], dtype=numpy.float64).reshape(-1, 2, 2)
lines = MultiLineString(raw.tolist())
built = time.perf_counter()
merged = linemerge(lines)
done = time.perf_counter()
count = len(merged.geoms) if hasattr(merged, "geoms") else 1
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(
    f"linemerge: {len(raw)} segments, {count} lines, build {built - start:.3f} s, merge {done - built:.3f} s, "
    f"{done - start:.3f} s, {len(raw) / (done - start):.0f} segments/s, {peak:.1f} MB peak"
)
