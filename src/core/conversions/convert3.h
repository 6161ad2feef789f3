// SPDX-License-Identifier: Apache-2.0
// The polyline joining's steps: the joining, and the step with join passes of the caller's choice (the
// literal reference), for the tests, benchmarks and fuzz target that compare them.
#pragma once

#include "conversions/Steps.h"

#include "drawing/Model.h"
#include "geometry/JoinPasses.h"
#include "output/OutputText.h"

namespace ostrelo {

// The joining works on outlines of the polylines (where each one's text lies, its end points and its
// plane) and copies the text of what it leaves as it is; only a chain's polylines are read into the
// model, one chain at a time. joinPolylines and convertPolylinesWithModel do the same on the whole model,
// the reference that the tests and the fuzz target compare it with.

// Joins the polylines read by LoadDxf: a polyline whose first vertex meets the last vertex of another is
// appended to it (the join passes). Afterwards each receiving polyline holds its chain's vertices in
// order, every vertex-count pair (90) holds its polyline's count, and appended polylines and those with
// fewer than 2 vertices have delpoly set, ready for savedxf4. Returns the number of polylines appended.
std::int64_t joinPolylines(Drawing& drawing, double tolerance, JoinMethod method = JoinMethod::Indexed);

// Which polylines take part in joining, and in which plane: see convert3.cpp.
std::vector<JoinEnds> polylineEnds(const Drawing& drawing);

// convertPolylines with the join passes `method`; with a sink, the output goes to it as
// it is made instead of into result.output. With more than one thread (settings.jobs) the input is read
// and written in stretches of about `stretchBytes` (0: the usual lengths), the output the same bytes.
ConversionResult convertPolylines(std::string_view input,
                                  const ConversionSettings& settings,
                                  Progress& progress,
                                  JoinMethod method,
                                  OutputSink sink = {},
                                  std::size_t stretchBytes = 0);

// The same conversion on the whole polyline model: LoadDxf, joinPolylines, savedxf4. Writes the same bytes.
ConversionResult convertPolylinesWithModel(std::string_view input,
                                           const ConversionSettings& settings,
                                           Progress& progress,
                                           JoinMethod method);

} // namespace ostrelo
