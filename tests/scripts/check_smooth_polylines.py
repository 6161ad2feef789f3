#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Converts drawings with `ostrelo convert1 --smooth` and judges every 2D polyline of straight
segments it rewrote, with ezdxf's reading and geometry of this script's own (none of the program's):

- the output opens in ezdxf (recover.readfile, then audit) without errors;
- the entities pair up in order: each polyline keeps its type, layer, colour, line type and closed flag;
- every point of the input polyline (each segment at steps of a tenth of the tolerance, at most 4,000,
  and its vertices) lies within the tolerance of the written path (exact distances to the segments
  near it), and every point of the path (each segment at steps of a tenth of the tolerance, at least
  200, at most 4,000) within the tolerance of the polyline (exact distances to its segments near it),
  no allowance;
- at every joint of consecutive written segments the two directions agree within 1e-6 rad, unless the
  joint is a vertex of the input where it turns by more than the corner angle (10 degrees, or
  --corner=DEG, passed on to the program).

Prints, for each drawing and tolerance, the input's vertices, the segments the default conversion
writes for the same polylines, those that --smooth writes, the joints checked, the worst deviation and
the polylines written as they were (not judged).
Usage: check_smooth_polylines.py OSTRELO TOLERANCE[,TOLERANCE...] DRAWING... [--corner=DEG]
Exits 1 on any failure."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import cKDTree

from ezdxf import recover

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_curves_ezdxf import directions, distance_to_chords, distance_to_segment, path_segments, turn  # noqa: E402

TANGENT_ALLOWANCE = 1e-6


def vertices_of(entity):
    if entity.dxftype() == "LWPOLYLINE":
        return [(x, y, b) for x, y, b in entity.get_points("xyb")], entity.closed
    return [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in entity.vertices], entity.is_closed


def is_plane_path(entity):
    if entity.dxftype() == "LWPOLYLINE":
        return True
    return entity.dxftype() == "POLYLINE" and not (entity.dxf.flags & (8 | 16 | 64))


def samples_along(segment, step, least):
    x0, y0, x1, y1, b = segment
    if b == 0:
        length = math.hypot(x1 - x0, y1 - y0)
    else:
        sweep = 4 * math.atan(b)
        chord = math.hypot(x1 - x0, y1 - y0)
        length = abs(sweep) * chord * (1 + b * b) / (4 * abs(b))
    count = max(least, min(int(math.ceil(length / step)) + 1, 4000))
    from check_curves_ezdxf import segment_samples
    return segment_samples(segment, count)


def corner_turns(points, closed):
    """The input's turn at each distinct vertex, in degrees (180 at an open polyline's ends)."""
    distinct = [p for k, p in enumerate(points) if k == 0 or p != points[k - 1]]
    if len(distinct) > 2 and distinct[0] == distinct[-1]:
        distinct.pop()
        closed = True
    turns = {}
    n = len(distinct)
    for k, p in enumerate(distinct):
        if not closed and (k == 0 or k == n - 1):
            turns[p] = 180.0
            continue
        a, c = distinct[k - 1], distinct[(k + 1) % n]
        before = math.atan2(p[1] - a[1], p[0] - a[0])
        after = math.atan2(c[1] - p[1], c[0] - p[0])
        turns[p] = math.degrees(turn(before, after))
    return turns


def distance_to_rows(points, table):
    """Each point's exact distance to its own segment: row k of `table` (x0, y0, x1, y1, bulge)."""
    x0, y0, x1, y1, b = table.T
    px, py = points[:, 0], points[:, 1]
    ends = np.minimum(np.hypot(px - x0, py - y0), np.hypot(px - x1, py - y1))
    dx, dy = x1 - x0, y1 - y0
    length = np.maximum(np.hypot(dx, dy), 1e-300)
    ux, uy = dx / length, dy / length
    along = (px - x0) * ux + (py - y0) * uy
    across = np.abs((px - x0) * uy - (py - y0) * ux)
    line = np.where((along >= 0) & (along <= length), across, ends)
    arc_b = np.where(b == 0, 1.0, b)  # rows of lines get a dummy arc, not used
    offset = length / 2 * (1 - arc_b * arc_b) / (2 * arc_b)
    cx, cy = (x0 + x1) / 2 - uy * offset, (y0 + y1) / 2 + ux * offset
    r = length * (1 + arc_b * arc_b) / (4 * np.abs(arc_b))
    a0 = np.arctan2(y0 - cy, x0 - cx)
    sweep = 4 * np.arctan(arc_b)
    angle = np.arctan2(py - cy, px - cx) - a0
    turned = np.mod(angle * np.sign(sweep), 2 * math.pi)
    arc = np.where(turned <= np.abs(sweep), np.abs(np.hypot(px - cx, py - cy) - r), ends)
    return np.where(b == 0, line, arc)


def distance_to_path(points, path, parts, segments, neighbours=16):
    """Each point's exact distance to the written segments near it: those of its nearest path samples."""
    owner = np.concatenate([np.full(len(part), k) for k, part in enumerate(parts)])
    table = np.array(segments, dtype=float)
    _, nearest = cKDTree(path).query(points, k=min(neighbours, len(path)))
    nearest = nearest.reshape(len(points), -1)
    best = np.full(len(points), np.inf)
    for column in range(nearest.shape[1]):
        best = np.minimum(best, distance_to_rows(points, table[owner[nearest[:, column]]]))
    return best


def segment_count(entity):
    segments, _ = path_segments(entity)
    return len(segments)


def judge(source, converted, plain, tolerance, corner, failures, name):
    worst, joints, vertices, default_segments, smooth_segments, left = 0.0, 0, 0, 0, 0, 0
    inputs, outputs, defaults = list(source.modelspace()), list(converted.modelspace()), list(plain.modelspace())
    if len(inputs) != len(outputs):
        failures.append(f"{name}: {len(inputs)} entities in, {len(outputs)} out")
        return None
    for before, after, default in zip(inputs, outputs, defaults):
        if before.dxftype() not in ("LWPOLYLINE", "POLYLINE") or not is_plane_path(before):
            continue
        if after.dxftype() != before.dxftype():
            failures.append(f"{name}: {before.dxftype()} became {after.dxftype()}")
            continue
        points, closed = vertices_of(before)
        if any(b for _, _, b in points):
            continue  # with bulges: left as read
        for attribute in ("layer", "color", "linetype"):
            if before.dxf.get(attribute) != after.dxf.get(attribute):
                failures.append(f"{name}: {attribute} {before.dxf.get(attribute)} became {after.dxf.get(attribute)}")
        written, _ = vertices_of(after)
        if written == points:
            left += 1  # as read: all corners, widths of their own, or no path proved
            continue
        segments, written_closed = path_segments(after)
        if written_closed != closed:
            failures.append(f"{name}: closed {closed} became {written_closed}")
        vertices += len(points)
        default_segments += segment_count(default)
        smooth_segments += len(segments)
        xy = [(x, y) for x, y, _ in points]
        polyline = [(*xy[k], *xy[(k + 1) % len(xy)], 0.0) for k in range(len(xy) if closed else len(xy) - 1)]
        step = tolerance / 10
        dense = np.concatenate([samples_along(s, step, 2) for s in polyline])
        path_parts = [samples_along(s, step, 200) for s in segments]
        path = np.concatenate(path_parts)
        to_path = distance_to_path(dense, path, path_parts, segments)
        # The chords of the dense polyline are the polyline itself.
        to_polyline = distance_to_chords(path, dense)
        deviation = max(float(to_path.max()), float(to_polyline.max()))
        worst = max(worst, deviation)
        if deviation > tolerance:
            failures.append(f"{name}: {before.dxftype()} {before.dxf.get('handle')}: deviation {deviation:.6g} > "
                            f"{tolerance} (polyline to path {to_path.max():.6g}, path to polyline {to_polyline.max():.6g})")
        turns = corner_turns(xy, closed)
        size = max(1.0, max(abs(c) for p in xy for c in p))
        for k in range(len(segments)) if written_closed else range(1, len(segments)):
            previous, current = segments[k - 1], segments[k]
            joints += 1
            bend = turn(directions(previous)[1], directions(current)[0])
            if bend <= TANGENT_ALLOWANCE:
                continue
            at = (current[0], current[1])
            own = max((t for p, t in turns.items() if math.hypot(p[0] - at[0], p[1] - at[1]) <= 1e-9 * size),
                      default=0.0)
            if own <= corner:
                failures.append(f"{name}: the path turns by {bend:.3g} rad at ({at[0]:.6g}, {at[1]:.6g}), where the "
                                f"polyline turns by {own:.3g} degrees")
    return worst, joints, vertices, default_segments, smooth_segments, left


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    corner = 10.0
    for option in options:
        if option.startswith("--corner="):
            corner = float(option.split("=", 1)[1])
    program, tolerances, drawings = arguments[0], [float(t) for t in arguments[1].split(",")], arguments[2:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for drawing in drawings:
            name = os.path.basename(drawing)
            source, _ = recover.readfile(drawing)
            for tolerance in tolerances:
                outputs = {}
                for form, extra in (("smooth", ["--smooth", *options]), ("default", [])):
                    out = os.path.join(scratch, f"{form}-{tolerance}-{name}")
                    run = subprocess.run([program, "convert1", drawing, out, str(tolerance), "-q", *extra],
                                         capture_output=True, text=True)
                    if run.returncode != 0:
                        failures.append(f"{name} at {tolerance} ({form}): exit {run.returncode}: {run.stderr.strip()}")
                        break
                    document, auditor = recover.readfile(out)
                    audit = document.audit()
                    if auditor.has_errors or audit.has_errors:
                        failures.append(f"{name} at {tolerance} ({form}): ezdxf finds errors: "
                                        f"{[e.message for e in auditor.errors + audit.errors]}")
                    outputs[form] = document
                if len(outputs) < 2:
                    continue
                result = judge(source, outputs["smooth"], outputs["default"], tolerance, corner, failures,
                               f"{name} at {tolerance}")
                if result is None:
                    continue
                worst, joints, vertices, default_segments, smooth_segments, left = result
                print(f"{name}: tolerance {tolerance}: {vertices} vertices, default {default_segments} segments, "
                      f"--smooth {smooth_segments} segments, {joints} joints checked, worst deviation {worst:.6g}, "
                      f"{left} polylines written as they were (not judged)")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
