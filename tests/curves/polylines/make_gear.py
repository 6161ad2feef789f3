#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes gear-involute.dxf (R2000, one LWPOLYLINE) and gear-involute-r12.dxf (R12, one POLYLINE): the
outline of a spur gear of module 2, 18 teeth and a pressure angle of 20 degrees, its flanks real
involutes of the base circle flattened to 24 segments each (equal steps of the rolling angle), its tip
and root circles to 6 and 8 segments, and a radial line from the root circle up to the base circle. The
flank meets the radial line with one tangent and the tip and root circles at corners.

Usage (from this folder): /usr/bin/python3 make_gear.py"""
import math

import ezdxf

MODULE, TEETH, PRESSURE_ANGLE = 2.0, 18, math.radians(20)
FLANK_SEGMENTS, TIP_SEGMENTS, ROOT_SEGMENTS = 24, 6, 8


def involute(angle):
    return math.tan(angle) - angle


def outline():
    pitch = MODULE * TEETH / 2
    base = pitch * math.cos(PRESSURE_ANGLE)
    tip = pitch + MODULE
    root = pitch - 1.25 * MODULE
    half_thickness = math.pi / (2 * TEETH)  # half a tooth's angle on the pitch circle

    def half_angle(r):
        """Half the tooth's angle at radius r (on the radial line below the base circle, the base's)."""
        r = max(r, base)
        return half_thickness + involute(PRESSURE_ANGLE) - involute(math.acos(base / r))

    def at(r, angle):
        return (round(r * math.cos(angle), 6), round(r * math.sin(angle), 6))

    roll_tip = math.sqrt((tip / base) ** 2 - 1)
    flank_radii = [base * math.sqrt(1 + (roll_tip * k / FLANK_SEGMENTS) ** 2) for k in range(FLANK_SEGMENTS + 1)]
    points = []
    for k in range(TEETH):
        centre = 2 * math.pi * k / TEETH
        points.append(at(root, centre - half_angle(root)))
        points += [at(r, centre - half_angle(r)) for r in flank_radii]  # up the right flank
        start, end = centre - half_angle(tip), centre + half_angle(tip)
        points += [at(tip, start + (end - start) * j / TIP_SEGMENTS) for j in range(1, TIP_SEGMENTS)]
        points += [at(r, centre + half_angle(r)) for r in reversed(flank_radii)]  # down the left one
        points.append(at(root, centre + half_angle(root)))
        start, end = centre + half_angle(root), centre + 2 * math.pi / TEETH - half_angle(root)
        points += [at(root, start + (end - start) * j / ROOT_SEGMENTS) for j in range(1, ROOT_SEGMENTS)]
    return points


def main():
    points = outline()
    doc = ezdxf.new("R2000")
    doc.header["$INSUNITS"] = 4
    doc.layers.add("Zahnrad", color=5)
    doc.modelspace().add_lwpolyline(points, close=True, dxfattribs={"layer": "Zahnrad"})
    doc.saveas("gear-involute.dxf")
    doc = ezdxf.new("R12")
    doc.layers.add("Zahnrad", color=5)
    doc.modelspace().add_polyline2d(points, close=True, dxfattribs={"layer": "Zahnrad"})
    doc.saveas("gear-involute-r12.dxf")


if __name__ == "__main__":
    main()
