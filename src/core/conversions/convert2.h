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
// released. The indexed chaining gathers the candidates on `threads` threads (the chains are the same
// for any number).
void chainLines(LineDrawing& drawing,
                double tolerance,
                JoinMethod method = JoinMethod::Indexed,
                int threads = 1);

// convertLines with the join passes `method`; with a sink, the output goes to it as
// it is made instead of into result.output. With more than one thread (settings.jobs) the input is read
// and written in stretches of about `stretchBytes` (0: the usual lengths), the output the same bytes.
ConversionResult convertLines(std::string_view input,
                              const ConversionSettings& settings,
                              Progress& progress,
                              JoinMethod method,
                              OutputSink sink = {},
                              std::size_t stretchBytes = 0);

} // namespace ostrelo
