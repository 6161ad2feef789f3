// SPDX-License-Identifier: Apache-2.0
// The lines-to-polylines conversion's steps: the chaining, and the step with join passes of the caller's
// choice (the literal reference), for the tests, benchmarks and fuzz target that compare them.
#pragma once

#include "conversions/Steps.h"

#include "drawing/LineReader.h"
#include "geometry/JoinPasses.h"
#include "output/OutputText.h"

namespace ostrelo {

// Chains the records read by LoadDxf2: a record whose start point meets the end point of another is
// appended to it (the join passes). Afterwards each written record's anzp is its chain's vertex count and
// drawing.next leads through the chain; appended records have delpoly set and anzp 0. The points are
// released.
void chainLines(LineDrawing& drawing, double tolerance, JoinMethod method = JoinMethod::Indexed);

// convertLines with the join passes `method`; with a sink, the output goes to it as
// it is made instead of into result.output.
ConversionResult convertLines(std::string_view input,
                              const ConversionSettings& settings,
                              Progress& progress,
                              JoinMethod method,
                              OutputSink sink = {});

} // namespace ostrelo
