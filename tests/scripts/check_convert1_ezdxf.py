#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Opens arc-conversion outputs in ezdxf, a DXF reader of its own.

usage: check_convert1_ezdxf.py [--exact] OSTRELO DRAWING...

For every drawing, as given and after `OSTRELO convert2` chained its LINEs, that ezdxf reads and
audits without errors, runs `OSTRELO convert1` on it (default
settings, tolerance 0.1) and checks that ezdxf reads and audits the output without errors too, that
every polyline keeps a subsequence of its vertices, and that every replaced run and its arc agree both
ways: every left-out vertex and every segment middle lies within the tolerance of the written arc, and
every point of the arc (sampled densely) within the tolerance of the replaced segments, each plus the
sampling allowance (the longest segment over 2 L, L = 100 segment divisions) and rounding. With
--exact the conversion runs with --exact and the allowance is rounding alone; a closed polyline's run
across its closing vertex is judged too. Exits non-zero on the first failure.
"""
import math
import os
import subprocess
import sys
import tempfile

import collections

import ezdxf
from ezdxf import recover

TOLERANCE = 0.1
SEGMENT_DIVISIONS = 100
EXACT = False  # --exact: the exact arc test, judged without the sampling allowance
ARC_POINTS = 2000


def clean_read(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # ezdxf refuses some real drawings; they prove nothing here
        return None, str(error)
    auditor = doc.audit()
    if auditor.has_errors:
        return None, "%d audit errors" % len(auditor.errors)
    return doc, None


def polylines(doc, closed=None):
    """The 2D polylines of the model space in file order, as lists of (x, y, bulge); whether each is
    closed goes into `closed` when given."""
    result = []
    for entity in doc.modelspace():
        kind = entity.dxftype()
        if kind == "LWPOLYLINE":
            result.append([(p[0], p[1], p[4]) for p in entity.get_points("xyseb")])
        elif kind == "POLYLINE" and entity.is_2d_polyline:
            result.append([(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in entity.vertices])
        else:
            continue
        if closed is not None:
            closed.append(bool(entity.is_closed))
    return result


def arc_of(start, end, bulge):
    """Centre, radius, start angle and signed sweep of the arc from start to end; None for a chord."""
    (sx, sy), (ex, ey) = start, end
    chord = math.hypot(ex - sx, ey - sy)
    if bulge == 0 or chord == 0:
        return None
    theta = 4 * math.atan(bulge)  # signed included angle, positive counterclockwise
    radius = chord / (2 * math.sin(abs(theta) / 2))
    mx, my = (sx + ex) / 2, (sy + ey) / 2
    # The centre lies on the chord's perpendicular, on the left for a counterclockwise arc of less
    # than half a circle.
    apothem = radius * abs(math.cos(theta / 2))
    sign = 1 if (bulge > 0) == (abs(theta) < math.pi) else -1
    nx, ny = -(ey - sy) / chord, (ex - sx) / chord
    cx, cy = mx + sign * apothem * nx, my + sign * apothem * ny
    return cx, cy, radius, math.atan2(sy - cy, sx - cx), theta


def distance_to_segment(point, a, b):
    (px, py), (ax, ay), (bx, by) = point, a, b
    dx, dy = bx - ax, by - ay
    length_squared = dx * dx + dy * dy
    t = 0 if length_squared == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length_squared))
    return math.hypot(ax + t * dx - px, ay + t * dy - py)


def distance_to_arc(point, start, end, bulge):
    """Distance from point to the arc from start to end with the given bulge (bulge 0: the chord)."""
    arc = arc_of(start, end, bulge)
    if arc is None:
        return distance_to_segment(point, start, end)
    cx, cy, radius, start_angle, theta = arc
    (sx, sy), (ex, ey), (px, py) = start, end, point
    angle = math.atan2(py - cy, px - cx)
    sweep = (angle - start_angle) if theta > 0 else (start_angle - angle)
    sweep %= 2 * math.pi
    if sweep <= abs(theta):
        return abs(math.hypot(px - cx, py - cy) - radius)
    return min(math.hypot(px - sx, py - sy), math.hypot(px - ex, py - ey))


def arc_points(start, end, bulge):
    arc = arc_of(start, end, bulge)
    for k in range(ARC_POINTS + 1):
        t = k / ARC_POINTS
        if arc is None:
            yield start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1])
        else:
            cx, cy, radius, start_angle, theta = arc
            yield cx + radius * math.cos(start_angle + t * theta), cy + radius * math.sin(start_angle + t * theta)


def check_run(name, index, points, bulge):
    """Both ways: the run's vertices and segment middles near the arc, the arc near the run."""
    start, end = points[0], points[-1]
    longest = max(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:]))
    size = max(1.0, max(abs(c) for p in points for c in p))
    allowance = 0 if EXACT else longest / (2 * SEGMENT_DIVISIONS)
    limit = TOLERANCE + allowance + 1e-9 * size
    where = "%s: polyline %d: run (%g, %g)..(%g, %g), bulge %g" % (name, index, *start, *end, bulge)
    for a, b in zip(points, points[1:]):
        for p in (a, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)):
            d = distance_to_arc(p, start, end, bulge)
            if d > limit:
                raise AssertionError("%s: the segments reach %g from the arc" % (where, d))
    for p in arc_points(start, end, bulge):
        d = min(distance_to_segment(p, a, b) for a, b in zip(points, points[1:]))
        if d > limit:
            raise AssertionError("%s: the arc reaches %g from the segments" % (where, d))


def check_arcs(name, before, after, closed):
    runs = 0
    for index, (old, new, is_closed) in enumerate(zip(before, after, closed)):
        # The output's vertices are a subsequence of the input's, matched by coordinates.
        positions = []
        at = 0
        for x, y, _ in new:
            while at < len(old) and (old[at][0], old[at][1]) != (x, y):
                at += 1
            if at == len(old):
                raise AssertionError("%s: polyline %d: vertex (%g, %g) not in the input" % (name, index, x, y))
            positions.append(at)
            at += 1
        for k in range(len(new) - 1):
            first, last = positions[k], positions[k + 1]
            if last - first > 1:
                check_run(name, index, [p[:2] for p in old[first:last + 1]], new[k][2])
                runs += 1
        # The closing segment's run: from the last kept vertex round to the first.
        if is_closed and positions and positions[-1] - positions[0] < len(old) - 1:
            wrapped = old[positions[-1]:] + old[:positions[0] + 1]
            check_run(name, index, [p[:2] for p in wrapped], new[-1][2])
            runs += 1
    return runs


def entity_counts(path, leave_out=()):
    """How many entities of each kind ezdxf's recovering reader finds in the model space; None where
    even that reader gives up (then the input proves nothing)."""
    try:
        doc, _ = recover.readfile(path)
    except Exception:  # noqa: BLE001 - ezdxf refuses some real drawings outright
        return None
    return collections.Counter(e.dxftype() for e in doc.modelspace() if e.dxftype() not in leave_out)


def check_drawing(ostrelo, folder, path, name):
    """Converts one drawing and judges the output; returns a line for the log, or None when skipped."""
    doc, why = clean_read(path)
    if doc is None:
        return None, "ezdxf: %s" % why
    out = os.path.join(folder, name + ".out.dxf")
    run = subprocess.run([ostrelo, "convert1", path, out] + (["--exact"] if EXACT else []),
                         capture_output=True, text=True)
    if run.returncode != 0:
        if not os.path.exists(out) and run.returncode == 1:
            return None, "no polyline"
        raise AssertionError("%s: ostrelo failed: %s" % (name, run.stderr))
    result, why = clean_read(out)
    if result is None:
        raise AssertionError("%s: the output does not read cleanly: %s" % (name, why))
    closed = []
    before, after = polylines(doc, closed), polylines(result)
    if len(before) != len(after):
        raise AssertionError("%s: %d polylines became %d" % (name, len(before), len(after)))
    counted = entity_counts(path)
    if counted is not None and counted != entity_counts(out):
        raise AssertionError("%s: entities lost or gained: %s became %s" % (name, entity_counts(path), entity_counts(out)))
    runs = check_arcs(name, before, after, closed)
    return ("%d polylines, %d vertices left out, %d runs judged both ways"
            % (len(before), sum(map(len, before)) - sum(map(len, after)), runs)), None


def main():
    global EXACT
    arguments = sys.argv[1:]
    if arguments and arguments[0] == "--exact":
        EXACT = True
        arguments = arguments[1:]
    ostrelo, drawings = arguments[0], arguments[1:]
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in drawings:
            name = os.path.basename(path)
            # As drawn, and after its LINEs were chained into polylines (lettering and outlines drawn
            # as LINEs become polylines there), as users prepare drawings for the arc conversion.
            chained = os.path.join(folder, name + ".chained.dxf")
            chain = subprocess.run([ostrelo, "convert2", path, chained], capture_output=True, text=True)
            inputs = [(path, name)]
            if chain.returncode == 0 and os.path.exists(chained):
                inputs.append((chained, name + " after convert2"))
                # Chaining replaces LINEs by polylines and touches nothing else (new entities get
                # handles only where the drawing has handles: otherwise readers' own would collide).
                made = ("LINE", "POLYLINE", "LWPOLYLINE")
                counted = entity_counts(path, made) if clean_read(path)[0] is not None else None
                if counted is not None and counted != entity_counts(chained, made):
                    raise AssertionError("%s: convert2 lost or gained entities" % name)
            for source, label in inputs:
                line, why = check_drawing(ostrelo, folder, source, label.replace(" ", "_"))
                if line is None:
                    print("skipped %s: %s" % (label, why))
                else:
                    print("checked %s: %s" % (label, line))
                    checked += 1
    if checked == 0:
        raise AssertionError("no drawing was checked")


if __name__ == "__main__":
    main()
