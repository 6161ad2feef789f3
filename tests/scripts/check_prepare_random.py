#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Random closed shapes exploded into pieces, prepared again: one closed outline per contour.

usage: check_prepare_random.py OSTRELO [ROUNDS [SEED]]

Each round draws, with ezdxf, slots, rounded rectangles, L-brackets with a round and a square hole, and
gears whose teeth are arcs, each contour exploded into LINE and ARC entities (and some two-vertex
LWPOLYLINEs with a bulge, either way round) in random order and direction; the ends of the straight
pieces are moved by up to 0.4 AbweichLinEd in x and y (so that ends which met now miss by up to 0.8 of
it), and about a fifth of the pieces are drawn a second time, whole or in part, forwards or backwards.
A CIRCLE and a TEXT take no part. `OSTRELO prepare` (AbweichEd and AbweichLinEd 0.01) must give exactly
one closed outline per contour and nothing else: no LINE, ARC or open polyline left, the CIRCLE and the
TEXT still there, ezdxf's recover and audit without errors; each outline's area and perimeter within
the bound of the moved ends and the arc fitting of the true contour's: |dA| <= P (2 T + Tfit) and
|dP| <= n 4 T + P Tfit / R for n pieces (the arcs are the input's own, and straight runs are straight).
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import recover

TOLERANCE = 0.01  # AbweichLinEd
FIT = 0.01  # AbweichEd
JIGGLE = 0.4 * TOLERANCE


def area_and_length(vertices):
    """Area (absolute) and perimeter of a closed run of (x, y, bulge)."""
    area = 0.0
    length = 0.0
    n = len(vertices)
    for i in range(n):
        x0, y0, b = vertices[i]
        x1, y1, _ = vertices[(i + 1) % n]
        area += (x0 * y1 - x1 * y0) / 2
        chord = math.hypot(x1 - x0, y1 - y0)
        if b == 0:
            length += chord
            continue
        theta = 4 * math.atan(abs(b))
        r = chord / (2 * math.sin(theta / 2))
        area += math.copysign(r * r * (theta - math.sin(theta)) / 2, b)
        length += r * theta
    return abs(area), length


def slot(x, y, rnd):
    length, r = rnd.uniform(3, 8), rnd.uniform(0.5, 2)
    # Two half circles (bulge 1) between two straight edges.
    return [[(x, y, 0), (x + length, y, 1), (x + length, y + 2 * r, 0), (x, y + 2 * r, 1)]]


def rounded_rectangle(x, y, rnd):
    w, h, r = rnd.uniform(3, 8), rnd.uniform(3, 8), rnd.uniform(0.3, 1.2)
    corner = math.tan(math.pi / 8)  # a quarter circle
    return [[(x + r, y, 0), (x + w - r, y, corner), (x + w, y + r, 0), (x + w, y + h - r, corner),
             (x + w - r, y + h, 0), (x + r, y + h, corner), (x, y + h - r, 0), (x, y + r, corner)]]


def bracket(x, y, rnd):
    a, b, t = rnd.uniform(5, 8), rnd.uniform(5, 8), rnd.uniform(1.5, 2.5)
    outer = [(x, y, 0), (x + a, y, 0), (x + a, y + t, 0), (x + t, y + t, 0), (x + t, y + b, 0), (x, y + b, 0)]
    hr = t / 4
    cx, cy = x + a - t / 2, y + t / 2
    round_hole = [(cx + hr, cy, 1), (cx - hr, cy, 1)]
    s = t / 4
    sx, sy = x + t / 2, y + b - t / 2
    square_hole = [(sx - s, sy - s, 0), (sx - s, sy + s, 0), (sx + s, sy + s, 0), (sx + s, sy - s, 0)]
    return [outer, round_hole, square_hole]


def gear(x, y, rnd):
    teeth = rnd.randint(6, 14)
    outer, inner = rnd.uniform(3, 4.5), rnd.uniform(2, 2.8)
    cx, cy = x + 5, y + 5
    step = 2 * math.pi / teeth
    v = []
    for k in range(teeth):
        a = k * step
        # The tip along the outer circle, a flank down, the root along the inner circle, a flank up.
        v.append((cx + outer * math.cos(a), cy + outer * math.sin(a), math.tan(step * 0.4 / 4)))
        v.append((cx + outer * math.cos(a + step * 0.4), cy + outer * math.sin(a + step * 0.4), 0))
        v.append((cx + inner * math.cos(a + step * 0.5), cy + inner * math.sin(a + step * 0.5),
                  math.tan(step * 0.4 / 4)))
        v.append((cx + inner * math.cos(a + step * 0.9), cy + inner * math.sin(a + step * 0.9), 0))
    return [v]


SHAPES = [slot, rounded_rectangle, bracket, gear]


def segments_of(contour):
    n = len(contour)
    return [(contour[i], contour[(i + 1) % n]) for i in range(n)]


def moved(point, rnd):
    return (point[0] + rnd.uniform(-JIGGLE, JIGGLE), point[1] + rnd.uniform(-JIGGLE, JIGGLE))


def arc_entity(msp, a, b, layer):
    """An ARC from a to b with a's bulge, always counter-clockwise in the file."""
    x0, y0, bulge = a
    x1, y1 = b[0], b[1]
    if bulge < 0:
        (x0, y0), (x1, y1), bulge = (x1, y1), (x0, y0), -bulge
    theta = 4 * math.atan(bulge)
    chord = math.hypot(x1 - x0, y1 - y0)
    r = chord / (2 * math.sin(theta / 2))
    offset = (1 - bulge * bulge) / (4 * bulge)
    cx = (x0 + x1) / 2 - (y1 - y0) * offset
    cy = (y0 + y1) / 2 + (x1 - x0) * offset
    start = math.degrees(math.atan2(y0 - cy, x0 - cx))
    end = math.degrees(math.atan2(y1 - cy, x1 - cx))
    msp.add_arc((cx, cy), r, start, end, dxfattribs={"layer": layer})


def add_piece(msp, a, b, rnd, layer, part=(0.0, 1.0)):
    if a[2] == 0:
        p = (a[0] + (b[0] - a[0]) * part[0], a[1] + (b[1] - a[1]) * part[0])
        q = (a[0] + (b[0] - a[0]) * part[1], a[1] + (b[1] - a[1]) * part[1])
        p, q = moved(p, rnd), moved(q, rnd)
        if rnd.random() < 0.5:
            p, q = q, p
        msp.add_line(p, q, dxfattribs={"layer": layer})
        return
    if part != (0.0, 1.0):
        # A part of the arc: the same circle over a share of its sweep.
        theta = 4 * math.atan(a[2])
        chord = math.hypot(b[0] - a[0], b[1] - a[1])
        r = chord / (2 * math.sin(abs(theta) / 2))
        offset = (1 - a[2] * a[2]) / (4 * a[2])
        cx = (a[0] + b[0]) / 2 - (b[1] - a[1]) * offset
        cy = (a[1] + b[1]) / 2 + (b[0] - a[0]) * offset
        start = math.atan2(a[1] - cy, a[0] - cx)
        a0, a1 = start + theta * part[0], start + theta * part[1]
        sub = theta * (part[1] - part[0])
        a = (cx + r * math.cos(a0), cy + r * math.sin(a0), math.tan(sub / 4))
        b = (cx + r * math.cos(a1), cy + r * math.sin(a1), 0)
    if rnd.random() < 0.3:
        if rnd.random() < 0.5:
            msp.add_lwpolyline([(a[0], a[1], 0, 0, a[2]), (b[0], b[1], 0, 0, 0)], format="xyseb",
                               dxfattribs={"layer": layer})
        else:
            msp.add_lwpolyline([(b[0], b[1], 0, 0, -a[2]), (a[0], a[1], 0, 0, 0)], format="xyseb",
                               dxfattribs={"layer": layer})
    else:
        arc_entity(msp, a, b, layer)


def make_drawing(path, rnd, count):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    contours = []
    pieces = []
    for k in range(count):
        x, y = (k % 5) * 20.0, (k // 5) * 20.0
        for contour in rnd.choice(SHAPES)(x, y, rnd):
            contours.append(contour)
            for a, b in segments_of(contour):
                pieces.append((a, b, (0.0, 1.0), len(contours)))
    doubled = []
    for a, b, part, owner in pieces:
        if rnd.random() < 0.2:
            share = rnd.choice([(0.0, 1.0), (0.0, 0.6), (0.3, 1.0), (0.2, 0.7)])
            doubled.append((a, b, share, owner))
    everything = pieces + doubled
    rnd.shuffle(everything)
    for a, b, part, owner in everything:
        add_piece(msp, a, b, rnd, "CUT", part)
    msp.add_circle((-10, -10), 1, dxfattribs={"layer": "CUT"})
    msp.add_text("part", dxfattribs={"layer": "CUT"}).set_pos((-10, -20))
    doc.saveas(path)
    return contours, len(pieces)


def check_round(ostrelo, folder, rnd, index):
    source = os.path.join(folder, "shapes-%d.dxf" % index)
    out = os.path.join(folder, "prepared-%d.dxf" % index)
    contours, piece_count = make_drawing(source, rnd, rnd.randint(3, 10))
    run = subprocess.run([ostrelo, "prepare", source, out, str(FIT), str(TOLERANCE)], capture_output=True,
                         text=True)
    if run.returncode != 0:
        raise AssertionError("round %d: ostrelo failed: %s" % (index, run.stderr))
    doc, auditor = recover.readfile(out)
    if auditor.has_errors:
        raise AssertionError("round %d: ezdxf's audit finds %s" % (index, [str(e) for e in auditor.errors]))
    kinds = [entity.dxftype() for entity in doc.modelspace()]
    if kinds.count("CIRCLE") != 1 or kinds.count("TEXT") != 1:
        raise AssertionError("round %d: the CIRCLE or the TEXT went: %s" % (index, kinds))
    outlines = [e for e in doc.modelspace() if e.dxftype() not in ("CIRCLE", "TEXT")]
    if any(e.dxftype() != "LWPOLYLINE" or not e.closed for e in outlines) or len(outlines) != len(contours):
        raise AssertionError("round %d: %d contours, but %s" % (index, len(contours),
                             [(e.dxftype(), getattr(e, "closed", None)) for e in outlines]))
    found = [area_and_length([(x, y, b) for x, y, b in e.get_points("xyb")]) for e in outlines]
    # Each contour is matched with the outline nearest in area and perimeter; each outline once.
    left = list(found)
    for contour in contours:
        area, length = area_and_length(contour)
        n = len(contour)
        area_bound = length * (2 * TOLERANCE + FIT) + 1e-9
        length_bound = n * 4 * TOLERANCE + length * FIT + 1e-9
        best = min(left, key=lambda f: abs(f[0] - area) / area_bound + abs(f[1] - length) / length_bound)
        if abs(best[0] - area) > area_bound or abs(best[1] - length) > length_bound:
            raise AssertionError("round %d: a contour of area %.6g and perimeter %.6g came out as %.6g and %.6g"
                                 % (index, area, length, best[0], best[1]))
        left.remove(best)
    return len(contours), piece_count


def main():
    ostrelo = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 2027
    rnd = random.Random(seed)
    contours = pieces = 0
    with tempfile.TemporaryDirectory() as folder:
        for index in range(rounds):
            c, p = check_round(ostrelo, folder, rnd, index)
            contours += c
            pieces += p
    print("%d rounds: %d contours from %d pieces (and their duplicates), each one closed outline"
          % (rounds, contours, pieces))


if __name__ == "__main__":
    main()
