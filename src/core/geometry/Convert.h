// The arc conversion's step with a detector of the caller's choice (the literal reference, a counting
// one), for the tests, benchmarks and fuzz target that compare them.
#pragma once

#include "app/Conversions.h"
#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "output/OutputText.h"

#include <cstdint>

namespace ostrelo {

// Marks the arc runs of one polyline and returns the number of vertices kept.
using ArcRunDetector = std::int32_t (*)(tpoly& poly, const ArcTestSettings& settings);

// convertArcs, each polyline's runs marked by `detector` (or by the exact detection when
// settings.exactArcs is set). With a sink, the output goes to it as it is made instead of into
// result.output.
ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcRunDetector detector,
                             OutputSink sink = {});

// Whether the arc conversion may leave vertices of this polyline out: not for 3D polylines and meshes,
// nor for a polyline whose coordinates did not all convert.
bool takesArcs(const tpoly& poly);

} // namespace ostrelo
