#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Imports the conversions' outputs with Inkscape's DXF importer and FreeCAD's, and compares them with
what the same reader makes of the inputs.

usage: check_readers_import.py OSTRELO DRAWING...

For every drawing, makes the outputs a user makes: `convert2` (LINEs chained), then on that (or on the
drawing, when it has no LINEs) `convert1`,
`convert1 --exact`, `convert1 --exact --arcs-as=entities --circles` and `convert3`. Each reader imports
the drawing and every output:
- Inkscape: /usr/share/inkscape/extensions/dxf_input.py, which `inkscape FILE.dxf` runs, into SVG; the
  paths it draws (outside <defs>), their total length and their bounding box (inkex);
- FreeCAD: `freecadcmd` running Import.readDXF into a new document; the edges of its shapes, their total
  length and their bounding box (the edges discretised).
A reader that imports nothing of a drawing, or fails on it, proves nothing about its outputs: the
drawing is skipped for that reader. Otherwise every output must import without failing, draw
something, draw the input's length within 3 % and lie in its bounding box within the tolerance (0.1
drawing units, in the reader's units) and 0.5 % of the box's diagonal; but for the few outputs in
KNOWN, where the reader itself draws the input short, which must only import and draw something.

Exits with 77 (a skip for ctest) when neither reader is installed (apt-get install inkscape freecad);
where one is missing, says so and checks with the other.
"""
import json
import logging
import math
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import bbox

INKSCAPE_IMPORTER = "/usr/share/inkscape/extensions/dxf_input.py"
TOLERANCE = 0.1
LENGTH_SHARE = 0.03
BOX_SHARE = 0.005
OUTPUTS = (
    ("convert2", "convert2", []),
    ("convert1", "convert1", []),
    ("convert1 --exact", "convert1", ["--exact"]),
    ("convert1 --exact --arcs-as=entities --circles", "convert1", ["--exact", "--arcs-as=entities", "--circles"]),
    ("convert3", "convert3", []),
)

# What FreeCAD 0.20 gets wrong of the inputs themselves, found with this check: where it draws the input
# short, an output it draws whole differs in length. These outputs must still import and draw something.
ENTITY_FORM = "convert1 --exact --arcs-as=entities --circles"
KNOWN = {
    ("FreeCAD", "inkscape--test_r12.dxf", ENTITY_FORM):
        "FreeCAD draws 4 edges of the input's 14 polylines (Inkscape draws all), and the LINEs and ARCs whole",
    ("FreeCAD", "inkscape--dxf_polylines.dxf", ENTITY_FORM):
        "FreeCAD draws the input's polylines short, and the LINEs and ARCs whole",
    ("FreeCAD", "inkscape--dxf_polylines.dxf", "convert3"):
        "FreeCAD leaves three of the six joined polylines out when it reads the whole drawing; each of them "
        "alone it draws whole",
}

# Run with /usr/bin/python3 beside the importer's own library.
INKSCAPE_MEASURE = r'''
import sys
sys.path.insert(0, "/usr/share/inkscape/extensions")
import inkex
from inkex import bezier
root = inkex.load_svg(sys.argv[1]).getroot()
paths, length, box = 0, 0.0, None
for element in root.descendants().filter(inkex.PathElement):
    if any(isinstance(a, inkex.Defs) for a in element.ancestors()):
        continue
    path = element.path.transform(element.composed_transform())
    part = path.bounding_box()
    if part is None:
        continue
    for sub in path.to_superpath():
        for a, b in zip(sub, sub[1:]):
            length += bezier.cspseglength(a, b)
    box = part if box is None else box + part
    paths += 1
print(paths, length, *(box.left, box.top, box.right, box.bottom) if box else ())
'''

# Run by freecadcmd: imports every file of the list in argv's last place, writes one JSON line each.
FREECAD_MEASURE = r'''
import json, sys
import FreeCAD, Import
listing, results = sys.argv[-2], sys.argv[-1]
with open(listing) as names, open(results, "w") as out:
    for name in names.read().split("\n"):
        if not name:
            continue
        doc = FreeCAD.newDocument("imported")
        entry = {"file": name}
        try:
            Import.readDXF(name)
            edges = []
            for obj in doc.Objects:
                shape = getattr(obj, "Shape", None)
                if shape is not None and not shape.isNull():
                    edges.extend(shape.Edges)
            points = [p for e in edges for p in e.discretize(Deflection=0.001)]
            entry["drawn"] = len(edges)
            entry["length"] = sum(e.Length for e in edges)
            if points:
                entry["box"] = [min(p.x for p in points), min(p.y for p in points),
                                max(p.x for p in points), max(p.y for p in points)]
        except Exception as error:
            entry["error"] = str(error) or type(error).__name__
        FreeCAD.closeDocument(doc.Name)
        out.write(json.dumps(entry) + "\n")
        out.flush()
'''


def inkscape(folder, path):
    """(drawn paths, length, box) of Inkscape's import, or a string saying why there is none."""
    svg = os.path.join(folder, "imported.svg")
    with open(svg, "wb") as out:
        run = subprocess.run(["/usr/bin/python3", INKSCAPE_IMPORTER, path], stdout=out,
                             stderr=subprocess.PIPE, timeout=300)
    if run.returncode != 0:
        return "the importer failed: %s" % run.stderr.decode(errors="replace").strip().splitlines()[-1:]
    measured = subprocess.run(["/usr/bin/python3", "-c", INKSCAPE_MEASURE, svg], capture_output=True, text=True)
    if measured.returncode != 0:
        return "its SVG does not read: %s" % measured.stderr.strip().splitlines()[-1:]
    fields = measured.stdout.split()
    return int(fields[0]), float(fields[1]), [float(v) for v in fields[2:]] or None


def freecad(folder, paths):
    """For each path, (drawn edges, length, box) of FreeCAD's import, or a string saying why not."""
    listing = os.path.join(folder, "freecad-list.txt")
    results = os.path.join(folder, "freecad-results.jsonl")
    script = os.path.join(folder, "freecad_measure.py")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    with open(script, "w") as f:
        f.write(FREECAD_MEASURE)
    if os.path.exists(results):
        os.remove(results)
    subprocess.run(["freecadcmd", script, listing, results], capture_output=True, timeout=600, check=False)
    found = {}
    if os.path.exists(results):
        with open(results) as f:
            for line in f:
                entry = json.loads(line)
                if "error" in entry:
                    found[entry["file"]] = "Import.readDXF failed: %s" % entry["error"]
                else:
                    found[entry["file"]] = (entry["drawn"], entry["length"], entry.get("box"))
    return {path: found.get(path, "FreeCAD ended before it imported this file") for path in paths}


def diagonal(box):
    return math.hypot(box[2] - box[0], box[3] - box[1])


def compare(reader, label, before, after, per_unit, known=None):
    """None when the output imports like the input, else what differs."""
    if isinstance(after, str):
        return "%s: %s: %s" % (reader, label, after)
    drawn, length, box = after
    if drawn == 0 or box is None:
        return "%s: %s: nothing drawn (the input draws %d)" % (reader, label, before[0])
    if known:
        print("known: %s: %s: %s" % (reader, label, known))
        return None
    if abs(length - before[1]) > LENGTH_SHARE * before[1]:
        return "%s: %s: drawn length %g, the input's %g" % (reader, label, length, before[1])
    slack = TOLERANCE * per_unit + BOX_SHARE * diagonal(before[2])
    if any(abs(a - b) > slack for a, b in zip(box, before[2])):
        return "%s: %s: bounding box %s, the input's %s" % (reader, label, box, before[2])
    return None


def drawing_size(path):
    """The diagonal of the model space's extents as ezdxf measures them; None where it cannot."""
    try:
        box = bbox.extents(ezdxf.readfile(path).modelspace())
    except Exception:  # noqa: BLE001 - ezdxf refuses some real drawings
        return None
    return math.hypot(box.size.x, box.size.y) if box.has_data else None


def main():
    logging.getLogger("matplotlib").setLevel(logging.ERROR)  # ezdxf measuring text without its fonts
    ostrelo, drawings = sys.argv[1], sys.argv[2:]
    readers = []
    if not os.path.exists(INKSCAPE_IMPORTER):
        print("Inkscape's DXF importer is not installed (apt-get install inkscape): not checked")
    else:
        # The importer's library needs packages that Inkscape only recommends.
        probe = subprocess.run(["/usr/bin/python3", "-c", "import sys; sys.path.insert(0, %r); import inkex"
                                % os.path.dirname(INKSCAPE_IMPORTER)], capture_output=True, text=True)
        if probe.returncode == 0:
            readers.append("Inkscape")
        else:
            print("Inkscape's DXF importer does not run (apt-get install python3-cssselect): not checked: %s"
                  % probe.stderr.strip().splitlines()[-1:])
    if shutil.which("freecadcmd"):
        readers.append("FreeCAD")
    else:
        print("FreeCAD is not installed (apt-get install freecad): not checked")
    if not readers:
        print("skipped: neither reader is installed")
        sys.exit(77)
    failures, checked = [], 0
    with tempfile.TemporaryDirectory() as folder:
        for drawing in drawings:
            name = os.path.basename(drawing)
            chained = os.path.join(folder, name + ".convert2.dxf")
            files = [(None, drawing)]
            for label, command, options in OUTPUTS:
                # A drawing without LINEs goes on as it is.
                source = chained if command != "convert2" and os.path.exists(chained) else drawing
                out = os.path.join(folder, "%s.%s.dxf" % (name, label.replace(" ", "_")))
                run = subprocess.run([ostrelo, command, source, out, "-q"] + options, capture_output=True, text=True)
                if run.returncode == 0:
                    files.append((label, out))
                elif run.returncode != 1 or os.path.exists(out):
                    failures.append("%s: %s failed: %s" % (name, label, run.stderr.strip()))
            if len(files) == 1:
                print("skipped %s: no conversion finds anything in it" % name)
                continue
            size = drawing_size(drawing)
            measured = {}
            if "Inkscape" in readers:
                measured["Inkscape"] = {path: inkscape(folder, path) for _, path in files}
            if "FreeCAD" in readers:
                measured["FreeCAD"] = freecad(folder, [path for _, path in files])
            for reader, results in measured.items():
                before = results[drawing]
                if isinstance(before, str) or before[0] == 0 or before[2] is None:
                    print("skipped %s for %s: it imports nothing of the input" % (name, reader))
                    continue
                # The tolerance in the reader's units: FreeCAD keeps the drawing's, Inkscape scales.
                per_unit = diagonal(before[2]) / size if reader == "Inkscape" and size else 1.0
                verdicts = [compare(reader, "%s %s" % (name, label), before, results[path], per_unit,
                                    KNOWN.get((reader, name, label)))
                            for label, path in files[1:]]
                bad = [v for v in verdicts if v]
                failures.extend(bad)
                if not bad:
                    checked += 1
                    print("imported alike by %s: %s (%d outputs; the input draws %d, length %g)"
                          % (reader, name, len(files) - 1, before[0], before[1]))
    for failure in failures:
        print("FAILED " + failure)
    if failures:
        sys.exit(1)
    if checked == 0:
        print("no drawing was checked")
        sys.exit(1)


if __name__ == "__main__":
    main()
