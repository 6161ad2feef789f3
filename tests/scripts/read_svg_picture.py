# SPDX-License-Identifier: Apache-2.0
"""Reads a picture that ostrelo drew (--svg) with Python's own XML parser and prints what it holds, one
'name value' line each: its title, viewBox, the number of grey paths, of replaced runs and of arcs among
them, of dots, and whether every coordinate lies inside the viewBox. Exits 1 when the file is no
well-formed UTF-8 XML."""
import re
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def path_points(d):
    """The end points of a path's commands (M, L, A and their implicit repeats), as (x, y)."""
    points = []
    command = None
    numbers = []
    for token in re.findall(r"[MLAZ]|-?[0-9.]+(?:e[-+]?[0-9]+)?", d):
        if token in "MLAZ":
            command = token
            numbers = []
            continue
        numbers.append(float(token))
        size = 7 if command == "A" else 2
        if len(numbers) == size:
            points.append((numbers[-2], numbers[-1]))
            numbers = []
    return points


def main(file_name):
    with open(file_name, "rb") as picture:
        data = picture.read()
    try:
        data.decode("utf-8")
        root = ElementTree.fromstring(data)
    except (UnicodeDecodeError, ElementTree.ParseError) as error:
        print("invalid", error)
        return 1
    groups = {group.get("id"): group for group in root.iter(SVG + "g")}
    _, _, width, height = (float(value) for value in root.get("viewBox").split())
    inside = True
    for group in ("before", "runs"):
        for path in groups[group].iter(SVG + "path"):
            for x, y in path_points(path.get("d")):
                inside = inside and 0 <= x <= width and 0 <= y <= height
    for dot in groups["kept"].iter(SVG + "circle"):
        inside = inside and 0 <= float(dot.get("cx")) <= width and 0 <= float(dot.get("cy")) <= height
    runs = list(groups["runs"].iter(SVG + "path"))
    print("title", root.find(SVG + "title").text)
    print("viewBox", root.get("viewBox"))
    print("before", len(list(groups["before"].iter(SVG + "path"))))
    print("beforeArcs", sum(path.get("d").count("A") for path in groups["before"].iter(SVG + "path")))
    print("runs", len(runs))
    print("runArcs", sum(1 for path in runs if "A" in path.get("d")))
    print("dots", len(list(groups["kept"].iter(SVG + "circle"))))
    print("inside", "yes" if inside else "no")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
