#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes a drawing of shuffled pieces for the outline preparation, and its segments for GEOS.

    make_pieces.py COUNT DRAWING.dxf

COUNT pieces (LINEs and ARCs, about one ARC in three) that form closed octagons whose edges are
straight or arcs, one octagon beside the other, written in random order and direction (a LINE's ends
swapped; an ARC, which the format draws counter-clockwise, as it is), in an R2000 drawing with
handles, as CAD programs export them: the soup a cutter's user gets. The ends meet exactly, so that
GEOS's line merger, which joins only equal points, finds the same chains: DRAWING.dxf.segments gets
each piece as its chord (four doubles each), which bench/linemerge.py reads.
"""
import math
import random
import struct
import sys


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    rnd = random.Random(23)
    sides = 8
    pieces = []
    columns = max(1, int(math.sqrt(count / sides)))
    for k in range(count // sides):
        cx, cy = (k % columns) * 30.0, (k // columns) * 30.0
        radius = rnd.uniform(5, 12)
        corners = [(round(cx + radius * math.cos(2 * math.pi * i / sides), 6),
                    round(cy + radius * math.sin(2 * math.pi * i / sides), 6)) for i in range(sides)]
        for i in range(sides):
            a, b = corners[i], corners[(i + 1) % sides]
            pieces.append((a, b, rnd.random() < 1 / 3))
    rnd.shuffle(pieces)
    out = ["0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n%X\n0\nENDSEC\n" % (len(pieces) + 0x100),
           "0\nSECTION\n2\nENTITIES\n"]
    chords = bytearray()
    handle = 0x100
    for a, b, arc in pieces:
        handle += 1
        if not arc:
            if rnd.random() < 0.5:
                a, b = b, a
            out.append("0\nLINE\n5\n%X\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n%r\n20\n%r\n30\n0.0\n"
                       "11\n%r\n21\n%r\n31\n0.0\n" % (handle, a[0], a[1], b[0], b[1]))
        else:
            # An arc outwards over the edge from a to b (counter-clockwise seen from its centre), a fifth
            # of a circle.
            sweep = 2 * math.pi / 5
            chord = math.dist(a, b)
            r = chord / (2 * math.sin(sweep / 2))
            mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
            nx, ny = (b[1] - a[1]) / chord, -(b[0] - a[0]) / chord
            d = r * math.cos(sweep / 2)
            # The centre lies inwards, so that the arc from a to b turns left, bulging outwards.
            ox, oy = mx - nx * d, my - ny * d
            start = math.degrees(math.atan2(a[1] - oy, a[0] - ox))
            end = math.degrees(math.atan2(b[1] - oy, b[0] - ox))
            out.append("0\nARC\n5\n%X\n330\n1F\n100\nAcDbEntity\n8\n0\n100\nAcDbCircle\n10\n%r\n20\n%r\n30\n0.0\n"
                       "40\n%r\n100\nAcDbArc\n50\n%r\n51\n%r\n" % (handle, ox, oy, r, start, end))
        chords += struct.pack("4d", a[0], a[1], b[0], b[1])
    out.append("0\nENDSEC\n0\nEOF\n")
    with open(path, "w") as f:
        f.write("".join(out))
    with open(path + ".segments", "wb") as f:
        f.write(chords)


if __name__ == "__main__":
    main()
