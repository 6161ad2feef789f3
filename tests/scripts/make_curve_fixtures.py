#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the small SPLINE and ELLIPSE drawings of tests/fixtures (curve_*.dxf): a header with the
version and the handle seed, then one ENTITIES section. Run again after changing a case."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")


def pairs(*items):
    return "".join(f"{code}\r\n{value}\r\n" for code, value in items)


def drawing(entities, version="AC1015", seed="FF"):
    variables = [(9, "$ACADVER"), (1, version)] if version else []
    head = pairs((0, "SECTION"), (2, "HEADER"), *variables, (9, "$HANDSEED"), (5, seed),
                 (9, "$INSUNITS"), (70, 4), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"))
    return head + "".join(entities) + pairs((0, "ENDSEC"), (0, "EOF"))


def common(handle, layer="0", extra=()):
    return [(5, handle), (330, "1F"), (100, "AcDbEntity"), (8, layer), *extra]


def spline(handle, degree, knots, control=(), weights=(), fit=(), flags=8, layer="0", extra=(),
           tangents=None, z=0.0):
    items = [(0, "SPLINE"), *common(handle, layer, extra), (100, "AcDbSpline"), (210, 0.0), (220, 0.0),
             (230, 1.0), (70, flags | (4 if weights else 0)), (71, degree), (72, len(knots)),
             (73, len(control)), (74, len(fit))]
    if tangents:
        (sx, sy), (ex, ey) = tangents
        items += [(12, sx), (22, sy), (32, 0.0), (13, ex), (23, ey), (33, 0.0)]
    items += [(40, k) for k in knots]
    items += [(41, w) for w in weights]
    for x, y in control:
        items += [(10, x), (20, y), (30, z)]
    for x, y in fit:
        items += [(11, x), (21, y), (31, z)]
    return pairs(*items)


def ellipse(handle, center, major, ratio, start, end, layer="0", extra=()):
    return pairs((0, "ELLIPSE"), *common(handle, layer, extra), (100, "AcDbEllipse"), (10, center[0]),
                 (20, center[1]), (30, 0.0), (11, major[0]), (21, major[1]), (31, 0.0), (210, 0.0),
                 (220, 0.0), (230, 1.0), (40, ratio), (41, start), (42, end))


def write(name, text):
    with open(os.path.join(FIXTURES, name), "w", newline="") as f:
        f.write(text)


def main():
    write("curve_spline_control_points.dxf", drawing([spline(
        "A0", 3, [0, 0, 0, 0, 1, 2, 2, 2, 2], [(0, 0), (10, 20), (30, -10), (45, 15), (60, 0)],
        layer="Kontur", extra=[(62, 1), (6, "DASHED")])]))
    write("curve_spline_fit_points.dxf", drawing([
        spline("A0", 3, [], fit=[(0, 0), (10, 8), (25, 5), (40, 20), (55, 0)]),
        spline("A1", 3, [], fit=[(0, 30), (15, 40), (30, 30)], tangents=((1, 0), (0, -1)))]))
    s = math.sqrt(0.5)
    write("curve_spline_rational_circle.dxf", drawing([spline(
        "A0", 2, [0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4],
        [(50, 0), (50, 50), (0, 50), (-50, 50), (-50, 0), (-50, -50), (0, -50), (50, -50), (50, 0)],
        weights=[1, s, 1, s, 1, s, 1, s, 1], flags=8 | 1)]))
    # Closed periodic: six control points wrapped by three, uniform knots.
    ring = [(40 * math.cos(a), 25 * math.sin(a)) for a in (k * math.pi / 3 for k in range(6))]
    write("curve_spline_closed_periodic.dxf", drawing([spline(
        "A0", 3, list(range(13)), ring + ring[:3], flags=8 | 2 | 1)]))
    write("curve_ellipse_full.dxf", drawing([ellipse("A0", (100, 50), (40, 10), 0.5, 0, 2 * math.pi)]))
    write("curve_ellipse_partial.dxf", drawing([ellipse("A0", (0, 0), (0, 30), 0.3, 0.5, 4.0, layer="L2",
                                                        extra=[(62, 5)])]))
    # An S-curve with a corner: the middle knot is triple, so the tangent jumps there.
    write("curve_spline_s_corner.dxf", drawing([spline(
        "A0", 3, [0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2],
        [(0, 0), (10, 15), (20, 15), (30, 0), (40, 30), (50, -15), (60, 0)])]))
    # No version: the polyline form before R2000, VERTEX and SEQEND with handles of their own; a LINE
    # and a polyline beside the curve keep their bytes.
    write("curve_polyline_form.dxf", drawing([
        pairs((0, "LINE"), (5, "20"), (8, "0"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 5.0), (21, 5.0), (31, 0.0)),
        ellipse("30", (10, 10), (8, 0), 0.5, 0, math.pi, layer="Bogen", extra=[(62, 3)]),
        pairs((0, "LWPOLYLINE"), (5, "40"), (100, "AcDbEntity"), (8, "0"), (100, "AcDbPolyline"), (90, 2),
              (70, 0), (10, 0.0), (20, 0.0), (10, 3.0), (20, 4.0))], version=None, seed="41"))
    # Curves that stay: out of the plane, knots going down, a zero weight, too few control points.
    write("curve_left_alone.dxf", drawing([
        spline("A0", 3, [0, 0, 0, 0, 1, 1, 1, 1], [(0, 0), (1, 2), (3, 2), (4, 0)], z=5.0),
        spline("A1", 3, [0, 0, 0, 0, 2, 1, 1, 1, 1], [(0, 0), (1, 2), (3, 2), (4, 1), (5, 0)]),
        spline("A2", 2, [0, 0, 0, 1, 1, 1], [(0, 0), (1, 2), (3, 0)], weights=[1, 0, 1]),
        spline("A3", 3, [0, 0, 0, 1, 1, 1], [(0, 0), (1, 2), (3, 0)]),
        ellipse("A4", (0, 0), (10, 0), 0.5, 0, 1.0),
    ]))


if __name__ == "__main__":
    sys.exit(main())
