#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Converts drawings with `ostrelo convert1 --curves` and judges every SPLINE and ELLIPSE replaced,
with ezdxf's own curve code and arc geometry of this script's own (none of the program's):

- the output opens in ezdxf (recover.readfile, then audit) without errors;
- the entities pair up in order: a replaced curve's place holds one LWPOLYLINE or POLYLINE on the
  curve's layer, with its colour and line type, closed where the curve is closed;
- every point of the curve (ezdxf's evaluation at 20,000 parameters and more) lies within the
  tolerance of the written path, and every point of the path (200 per segment and more) within the
  tolerance of the curve (the distance to the chords of its dense evaluation), with no allowance.

With --smooth (passed on to the program), every joint of consecutive segments is also checked for one
tangent (the two segments' directions there within 1e-6 rad) unless the curve itself turns there by
more than the corner angle (10 degrees, the default of --corner).

Usage: check_curves_ezdxf.py OSTRELO TOLERANCE[,TOLERANCE...] DRAWING... [--smooth]
Prints the worst deviation found for each drawing and tolerance; exits 1 on any failure."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.spatial import cKDTree

import ezdxf
from ezdxf import recover

CURVE_SAMPLES = 20000


def curve_points(entity):
    if entity.dxftype() == "ELLIPSE":
        tool = entity.construction_tool()
        start, end = entity.dxf.start_param, entity.dxf.end_param
        while end <= start:
            end += 2 * math.pi
        params = np.linspace(start, end, CURVE_SAMPLES)
        return np.array([(v.x, v.y) for v in tool.vertices(params)])
    tool = entity.construction_tool()
    knots = tool.knots()
    order = tool.order
    lo, hi = knots[order - 1], knots[len(knots) - order]
    params = np.linspace(lo, hi, CURVE_SAMPLES)
    # Every knot too, so that a corner is among the samples.
    params = np.unique(np.concatenate([params, [k for k in knots if lo <= k <= hi]]))
    return np.array([(v.x, v.y) for v in tool.points(params)])


def path_segments(entity):
    """(x0, y0, x1, y1, bulge) for each segment, and whether the path is closed."""
    if entity.dxftype() == "LWPOLYLINE":
        points = [(x, y, b) for x, y, b in entity.get_points("xyb")]
        closed = entity.closed
    else:
        points = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in entity.vertices]
        closed = entity.is_closed
    segments = []
    n = len(points)
    for k in range(n if closed else n - 1):
        x0, y0, b = points[k]
        x1, y1, _ = points[(k + 1) % n]
        segments.append((x0, y0, x1, y1, b))
    return segments, closed


def arc_of(x0, y0, x1, y1, b):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    left = (-dy / length, dx / length)
    offset = length / 2 * (1 - b * b) / (2 * b)
    cx, cy = (x0 + x1) / 2 + left[0] * offset, (y0 + y1) / 2 + left[1] * offset
    r = length * (1 + b * b) / (4 * abs(b))
    a0 = math.atan2(y0 - cy, x0 - cx)
    sweep = 4 * math.atan(b)
    return cx, cy, r, a0, sweep


def segment_samples(segment, count=200):
    x0, y0, x1, y1, b = segment
    t = np.linspace(0, 1, count)
    if b == 0:
        return np.stack([x0 + (x1 - x0) * t, y0 + (y1 - y0) * t], axis=1)
    cx, cy, r, a0, sweep = arc_of(*segment)
    angles = a0 + sweep * t
    return np.stack([cx + r * np.cos(angles), cy + r * np.sin(angles)], axis=1)


def distance_to_segment(points, segment):
    x0, y0, x1, y1, b = segment
    ends = np.minimum(np.hypot(points[:, 0] - x0, points[:, 1] - y0), np.hypot(points[:, 0] - x1, points[:, 1] - y1))
    if b == 0:
        d = np.array([x1 - x0, y1 - y0])
        length = np.hypot(*d)
        if length == 0:
            return ends
        u = d / length
        rel = points - np.array([x0, y0])
        along = rel @ u
        across = np.abs(rel[:, 0] * u[1] - rel[:, 1] * u[0])
        return np.where((along >= 0) & (along <= length), across, ends)
    cx, cy, r, a0, sweep = arc_of(*segment)
    rel = points - np.array([cx, cy])
    angle = np.arctan2(rel[:, 1], rel[:, 0]) - a0
    # The angle from the start in the arc's direction, in [0, 2π).
    along = np.mod(angle * np.sign(sweep), 2 * math.pi)
    radial = np.abs(np.hypot(rel[:, 0], rel[:, 1]) - r)
    return np.where(along <= abs(sweep), radial, ends)


def distance_to_chords(points, curve):
    tree = cKDTree(curve)
    _, nearest = tree.query(points, k=8)
    best = np.full(len(points), np.inf)
    for column in range(nearest.shape[1]):
        for shift in (-1, 0):
            i = np.clip(nearest[:, column] + shift, 0, len(curve) - 2)
            a, b = curve[i], curve[i + 1]
            d = b - a
            dd = np.maximum((d * d).sum(axis=1), 1e-300)
            t = np.clip(((points - a) * d).sum(axis=1) / dd, 0, 1)
            foot = a + d * t[:, None]
            best = np.minimum(best, np.hypot(*(points - foot).T))
    return best


def directions(segment):
    """The segment's direction at its start and at its end, as angles."""
    x0, y0, x1, y1, b = segment
    chord = math.atan2(y1 - y0, x1 - x0)
    half = 2 * math.atan(b)  # half the arc's sweep
    return chord - half, chord + half


def turn(a, b):
    return abs((b - a + math.pi) % (2 * math.pi) - math.pi)


def check_tangents(curve, segments, closed, failures, name, corner_degrees=10.0):
    """Joints where the path turns: allowed only where the curve turns by more than the corner angle."""
    tree = cKDTree(curve)
    joints = range(len(segments)) if closed else range(1, len(segments))
    kinks = 0
    for k in joints:
        before, after = segments[k - 1], segments[k]
        bend = turn(directions(before)[1], directions(after)[0])
        if bend <= 1e-6:
            continue
        # The curve's own turn at the joint: between its directions a little before and after it.
        _, i = tree.query([after[0], after[1]])
        n = len(curve)
        reach = max(3, n // 2000)
        ahead = curve[min(i + reach, n - 1)] - curve[i]
        behind = curve[i] - curve[max(i - reach, 0)]
        if closed and (i < reach or i + reach >= n):
            ahead, behind = curve[reach] - curve[0], curve[-1] - curve[-1 - reach]
        own = turn(math.atan2(behind[1], behind[0]), math.atan2(ahead[1], ahead[0]))
        if math.degrees(own) <= corner_degrees:
            kinks += 1
            failures.append(f"{name}: the path turns by {bend:.3g} rad at ({after[0]:.6g}, {after[1]:.6g}),"
                            f" where the curve turns by {math.degrees(own):.3g} degrees")
    return kinks


def judge(source, converted, tolerance, failures, name, smooth=False):
    worst = 0.0
    replaced = 0
    inputs = list(source.modelspace())
    outputs = list(converted.modelspace())
    if len(inputs) != len(outputs):
        failures.append(f"{name}: {len(inputs)} entities in, {len(outputs)} out")
        return worst, replaced
    for before, after in zip(inputs, outputs):
        if before.dxftype() not in ("SPLINE", "ELLIPSE"):
            continue
        if after.dxftype() == before.dxftype():
            continue  # left as it was
        if after.dxftype() not in ("LWPOLYLINE", "POLYLINE"):
            failures.append(f"{name}: {before.dxftype()} became {after.dxftype()}")
            continue
        replaced += 1
        for attribute in ("layer", "color", "linetype"):
            if before.dxf.get(attribute) != after.dxf.get(attribute):
                failures.append(f"{name}: {attribute} {before.dxf.get(attribute)} became {after.dxf.get(attribute)}")
        curve = curve_points(before)
        segments, closed = path_segments(after)
        ends_meet = math.hypot(*(curve[0] - curve[-1])) <= 1e-9 * max(1.0, float(np.abs(curve).max()))
        if closed != ends_meet:
            failures.append(f"{name}: closed {closed}, but the curve's ends meet: {ends_meet}")
        to_path = np.full(len(curve), np.inf)
        for segment in segments:
            to_path = np.minimum(to_path, distance_to_segment(curve, segment))
        path = np.concatenate([segment_samples(s) for s in segments])
        to_curve = distance_to_chords(path, curve)
        deviation = max(float(to_path.max()), float(to_curve.max()))
        if smooth:
            check_tangents(curve, segments, closed, failures, name)
        worst = max(worst, deviation)
        if deviation > tolerance:
            failures.append(f"{name}: {before.dxftype()} {before.dxf.handle}: deviation {deviation:.6g} > {tolerance}"
                            f" (curve to path {to_path.max():.6g}, path to curve {to_curve.max():.6g})")
    return worst, replaced


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    program, tolerances, drawings = arguments[0], [float(t) for t in arguments[1].split(",")], arguments[2:]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for drawing in drawings:
            name = os.path.basename(drawing)
            source, _ = recover.readfile(drawing)
            for tolerance in tolerances:
                out = os.path.join(scratch, f"{tolerance}-{name}")
                run = subprocess.run([program, "convert1", drawing, out, str(tolerance), "--curves", *options],
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    failures.append(f"{name} at {tolerance}: exit {run.returncode}: {run.stderr.strip()}")
                    continue
                converted, auditor = recover.readfile(out)
                audit = converted.audit()
                if auditor.has_errors or audit.has_errors:
                    failures.append(f"{name} at {tolerance}: ezdxf finds errors: "
                                    f"{[e.message for e in auditor.errors + audit.errors]}")
                worst, replaced = judge(source, converted, tolerance, failures, f"{name} at {tolerance}",
                                        "--smooth" in options)
                print(f"{name}: tolerance {tolerance}: {replaced} curves replaced, worst deviation {worst:.6g}"
                      f" ({run.stdout.strip()})")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
