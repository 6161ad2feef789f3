// SPDX-License-Identifier: Apache-2.0
// An independent judge of arcs written for a curve: the curve evaluated densely by de Boor's algorithm
// (none of the conversion's Bézier code), the path's arcs by their own geometry, both ways.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ostrelo::testing {

struct Point {
    double x = 0, y = 0;
};

// The point at u of the NURBS of degree p over `knots` (control points and weights).
inline Point deBoor(int p,
                    const std::vector<double>& knots,
                    const std::vector<Point>& points,
                    const std::vector<double>& weights,
                    double u) {
    const std::size_t n = points.size();
    std::size_t span = static_cast<std::size_t>(p);
    while (span + 1 < n && knots[span + 1] <= u)
        ++span;
    struct H {
        double x, y, w;
    };
    std::array<H, 16> d{};
    for (int j = 0; j <= p; ++j) {
        const std::size_t k = span - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
        const double w = weights.empty() ? 1.0 : weights[k];
        d[static_cast<std::size_t>(j)] = {points[k].x * w, points[k].y * w, w};
    }
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const std::size_t k = span - static_cast<std::size_t>(p) + static_cast<std::size_t>(j);
            const double a = (u - knots[k]) / (knots[k + static_cast<std::size_t>(p + 1 - r)] - knots[k]);
            H& e = d[static_cast<std::size_t>(j)];
            const H& f = d[static_cast<std::size_t>(j - 1)];
            e = {(1 - a) * f.x + a * e.x, (1 - a) * f.y + a * e.y, (1 - a) * f.w + a * e.w};
        }
    const H& h = d[static_cast<std::size_t>(p)];
    return {h.x / h.w, h.y / h.w};
}

struct WrittenSegment {
    Point a, b;
    double bulge;
};

inline double distanceToSegment(Point p, const WrittenSegment& s) {
    const double ends = std::min(std::hypot(p.x - s.a.x, p.y - s.a.y), std::hypot(p.x - s.b.x, p.y - s.b.y));
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, length = std::hypot(dx, dy);
    if (length == 0)
        return ends;
    if (s.bulge == 0) {
        const double along = ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length;
        if (along < 0 || along > length)
            return ends;
        return std::abs((p.x - s.a.x) * dy - (p.y - s.a.y) * dx) / length;
    }
    const double b = s.bulge;
    const double offset = length / 2 * (1 - b * b) / (2 * b);
    const double cx = (s.a.x + s.b.x) / 2 - dy / length * offset;
    const double cy = (s.a.y + s.b.y) / 2 + dx / length * offset;
    const double r = length * (1 + b * b) / (4 * std::abs(b));
    const double sweep = 4 * std::atan(b);
    const double start = std::atan2(s.a.y - cy, s.a.x - cx);
    double along = (std::atan2(p.y - cy, p.x - cx) - start) * (sweep > 0 ? 1 : -1);
    const double twoPi = 2 * std::acos(-1.0);
    along = std::fmod(std::fmod(along, twoPi) + twoPi, twoPi);
    if (along > std::abs(sweep))
        return ends;
    return std::abs(std::hypot(p.x - cx, p.y - cy) - r);
}

inline std::vector<Point> segmentPoints(const WrittenSegment& s, int count) {
    std::vector<Point> points;
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, length = std::hypot(dx, dy);
    for (int k = 0; k <= count; ++k) {
        const double t = static_cast<double>(k) / count;
        if (s.bulge == 0 || length == 0) {
            points.push_back({s.a.x + dx * t, s.a.y + dy * t});
            continue;
        }
        const double b = s.bulge;
        const double offset = length / 2 * (1 - b * b) / (2 * b);
        const double cx = (s.a.x + s.b.x) / 2 - dy / length * offset;
        const double cy = (s.a.y + s.b.y) / 2 + dx / length * offset;
        const double r = length * (1 + b * b) / (4 * std::abs(b));
        const double angle = std::atan2(s.a.y - cy, s.a.x - cx) + 4 * std::atan(b) * t;
        points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    return points;
}

inline double distanceToPolyline(Point p, const std::vector<Point>& line) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        best = std::min(best, distanceToSegment(p, {line[k], line[k + 1], 0}));
    return best;
}

// The largest distance of a curve point to the written segments.
inline double curveToPath(const std::vector<Point>& curve, const std::vector<WrittenSegment>& segments) {
    double worst = 0;
    for (const Point& p : curve) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const WrittenSegment& s : segments)
            nearest = std::min(nearest, distanceToSegment(p, s));
        worst = std::max(worst, nearest);
    }
    return worst;
}

// The largest distance of a point of the written segments to the curve (its dense chords).
inline double pathToCurve(const std::vector<Point>& curve,
                          const std::vector<WrittenSegment>& segments,
                          int pointsPerSegment = 40) {
    double worst = 0;
    for (const WrittenSegment& s : segments)
        for (const Point& p : segmentPoints(s, pointsPerSegment))
            worst = std::max(worst, distanceToPolyline(p, curve));
    return worst;
}

// The distance of p to the curve `at` (a function of the parameter) sampled as `dense` at `params`: the
// nearest samples' neighbourhoods searched for the nearest curve point (golden section), so that the
// distance is one to a point on the curve, never to a chord.
template <class Curve> class CurveDistance {
  public:
    CurveDistance(Curve at, std::vector<double> params) : m_at(std::move(at)), m_params(std::move(params)) {
        for (double u : m_params)
            m_dense.push_back(m_at(u));
        for (std::size_t k = 0; k < m_dense.size(); ++k) {
            m_byX.push_back(k);
            if (k > 0)
                m_spacing = std::max(m_spacing, gap(m_dense[k], m_dense[k - 1]));
        }
        std::sort(m_byX.begin(), m_byX.end(), [&](std::size_t a, std::size_t b) {
            return m_dense[a].x < m_dense[b].x;
        });
    }
    const std::vector<Point>& dense() const { return m_dense; }

    // The distance of p to a point of the curve near it: the nearest sample, then golden-section searches
    // beside every sample close enough to lie beside the nearest curve point (on any branch that passes
    // by), so that it is a distance to the curve itself, never to a chord.
    // Stops at a sample within `enough`, which bounds the distance from above.
    double operator()(Point p, double enough = 0) const {
        auto first = std::lower_bound(
            m_byX.begin(), m_byX.end(), p.x, [&](std::size_t k, double x) { return m_dense[k].x < x; });
        double best = std::numeric_limits<double>::infinity();
        std::vector<std::size_t> near;
        auto scan = [&](auto from, auto to, int direction) {
            for (auto it = from; it != to; it += direction) {
                const Point& q = m_dense[*it];
                if (std::abs(q.x - p.x) > best + 2 * m_spacing)
                    break;
                const double d = gap(p, q);
                best = std::min(best, d);
                if (d <= best + 2 * m_spacing)
                    near.push_back(*it);
            }
        };
        scan(first, m_byX.end(), 1);
        if (first != m_byX.begin())
            scan(std::make_reverse_iterator(first), m_byX.rend(), 1);
        if (best <= enough)
            return best;
        auto distance = [&](double u) { return gap(p, m_at(u)); };
        const double nearestSample = best;
        for (std::size_t k : near) {
            for (std::size_t j : {k > 0 ? k - 1 : k, k}) {
                if (j + 1 >= m_dense.size())
                    continue;
                // The nearest curve point lies in an interval whose ends are within its length of it.
                const double length = gap(m_dense[j], m_dense[j + 1]);
                if (std::min(gap(p, m_dense[j]), gap(p, m_dense[j + 1])) > nearestSample + length)
                    continue;
                double lo = m_params[j], hi = m_params[j + 1];
                for (int step = 0; step < 24; ++step) {
                    const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
                    if (distance(m1) < distance(m2))
                        hi = m2;
                    else
                        lo = m1;
                }
                best = std::min(best, distance((lo + hi) / 2));
            }
        }
        return best;
    }

  private:
    static double gap(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
    Curve m_at;
    std::vector<double> m_params;
    std::vector<Point> m_dense;
    std::vector<std::size_t> m_byX;
    double m_spacing = 0;
};

// The largest distance both ways between the curve and the written segments: every dense sample of the
// curve to the segments, and points of every segment to the curve itself (or a bound of it from above
// where that is below `enough`).
template <class Curve>
double twoSidedDeviation(Curve at,
                         std::vector<double> params,
                         const std::vector<WrittenSegment>& segments,
                         int pointsPerSegment = 40,
                         double enough = 0) {
    const CurveDistance<Curve> toCurve(std::move(at), std::move(params));
    double worst = curveToPath(toCurve.dense(), segments);
    for (const WrittenSegment& s : segments)
        for (const Point& p : segmentPoints(s, pointsPerSegment))
            worst = std::max(worst, toCurve(p, enough));
    return worst;
}

} // namespace ostrelo::testing
