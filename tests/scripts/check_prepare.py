#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks outputs of `ostrelo prepare` with ezdxf and GEOS, readers that share no code with it.

usage: check_prepare.py [--arcs-as=entities] [--circles] OSTRELO DRAWING...

For every drawing that has pieces to prepare, runs `OSTRELO prepare DRAWING OUT` (default settings:
AbweichEd 0.1, AbweichLinEd 0.01) and checks, with ezdxf's recover and audit:
  - the output reads and audits with no more errors than the input;
  - every entity that takes no part (CIRCLE, TEXT, INSERT, 3D and tilted pieces, ...) is still there:
    the counts of each type of the other entities are the input's, in model space and in the blocks;
  - the pieces are drawn as before, both ways: every point sampled on the input's pieces lies within
    AbweichEd + 2 AbweichLinEd of the output's and every point of the output's within that of the input's;
  - where the chains found can be compared with GEOS's line merger (shapely.ops.linemerge, on the same
    segments with arcs sampled and the ends that meet made one point): on every layer where no three ends
    meet and nothing is drawn twice, the two find the same number of chains, and the same number closed.
With --arcs-as=entities and --circles (passed on to prepare), the outlines come as LINE, ARC and CIRCLE
entities: CIRCLEs are drawn as pieces on both sides (the input's are still there, no fewer of them),
every handle of the output (groups 5 and 105) is unique and the header's $HANDSEED lies above all of
them, and the chains are not counted against GEOS's (one outline is many entities).
"""
import math
import os
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

import warnings

import ezdxf
from ezdxf import recover
from shapely.geometry import LineString, MultiLineString, Point
from shapely.ops import linemerge
from shapely.strtree import STRtree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_entity_forms_ezdxf import check_handles  # noqa: E402  (the same test as convert1's forms)

ABWEICH = 0.1
ABWEICH_LIN = 0.01
PIECES = {"LINE", "ARC", "LWPOLYLINE", "POLYLINE"}
SAGITTA = 0.002  # the most a sampled arc's chords may stray from it, in drawing units
warnings.filterwarnings("ignore", category=DeprecationWarning)


def read(path):
    doc, auditor = recover.readfile(path)
    return doc, len(auditor.errors)


def upright(entity):
    extrusion = entity.dxf.get("extrusion", (0, 0, 1))
    return tuple(extrusion) == (0, 0, 1) and not entity.dxf.get("thickness", 0)


def arc_steps(sweep, r):
    """Points enough on an arc for its chords to stay within SAGITTA of it."""
    if r <= SAGITTA:
        return 2
    step = 2 * math.acos(1 - SAGITTA / r)
    return max(2, min(100000, int(abs(sweep) / step) + 2))


def arc_points(cx, cy, r, a0, a1):
    """Points on a counter-clockwise arc from a0 to a1 (radians)."""
    sweep = (a1 - a0) % (2 * math.pi) or 2 * math.pi
    n = arc_steps(sweep, r)
    return [(cx + r * math.cos(a0 + sweep * k / (n - 1)), cy + r * math.sin(a0 + sweep * k / (n - 1)))
            for k in range(n)]


def bulge_points(a, b, bulge):
    if bulge == 0:
        return [a, b]
    theta = 4 * math.atan(bulge)
    chord = math.dist(a, b)
    if chord == 0:
        return [a, b]
    r = chord * (1 + bulge * bulge) / (4 * abs(bulge))
    offset = (1 - bulge * bulge) / (4 * bulge)
    cx = (a[0] + b[0]) / 2 - (b[1] - a[1]) * offset
    cy = (a[1] + b[1]) / 2 + (b[0] - a[0]) * offset
    start = math.atan2(a[1] - cy, a[0] - cx)
    n = arc_steps(theta, r)
    return [(cx + r * math.cos(start + theta * k / (n - 1)), cy + r * math.sin(start + theta * k / (n - 1)))
            for k in range(n)]


FORMS = []  # the output forms asked for: "--arcs-as=entities", "--circles"


def piece_runs(entity):
    """The sampled runs of a piece that takes part, [] for anything else."""
    kind = entity.dxftype()
    if kind == "CIRCLE" and FORMS:
        if not upright(entity):
            return []
        c = entity.dxf.center
        return [arc_points(c.x, c.y, entity.dxf.radius, 0, 2 * math.pi)]
    if kind not in PIECES or not upright(entity):
        return []
    if kind == "LINE":
        s, e = entity.dxf.start, entity.dxf.end
        if s.z != e.z:
            return []
        return [bulge_points((s.x, s.y), (e.x, e.y), 0)]
    if kind == "ARC":
        c = entity.dxf.center
        return [arc_points(c.x, c.y, entity.dxf.radius, math.radians(entity.dxf.start_angle),
                           math.radians(entity.dxf.end_angle))]
    if kind == "LWPOLYLINE":
        points = [(x, y, b) for x, y, _, _, b in entity.get_points("xyseb")]
        closed = entity.closed
    else:
        if not entity.is_2d_polyline or entity.dxf.flags & 6:
            return []
        points = [(v.dxf.location.x, v.dxf.location.y, v.dxf.get("bulge", 0)) for v in entity.vertices]
        closed = entity.is_closed
    if closed and points:
        points = points + [points[0]]
    run = []
    for (x0, y0, b), (x1, y1, _) in zip(points, points[1:]):
        run.extend(bulge_points((x0, y0), (x1, y1), b))
    # A polyline of one vertex draws nothing and takes no part.
    return [run] if len(run) >= 2 and LineString(run).length > 0 else []


def layer_pieces(doc):
    """Per layer: the sampled runs of the model space's pieces."""
    layers = defaultdict(list)
    for entity in doc.modelspace():
        for run in piece_runs(entity):
            layers[entity.dxf.layer].append(run)
    return layers


def other_entities(doc):
    counts = Counter()
    for entity in doc.modelspace():
        if not piece_runs(entity):
            counts[("model space", entity.dxftype())] += 1
    for block in doc.blocks:
        if block.name.lower() not in ("*model_space", "$model_space"):
            for entity in block:
                counts[(block.name, entity.dxftype())] += 1
    return counts


def farthest(points_of, other_runs):
    """The largest distance from a point of points_of to the nearest of other_runs' lines."""
    lines = [LineString(run) for run in other_runs if len(run) >= 2]
    if not lines:
        return math.inf if points_of else 0
    tree = STRtree(lines)
    worst = 0.0
    for run in points_of:
        line = LineString(run)
        # The run's vertices and points between them, at most about a hundred.
        samples = run[:: max(1, len(run) // 50)] + [run[-1]]
        samples += [line.interpolate(k / 50, normalized=True).coords[0] for k in range(51)]
        for x, y in samples:
            p = Point(x, y)
            worst = max(worst, tree.nearest(p).distance(p))
    return worst


def cluster_ends(runs, tolerance):
    """The runs with ends that meet (each coordinate within the tolerance) made one point."""
    ends = [run[0] for run in runs] + [run[-1] for run in runs]
    parent = list(range(len(ends)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    cells = defaultdict(list)
    for i, (x, y) in enumerate(ends):
        cells[(math.floor(x / tolerance), math.floor(y / tolerance))].append(i)
    for (cx, cy), members in cells.items():
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for j in cells.get((cx + dx, cy + dy), []):
                    for i in members:
                        if abs(ends[i][0] - ends[j][0]) < tolerance and abs(ends[i][1] - ends[j][1]) < tolerance:
                            parent[find(i)] = find(j)
    where = {}
    for i in range(len(ends)):
        where.setdefault(find(i), ends[i])
    n = len(runs)
    merged = []
    for k, run in enumerate(runs):
        merged.append([where[find(k)]] + run[1:-1] + [where[find(n + k)]])
    degrees = Counter(find(i) for i in range(len(ends)))
    return merged, max(degrees.values(), default=0)


def geos_chains(runs):
    merged, most = cluster_ends(runs, ABWEICH_LIN)
    keys = [tuple(sorted([r[0], r[-1]])) + (len(r),) for r in merged]
    if most >= 3 or len(set(keys)) != len(keys):
        return None
    lines = [LineString(r) for r in merged if len(r) >= 2 and LineString(r).length > 0]
    result = linemerge(MultiLineString(lines)) if lines else None
    parts = [] if result is None else list(getattr(result, "geoms", [result]))
    return len(parts), sum(1 for part in parts if part.is_closed)


def output_chains(doc, layer):
    count = closed = 0
    for entity in doc.modelspace():
        if entity.dxf.layer != layer or not piece_runs(entity):
            continue
        count += 1
        kind = entity.dxftype()
        closed += 1 if (kind == "LWPOLYLINE" and entity.closed) or (kind == "POLYLINE" and entity.is_closed) else 0
    return count, closed


def circle_count(doc):
    return sum(1 for entity in doc.modelspace() if entity.dxftype() == "CIRCLE")


def check(ostrelo, drawing, folder):
    name = os.path.basename(drawing)
    out = os.path.join(folder, "prepared-" + name)
    run = subprocess.run([ostrelo, "prepare", drawing, out] + FORMS, capture_output=True, text=True)
    if run.returncode != 0:
        if not os.path.exists(out) and "ARC" in run.stderr:
            return "%s: nothing to prepare" % name
        raise AssertionError("%s: ostrelo failed: %s" % (name, run.stderr))
    try:
        source, source_errors = read(drawing)
    except Exception as error:  # ezdxf's own limits: nothing to compare with
        return "%s: ezdxf cannot read the input (%s)" % (name, error)
    result, result_errors = read(out)
    if result_errors > source_errors:
        raise AssertionError("%s: ezdxf's audit finds %d errors in the output, %d in the input"
                             % (name, result_errors, source_errors))
    if other_entities(source) != other_entities(result):
        difference = (other_entities(source) - other_entities(result)) + (other_entities(result) - other_entities(source))
        raise AssertionError("%s: the entities that take no part changed: %s" % (name, dict(difference)))
    if FORMS:
        check_handles(name, out)
        if circle_count(result) < circle_count(source):
            raise AssertionError("%s: %d CIRCLEs of the input's %d left" % (name, circle_count(result), circle_count(source)))
    before, after = layer_pieces(source), layer_pieces(result)
    if set(before) != set(after):
        raise AssertionError("%s: layers with pieces changed from %s to %s" % (name, sorted(before), sorted(after)))
    bound = ABWEICH + 2 * ABWEICH_LIN + 1e-6
    compared = []
    for layer in before:
        there = farthest(before[layer], after[layer])
        back = farthest(after[layer], before[layer])
        if there > bound or back > bound:
            raise AssertionError("%s, layer %s: pieces moved by %.4g and %.4g (bound %.4g)" % (name, layer, there, back, bound))
        geos = None if FORMS else geos_chains(before[layer])
        if geos is not None:
            ours = output_chains(result, layer)
            if ours != geos:
                raise AssertionError("%s, layer %s: %d chains (%d closed), GEOS's line merger %d (%d closed)"
                                     % (name, layer, ours[0], ours[1], geos[0], geos[1]))
            compared.append(layer)
    if FORMS:
        return "%s: read back in the forms %s, handles unique, drawn as before" % (name, " ".join(FORMS))
    return "%s: read back, %d of %d layers' chains as GEOS's line merger finds them" % (name, len(compared), len(before))


def main():
    arguments = sys.argv[1:]
    while arguments and arguments[0] in ("--arcs-as=entities", "--circles"):
        FORMS.append(arguments.pop(0))
    ostrelo, drawings = arguments[0], arguments[1:]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for drawing in drawings:
            try:
                print(check(ostrelo, drawing, folder))
            except AssertionError as failure:
                print("FAILED", failure)
                failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
