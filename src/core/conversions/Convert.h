// SPDX-License-Identifier: Apache-2.0
// The arc conversion's step with a finder of the caller's choice (the literal reference, a counting
// one), for the tests, benchmarks and fuzz target that compare them.
#pragma once

#include "conversions/Steps.h"

#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "geometry/ArcRuns.h"
#include "output/OutputText.h"

#include <cstddef>
#include <cstdint>

namespace ostrelo {

// Which finder an arc conversion uses, chosen by value.
enum class ArcFinding {
    AsSet,   // the settings' own: the sampling test, or the exact test with settings.exactArcs
    Literal, // the sampling test's literal reference, whatever the settings say
};

// Polylines of more vertices than this are searched and written a window of this many vertices at a
// time, so that their vertex records never exist whole: one LWPOLYLINE of 10 million vertices took 1.3 GB
// held whole. A window of vertices with their pairs takes some MB.
inline constexpr std::int32_t longPolylineVertices = 1 << 16;

// convertArcs with the finder chosen by `finding`. With a sink, the output goes to it as it is made
// instead of into result.output. Polylines of more than `windowVertices` vertices go through in windows
// of that many; the output is the same for every window size. With more than one thread
// (settings.jobs), the input is cut into stretches of about `stretchBytes` (0: the length that measured
// best) converted side by side; the output is the same for every length and number of threads. A finder
// that throws (out of memory) fails the conversion: result.failure says why, and nothing is found.
ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcFinding finding,
                             OutputSink sink = {},
                             std::int32_t windowVertices = longPolylineVertices,
                             std::size_t stretchBytes = 0);

// The same with a finder of the caller's own (one that counts, one that fails), shared by the threads.
ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             const ArcFinder& finder,
                             OutputSink sink = {},
                             std::int32_t windowVertices = longPolylineVertices,
                             std::size_t stretchBytes = 0);

// Whether the arc conversion may leave vertices of this polyline out: not for 3D polylines and meshes,
// nor for a polyline whose coordinates did not all convert.
bool takesArcs(const tpoly& poly);

} // namespace ostrelo
