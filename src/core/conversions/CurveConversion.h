// SPDX-License-Identifier: Apache-2.0
// SPLINE and ELLIPSE entities of the ENTITIES section replaced by polylines of arcs and lines.
#pragma once

#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "conversions/ConversionResult.h"

#include "geometry/BezierCurves.h"
#include "output/OutputText.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostrelo {

// Why a curve stays as it is.
enum class CurveLeftReason { None, OutOfPlane, InvalidData, Unprovable };

// One SPLINE or ELLIPSE as read: the pieces of its curve, or why there are none.
struct CurveEntity {
    BezierCurve curve;
    bool closed = false;
    CurveLeftReason left = CurveLeftReason::None;
};

// Reads the curve of a SPLINE or ELLIPSE from its pairs (all but the opening pair), `name` being the
// entity's trimmed name.
CurveEntity readCurve(std::string_view name, const DxfText& text, std::size_t from, std::size_t end);

// Copies `input` into `out`, each 2D SPLINE and ELLIPSE of the ENTITIES section whose arcs are proved
// within settings.AbweichEd written in its place as one LWPOLYLINE (or, in drawings before R2000, a
// POLYLINE) on its layer, with its colour, line type and extended data; handles as the line conversion
// gives them, the header's $HANDSEED raised above the last. The figures count curves replaced and left.
// Tells `progress` the curves fitted; false (and nothing written) when it says the user cancelled.
bool replaceCurves(std::string_view input,
                   const ConversionSettings& settings,
                   OutputText& out,
                   ConversionFigures& figures,
                   Progress& progress);

} // namespace ostrelo
