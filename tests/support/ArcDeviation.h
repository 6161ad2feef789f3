// SPDX-License-Identifier: Apache-2.0
// An independent judge of replaced runs: how far a written arc strays from the segments it replaced,
// and how far those segments stray from the arc. Shares no code with the conversion; it works from
// the run's points and the bulge alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrelo::testing {

struct Point {
    double x;
    double y;
};

struct Deviation {
    double arcFromSegments = 0; // the largest distance of a dense arc point from the polyline
    double segmentsFromArc = 0; // the largest distance of a replaced vertex or segment middle from the arc
};

inline double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The arc segment from `from` to `to` that a vertex with this bulge draws; bulge 0 is the chord.
class BulgeArc {
  public:
    BulgeArc(Point from, Point to, double bulge) : m_from(from), m_to(to), m_bulge(bulge) {
        const double chord = std::hypot(to.x - from.x, to.y - from.y);
        if (bulge == 0 || chord == 0) {
            return;
        }
        // Sagitta form: radius c (1 + b^2) / (4 |b|); the centre (c / 4) (1 / b - b) along the chord's
        // left normal from its middle (negative: to the right).
        m_radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
        const double offset = chord * (1 / bulge - bulge) / 4;
        const double nx = -(to.y - from.y) / chord;
        const double ny = (to.x - from.x) / chord;
        m_centre = {(from.x + to.x) / 2 + offset * nx, (from.y + to.y) / 2 + offset * ny};
        m_startAngle = std::atan2(from.y - m_centre.y, from.x - m_centre.x);
        m_sweep = 4 * std::atan(bulge);
    }

    Point at(double t) const {
        if (m_radius == 0) {
            return {m_from.x + t * (m_to.x - m_from.x), m_from.y + t * (m_to.y - m_from.y)};
        }
        const double angle = m_startAngle + t * m_sweep;
        return {m_centre.x + m_radius * std::cos(angle), m_centre.y + m_radius * std::sin(angle)};
    }

    double distance(Point p) const {
        if (m_radius == 0) {
            return distanceToSegment(p, m_from, m_to);
        }
        const double angle = std::atan2(p.y - m_centre.y, p.x - m_centre.x);
        double turned = m_sweep > 0 ? angle - m_startAngle : m_startAngle - angle;
        turned =
            std::fmod(std::fmod(turned, 2 * std::numbers::pi) + 2 * std::numbers::pi, 2 * std::numbers::pi);
        if (turned <= std::fabs(m_sweep)) {
            return std::fabs(std::hypot(p.x - m_centre.x, p.y - m_centre.y) - m_radius);
        }
        return std::min(std::hypot(p.x - m_from.x, p.y - m_from.y), std::hypot(p.x - m_to.x, p.y - m_to.y));
    }

  private:
    Point m_from;
    Point m_to;
    double m_bulge;
    Point m_centre{0, 0};
    double m_radius = 0;
    double m_startAngle = 0;
    double m_sweep = 0;
};

// Both distances for the run whose vertices are `run` (first and last kept), written as one segment
// with `bulge`. The arc is sampled at `arcPoints` + 1 points.
inline Deviation runDeviation(const std::vector<Point>& run, double bulge, int arcPoints = 4000) {
    const BulgeArc arc(run.front(), run.back(), bulge);
    Deviation deviation;
    for (int k = 0; k <= arcPoints; ++k) {
        const Point p = arc.at(static_cast<double>(k) / arcPoints);
        double nearest = INFINITY;
        for (std::size_t j = 0; j + 1 < run.size(); ++j) {
            nearest = std::min(nearest, distanceToSegment(p, run[j], run[j + 1]));
        }
        deviation.arcFromSegments = std::max(deviation.arcFromSegments, nearest);
    }
    for (std::size_t j = 0; j + 1 < run.size(); ++j) {
        const Point middle{(run[j].x + run[j + 1].x) / 2, (run[j].y + run[j + 1].y) / 2};
        deviation.segmentsFromArc =
            std::max({deviation.segmentsFromArc, arc.distance(run[j]), arc.distance(middle)});
    }
    deviation.segmentsFromArc = std::max(deviation.segmentsFromArc, arc.distance(run.back()));
    return deviation;
}

// What sampling allows beyond the tolerance: a point between two segment samples lies up to half
// their spacing from both.
inline double samplingAllowance(const std::vector<Point>& run, int segmentDivisions) {
    double longest = 0;
    for (std::size_t j = 0; j + 1 < run.size(); ++j) {
        longest = std::max(longest, std::hypot(run[j + 1].x - run[j].x, run[j + 1].y - run[j].y));
    }
    return longest / (2.0 * segmentDivisions);
}

// The largest distance from the arc of any of `pointsPerSegment` + 1 evenly spaced points of each replaced
// segment: the segments between their vertices and middles.
inline double segmentPointsFromArc(const std::vector<Point>& run, double bulge, int pointsPerSegment = 64) {
    const BulgeArc arc(run.front(), run.back(), bulge);
    double farthest = 0;
    for (std::size_t j = 0; j + 1 < run.size(); ++j) {
        for (int k = 0; k <= pointsPerSegment; ++k) {
            const double t = static_cast<double>(k) / pointsPerSegment;
            const Point p{run[j].x + t * (run[j + 1].x - run[j].x), run[j].y + t * (run[j + 1].y - run[j].y)};
            farthest = std::max(farthest, arc.distance(p));
        }
    }
    return farthest;
}

// Vertices on a circle from one angle to another (degrees), `segments` segments apart.
inline std::vector<Point>
onCircle(double cx, double cy, double radius, double fromDegrees, double toDegrees, int segments) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) {
        const double a = (fromDegrees + (toDegrees - fromDegrees) * i / segments) * std::numbers::pi / 180;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return points;
}

} // namespace ostrelo::testing
