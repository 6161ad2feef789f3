// The lines-to-polylines conversion's steps, for callers that bring their own bytes and output (tests,
// benchmarks, fuzzing).
#pragma once

#include "drawing/LineReader.h"
#include "geometry/JoinPasses.h"
#include "output/OutputFile.h"

namespace ostrelo {

// Chains the records read by LoadDxf2: a record whose start point meets the end point of another is
// appended to it (the join passes). Afterwards each written record's anzp is its chain's vertex count and
// its next leads through the chain; appended records have delpoly set and anzp 0.
void chainLines(LineDrawing& drawing, double tolerance, JoinMethod method = JoinMethod::Indexed);

// Reads the LINEs of drawing.text, chains them and writes the result into `out`.
void convertLines(LineDrawing& drawing,
                  double tolerance,
                  OutputFile& out,
                  JoinMethod method = JoinMethod::Indexed);

} // namespace ostrelo
