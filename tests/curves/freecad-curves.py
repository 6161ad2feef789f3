# SPDX-License-Identifier: Apache-2.0
# Makes freecad-curves.dxf with FreeCAD's own DXF writer: a full and a partial ellipse and a B-spline
# through points, in the XY plane. Run: freecadcmd freecad-curves.py (writes beside this script).
import os

import FreeCAD
import Part
import importDXF

here = os.path.dirname(os.path.abspath(__file__)) if "__file__" in dir() else os.getcwd()
doc = FreeCAD.newDocument("curves")
ellipse = Part.Ellipse(FreeCAD.Vector(0, 0, 0), 40, 15)
full = doc.addObject("Part::Feature", "Ellipse")
full.Shape = ellipse.toShape()
arc = Part.ArcOfEllipse(Part.Ellipse(FreeCAD.Vector(100, 0, 0), 30, 10), 0.3, 2.5)
partial = doc.addObject("Part::Feature", "EllipseArc")
partial.Shape = arc.toShape()
spline = Part.BSplineCurve()
spline.interpolate([FreeCAD.Vector(x, y, 0) for x, y in [(0, 50), (20, 70), (40, 55), (60, 80), (80, 50)]])
curve = doc.addObject("Part::Feature", "Spline")
curve.Shape = spline.toShape()
doc.recompute()
importDXF.export([full, partial, curve], os.path.join(here, "freecad-curves.dxf"))
