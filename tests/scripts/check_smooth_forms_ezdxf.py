#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Opens the outputs of `convert1 --curves --smooth` with the forms for readers without bulges in ezdxf.

usage: check_smooth_forms_ezdxf.py OSTRELO DRAWING...

Besides the drawings given, it makes two of its own with ezdxf (R2000 and R12), each with a SPLINE, an
ELLIPSE, a polyline of a flattened circle and one of a flattened arc between two straight pieces. For
each drawing and each of `--arcs-as=entities`, `--circles` and both, it runs `OSTRELO convert1 IN OUT
0.1 --curves --smooth FORMS` and checks that:
- the program accepts the options and ezdxf reads and audits the output without errors;
- every handle of the output (group 5 and 105) is unique and the header's $HANDSEED lies above them;
- the curves are fitted as with `--curves --smooth` alone: every SPLINE and ELLIPSE of the input is,
  by its handle, the same polyline (vertices and bulges) as that run writes;
- the polylines take the forms as without `--curves --smooth`: the entities that replace no curve are,
  by kind, layer and coordinates, those that `OSTRELO convert1 IN OUT 0.1 FORMS` writes (the input's,
  where that finds no polyline).
Exits non-zero on the first failure.
"""
import math
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import recover

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_entity_forms_ezdxf import check_handles  # noqa: E402

TOLERANCE = "0.1"
FORMS = (["--arcs-as=entities"], ["--circles"], ["--arcs-as=entities", "--circles"])
CURVES = ("SPLINE", "ELLIPSE")


def make_drawing(path, version):
    doc = ezdxf.new(version)
    space = doc.modelspace()
    circle = [(50 + 10 * math.cos(2 * math.pi * i / 48), 10 * math.sin(2 * math.pi * i / 48)) for i in range(48)]
    arc = [(0, -20), (10, -20)] + [(10 + 8 * math.sin(math.pi * i / 24), -12 - 8 * math.cos(math.pi * i / 24))
                                   for i in range(1, 24)] + [(10, -4), (0, -4)]
    if version == "R12":
        space.add_polyline2d(circle, close=True)
        space.add_polyline2d(arc)
    else:
        space.add_lwpolyline(circle, close=True)
        space.add_lwpolyline(arc)
        # R12 has no SPLINE and ELLIPSE entities.
        space.add_spline([(0, 0), (10, 15), (25, -5), (40, 10)])
        space.add_ellipse((80, 0), major_axis=(12, 4), ratio=0.5, start_param=0.3, end_param=5.5)
    doc.saveas(path)


def run(program, source, out, options, original=None):
    """The output read back; with `original`, that drawing where the program finds nothing to write."""
    done = subprocess.run([program, "convert1", source, out, TOLERANCE, *options], capture_output=True, text=True)
    if original is not None and done.returncode == 1 and not os.path.exists(out):
        return original
    if done.returncode != 0:
        raise AssertionError("%s %s: exit %d: %s" % (os.path.basename(source), " ".join(options), done.returncode,
                                                     done.stderr.strip()))
    doc, auditor = recover.readfile(out)
    audit = doc.audit()
    if auditor.has_errors or audit.has_errors:
        raise AssertionError("%s %s: ezdxf finds errors: %s" % (os.path.basename(source), " ".join(options),
                                                               [e.message for e in auditor.errors + audit.errors]))
    return doc


def polyline_shape(entity):
    if entity.dxftype() == "LWPOLYLINE":
        return (entity.closed, [tuple(round(v, 9) for v in p) for p in entity.get_points("xyb")])
    return (entity.is_closed, [(round(v.dxf.location.x, 9), round(v.dxf.location.y, 9), round(v.dxf.bulge, 9))
                               for v in entity.vertices])


def entity_key(entity):
    kind = entity.dxftype()
    if kind in ("LWPOLYLINE", "POLYLINE"):
        geometry = polyline_shape(entity)
    elif kind == "LINE":
        geometry = tuple(round(v, 9) for v in (entity.dxf.start.x, entity.dxf.start.y, entity.dxf.end.x, entity.dxf.end.y))
    elif kind in ("ARC", "CIRCLE"):
        geometry = tuple(round(v, 9) for v in (entity.dxf.center.x, entity.dxf.center.y, entity.dxf.radius))
        if kind == "ARC":
            geometry += (round(entity.dxf.start_angle, 9), round(entity.dxf.end_angle, 9))
    else:
        geometry = entity.dxf.handle
    return (kind, entity.dxf.layer, geometry)


def check(program, source, scratch):
    name = os.path.basename(source)
    original, _ = recover.readfile(source)
    curve_handles = {e.dxf.handle for e in original.modelspace() if e.dxftype() in CURVES}
    smooth = run(program, source, os.path.join(scratch, "smooth.dxf"), ["--curves", "--smooth"])
    fitted = {e.dxf.handle: e for e in smooth.modelspace() if e.dxf.handle in curve_handles}
    for forms in FORMS:
        label = "%s %s" % (name, " ".join(forms))
        out = os.path.join(scratch, "forms.dxf")
        doc = run(program, source, out, ["--curves", "--smooth", *forms])
        handles = check_handles(label, out)
        written = {e.dxf.handle: e for e in doc.modelspace()}
        for handle in curve_handles:
            before, after = fitted.get(handle), written.get(handle)
            if before is None or after is None or before.dxftype() != after.dxftype():
                raise AssertionError("%s: curve %s is not written as with --curves --smooth" % (label, handle))
            if before.dxftype() in ("LWPOLYLINE", "POLYLINE") and polyline_shape(before) != polyline_shape(after):
                raise AssertionError("%s: curve %s is fitted otherwise than with --curves --smooth" % (label, handle))
        plain_out = os.path.join(scratch, "plain.dxf")
        if os.path.exists(plain_out):
            os.remove(plain_out)
        plain = run(program, source, plain_out, forms, original)
        expected = sorted(entity_key(e) for e in plain.modelspace() if e.dxf.handle not in curve_handles)
        got = sorted(entity_key(e) for e in doc.modelspace() if e.dxf.handle not in curve_handles)
        if expected != got:
            raise AssertionError("%s: the polylines are not written as by %s alone" % (label, " ".join(forms)))
        print("%s: %d curves fitted smooth, %d other entities as without --smooth, %d handles unique"
              % (label, len(curve_handles), len(got), handles))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        drawings = list(sys.argv[2:])
        for version in ("R2000", "R12"):
            made = os.path.join(scratch, "made-%s.dxf" % version)
            make_drawing(made, version)
            drawings.append(made)
        try:
            for drawing in drawings:
                check(program, drawing, scratch)
        except AssertionError as failure:
            print("FAIL", failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
