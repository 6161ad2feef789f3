#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The inputs and the peer of bench/run_curves.sh.

  curves.py make FILE COUNT      writes COUNT random 2D curves (cubic SPLINEs of 4 to 9 control points,
                                 a fifth of them rational, every tenth an ELLIPSE), each in a box of
                                 about 100 units, with a fixed seed: the shapes of lettering and parts
                                 that come from vector programs
  curves.py flatten FILE TOL     reads FILE with ezdxf and flattens every SPLINE and ELLIPSE with
                                 flattening(TOL); prints the read and flattening seconds and vertices
  curves.py count FILE           the vertices of the LWPOLYLINEs in FILE (what convert1 --curves wrote)"""
import random
import sys
import time


def make(name, count):
    rng = random.Random(24)
    out = ["0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n%X\n0\nENDSEC\n" % (count + 2),
           "0\nSECTION\n2\nENTITIES\n"]
    for k in range(count):
        x0, y0 = (k % 300) * 120.0, (k // 300) * 120.0
        if k % 10 == 9:
            out.append("0\nELLIPSE\n5\n%X\n100\nAcDbEntity\n8\n0\n100\nAcDbEllipse\n10\n%.4f\n20\n%.4f\n30\n0.0\n"
                       "11\n%.4f\n21\n%.4f\n31\n0.0\n40\n%.4f\n41\n0.0\n42\n%.6f\n"
                       % (k + 1, x0 + 50, y0 + 50, rng.uniform(10, 50), rng.uniform(-20, 20),
                          rng.uniform(0.2, 1.0), rng.choice([6.283185307179586, rng.uniform(1, 6)])))
            continue
        n = rng.randint(4, 9)
        knots = [0.0] * 4 + [float(i) for i in range(1, n - 3)] + [float(n - 3)] * 4
        rational = k % 5 == 0
        items = ["0\nSPLINE\n5\n%X\n100\nAcDbEntity\n8\n0\n100\nAcDbSpline\n70\n%d\n71\n3\n72\n%d\n73\n%d\n74\n0\n"
                 % (k + 1, 8 | (4 if rational else 0), len(knots), n)]
        items += ["40\n%g\n" % t for t in knots]
        if rational:
            items += ["41\n%.4f\n" % rng.uniform(0.5, 2.0) for _ in range(n)]
        x, y = x0, y0
        for _ in range(n):
            x += rng.uniform(5, 20)
            y = min(max(y + rng.uniform(-25, 25), y0), y0 + 100)
            items.append("10\n%.4f\n20\n%.4f\n30\n0.0\n" % (x, y))
        out.append("".join(items))
    out.append("0\nENDSEC\n0\nEOF\n")
    with open(name, "w") as f:
        f.write("".join(out))


def flatten(name, tolerance):
    import ezdxf
    start = time.perf_counter()
    doc = ezdxf.readfile(name)
    read = time.perf_counter() - start
    start = time.perf_counter()
    vertices = curves = 0
    for entity in doc.modelspace():
        if entity.dxftype() == "SPLINE":
            vertices += len(list(entity.construction_tool().flattening(tolerance)))
        elif entity.dxftype() == "ELLIPSE":
            vertices += len(list(entity.construction_tool().flattening(tolerance)))
        else:
            continue
        curves += 1
    print("%.3f %.3f %d %d" % (read, time.perf_counter() - start, curves, vertices))


def count(name):
    lines = open(name).read().split("\n")
    print(sum(int(value) for code, value in zip(lines[0::2], lines[1::2]) if code.strip() == "90"))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "flatten":
        flatten(sys.argv[2], float(sys.argv[3]))
    else:
        count(sys.argv[2])
