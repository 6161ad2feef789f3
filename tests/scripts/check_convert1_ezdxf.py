#!/usr/bin/python3
"""Opens arc-conversion outputs in ezdxf, a DXF reader of its own.

usage: check_convert1_ezdxf.py OSTRELO DRAWING...

For every drawing that ezdxf reads and audits without errors, runs `OSTRELO convert1` on it (default
settings, tolerance 0.1) and checks that ezdxf reads and audits the output without errors too, that
every polyline keeps a subsequence of its vertices, and that every vertex the conversion left out lies
within the tolerance (plus rounding) of the arc that replaced it. Exits non-zero on the first failure.
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf

TOLERANCE = 0.1


def clean_read(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # ezdxf refuses some real drawings; they prove nothing here
        return None, str(error)
    auditor = doc.audit()
    if auditor.has_errors:
        return None, "%d audit errors" % len(auditor.errors)
    return doc, None


def polylines(doc):
    """The 2D polylines of the model space in file order, as lists of (x, y, bulge)."""
    result = []
    for entity in doc.modelspace():
        kind = entity.dxftype()
        if kind == "LWPOLYLINE":
            result.append([(p[0], p[1], p[4]) for p in entity.get_points("xyseb")])
        elif kind == "POLYLINE" and entity.is_2d_polyline:
            result.append([(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in entity.vertices])
    return result


def distance_to_arc(point, start, end, bulge):
    """Distance from point to the arc from start to end with the given bulge."""
    (sx, sy), (ex, ey), (px, py) = start, end, point
    chord = math.hypot(ex - sx, ey - sy)
    theta = 4 * math.atan(bulge)  # signed included angle, positive counterclockwise
    radius = chord / (2 * math.sin(abs(theta) / 2))
    mx, my = (sx + ex) / 2, (sy + ey) / 2
    # The centre lies on the chord's perpendicular, on the left for a counterclockwise arc.
    apothem = radius * abs(math.cos(theta / 2))
    sign = 1 if (bulge > 0) == (abs(theta) < math.pi) else -1
    nx, ny = -(ey - sy) / chord, (ex - sx) / chord
    cx, cy = mx + sign * apothem * nx, my + sign * apothem * ny
    start_angle = math.atan2(sy - cy, sx - cx)
    angle = math.atan2(py - cy, px - cx)
    sweep = (angle - start_angle) if theta > 0 else (start_angle - angle)
    sweep %= 2 * math.pi
    if sweep <= abs(theta):
        return abs(math.hypot(px - cx, py - cy) - radius)
    return min(math.hypot(px - sx, py - sy), math.hypot(px - ex, py - ey))


def check_arcs(name, before, after):
    for index, (old, new) in enumerate(zip(before, after)):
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
            bulge = new[k][2]
            if last - first > 1 and bulge == 0:
                raise AssertionError("%s: polyline %d: vertices left out without an arc" % (name, index))
            for inner in range(first + 1, last):
                d = distance_to_arc(old[inner][:2], old[first][:2], old[last][:2], bulge)
                limit = TOLERANCE * (1 + 1e-9) + 1e-9 * max(1.0, abs(old[inner][0]), abs(old[inner][1]))
                if d > limit:
                    raise AssertionError("%s: polyline %d: left-out vertex %d is %g from its arc"
                                         % (name, index, inner, d))


def main():
    ostrelo, drawings = sys.argv[1], sys.argv[2:]
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in drawings:
            name = os.path.basename(path)
            doc, why = clean_read(path)
            if doc is None:
                print("skipped %s: ezdxf: %s" % (name, why))
                continue
            out = os.path.join(folder, name + ".out.dxf")
            run = subprocess.run([ostrelo, "convert1", path, out], capture_output=True, text=True)
            if run.returncode != 0:
                if not os.path.exists(out) and run.returncode == 1:
                    print("skipped %s: no polyline" % name)
                    continue
                raise AssertionError("%s: ostrelo failed: %s" % (name, run.stderr))
            result, why = clean_read(out)
            if result is None:
                raise AssertionError("%s: the output does not read cleanly: %s" % (name, why))
            before, after = polylines(doc), polylines(result)
            if len(before) != len(after):
                raise AssertionError("%s: %d polylines became %d" % (name, len(before), len(after)))
            check_arcs(name, before, after)
            arcs = sum(1 for p in after for v in p if v[2] != 0) - sum(1 for p in before for v in p if v[2] != 0)
            print("checked %s: %d polylines, %d vertices left out, %d new arcs"
                  % (name, len(before), sum(map(len, before)) - sum(map(len, after)), arcs))
            checked += 1
    if checked == 0:
        raise AssertionError("no drawing was checked")


if __name__ == "__main__":
    main()
