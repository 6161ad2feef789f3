// The polyline joining's steps, for callers that bring their own bytes and output (tests, benchmarks,
// fuzzing).
#pragma once

#include "drawing/Model.h"
#include "geometry/JoinPasses.h"

namespace ostrelo {

// Joins the polylines read by LoadDxf: a polyline whose first vertex meets the last vertex of another is
// appended to it (the join passes). Afterwards each receiving polyline holds its chain's vertices in
// order, every vertex-count pair (90) holds its polyline's count, and appended polylines and those with
// fewer than 2 vertices have delpoly set, ready for savedxf4.
void joinPolylines(Drawing& drawing, double tolerance, JoinMethod method = JoinMethod::Indexed);

// Which polylines take part in joining, and in which plane: see convert3.cpp.
std::vector<JoinEnds> polylineEnds(const Drawing& drawing);

} // namespace ostrelo
