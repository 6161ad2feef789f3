// The arc conversion's loop, for callers that bring their own bytes and output (benchmarks, fuzzing).
#pragma once

#include "app/ConversionSettings.h"
#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "output/OutputFile.h"

#include <cstdint>

namespace ostrelo {

// Marks the arc runs of one polyline and returns the number of vertices kept.
using ArcRunDetector = std::int32_t (*)(tpoly& poly, const ArcTestSettings& settings);

// Copies `text` into `out`, converting every polyline of the ENTITIES section with `detector` (with the
// exact detection instead when settings.exactArcs is set); returns the number of polylines met (anzpoly).
std::int32_t convertArcs(DxfText& text,
                         const ConversionSettings& settings,
                         OutputFile& out,
                         ArcRunDetector detector = &detectArcRuns);

// Whether the arc conversion may leave vertices of this polyline out: not for 3D polylines and meshes,
// nor for a polyline whose coordinates did not all convert.
bool takesArcs(const tpoly& poly);

} // namespace ostrelo
