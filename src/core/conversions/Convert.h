// SPDX-License-Identifier: Apache-2.0
// The arc conversion's step with a detector of the caller's choice (the literal reference, a counting
// one), for the tests, benchmarks and fuzz target that compare them.
#pragma once

#include "conversions/Steps.h"

#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "output/OutputText.h"

#include <cstddef>
#include <cstdint>

namespace ostrelo {

// Marks the arc runs of one polyline and returns the number of vertices kept.
using ArcRunDetector = std::int32_t (*)(tpoly& poly, const ArcTestSettings& settings);

// Polylines of more vertices than this are searched and written a window of this many vertices at a
// time, so that their vertex records never exist whole: one LWPOLYLINE of 10 million vertices took 1.3 GB
// held whole. A window of vertices with their pairs takes some MB.
inline constexpr std::int32_t longPolylineVertices = 1 << 16;

// convertArcs, each polyline's runs marked by `detector` (or by the exact detection when
// settings.exactArcs is set). With a sink, the output goes to it as it is made instead of into
// result.output. Polylines of more than `windowVertices` vertices go through in windows of that many
// (with detectArcRuns, detectArcRunsLiteral and the exact detection; other detectors see them whole); the
// output is the same for every window size. With more than one thread (settings.jobs), the input is cut
// into stretches of about `stretchBytes` (0: the length that measured best) converted side by side; the
// output is the same for every length and number of threads. A detector that throws (out of memory)
// fails the conversion: result.failure says why, and nothing is found.
ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcRunDetector detector,
                             OutputSink sink = {},
                             std::int32_t windowVertices = longPolylineVertices,
                             std::size_t stretchBytes = 0);

// Whether the arc conversion may leave vertices of this polyline out: not for 3D polylines and meshes,
// nor for a polyline whose coordinates did not all convert.
bool takesArcs(const tpoly& poly);

} // namespace ostrelo
