#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Opens the arc conversion's outputs for readers without bulges in ezdxf and compares them with their
inputs.

usage: check_entity_forms_ezdxf.py [--exact] OSTRELO DRAWING...

For every drawing that ezdxf reads and audits without errors, as given and after `OSTRELO convert2`
chained its LINEs, runs `OSTRELO convert1 --arcs-as=entities --circles` and `OSTRELO convert1
--circles` (tolerance 0.1; with --exact, the exact arc test too) and checks that:
- ezdxf reads and audits the output without errors;
- every handle of the output (group 5 and 105, anywhere) is unique, and the header's $HANDSEED lies
  above all of them;
- no entity is lost: every entity of the input's model space that is no polyline is there with its
  handle and kind; every polyline's handle is there (as a polyline, LINE, ARC or CIRCLE); without
  handles, no kind of entity other than those is fewer;
- the drawing is the same within the tolerance, both ways: on each layer, every point of the input's
  curves (LINE, ARC, CIRCLE and 2D polylines, flattened to a thousandth of the tolerance and sampled
  densely) lies within the tolerance of the output's curves and the other way round (the discrete
  Hausdorff distance of the curves that differ), plus the sampling test's allowance (the longest polyline segment over
  2 L, L = 100) without --exact.
Exits non-zero on the first failure.
"""
import collections
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import path as ezpath
from ezdxf import recover
import numpy as np

TOLERANCE = 0.1
SEGMENT_DIVISIONS = 100
CURVES = ("LINE", "ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE")
POLYLINES = ("LWPOLYLINE", "POLYLINE")
MODES = (["--arcs-as=entities", "--circles"], ["--circles"])


def clean_read(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # ezdxf refuses some real drawings; they prove nothing here
        return None, str(error)
    auditor = doc.audit()
    if auditor.has_errors:
        return None, "%d audit errors" % len(auditor.errors)
    return doc, None


def is_curve(entity):
    kind = entity.dxftype()
    return kind in CURVES and not (kind == "POLYLINE" and not entity.is_2d_polyline)


def densified(points, spacing):
    """The points with more between them where two lie farther apart than `spacing` (at most 200 more
    between two)."""
    result = [points[0]]
    for a, b in zip(points, points[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        steps = min(int(length / spacing), 200)
        for k in range(1, steps + 1):
            t = k / (steps + 1)
            result.append((a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])))
        result.append(b)
    return result


def layer_curves(doc):
    """Per layer, the model space's curves flattened to a thousandth of the tolerance, each as a tuple
    of points, counted; and the longest polyline segment."""
    curves = collections.defaultdict(collections.Counter)
    longest = 0.0
    for entity in doc.modelspace():
        if not is_curve(entity):
            continue
        if entity.dxftype() == "LWPOLYLINE":
            points = [p[:2] for p in entity.get_points("xy")]
        elif entity.dxftype() == "POLYLINE":
            points = [(v.dxf.location.x, v.dxf.location.y) for v in entity.vertices]
        else:
            points = []
        longest = max([longest] + [math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:])])
        flat = tuple((round(v.x, 9), round(v.y, 9)) for v in ezpath.make_path(entity).flattening(TOLERANCE / 1000))
        if flat:
            curves[entity.dxf.layer][flat] += 1
    return curves, longest


def distances_to(points, segments):
    """For each point, the distance to the nearest of the segments."""
    a, b = segments[:, 0, :], segments[:, 1, :]
    d = b - a
    length2 = np.maximum((d * d).sum(axis=1), 1e-300)
    result = np.empty(len(points))
    step = max(1, 4000000 // max(1, len(segments)))
    for chunk in range(0, len(points), step):
        p = points[chunk:chunk + step][:, None, :]
        t = np.clip(((p - a) * d).sum(axis=2) / length2, 0.0, 1.0)
        nearest = a + t[:, :, None] * d
        result[chunk:chunk + step] = np.sqrt(((p - nearest) ** 2).sum(axis=2)).min(axis=1)
    return result


def directed_distance(points, segments, limit):
    """The largest distance from one of the points to the nearest of the segments, where that is at
    most `limit`; infinity where a point has no segment that near. The segments are filed in square
    cells with a margin of `limit`, so that a point looks only at those of its own cell."""
    if len(points) == 0:
        return 0.0
    if len(segments) == 0:
        return math.inf
    low = np.minimum(points.min(axis=0), segments.reshape(-1, 2).min(axis=0))
    high = np.maximum(points.max(axis=0), segments.reshape(-1, 2).max(axis=0))
    cell = max(2 * limit, float((high - low).max()) / 200, 1e-9)
    filed = collections.defaultdict(list)
    for index, (a, b) in enumerate(segments):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        steps = int(length / (cell / 2)) + 1
        cells = set()
        for k in range(steps + 1):
            x = a[0] + (b[0] - a[0]) * k / steps
            y = a[1] + (b[1] - a[1]) * k / steps
            for i in range(int((x - limit - low[0]) // cell), int((x + limit - low[0]) // cell) + 1):
                for j in range(int((y - limit - low[1]) // cell), int((y + limit - low[1]) // cell) + 1):
                    cells.add((i, j))
        for c in cells:
            filed[c].append(index)
    places = ((points - low) // cell).astype(int)
    groups = collections.defaultdict(list)
    for index, (i, j) in enumerate(places):
        groups[(int(i), int(j))].append(index)
    worst = 0.0
    for c, members in groups.items():
        candidates = filed.get(c)
        if not candidates:
            return math.inf
        worst = max(worst, float(distances_to(points[members], segments[candidates]).max()))
    return worst


def as_arrays(curves):
    points, segments = [], []
    for curve in curves:
        dense = densified(list(curve), TOLERANCE / 10)
        points.extend(dense)
        segments.extend(zip(dense, dense[1:]) if len(dense) > 1 else [(dense[0], dense[0])])
    return np.array(points, dtype=float).reshape(-1, 2), np.array(segments, dtype=float).reshape(-1, 2, 2)


def same_within(name, before, after, allowance):
    """The largest distance between the curves that differ, layer by layer, both ways."""
    worst = 0.0
    for layer in set(before) | set(after):
        common = before[layer] & after[layer]
        changed_before = list((before[layer] - common).elements())
        changed_after = list((after[layer] - common).elements())
        if not changed_before and not changed_after:
            continue
        pa, sa = as_arrays(changed_before)
        pb, sb = as_arrays(changed_after)
        size = max(1.0, float(np.abs(pa).max(initial=0)), float(np.abs(pb).max(initial=0)))
        limit = TOLERANCE * 1.002 + allowance + 1e-9 * size
        distance = max(directed_distance(pa, sb, limit), directed_distance(pb, sa, limit))
        if distance > limit:
            raise AssertionError("%s: on layer %s input and output lie more than %g apart" % (name, layer, limit))
        worst = max(worst, distance)
    return worst


def pairs(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    return [(lines[i].strip(), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]


def check_handles(name, out):
    handles = collections.Counter()
    seed = None
    text = pairs(out)
    for i, (code, value) in enumerate(text):
        if code in ("5", "105") and value:
            if i > 0 and text[i - 1] == ("9", "$HANDSEED"):
                seed = int(value, 16)
            else:
                handles[int(value, 16)] += 1
    twice = [h for h, n in handles.items() if n > 1]
    if twice:
        raise AssertionError("%s: handles given twice: %s" % (name, ", ".join("%X" % h for h in twice[:5])))
    if seed is not None and handles and seed <= max(handles):
        raise AssertionError("%s: $HANDSEED %X is not above the highest handle %X" % (name, seed, max(handles)))
    return len(handles)


def check_entities(name, doc, result, with_handles):
    """With handles in the input (ezdxf makes up its own for a drawing without), entity by entity."""
    before = [(e.dxftype(), e.dxf.get("handle")) for e in doc.modelspace()]
    after = {e.dxf.get("handle"): e.dxftype() for e in result.modelspace()}
    if with_handles:
        for kind, handle in before:
            if handle not in after:
                raise AssertionError("%s: %s %s is lost" % (name, kind, handle))
            if kind not in POLYLINES and after[handle] != kind:
                raise AssertionError("%s: %s %s became a %s" % (name, kind, handle, after[handle]))
            if kind in POLYLINES and after[handle] not in CURVES:
                raise AssertionError("%s: polyline %s became a %s" % (name, handle, after[handle]))
    counted_before = collections.Counter(kind for kind, _ in before if kind not in CURVES)
    counted_after = collections.Counter(e.dxftype() for e in result.modelspace() if e.dxftype() not in CURVES)
    if counted_before != counted_after:
        raise AssertionError("%s: entities lost or gained: %s became %s" % (name, counted_before, counted_after))
    curves_before = sum(1 for e in doc.modelspace() if e.dxftype() in CURVES)
    curves_after = sum(1 for e in result.modelspace() if e.dxftype() in CURVES)
    if curves_after < curves_before:
        raise AssertionError("%s: %d curves became %d" % (name, curves_before, curves_after))
    return collections.Counter(e.dxftype() for e in result.modelspace() if e.dxftype() in CURVES)


def check_drawing(ostrelo, folder, path, name, exact):
    doc, why = clean_read(path)
    if doc is None:
        return None, "ezdxf: %s" % why
    before, longest = layer_curves(doc)
    allowance = 0 if exact else longest / (2 * SEGMENT_DIVISIONS)
    lines = []
    for mode in MODES:
        out = os.path.join(folder, name + ".forms.dxf")
        run = subprocess.run([ostrelo, "convert1", path, out] + mode + (["--exact"] if exact else []),
                             capture_output=True, text=True)
        if run.returncode != 0:
            if not os.path.exists(out) and run.returncode == 1:
                return None, "no polyline"
            raise AssertionError("%s: ostrelo failed: %s" % (name, run.stderr))
        label = "%s %s" % (name, " ".join(mode))
        result, why = clean_read(out)
        if result is None:
            raise AssertionError("%s: the output does not read cleanly: %s" % (label, why))
        handles = check_handles(label, out)
        kinds = check_entities(label, doc, result, any(code == "5" for code, _ in pairs(path)))
        after, _ = layer_curves(result)
        worst = same_within(label, before, after, allowance)
        lines.append("%s: %s, %d handles, within %g" % (" ".join(mode), dict(kinds), handles, worst))
        os.remove(out)
    return "; ".join(lines), None


def main():
    arguments = sys.argv[1:]
    exact = bool(arguments) and arguments[0] == "--exact"
    arguments = arguments[1:] if exact else arguments
    ostrelo, drawings = arguments[0], arguments[1:]
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in drawings:
            name = os.path.basename(path)
            chained = os.path.join(folder, name + ".chained.dxf")
            chain = subprocess.run([ostrelo, "convert2", path, chained], capture_output=True, text=True)
            inputs = [(path, name)]
            if chain.returncode == 0 and os.path.exists(chained):
                inputs.append((chained, name + "_after_convert2"))
            for source, label in inputs:
                line, why = check_drawing(ostrelo, folder, source, label, exact)
                if line is None:
                    print("skipped %s: %s" % (label, why))
                else:
                    print("checked %s: %s" % (label, line))
                    checked += 1
    if checked == 0:
        raise AssertionError("no drawing was checked")


if __name__ == "__main__":
    main()
