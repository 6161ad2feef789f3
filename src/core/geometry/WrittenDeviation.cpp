// SPDX-License-Identifier: Apache-2.0
// The deviation of written segments from the runs they replaced: both drawings read again, their
// polylines paired, and every replaced run judged in its written segment's chord frame.
#include "geometry/WrittenDeviation.h"

#include "drawing/PolylineReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrelo {

namespace {

struct PathPoint {
    double x = 0;
    double y = 0;
    double bulge = 0; // of the segment that starts here
};

struct PathPolyline {
    std::size_t first = 0; // in PathDrawing::points
    std::size_t count = 0;
    bool closed = false;
    bool read = false; // a 2D polyline whose coordinates were all read
};

struct PathDrawing {
    std::vector<PathPoint> points;
    std::vector<PathPolyline> polylines;
};

PathDrawing readPaths(std::string_view bytes) {
    PathDrawing drawing;
    DxfText text;
    text.borrow(bytes);
    std::vector<GroupPair> vertexPairs;
    walkPolylines(
        text,
        vertexPairs,
        [&](tpoly& poly) {
            PathPolyline polyline;
            polyline.first = drawing.points.size();
            polyline.closed = (poly.headerFlags & polylineflag::Closed) != 0;
            polyline.read = isPlanePath(poly);
            for (std::int32_t i = 0; polyline.read && i < poly.anzp; ++i) {
                const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(i)];
                PathPoint point{vertex.x, vertex.y, 0};
                for (std::uint32_t k = 0; k < vertex.code.count; ++k) {
                    const GroupPair& pair = vertexPairs[vertex.code.first + k];
                    if (trimDxf(text.line(pair.code)) == groupcode::Bulge &&
                        !parseCoordinate(text.line(pair.value), point.bulge))
                        point.bulge = 0;
                }
                if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.bulge))
                    polyline.read = false;
                drawing.points.push_back(point);
            }
            if (!polyline.read)
                drawing.points.resize(polyline.first);
            polyline.count = drawing.points.size() - polyline.first;
            drawing.polylines.push_back(polyline);
            vertexPairs.clear();
        },
        [](const ReadPair&) {},
        [](std::size_t) { return false; });
    return drawing;
}

// Where each vertex of an output polyline stands in its input polyline; empty when one is not found.
std::vector<std::size_t>
keptPlaces(const PathPoint* input, std::size_t inputCount, const PathPoint* output, std::size_t outputCount) {
    std::vector<std::size_t> places;
    places.reserve(outputCount);
    std::size_t next = 0;
    for (std::size_t k = 0; k < outputCount; ++k) {
        while (next < inputCount && (input[next].x != output[k].x || input[next].y != output[k].y))
            ++next;
        if (next == inputCount)
            return {};
        places.push_back(next++);
    }
    return places;
}

struct FramePoint {
    double x;
    double y;
};

double distanceToSegment(FramePoint p, FramePoint a, FramePoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    const double t =
        lengthSquared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The written segment from (-h, 0) to (h, 0) in its chord's frame (x along the chord from its middle, y to
// its left), with the bulge as written: an arc with centre (0, t) and radius R, or the chord itself.
class WrittenSegment {
  public:
    WrittenSegment(double h, double bulge) : m_h(h), m_bulge(bulge) {
        if (bulge != 0) {
            m_t = h * (1 / bulge - bulge) / 2;
            m_radius = h * (1 + bulge * bulge) / (2 * std::fabs(bulge));
            m_startAngle = std::atan2(-m_t, -h);
            m_sweep = 4 * std::atan(bulge);
        }
    }

    bool straight() const { return m_bulge == 0; }
    double h() const { return m_h; }
    FramePoint centre() const { return {0, m_t}; }

    // |rho - R| (the distance from the arc's circle), or from the chord's line; computed from the exact
    // terms x^2 + y^2 - h^2 - 2 y t, which keep their small differences for nearly flat arcs.
    double offCircle(FramePoint p) const {
        if (straight())
            return std::fabs(p.y);
        const double g = p.x * p.x + p.y * p.y - m_h * m_h - 2 * p.y * m_t;
        const double rho = std::hypot(p.x, p.y - m_t);
        return std::fabs(g) / (rho + m_radius);
    }

    // The distance from the written segment itself.
    double distance(FramePoint p) const {
        if (straight())
            return distanceToSegment(p, {-m_h, 0}, {m_h, 0});
        // The circle meets the chord's line only at the ends, so the arc is the part of the circle on
        // its apex's side, (0, -h b): a point whose direction from the centre reaches the circle there
        // lies in the arc's span.
        const double rho = std::hypot(p.x, p.y - m_t);
        const double reachedY = rho > 0 ? m_t + m_radius * (p.y - m_t) / rho : m_t - m_radius;
        if ((m_bulge > 0 ? reachedY <= 0 : reachedY >= 0))
            return offCircle(p);
        return std::min(std::hypot(p.x + m_h, p.y), std::hypot(p.x - m_h, p.y));
    }

    // The point at `share` (0 to 1) of the way from start to end.
    FramePoint at(double share) const {
        if (straight())
            return {-m_h + 2 * m_h * share, 0};
        const double angle = m_startAngle + share * m_sweep;
        return {m_radius * std::cos(angle), m_t + m_radius * std::sin(angle)};
    }

    // How far along the way from start to end a point's direction lies (0 to 1; beyond where it is not).
    double shareOf(FramePoint p) const {
        if (straight())
            return (p.x + m_h) / (2 * m_h);
        double turned = std::atan2(p.y - m_t, p.x) - m_startAngle;
        if (m_sweep < 0)
            turned = -turned;
        turned = std::fmod(turned + 4 * std::numbers::pi, 2 * std::numbers::pi);
        return turned / std::fabs(m_sweep);
    }

  private:
    double m_h;
    double m_bulge;
    double m_t = 0;
    double m_radius = 0;
    double m_startAngle = 0;
    double m_sweep = 0;
};

// The points of the written arc compared per replaced segment, and the replaced segments on either side
// of the nearest one that each is compared with.
constexpr int samplesPerReplacedSegment = 8;
constexpr std::size_t neighbouringSegments = 8;

// The deviation of one replaced run (its vertices from the written segment's start to its end) from the
// segment written in its place.
double runDeviation(const std::vector<PathPoint>& run, double bulge, bool proved) {
    const PathPoint& a = run.front();
    const PathPoint& b = run.back();
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (!(chord > 0) || !std::isfinite(chord))
        return 0;
    const double ux = dx / chord;
    const double uy = dy / chord;
    const double mx = a.x + dx / 2;
    const double my = a.y + dy / 2;
    std::vector<FramePoint> points;
    points.reserve(run.size());
    for (std::size_t j = 0; j < run.size(); ++j) {
        if (j == 0 || j + 1 == run.size()) {
            points.push_back({j == 0 ? -chord / 2 : chord / 2, 0});
            continue;
        }
        const double qx = run[j].x - mx;
        const double qy = run[j].y - my;
        points.push_back({qx * ux + qy * uy, qy * ux - qx * uy});
    }
    const WrittenSegment written(chord / 2, bulge);
    auto judged = [&](FramePoint p) { return proved ? written.offCircle(p) : written.distance(p); };
    double largest = 0;
    // The replaced segments against the written one: at their vertices, and where a segment comes
    // nearest the arc's centre (along a segment the distance from the centre is convex).
    for (std::size_t j = 0; j < points.size(); ++j) {
        largest = std::max(largest, judged(points[j]));
        if (j == 0 || written.straight())
            continue;
        const FramePoint p = points[j - 1];
        const FramePoint q = points[j];
        const FramePoint c = written.centre();
        const double sx = q.x - p.x;
        const double sy = q.y - p.y;
        const double dd = sx * sx + sy * sy;
        const double along = dd > 0 ? -((p.x - c.x) * sx + (p.y - c.y) * sy) / dd : 0;
        if (along > 0 && along < 1)
            largest = std::max(largest, judged({p.x + along * sx, p.y + along * sy}));
    }
    if (proved)
        return largest;
    // The written segment against the replaced ones, at points spread along it: each against the
    // replaced segments around the one whose ends' directions enclose it.
    std::vector<double> shares;
    shares.reserve(points.size());
    for (const FramePoint& p : points)
        shares.push_back(written.shareOf(p));
    shares.front() = 0;
    shares.back() = 1;
    const std::size_t segments = points.size() - 1;
    const std::size_t samples = segments * samplesPerReplacedSegment;
    std::size_t nearest = 0;
    for (std::size_t i = 0; i <= samples; ++i) {
        const double share = static_cast<double>(i) / static_cast<double>(samples);
        while (nearest + 1 < segments && shares[nearest + 1] < share)
            ++nearest;
        const FramePoint s = written.at(share);
        double closest = HUGE_VAL;
        const std::size_t from = nearest > neighbouringSegments ? nearest - neighbouringSegments : 0;
        const std::size_t to = std::min(segments, nearest + neighbouringSegments + 1);
        for (std::size_t j = from; j < to; ++j)
            closest = std::min(closest, distanceToSegment(s, points[j], points[j + 1]));
        largest = std::max(largest, closest);
    }
    return largest;
}

} // namespace

WrittenDeviation writtenDeviation(std::string_view inputBytes, std::string_view outputBytes, bool proved) {
    const PathDrawing before = readPaths(inputBytes);
    const PathDrawing after = readPaths(outputBytes);
    WrittenDeviation deviation;
    std::vector<PathPoint> run;
    const std::size_t paired = std::min(before.polylines.size(), after.polylines.size());
    for (std::size_t i = 0; i < paired; ++i) {
        const PathPolyline& in = before.polylines[i];
        const PathPolyline& kept = after.polylines[i];
        if (!in.read || !kept.read || kept.count < 2)
            continue;
        const PathPoint* input = &before.points[in.first];
        const PathPoint* output = &after.points[kept.first];
        const std::vector<std::size_t> places = keptPlaces(input, in.count, output, kept.count);
        if (places.empty())
            continue;
        // A written segment replaced a run when vertices between its ends were left out, or when its
        // bulge is not the input's.
        auto judge = [&](std::size_t k, bool skipped, std::size_t from, std::size_t to) {
            if (!skipped && output[k].bulge == input[places[k]].bulge)
                return;
            run.clear();
            for (std::size_t j = from;; j = j + 1 == in.count ? 0 : j + 1) {
                run.push_back(input[j]);
                if (j == to)
                    break;
            }
            if (run.size() < 2)
                return;
            ++(output[k].bulge == 0 ? deviation.straightRuns : deviation.arcs);
            const double judged = runDeviation(run, output[k].bulge, proved);
            if (std::isfinite(judged))
                deviation.largest = std::max(deviation.largest, judged);
        };
        for (std::size_t k = 0; k + 1 < kept.count; ++k)
            judge(k, places[k + 1] > places[k] + 1, places[k], places[k + 1]);
        if (kept.closed) {
            const std::size_t k = kept.count - 1;
            judge(k, places[k] + 1 < in.count || places[0] > 0, places[k], places[0]);
        }
    }
    return deviation;
}

} // namespace ostrelo
