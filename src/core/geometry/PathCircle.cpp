// SPDX-License-Identifier: Apache-2.0
// Bulged segments as arcs, and the test of a closed path against one circle.
#include "geometry/PathCircle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrelo {

namespace {

constexpr double pi = std::numbers::pi;

double distance(PathPoint a, PathPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The angle from a to b seen from c, in (-pi, pi]: exact for a piece of path that keeps c outside the
// disc round the piece's middle that holds it.
double sweepAbout(PathPoint c, PathPoint a, PathPoint b) {
    const double ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
    return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

// Whether `angle` lies within the counterclockwise sweep of the arc.
bool withinSweep(const SegmentArc& arc, double angle) {
    double a = angle;
    while (a < arc.startAngle)
        a += 2 * pi;
    while (a > arc.startAngle + 2 * pi)
        a -= 2 * pi;
    return a <= arc.endAngle;
}

PathPoint pointAt(const SegmentArc& arc, double angle) {
    return {arc.centre.x + arc.radius * std::cos(angle), arc.centre.y + arc.radius * std::sin(angle)};
}

} // namespace

std::optional<SegmentArc> arcOfSegment(const PathSegment& segment) {
    const double b = segment.bulge;
    const double chord = distance(segment.from, segment.to);
    if (b == 0 || !(chord > 0) || !std::isfinite(b) || !std::isfinite(chord))
        return std::nullopt;
    // The centre lies on the chord's perpendicular bisector, chord (1 - b^2) / (4 b) to the left of the
    // direction from start to end (to the right for a negative bulge).
    const double ux = (segment.to.x - segment.from.x) / chord, uy = (segment.to.y - segment.from.y) / chord;
    const double offset = chord * (1 - b * b) / (4 * b);
    SegmentArc arc;
    arc.centre = {(segment.from.x + segment.to.x) / 2 - uy * offset,
                  (segment.from.y + segment.to.y) / 2 + ux * offset};
    arc.radius = chord * (1 + b * b) / (4 * std::fabs(b));
    const PathPoint first = b > 0 ? segment.from : segment.to;
    const PathPoint last = b > 0 ? segment.to : segment.from;
    arc.startAngle = std::atan2(first.y - arc.centre.y, first.x - arc.centre.x);
    const double sweep = 4 * std::atan(std::fabs(b));
    double end = std::atan2(last.y - arc.centre.y, last.x - arc.centre.x);
    // The end's angle, taken round from the start by about the included angle.
    end += 2 * pi * std::round((arc.startAngle + sweep - end) / (2 * pi));
    if (end <= arc.startAngle)
        end += 2 * pi;
    arc.endAngle = end;
    if (!std::isfinite(arc.centre.x) || !std::isfinite(arc.centre.y) || !std::isfinite(arc.radius))
        return std::nullopt;
    return arc;
}

RadialExtent radialExtent(std::span<const PathSegment> path, PathPoint centre) {
    RadialExtent extent;
    if (path.empty())
        return extent;
    double nearest = INFINITY;
    double farthest = 0;
    auto take = [&](double d) {
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    };
    for (const PathSegment& segment : path) {
        take(distance(segment.from, centre));
        take(distance(segment.to, centre));
        if (const std::optional<SegmentArc> arc = arcOfSegment(segment)) {
            const double dx = arc->centre.x - centre.x, dy = arc->centre.y - centre.y;
            const double apart = std::hypot(dx, dy);
            if (apart > 0) {
                // The arc's points farthest from and nearest to `centre` lie on the line through both
                // centres.
                const double away = std::atan2(dy, dx);
                if (withinSweep(*arc, away))
                    take(apart + arc->radius);
                if (withinSweep(*arc, away + pi))
                    take(std::fabs(apart - arc->radius));
            }
        } else {
            const double lx = segment.to.x - segment.from.x, ly = segment.to.y - segment.from.y;
            const double length2 = lx * lx + ly * ly;
            if (length2 > 0) {
                const double t =
                    ((centre.x - segment.from.x) * lx + (centre.y - segment.from.y) * ly) / length2;
                if (t > 0 && t < 1)
                    take(distance({segment.from.x + t * lx, segment.from.y + t * ly}, centre));
            }
        }
    }
    if (!(nearest > 0) || !std::isfinite(farthest))
        return extent;
    // The winding: each straight segment sweeps less than half a turn round a centre it does not pass
    // through; an arc is cut into pieces whose chord is shorter than half the nearest distance, each of
    // which then lies in a disc that keeps the centre out.
    double sweep = 0;
    for (const PathSegment& segment : path) {
        const std::optional<SegmentArc> arc = arcOfSegment(segment);
        if (!arc) {
            sweep += sweepAbout(centre, segment.from, segment.to);
            continue;
        }
        const double angle = arc->endAngle - arc->startAngle;
        const double pieces =
            std::max(std::ceil(angle / (pi / 4)), std::ceil(arc->radius * angle / (nearest / 2)));
        constexpr double mostPieces = 100000;
        if (!(pieces <= mostPieces))
            return extent;
        const int count = static_cast<int>(pieces);
        // Walked from the segment's start to its end, whichever way the arc turns.
        const bool forward = segment.bulge > 0;
        PathPoint previous = segment.from;
        for (int k = 1; k <= count; ++k) {
            const double at =
                forward ? arc->startAngle + angle * k / count : arc->endAngle - angle * k / count;
            const PathPoint next = k == count ? segment.to : pointAt(*arc, at);
            sweep += sweepAbout(centre, previous, next);
            previous = next;
        }
    }
    extent.nearest = nearest;
    extent.farthest = farthest;
    extent.turns = sweep / (2 * pi);
    extent.known = true;
    return extent;
}

bool pathOnCircle(std::span<const PathSegment> path, const PathCircle& circle, double tolerance) {
    if (!(circle.radius > 0) || !std::isfinite(circle.radius))
        return false;
    const RadialExtent extent = radialExtent(path, circle.centre);
    if (!extent.known || std::lround(extent.turns) == 0)
        return false;
    return extent.farthest - circle.radius <= tolerance && circle.radius - extent.nearest <= tolerance;
}

std::optional<PathCircle> circleOfPath(std::span<const PathSegment> path, double tolerance) {
    if (path.size() < 2)
        return std::nullopt;
    // The points the centre is fitted to: each segment's start and middle (on the arc for a bulged one).
    std::vector<PathPoint> points;
    points.reserve(2 * path.size());
    for (const PathSegment& segment : path) {
        points.push_back(segment.from);
        if (const std::optional<SegmentArc> arc = arcOfSegment(segment))
            points.push_back(pointAt(*arc, (arc->startAngle + arc->endAngle) / 2));
        else
            points.push_back({(segment.from.x + segment.to.x) / 2, (segment.from.y + segment.to.y) / 2});
    }
    // The algebraic fit: x^2 + y^2 + D x + E y + F = 0 by least squares, about the points' mean, so that
    // coordinates far from the origin lose no digits.
    double mx = 0, my = 0;
    for (const PathPoint& p : points)
        mx += p.x, my += p.y;
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double suu = 0, suv = 0, svv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const PathPoint& p : points) {
        const double u = p.x - mx, v = p.y - my;
        suu += u * u, suv += u * v, svv += v * v;
        suuu += u * u * u, svvv += v * v * v, suvv += u * v * v, svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    // Points on one line (or one point) have no circle; a determinant this small leaves the centre to
    // the rounding.
    if (!(std::fabs(det) > 1e-12 * (suu * svv)) || !std::isfinite(det))
        return std::nullopt;
    const double bu = (suuu + suvv) / 2, bv = (svvv + svuu) / 2;
    const PathPoint centre{mx + (bu * svv - bv * suv) / det, my + (bv * suu - bu * suv) / det};
    const RadialExtent extent = radialExtent(path, centre);
    if (!extent.known)
        return std::nullopt;
    const PathCircle circle{centre, (extent.nearest + extent.farthest) / 2};
    if (!pathOnCircle(path, circle, tolerance))
        return std::nullopt;
    return circle;
}

} // namespace ostrelo
