// SPDX-License-Identifier: Apache-2.0
// The arc conversion's tangent-continuous form: 2D polylines of straight segments rewritten as biarcs
// that meet with one tangent wherever the polyline turns by no more than the corner angle.
#pragma once

#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "conversions/ConversionResult.h"

#include "drawing/Model.h"
#include "geometry/CurveArcs.h"
#include "output/OutputText.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ostrelo {

// Whether smoothPolylines rewrites this polyline (read whole): a 2D path (takesArcs) of straight
// segments only, without widths of its own, without curve or spline fitting, with at least two
// distinct vertices and a position pair for each.
bool takesSmoothArcs(const tpoly& poly, const DxfText& text, const std::vector<GroupPair>& vertexPairs);

// The path that replaces a polyline's vertices (x, y, in order; `closed`: its last segment runs back to
// the first vertex): cut at every vertex where the direction turns by more than settings.cornerDegrees,
// each part between two such corners one proved line where one is within the tolerance, else the
// biarcs of fitArcs in smooth mode over the part seen as a curve of degree 1. A closed polyline without
// corners is one closed curve; one with corners starts at its first corner. An open polyline that ends
// where it starts is fitted as closed (one tangent there too) and written open, its first vertex again
// at its end. std::nullopt when some part could not be proved.
std::optional<ArcPath>
smoothPolylinePath(const std::vector<PlanePoint>& vertices, bool closed, const CurveArcSettings& settings);

// Copies `input` into `out`, every polyline of the ENTITIES section that takesSmoothArcs written with the
// vertices of smoothPolylinePath (within settings.AbweichEd of it both ways, proved for the numbers as
// written): its pairs as read but the vertices; a POLYLINE's new vertices take the pairs of its first
// one, with new handles above the drawing's highest and $HANDSEED raised past them. The figures count
// the polylines read, their vertices before and after, the arcs written, and the segments written and
// those the default arc conversion writes for the same polylines. Other polylines and every other pair
// go through as read. False (nothing written) when `progress` says the user cancelled.
bool smoothPolylines(std::string_view input,
                     const ConversionSettings& settings,
                     OutputText& out,
                     ConversionFigures& figures,
                     Progress& progress);

// The arc conversion with settings.smoothArcs: smoothPolylines, then (with settings.curves) the curves
// replaced as replaceCurves does. Found when a polyline was read or a curve replaced.
ConversionResult convertArcsSmooth(std::string_view input,
                                   const ConversionSettings& settings,
                                   Progress& progress,
                                   OutputSink sink);

} // namespace ostrelo
