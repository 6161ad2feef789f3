#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Opens the results of `ostrelo convert1 --curves` in the real readers that are installed and checks
that each draws them as it draws the input:

- FreeCAD (freecadcmd, Import.readDXF): the edges it reads from the output have the input's extent
  to within the tolerance on every side and a total length within 1 % of the input's, both taken from
  ezdxf's flattening of the input (FreeCAD's own reading of a SPLINE follows its control polygon);
- Inkscape's importer (dxf_input.py): it reads the output without errors and draws paths from it;
- LibreCAD (dxf2pdf): it prints the output to a PDF without failing.

Options after the drawings (--smooth, --corner=DEG) go to the program as they are.
A reader that is missing is skipped with a message; exit 77 when none is installed.
Usage: check_curves_readers.py OSTRELO TOLERANCE DRAWING... [--smooth]"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FREECAD_SCRIPT = r"""
import json, sys
import FreeCAD, Import
result = {}
for name in sys.argv[-2:]:
    doc = FreeCAD.newDocument()
    Import.readDXF(name, doc.Name)
    boxes, length = None, 0.0
    for obj in doc.Objects:
        shape = getattr(obj, "Shape", None)
        if shape is None or shape.isNull():
            continue
        for edge in shape.Edges:
            length += edge.Length
            b = edge.BoundBox
            boxes = [b.XMin, b.YMin, b.XMax, b.YMax] if boxes is None else [
                min(boxes[0], b.XMin), min(boxes[1], b.YMin), max(boxes[2], b.XMax), max(boxes[3], b.YMax)]
    result[name] = {"box": boxes, "length": length}
    FreeCAD.closeDocument(doc.Name)
print("RESULT " + json.dumps(result))
"""


def reference(drawing, tolerance):
    """The extent and length of the input's entities as ezdxf flattens them (far below the tolerance)."""
    import ezdxf
    from ezdxf import path, recover
    doc, _ = recover.readfile(drawing)
    box, length = None, 0.0
    for entity in doc.modelspace():
        try:
            points = list(path.make_path(entity).flattening(tolerance / 1000))
        except (TypeError, ValueError):
            continue
        for p, q in zip(points, points[1:]):
            length += p.distance(q)
        for p in points:
            box = [p.x, p.y, p.x, p.y] if box is None else [
                min(box[0], p.x), min(box[1], p.y), max(box[2], p.x), max(box[3], p.y)]
    return {"box": box, "length": length}


def freecad(before, after, tolerance, failures, scratch):
    script = os.path.join(scratch, "read.py")
    with open(script, "w") as f:
        f.write(FREECAD_SCRIPT)
    run = subprocess.run(["freecadcmd", script, before, after], capture_output=True, text=True, timeout=300)
    line = [l for l in run.stdout.splitlines() if l.startswith("RESULT ")]
    if not line:
        failures.append(f"FreeCAD read nothing from {after}: {run.stderr[-300:]}")
        return
    result = json.loads(line[0][7:])
    a, b = reference(before, tolerance), result[after]
    if a["box"] is None or b["box"] is None:
        failures.append(f"FreeCAD found no edges in {before} or {after}")
        return
    # FreeCAD draws splines and ellipses as they are, the arcs as arcs: their extents agree within
    # the tolerance, and the lengths nearly.
    if max(abs(x - y) for x, y in zip(a["box"], b["box"])) > tolerance * 1.0000001:
        failures.append(f"FreeCAD: extent {a['box']} became {b['box']}")
    if abs(a["length"] - b["length"]) > 0.01 * a["length"]:
        failures.append(f"FreeCAD: length {a['length']:.4f} became {b['length']:.4f}")
    print(f"  FreeCAD: extent agrees, length {a['length']:.3f} -> {b['length']:.3f}")


def inkscape(before, after, failures):
    importer = "/usr/share/inkscape/extensions/dxf_input.py"
    counts = []
    for name in (before, after):
        run = subprocess.run(["/usr/bin/python3", importer, name], capture_output=True, text=True, timeout=300)
        # The importer tells of header variables it does not draw ($PDMODE, which ezdxf writes).
        problems = [l for l in run.stderr.splitlines()
                    if l.strip() and "warning" not in l.lower() and "$PDMODE is ignored" not in l]
        if run.returncode != 0 or problems:
            failures.append(f"Inkscape's importer on {name}: exit {run.returncode}: {problems[:3]}")
            return
        counts.append(len(re.findall(r"<path\b", run.stdout)))
    if counts[1] == 0:
        failures.append(f"Inkscape's importer drew nothing from {after}")
    print(f"  Inkscape importer: {counts[0]} paths before and {counts[1]} after")


def librecad(after, failures, scratch):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run = subprocess.run(["librecad", "dxf2pdf", "-t", scratch, after], capture_output=True, text=True,
                         timeout=300, env=env)
    pdf = os.path.join(scratch, os.path.splitext(os.path.basename(after))[0] + ".pdf")
    if run.returncode != 0 or not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
        failures.append(f"LibreCAD could not print {after}: {run.stderr[-300:]}")
        return
    print(f"  LibreCAD: printed ({os.path.getsize(pdf)} bytes)")


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    program, tolerance, drawings = arguments[0], float(arguments[1]), arguments[2:]
    readers = {name: shutil.which(name) for name in ("freecadcmd", "librecad")}
    readers["inkscape"] = os.path.exists("/usr/share/inkscape/extensions/dxf_input.py") or None
    for name, found in readers.items():
        if not found:
            print(f"skipping {name}: not installed")
    if not any(readers.values()):
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for drawing in drawings:
            out = os.path.join(scratch, os.path.basename(drawing))
            run = subprocess.run([program, "convert1", drawing, out, str(tolerance), "--curves", "-q", *options],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{drawing}: exit {run.returncode}: {run.stderr}")
                continue
            print(drawing)
            if readers["freecadcmd"]:
                freecad(os.path.abspath(drawing), out, tolerance, failures, scratch)
            if readers["inkscape"]:
                inkscape(drawing, out, failures)
            if readers["librecad"]:
                librecad(out, failures, scratch)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
