// SPDX-License-Identifier: Apache-2.0
// Paths of straight and bulged segments: the arc a bulged segment draws, and whether a closed path lies
// on one circle within a tolerance, both ways, by exact distances.
#pragma once

#include <optional>
#include <span>

namespace ostrelo {

struct PathPoint {
    double x = 0;
    double y = 0;
};

// One polyline segment: from one vertex to the next, straight for a bulge of 0.
struct PathSegment {
    PathPoint from;
    PathPoint to;
    double bulge = 0;
};

// A circular arc, counterclockwise from startAngle to endAngle (radians; endAngle > startAngle, the
// difference at most 2 pi).
struct SegmentArc {
    PathPoint centre;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
};

// The arc a segment with a bulge draws: included angle 4 atan(bulge), counterclockwise for a positive
// bulge. std::nullopt for a straight segment (bulge 0), one whose ends coincide, or numbers that are not
// finite.
std::optional<SegmentArc> arcOfSegment(const PathSegment& segment);

struct PathCircle {
    PathPoint centre;
    double radius = 0;
};

// The nearest and farthest distance of any point of the path from `centre`, and how often the path
// winds round it (turns, a whole number where the path is closed). Exact for straight and bulged
// segments: the extremes lie at segment ends, at the foot of the perpendicular, or where an arc crosses
// the line through its centre and `centre`. `known` is false when the path passes through `centre` or
// holds numbers that are not finite.
struct RadialExtent {
    double nearest = 0;
    double farthest = 0;
    double turns = 0;
    bool known = false;
};
RadialExtent radialExtent(std::span<const PathSegment> path, PathPoint centre);

// Whether every point of the closed path lies within `tolerance` of the circle and every point of the
// circle within `tolerance` of the path. For the second: a path that winds round the centre meets every
// ray from it, at a distance between its nearest and farthest, so a point of the circle is never farther
// from the path than the larger of farthest - radius and radius - nearest.
bool pathOnCircle(std::span<const PathSegment> path, const PathCircle& circle, double tolerance);

// The circle that a closed path lies on within `tolerance`, both ways, when there is one: the centre
// fitted to the vertices and the segments' middles, the radius halfway between the path's nearest and
// farthest point from it. std::nullopt when the path is not such a circle.
std::optional<PathCircle> circleOfPath(std::span<const PathSegment> path, double tolerance);

} // namespace ostrelo
