// SPDX-License-Identifier: Apache-2.0
// The outline preparation: LINEs, ARCs and open 2D polylines become outlines a cutter can follow, in one run.
#pragma once

#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "conversions/ConversionResult.h"

#include "output/OutputText.h"

#include <string_view>

namespace ostrelo {

// Reads the LINE, ARC, LWPOLYLINE and POLYLINE entities of the ENTITIES section that lie flat in a plane
// z = constant (extrusion 0, 0, 1, no thickness, no widths, no curve or spline fitting), removes what
// they draw twice (removeDuplicates), chains them by their ends within AbweichLinEd in either direction,
// closes chains whose ends meet (closeOutlines), fits arcs within AbweichEd with the exact test (the
// sampling test when exactArcs is off) and makes arcs on one circle one (fitArcs), and writes each
// outline in place of its first piece: LWPOLYLINE from version 1010 on, POLYLINE before. An outline of
// one piece that none of this changed stays as it was read; everything else is copied as read.
// With `drawPicture`, result.picture holds the outlines and open ends. `found` is false when no entity
// took part.
ConversionResult prepareOutlines(std::string_view input,
                                 const ConversionSettings& settings,
                                 Progress& progress,
                                 OutputSink sink = {},
                                 bool drawPicture = false);

} // namespace ostrelo
