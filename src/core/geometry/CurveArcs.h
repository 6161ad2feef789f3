// SPDX-License-Identifier: Apache-2.0
// Arcs and lines that follow a plane curve (rational Bézier pieces) within a tolerance both ways, with
// a proof for every segment written, and the fewest such segments over the same breakpoints.
#pragma once

#include "geometry/BezierCurves.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ostrelo {

// A path vertex as written, and the bulge of the segment from it to the next vertex (0: a line).
struct PathVertex {
    double x = 0;
    double y = 0;
    double bulge = 0;
};

struct CurveArcSettings {
    double maxDeviation = 0.1;
    // The number as it will be read back from the written text; every proof judges these numbers.
    std::function<double(double)> written = [](double v) { return v; };
    // Tangent-continuous: consecutive arcs meet with one tangent except where the curve itself turns by
    // more than cornerDegrees.
    bool smooth = false;
    double cornerDegrees = 10;
};

struct ArcPath {
    std::vector<PathVertex> vertices; // closed: the last segment runs back to the first vertex
    bool closed = false;
    std::int64_t arcs = 0;
    std::int64_t lines = 0;
};

// Whether the segment from `from` to `to` with `bulge` lies within maxDeviation of the curve between
// the curve parameters ua < ub, and that part of the curve within maxDeviation of the segment: a proof
// by subdividing the pieces until each part's control polygon lies where the bound follows from the
// convex hull (see CurveArcs.cpp); false also when no proof was found.
bool segmentFollowsCurve(const BezierCurve& curve,
                         double ua,
                         double ub,
                         PlanePoint from,
                         PlanePoint to,
                         double bulge,
                         double maxDeviation);

// The curve parameters where segments may start and end: every piece's ends and, inside each piece,
// steps small against the arcs that the tolerance allows there.
std::vector<double> breakpointCandidates(const BezierCurve& curve, double maxDeviation);

// Arcs and lines from the curve's start to its end, each proved by segmentFollowsCurve on the written
// numbers; every vertex is a written curve point. Closed: the path closes at its first vertex (the
// curve must end where it starts). std::nullopt when some part of the curve could not be proved.
std::optional<ArcPath> fitArcs(const BezierCurve& curve, bool closed, const CurveArcSettings& settings);

// The fewest segments over breakpointCandidates that the same segment choice proves (dynamic
// programming over every pair of candidates; quadratic, for tests on small curves).
std::optional<std::int64_t>
fewestSegments(const BezierCurve& curve, bool closed, const CurveArcSettings& settings);

} // namespace ostrelo
