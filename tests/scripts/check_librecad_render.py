#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Draws arc-conversion outputs in LibreCAD, a real reader, and compares them with their inputs.

usage: check_librecad_render.py [OPTION...] OSTRELO DRAWING...

For every drawing, runs `OSTRELO convert1` (default settings; the OPTIONs, such as --exact or
--arcs-as=entities --circles, go to convert1 as they stand; --prepare runs `OSTRELO prepare` instead, whose default AbweichEd is the
same) and has LibreCAD print input and output
headless to PDF, fitted to the page (`librecad dxf2pdf -a`); poppler's pdftoppm turns each page into
grey pixels. A written arc that LibreCAD draws as something else (a circle across the sheet, a circle
of a bulge in the band LibreCAD draws wrongly) changes the drawing's extents, and with them the whole
fitted picture. Checks that the inked area of the output's page has the input's extents and that
almost every inked pixel of either lies near one of the other's, both up to the tolerance (0.1
drawing units, in pixels of the fitted page: ezdxf measures the input's extents) and a few pixels.

Exits with 77 (a skip for ctest) when LibreCAD or pdftoppm is missing: they are large packages that
the build does not need (apt-get install librecad poppler-utils).
"""
import os
import shutil
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import bbox

RESOLUTION = 40  # dots per inch of the compared pictures
TOLERANCE = 0.1  # the conversion's default largest deviation, in drawing units
NEAR = 3  # pixels: a line moved by less than this (and the tolerance) is the same line
EXTENTS_SLACK = 4  # pixels the inked extents may differ by, beyond the tolerance
AGREEMENT = 0.97  # share of inked pixels that must lie near the other picture's


def render(pdf_folder, drawing):
    """The fitted grey picture of one drawing, as (width, height, inked set of (x, y))."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["librecad", "dxf2pdf", "-a", "-m", "-t", pdf_folder, drawing], env=env,
                   capture_output=True, timeout=120, check=False)
    base = os.path.join(pdf_folder, os.path.splitext(os.path.basename(drawing))[0])
    if not os.path.exists(base + ".pdf"):
        raise AssertionError("LibreCAD printed no page for %s" % drawing)
    subprocess.run(["pdftoppm", "-gray", "-r", str(RESOLUTION), "-singlefile", base + ".pdf", base], check=True)
    with open(base + ".pgm", "rb") as picture:
        data = picture.read()
    # Binary PGM: magic, size, maximum, then one byte per pixel.
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4][-width * height:]
    return width, height, {(i % width, i // width) for i, value in enumerate(pixels) if value < 128}


def extents(inked):
    xs = [x for x, _ in inked]
    ys = [y for _, y in inked]
    return min(xs), min(ys), max(xs), max(ys)


def tolerance_in_pixels(drawing, inked):
    """The tolerance measured on the fitted page: the inked width or height over the drawing's."""
    box = bbox.extents(ezdxf.readfile(drawing).modelspace())
    left, top, right, bottom = extents(inked)
    scales = [pixels / units for pixels, units in ((right - left, box.size.x), (bottom - top, box.size.y))
              if units > 0 and pixels > 0]
    return TOLERANCE * max(scales) if scales else 0


def near_share(inked, other, near, width, height):
    """Share of the inked pixels that lie within `near` pixels (a square) of one of other's, counted
    with a summed-area table of other's pixels."""
    near = int(near)
    table = [[0] * (width + 1) for _ in range(height + 1)]
    for y in range(height):
        row, above, running = table[y + 1], table[y], 0
        for x in range(width):
            running += (x, y) in other
            row[x + 1] = above[x + 1] + running

    def any_near(x, y):
        x0, y0 = max(0, x - near), max(0, y - near)
        x1, y1 = min(width, x + near + 1), min(height, y + near + 1)
        return table[y1][x1] - table[y0][x1] - table[y1][x0] + table[y0][x0] > 0

    return sum(1 for x, y in inked if any_near(x, y)) / len(inked)


def judge(folder, name, drawing, out):
    """Whether LibreCAD draws the input and the output alike: "drawn alike ..." or what differs."""
    before = render(folder, drawing)
    after = render(folder, out)
    if not before[2] and not after[2]:
        return "drawn alike %s: LibreCAD draws neither (too small for its fitting)" % name
    if not before[2] or not after[2]:
        return "%s: LibreCAD drew only one of input and output" % name
    box_before, box_after = extents(before[2]), extents(after[2])
    tolerance = tolerance_in_pixels(drawing, before[2])
    if any(abs(a - b) > tolerance + EXTENTS_SLACK for a, b in zip(box_before, box_after)):
        return "%s: the drawing's extents on the page moved from %s to %s" % (name, box_before, box_after)
    near = tolerance + NEAR
    width, height = before[0], before[1]
    agreement = min(near_share(after[2], before[2], near, width, height),
                    near_share(before[2], after[2], near, width, height))
    if agreement < AGREEMENT:
        return "%s: only %.1f %% of the pictures agree" % (name, 100 * agreement)
    return "drawn alike %s: extents %s, %.1f %% agree" % (name, box_after, 100 * agreement)


def main():
    arguments = sys.argv[1:]
    options = []
    while arguments and arguments[0].startswith("--"):
        options.append(arguments.pop(0))
    ostrelo, drawings = arguments[0], arguments[1:]
    prepare = "--prepare" in options
    options = [option for option in options if option != "--prepare"]
    conversion = "prepare" if prepare else "convert1"
    if shutil.which("librecad") is None or shutil.which("pdftoppm") is None:
        print("skipped: LibreCAD or pdftoppm is not installed (apt-get install librecad poppler-utils)")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        for drawing in drawings:
            name = os.path.basename(drawing)
            out = os.path.join(folder, "converted-" + name)
            run = subprocess.run([ostrelo, conversion, drawing, out] + options, capture_output=True, text=True)
            if run.returncode != 0:
                raise AssertionError("%s: ostrelo failed: %s" % (name, run.stderr))
            # LibreCAD once fitted the same input to a narrower page under a heavy load (the sanitizer
            # tests beside it) and never again in dozens of runs; a difference must hold on a second
            # drawing of both before it counts. Our output is the same bytes both times.
            for attempt in (1, 2):
                verdict = judge(folder, name, drawing, out)
                if verdict.startswith("drawn alike") or attempt == 2:
                    break
                print("%s; drawing both again" % verdict)
            if not verdict.startswith("drawn alike"):
                raise AssertionError(verdict)
            print(verdict)


if __name__ == "__main__":
    main()
