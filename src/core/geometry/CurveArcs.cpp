// SPDX-License-Identifier: Apache-2.0
// The arc fitter for curves and the proof behind every segment it writes.
//
// The proof. A segment S (an arc with centre c and radius r > T, or a line) replaces the curve C on
// [ua, ub]. The curve's part is cut into rational Bézier parts with positive weights, each of which lies
// in the convex hull H of its control points. A part passes when its hull
//  (a) lies in the annulus r − T ≤ |p − c| ≤ r + T (the largest |P − c| over the control points bounds
//      it from outside, since |p − c| is convex; the smallest projection (P − c)·u on the direction u
//      to the part bounds it from inside; or, tighter, the Bernstein coefficients of
//      w(t)²(|p(t) − c|² − ρ²), see RadialBound), the hull in a half-plane through c (every control
//      point's projection on u positive) and within the arc's angular sector (every control point on
//      the sector's side of both end rays; an arc over a half turn is judged as its two halves); or the
//      same in the annulus narrowed by m = T/4 and the sector widened at each end by an angle
//      δ ≤ 0.9 m/r: a point beyond an end E by an angle below δ lies within |ρ − r| + rδ < T of E
//      (radially to the circle, then along it); or
//  (b) lies within T of an end of S (or of the midpoint of an arc over a half turn): the largest
//      distance of a control point to that point bounds the hull's.
// For a line, (a) reads: within T of the line and between the perpendiculars at its ends. Parts that
// pass neither way are halved, down to a depth; a curve point farther than T from S fails at once, and
// so does a part that does not start where the one before ended (a curve that jumps).
//
// Curve to segment: a point in a part of kind (a) is within T of the arc point on its ray (or of the
// end it lies beyond); one of kind
// (b) within T of an end of S. Segment to curve: each part lies in a half-plane through c (kind (a):
// its hull's projection on u is positive; kind (b): a disc of radius T < r about a point of the
// circle), so its angle about c changes by the principal angle between its ends, and the sum over the
// parts, in order, follows the curve's angle continuously. Every angle between the smallest and the
// largest reached is then taken by some curve point, which is within T of the arc point at that angle
// (|p − c| lies within T of r). Only the arc's slivers beyond the reached angles remain; a sliver of
// angle δ at an end E is within rδ + |E − C| of the curve's end point C there. For a line, the
// projection on the line takes the place of the angle. Every comparison is made against T less a
// rounding allowance of 1e-12 of the coordinates' size, which covers the floating-point error of the
// computed distances.
#include "geometry/CurveArcs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace ostrelo {

namespace {

constexpr double pi = 3.14159265358979323846;
// Halvings of one piece before a part counts as unprovable: 2^-30 of a piece.
constexpr int maxProofDepth = 30;
// Bulges below this are written as lines; above this an arc is more than 336 degrees.
constexpr double smallestBulge = 1e-8;
constexpr double largestBulge = 10;
// The part of the tolerance that a curve part beyond an arc's end may use along the circle.
constexpr double endMargin = 0.25;

PlanePoint minus(PlanePoint a, PlanePoint b) {
    return {a.x - b.x, a.y - b.y};
}
double dot(PlanePoint a, PlanePoint b) {
    return a.x * b.x + a.y * b.y;
}
double cross(PlanePoint a, PlanePoint b) {
    return a.x * b.y - a.y * b.x;
}
// Coordinates are held below 1e100 (SegmentProof::usable), so the squares cannot overflow.
double norm(PlanePoint a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
double distance(PlanePoint a, PlanePoint b) {
    return norm(minus(a, b));
}

// A part of a piece during the proof: its points held in place, without an allocation per halving.
struct SmallPiece {
    std::array<WeightedPoint, maxSplineDegree + 1> points;
    std::size_t count = 0;
};

void halveSmall(const SmallPiece& piece, SmallPiece& first, SmallPiece& second) {
    const std::size_t n = piece.count;
    first.count = second.count = n;
    second.points = piece.points;
    for (std::size_t level = 0; level < n; ++level) {
        first.points[level] = second.points[0];
        for (std::size_t j = 0; j + level + 1 < n; ++j) {
            const WeightedPoint& a = second.points[j];
            const WeightedPoint& b = second.points[j + 1];
            second.points[j] = {(a.wx + b.wx) / 2, (a.wy + b.wy) / 2, (a.w + b.w) / 2};
        }
    }
}

// The binomial coefficients up to the largest degree, exact in doubles.
constexpr std::array<std::array<double, maxSplineDegree + 1>, maxSplineDegree + 1> binomials = [] {
    std::array<std::array<double, maxSplineDegree + 1>, maxSplineDegree + 1> c{};
    for (std::size_t n = 0; n <= maxSplineDegree; ++n) {
        c[n][0] = 1;
        for (std::size_t k = 1; k <= n; ++k)
            c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0.0);
    }
    return c;
}();

// The squared distance of a part to a centre c, as a polynomial of twice the degree: with d_i = w_i (P_i −
// c), w(t)² (|p(t) − c|² − ρ²) has the Bernstein coefficients
//     Σ_{i+j=k} C(n,i) C(n,j) (d_i·d_j − ρ² w_i w_j)   (each divided by C(2n,k) > 0, which keeps its sign),
// and a polynomial lies between its least and greatest Bernstein coefficient. Unlike the control
// points' largest distance, this bound does not grow with the part's length along the circle, so a
// part that follows the circle passes without being halved down to the width of the tolerance.
struct RadialBound {
    std::array<double, 2 * maxSplineDegree + 1> squares{}, weights{}, sizes{};
    std::size_t count = 0;

    RadialBound(const SmallPiece& piece, PlanePoint center) {
        const std::size_t n = piece.count - 1;
        std::array<PlanePoint, maxSplineDegree + 1> d;
        for (std::size_t i = 0; i <= n; ++i) {
            const WeightedPoint& q = piece.points[i];
            d[i] = {q.wx - center.x * q.w, q.wy - center.y * q.w};
        }
        count = 2 * n + 1;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t first = k > n ? k - n : 0, last = std::min(k, n);
            for (std::size_t i = first; i <= last; ++i) {
                const std::size_t j = k - i;
                const double lambda = binomials[n][i] * binomials[n][j];
                const double square = lambda * (d[i].x * d[j].x + d[i].y * d[j].y);
                squares[k] += square;
                weights[k] += lambda * piece.points[i].w * piece.points[j].w;
                sizes[k] += std::abs(square);
            }
        }
    }

    // Whether every point of the part lies between the radii. A coefficient sums at most 16 products,
    // so its rounding stays below 1e-14 of the sum of its terms' sizes, which every comparison keeps
    // as a margin.
    bool between(double inner, double outer) const {
        const double in = inner * inner, out = outer * outer;
        for (std::size_t k = 0; k < count; ++k) {
            const double margin = 1e-14 * (sizes[k] + out * weights[k]);
            if (squares[k] - out * weights[k] + margin > 0 || squares[k] - in * weights[k] - margin < 0)
                return false;
        }
        return true;
    }
};

// The segment being proved, with its circle.
class SegmentProof {
  public:
    SegmentProof(PlanePoint from, PlanePoint to, double bulge, double maxDeviation) : m_a(from), m_b(to) {
        const PlanePoint d = minus(to, from);
        m_length = norm(d);
        double size = std::max({std::abs(from.x), std::abs(from.y), std::abs(to.x), std::abs(to.y), 1.0});
        m_isArc = bulge != 0 && m_length > 0;
        if (m_isArc) {
            m_side = bulge > 0 ? 1.0 : -1.0;
            m_sweep = 4 * std::atan(std::abs(bulge));
            m_radius = m_length * (1 + bulge * bulge) / (4 * std::abs(bulge));
            const PlanePoint left{-d.y / m_length, d.x / m_length};
            const PlanePoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
            const double offset = m_length / 2 * (1 - bulge * bulge) / (2 * bulge);
            m_center = {mid.x + left.x * offset, mid.y + left.y * offset};
            const double sagitta = m_length / 2 * bulge;
            m_middle = {mid.x - left.x * sagitta, mid.y - left.y * sagitta};
            size = std::max({size, std::abs(m_center.x), std::abs(m_center.y), m_radius});
            // The sector widened at both ends by the angle along which the circle runs a margin of
            // the tolerance (at most 0.1 rad); see judge.
            const double widen = std::min(0.9 * endMargin * maxDeviation / m_radius, 0.1);
            auto turned = [&](PlanePoint v, double angle) {
                const double c = std::cos(angle), s = std::sin(angle);
                return PlanePoint{v.x * c - v.y * s, v.x * s + v.y * c};
            };
            m_wideStart = turned(minus(from, m_center), -m_side * widen);
            m_wideEnd = turned(minus(to, m_center), m_side * widen);
            m_wideSweep = m_sweep + 2 * widen;
        } else if (m_length > 0) {
            m_direction = {d.x / m_length, d.y / m_length};
        }
        m_inside = maxDeviation - 1e-12 * size;
        m_usable = m_inside > 0 && size < 1e100 && (!m_isArc || m_radius > maxDeviation);
        m_outside = maxDeviation + 1e-12 * size;
        m_narrow = m_inside - endMargin * maxDeviation;
        m_joinGap = 1e-13 * size;
    }

    bool usable() const { return m_usable; }

    // The parts of the curve, in order.
    bool take(const BezierPiece& piece) {
        // A curve that jumps (a knot repeated more often than the degree) follows no path: the angle
        // summed over the parts holds only where each part starts where the one before ended, which
        // the pieces' shared points do but for their rounding.
        if (m_started && distance(piece.points.front().point(), m_previous) > m_joinGap)
            return false;
        if (!m_started) {
            m_started = true;
            m_first = piece.points.front().point();
            m_previous = m_first;
            const double start = reached(m_first, true);
            m_low = m_high = start;
        }
        SmallPiece small;
        small.count = std::min(piece.points.size(), small.points.size());
        std::copy_n(piece.points.begin(), small.count, small.points.begin());
        return prove(small, 0);
    }

    // Whether the segment's slivers beyond what the curve reached are within the tolerance.
    bool finish() const {
        if (!m_started)
            return false;
        const PlanePoint last = m_previous;
        if (!m_isArc && m_length == 0)
            return distance(m_a, m_first) <= m_inside;
        const double scale = m_isArc ? m_radius : 1.0;
        const double total = m_isArc ? m_sweep : m_length;
        if (m_low > 0 && scale * m_low + distance(m_a, m_first) > m_inside)
            return false;
        if (m_high < total && scale * (total - m_high) + distance(m_b, last) > m_inside)
            return false;
        return true;
    }

  private:
    enum class Verdict { Pass, Fail, Split };

    // Where p lies along the segment: its angle from the start (in the arc's direction) or its
    // projection. For the first point the angle is measured from the start; later ones add the
    // principal angle from the point before.
    double reached(PlanePoint p, bool first) {
        if (!m_isArc)
            return m_length > 0 ? dot(minus(p, m_a), m_direction) : 0.0;
        const PlanePoint from = first ? minus(m_a, m_center) : minus(m_previous, m_center);
        const PlanePoint to = minus(p, m_center);
        const double turn = m_side * std::atan2(cross(from, to), dot(from, to));
        m_angle = first ? turn : m_angle + turn;
        return m_angle;
    }

    double distanceToSegment(PlanePoint p) const {
        if (m_isArc) {
            const PlanePoint v = minus(p, m_center);
            if (inSector(v, m_a, m_b, m_sweep))
                return std::abs(norm(v) - m_radius);
        } else if (m_length > 0) {
            const double along = dot(minus(p, m_a), m_direction);
            if (along >= 0 && along <= m_length)
                return std::abs(cross(m_direction, minus(p, m_a)));
        }
        return std::min(distance(p, m_a), distance(p, m_b));
    }

    // Whether v (from the centre) lies in the sector from a to b of the given sweep (at most a half turn).
    bool inHalfSector(PlanePoint v, PlanePoint a, PlanePoint b) const {
        return inHalfSectorRays(v, minus(a, m_center), minus(b, m_center));
    }
    // The same with the sector's end rays from the centre.
    bool inHalfSectorRays(PlanePoint v, PlanePoint a, PlanePoint b) const {
        return m_side * cross(a, v) >= 0 && m_side * cross(v, b) >= 0;
    }
    bool inSector(PlanePoint v, PlanePoint a, PlanePoint b, double sweep) const {
        if (sweep <= pi)
            return inHalfSector(v, a, b);
        return inHalfSector(v, a, m_middle) || inHalfSector(v, m_middle, b);
    }

    Verdict judge(const SmallPiece& piece, const std::array<PlanePoint, maxSplineDegree + 1>& points) const {
        const std::span<const PlanePoint> p(points.data(), piece.count);
        if (distanceToSegment(p.front()) > m_outside || distanceToSegment(p.back()) > m_outside)
            return Verdict::Fail;
        auto allWithin = [&](PlanePoint e) {
            const double limit = m_inside * m_inside;
            for (const PlanePoint& q : p) {
                const PlanePoint d = minus(q, e);
                if (dot(d, d) > limit)
                    return false;
            }
            return true;
        };
        if (m_isArc) {
            double farthest = 0;
            for (const PlanePoint& q : p) {
                const PlanePoint v = minus(q, m_center);
                farthest = std::max(farthest, dot(v, v));
            }
            const PlanePoint ends{(p.front().x + p.back().x) / 2 - m_center.x,
                                  (p.front().y + p.back().y) / 2 - m_center.y};
            const double endsNorm = norm(ends);
            double nearest = -1;
            if (endsNorm > 0) {
                const PlanePoint u{ends.x / endsNorm, ends.y / endsNorm};
                nearest = std::numeric_limits<double>::infinity();
                for (const PlanePoint& q : p)
                    nearest = std::min(nearest, dot(minus(q, m_center), u));
            }
            // In a half-plane through the centre (the projection on u is positive), then in the annulus.
            if (nearest > 0) {
                auto hullBetween = [&](double width) {
                    return std::sqrt(farthest) <= m_radius + width && nearest >= m_radius - width;
                };
                std::optional<RadialBound> radial;
                auto annulus = [&](double width) {
                    if (hullBetween(width))
                        return true;
                    if (!radial)
                        radial.emplace(piece, m_center);
                    return radial->between(m_radius - width, m_radius + width);
                };
                auto allIn = [&](PlanePoint a, PlanePoint b) {
                    for (const PlanePoint& q : p)
                        if (!inHalfSectorRays(minus(q, m_center), a, b))
                            return false;
                    return true;
                };
                const PlanePoint start = minus(m_a, m_center), middle = minus(m_middle, m_center),
                                 end = minus(m_b, m_center);
                if (annulus(m_inside) &&
                    (m_sweep <= pi ? allIn(start, end) : allIn(start, middle) || allIn(middle, end)))
                    return Verdict::Pass;
                // A part beyond an end of the arc by an angle at which the circle runs at most
                // endMargin·T lies within T of that end when it lies in the annulus narrowed by as much:
                // radially to the circle, then along it. The curve's ends, written and read back, lie
                // a little off the arc's end rays; without this their parts were halved until they lay
                // within T of the arc's end.
                if (annulus(m_narrow) &&
                    (m_wideSweep <= pi ? allIn(m_wideStart, m_wideEnd)
                                       : allIn(m_wideStart, middle) || allIn(middle, m_wideEnd)))
                    return Verdict::Pass;
            }
            if (allWithin(m_a) || allWithin(m_b) || (m_sweep > pi && allWithin(m_middle)))
                return Verdict::Pass;
            return Verdict::Split;
        }
        if (m_length > 0) {
            bool band = true;
            for (const PlanePoint& q : p) {
                const PlanePoint v = minus(q, m_a);
                const double along = dot(v, m_direction);
                if (std::abs(cross(m_direction, v)) > m_inside || along < 0 || along > m_length) {
                    band = false;
                    break;
                }
            }
            if (band)
                return Verdict::Pass;
        }
        if (allWithin(m_a) || allWithin(m_b))
            return Verdict::Pass;
        return Verdict::Split;
    }

    bool prove(const SmallPiece& piece, int depth) {
        std::array<PlanePoint, maxSplineDegree + 1> p;
        for (std::size_t k = 0; k < piece.count; ++k)
            p[k] = piece.points[k].point();
        switch (judge(piece, p)) {
        case Verdict::Pass: {
            const PlanePoint end = p[piece.count - 1];
            const double along = reached(end, false);
            m_low = std::min(m_low, along);
            m_high = std::max(m_high, along);
            m_previous = end;
            return true;
        }
        case Verdict::Fail:
            return false;
        case Verdict::Split:
            break;
        }
        if (depth >= maxProofDepth)
            return false;
        SmallPiece first, second;
        halveSmall(piece, first, second);
        return prove(first, depth + 1) && prove(second, depth + 1);
    }

    PlanePoint m_a, m_b;
    double m_length = 0;
    bool m_isArc = false;
    double m_side = 1;
    double m_sweep = 0;
    double m_radius = 0;
    PlanePoint m_center, m_middle, m_direction;
    PlanePoint m_wideStart, m_wideEnd; // from the centre: the widened sector's end rays
    double m_wideSweep = 0;
    double m_inside = 0, m_outside = 0, m_narrow = 0, m_joinGap = 0;
    bool m_usable = false;
    bool m_started = false;
    PlanePoint m_first, m_previous;
    double m_angle = 0;
    double m_low = 0, m_high = 0;
};

// The pieces of the curve between ua and ub (ua < ub), handed to `take` in order.
template <class Take> bool forEachPart(const BezierCurve& curve, double ua, double ub, Take&& take) {
    const double end = static_cast<double>(curve.size());
    ua = std::clamp(ua, 0.0, end);
    ub = std::clamp(ub, 0.0, end);
    std::size_t k = std::min(static_cast<std::size_t>(ua), curve.size() - 1);
    for (; k < curve.size(); ++k) {
        const double lo = std::max(ua - static_cast<double>(k), 0.0);
        const double hi = std::min(ub - static_cast<double>(k), 1.0);
        if (hi <= lo) {
            if (ub <= static_cast<double>(k))
                break;
            continue;
        }
        const BezierPiece part = lo == 0 && hi == 1 ? curve[k] : subPiece(curve[k], lo, hi);
        if (!take(part))
            return false;
    }
    return true;
}

// The bulge of the arc from a to b through p: the cotangent of half the angle at p, positive when p
// lies to the right of the chord (a counter-clockwise arc). Infinite where p lies on the chord's line
// outside it.
double bulgeThrough(PlanePoint a, PlanePoint b, PlanePoint p) {
    const PlanePoint u = minus(a, p), v = minus(b, p);
    const double c = cross(u, v);
    const double s = norm(u) * norm(v) + dot(u, v);
    if (c == 0)
        return s == 0 ? 0.0 : std::numeric_limits<double>::infinity();
    // cross(u, v) < 0 puts p to the right of a→b.
    return s / std::abs(c) * (c < 0 ? 1.0 : -1.0);
}

// The largest distance of the samples to the circle of the arc from a to b with `bulge` (or its line).
double largestDeviation(PlanePoint a, PlanePoint b, double bulge, const std::vector<PlanePoint>& samples) {
    const PlanePoint d = minus(b, a);
    const double length = norm(d);
    double worst = 0;
    if (bulge == 0) {
        for (const PlanePoint& p : samples)
            worst = std::max(worst, std::abs(cross(d, minus(p, a))) / length);
        return worst;
    }
    const PlanePoint left{-d.y / length, d.x / length};
    const double offset = length / 2 * (1 - bulge * bulge) / (2 * bulge);
    const PlanePoint c{(a.x + b.x) / 2 + left.x * offset, (a.y + b.y) / 2 + left.y * offset};
    const double r = length * (1 + bulge * bulge) / (4 * std::abs(bulge));
    for (const PlanePoint& p : samples)
        worst = std::max(worst, std::abs(distance(p, c) - r));
    return worst;
}

class Fitter {
  public:
    Fitter(const BezierCurve& curve, const CurveArcSettings& settings)
        : m_curve(curve), m_settings(settings), m_tolerance(settings.maxDeviation) {}

    PlanePoint writtenPoint(double u) const {
        const PlanePoint p = evaluate(m_curve, u);
        return {m_settings.written(p.x), m_settings.written(p.y)};
    }

    // The segment from `a` (written, at ua) to `b` (written, at ub) that the proof accepts, or nothing.
    std::optional<double> segment(double ua, double ub, PlanePoint a, PlanePoint b) {
        // What the samples allowed for this range a moment ago (with the curve's point for b, which
        // its written point differs from only in its last digits) chooses again: the proof decides.
        const Choice choice =
            m_chosen && ua == m_chosenFrom && ub == m_chosenTo ? *m_chosen : choose(ua, ub, a, b);
        if (choice.line && proves(ua, ub, a, b, 0))
            return 0.0;
        if (!choice.arc)
            return std::nullopt;
        double bulge = m_settings.written(*choice.arc);
        if (std::abs(bulge) < smallestBulge || std::abs(bulge) > largestBulge)
            return std::nullopt;
        if (!proves(ua, ub, a, b, bulge))
            return std::nullopt;
        return bulge;
    }

    // Whether the samples allow a segment from a to b (points of the curve, not yet written): what the
    // search for the farthest end asks before it writes points and proves.
    bool allows(double ua, double ub, PlanePoint a, PlanePoint b) {
        m_chosen = choose(ua, ub, a, b);
        m_chosenFrom = ua;
        m_chosenTo = ub;
        return m_chosen->line || m_chosen->arc;
    }

  private:
    // A line where the samples' deviation allows one, and the arc whose samples' largest deviation is
    // least where that is within the tolerance (its bulge not yet written).
    struct Choice {
        bool line = false;
        std::optional<double> arc;
    };
    Choice choose(double ua, double ub, PlanePoint a, PlanePoint b) {
        Choice choice;
        if (!(ub > ua) || (a.x == b.x && a.y == b.y))
            return choice;
        constexpr int sampleCount = 7;
        if (ua != m_samplesFrom || ub != m_samplesTo || m_samples.empty()) {
            m_samples.clear();
            for (int k = 1; k <= sampleCount; ++k)
                m_samples.push_back(sample(ua + (ub - ua) * k / (sampleCount + 1)));
            m_samplesFrom = ua;
            m_samplesTo = ub;
        }
        choice.line = largestDeviation(a, b, 0, m_samples) <= m_tolerance;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const PlanePoint& p : m_samples) {
            const double through = bulgeThrough(a, b, p);
            lo = std::min(lo, through);
            hi = std::max(hi, through);
        }
        if (!std::isfinite(lo) || !std::isfinite(hi) || (lo < 0) != (hi < 0) || lo == 0 || hi == 0)
            return choice;
        // The bulge between the samples' whose largest deviation is least: golden-section search. With
        // m the chord's middle, h half its length and n its left normal, the circle of bulge β has its
        // centre c = m + s·n, s = h (1 − β²) / 2β, and radius r with r² = h² + s², so a sample p has
        // |p − c|² − r² = (|p − m|² − h²) − 2s n·(p − m): a sample's deviation |p − c| − r is that over
        // |p − c| + r, which is 2r but for the deviation itself. The proof decides; this only chooses.
        const PlanePoint middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double half = distance(a, b) / 2;
        const PlanePoint normal{-(b.y - a.y) / (2 * half), (b.x - a.x) / (2 * half)};
        m_powers.clear();
        for (const PlanePoint& p : m_samples) {
            const PlanePoint v = minus(p, middle);
            m_powers.push_back({dot(v, v) - half * half, dot(normal, v)});
        }
        auto cost = [&](double bulge) {
            const double offset = half * (1 - bulge * bulge) / (2 * bulge);
            double worst = 0;
            for (const PlanePoint& q : m_powers)
                worst = std::max(worst, std::abs(q.x - 2 * offset * q.y));
            return worst * std::abs(bulge) / (half * (1 + bulge * bulge));
        };
        double x0 = lo, x1 = hi;
        constexpr double golden = 0.6180339887498949;
        double m1 = x1 - golden * (x1 - x0), m2 = x0 + golden * (x1 - x0);
        double c1 = cost(m1), c2 = cost(m2);
        for (int step = 0; step < 11 && x1 - x0 > 1e-12 * std::abs(x1); ++step) {
            if (c1 <= c2) {
                x1 = m2;
                m2 = m1;
                c2 = c1;
                m1 = x1 - golden * (x1 - x0);
                c1 = cost(m1);
            } else {
                x0 = m1;
                m1 = m2;
                c1 = c2;
                m2 = x0 + golden * (x1 - x0);
                c2 = cost(m2);
            }
        }
        if ((c1 <= c2 ? c1 : c2) <= m_tolerance)
            choice.arc = c1 <= c2 ? m1 : m2;
        return choice;
    }

  public:
    // Two arcs from `a` (tangent ta) to `b` (tangent tb) that meet with one tangent, the joint where both
    // tangent lengths are equal; each proved against the part of the curve on its side of the curve
    // point nearest the joint.
    struct Biarc {
        PlanePoint joint;
        double first = 0, second = 0; // the two bulges, as written
    };
    std::optional<Biarc>
    biarc(double ua, double ub, PlanePoint a, PlanePoint ta, PlanePoint b, PlanePoint tb) {
        const PlanePoint v = minus(b, a);
        if (!(ub > ua) || (v.x == 0 && v.y == 0))
            return std::nullopt;
        const PlanePoint t{ta.x + tb.x, ta.y + tb.y};
        const double denominator = 2 * (1 - dot(ta, tb));
        double d = 0;
        if (denominator < 1e-12) {
            // Parallel tangents: the joint is the chord's midpoint when they point along it.
            const double along = dot(v, tb);
            if (!(along > 0))
                return std::nullopt;
            d = dot(v, v) / (4 * along);
        } else {
            const double vt = dot(v, t);
            d = (-vt + std::sqrt(vt * vt + denominator * dot(v, v))) / denominator;
        }
        if (!(d > 0) || !std::isfinite(d))
            return std::nullopt;
        const PlanePoint exact{(a.x + d * ta.x + b.x - d * tb.x) / 2, (a.y + d * ta.y + b.y - d * tb.y) / 2};
        Biarc arcs;
        arcs.joint = {m_settings.written(exact.x), m_settings.written(exact.y)};
        const PlanePoint j = arcs.joint;
        if ((j.x == a.x && j.y == a.y) || (j.x == b.x && j.y == b.y))
            return std::nullopt;
        auto bulgeOf = [&](double turn) {
            const double bulge = m_settings.written(std::tan(turn / 4));
            return std::abs(bulge) < smallestBulge ? 0.0 : bulge;
        };
        const PlanePoint first = minus(j, a), second = minus(b, j);
        arcs.first = bulgeOf(2 * std::atan2(cross(ta, first), dot(ta, first)));
        arcs.second = bulgeOf(2 * std::atan2(cross(second, tb), dot(second, tb)));
        if (std::abs(arcs.first) > largestBulge || std::abs(arcs.second) > largestBulge)
            return std::nullopt;
        // The curve point nearest the joint: the nearest of some samples, then a golden-section search
        // beside it. The proofs decide; this only splits the curve between them.
        constexpr int samples = 16;
        int nearest = 1;
        double best = std::numeric_limits<double>::infinity();
        for (int k = 1; k < samples; ++k) {
            const double gap = distance(evaluate(m_curve, ua + (ub - ua) * k / samples), j);
            if (gap < best) {
                best = gap;
                nearest = k;
            }
        }
        double lo = ua + (ub - ua) * (nearest - 1) / samples, hi = ua + (ub - ua) * (nearest + 1) / samples;
        for (int step = 0; step < 30; ++step) {
            const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
            if (distance(evaluate(m_curve, m1), j) < distance(evaluate(m_curve, m2), j))
                hi = m2;
            else
                lo = m1;
        }
        const double uj = (lo + hi) / 2;
        if (!proves(ua, uj, a, j, arcs.first) || !proves(uj, ub, j, b, arcs.second))
            return std::nullopt;
        return arcs;
    }

    bool proves(double ua, double ub, PlanePoint a, PlanePoint b, double bulge) {
        SegmentProof proof(a, b, bulge, m_tolerance);
        if (!proof.usable())
            return false;
        if (!forEachPart(m_curve, ua, ub, [&](const BezierPiece& part) { return proof.take(part); }))
            return false;
        return proof.finish();
    }

  private:
    const BezierCurve& m_curve;
    const CurveArcSettings& m_settings;
    double m_tolerance;
    // The curve point at u for choosing a bulge (not for writing): cubics and lower by Horner's rule
    // on their power form, made once per piece, higher degrees by de Casteljau.
    PlanePoint sample(double u) {
        const double end = static_cast<double>(m_curve.size());
        u = std::clamp(u, 0.0, end);
        const std::size_t k = std::min(static_cast<std::size_t>(u), m_curve.size() - 1);
        const double t = u - static_cast<double>(k);
        const BezierPiece& piece = m_curve[k];
        const std::size_t n = piece.points.size();
        if (n > 4)
            return evaluate(piece, t);
        if (m_power.empty())
            m_power.resize(m_curve.size());
        std::array<WeightedPoint, 4>& c = m_power[k].coefficients;
        if (!m_power[k].made) {
            // c_j = C(n−1, j) Σ_i (−1)^(j−i) C(j, i) P_i
            for (std::size_t j = 0; j < n; ++j) {
                WeightedPoint sum{0, 0, 0};
                for (std::size_t i = 0; i <= j; ++i) {
                    const double f = ((j - i) % 2 == 0 ? 1.0 : -1.0) * binomials[j][i];
                    sum = {sum.wx + f * piece.points[i].wx,
                           sum.wy + f * piece.points[i].wy,
                           sum.w + f * piece.points[i].w};
                }
                const double g = binomials[n - 1][j];
                c[j] = {sum.wx * g, sum.wy * g, sum.w * g};
            }
            m_power[k].made = true;
        }
        WeightedPoint v = c[n - 1];
        for (std::size_t j = n - 1; j-- > 0;)
            v = {v.wx * t + c[j].wx, v.wy * t + c[j].wy, v.w * t + c[j].w};
        return v.point();
    }

    struct PowerForm {
        std::array<WeightedPoint, 4> coefficients;
        bool made = false;
    };
    std::optional<Choice> m_chosen; // what allows last found, for the range from m_chosenFrom to m_chosenTo
    double m_chosenFrom = 0, m_chosenTo = 0;
    std::vector<PowerForm> m_power;
    std::vector<PlanePoint> m_samples;
    double m_samplesFrom = 0, m_samplesTo = 0; // the range the samples are of
    std::vector<PlanePoint> m_powers;          // per sample: |p − m|² − h² and n·(p − m)
};

} // namespace

bool segmentFollowsCurve(const BezierCurve& curve,
                         double ua,
                         double ub,
                         PlanePoint from,
                         PlanePoint to,
                         double bulge,
                         double maxDeviation) {
    if (curve.empty() || !(ub > ua))
        return false;
    SegmentProof proof(from, to, bulge, maxDeviation);
    if (!proof.usable())
        return false;
    if (!forEachPart(curve, ua, ub, [&](const BezierPiece& part) { return proof.take(part); }))
        return false;
    return proof.finish();
}

std::vector<double> breakpointCandidates(const BezierCurve& curve, double maxDeviation) {
    std::vector<double> candidates;
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const BezierPiece& piece = curve[k];
        // The lines that flattening to the tolerance would take (from the largest second difference of
        // the control points); an arc spans several of them, so steps of half a line are fine enough.
        double second = 0;
        std::vector<PlanePoint> p;
        for (const WeightedPoint& point : piece.points)
            p.push_back(point.point());
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            second = std::max(
                second, norm({p[i - 1].x - 2 * p[i].x + p[i + 1].x, p[i - 1].y - 2 * p[i].y + p[i + 1].y}));
        const double n = piece.degree();
        const double lines = std::sqrt(n * (n - 1) * second / (8 * std::max(maxDeviation, 1e-300)));
        const double steps = std::clamp(std::ceil(2 * lines), 4.0, 1024.0);
        const int count = std::isfinite(steps) ? static_cast<int>(steps) : 4;
        for (int j = 0; j < count; ++j)
            candidates.push_back(static_cast<double>(k) + static_cast<double>(j) / count);
    }
    candidates.push_back(static_cast<double>(curve.size()));
    return candidates;
}

namespace {

PlanePoint unit(PlanePoint v) {
    const double n = norm(v);
    return n > 0 ? PlanePoint{v.x / n, v.y / n} : PlanePoint{0, 0};
}

// The curve's direction at u, coming from before it (fromBefore) or going on after it: the first
// control point that differs from the end one, of the part of the piece on that side.
PlanePoint tangentAt(const BezierCurve& curve, double u, bool fromBefore) {
    const double end = static_cast<double>(curve.size());
    std::size_t k = std::min(static_cast<std::size_t>(std::clamp(u, 0.0, end)), curve.size() - 1);
    double t = u - static_cast<double>(k);
    if (fromBefore && t == 0 && k > 0) {
        --k;
        t = 1;
    }
    if (!fromBefore && t == 1 && k + 1 < curve.size()) {
        ++k;
        t = 0;
    }
    const BezierPiece part =
        fromBefore ? subPiece(curve[k], 0, std::max(t, 1e-300)) : subPiece(curve[k], t, 1);
    const std::size_t n = part.points.size();
    for (std::size_t j = 1; j < n; ++j) {
        const PlanePoint d = fromBefore ? minus(part.points[n - 1].point(), part.points[n - 1 - j].point())
                                        : minus(part.points[j].point(), part.points[0].point());
        if (d.x != 0 || d.y != 0)
            return unit(d);
    }
    return {0, 0};
}

// The tangents a biarc path uses at a breakpoint: one for both sides where the curve turns there by no
// more than the corner angle (their bisector), the curve's own on each side at a corner.
struct BreakTangents {
    PlanePoint before, after;
};

BreakTangents breakTangents(PlanePoint before, PlanePoint after, double cornerDegrees) {
    const double turn = std::atan2(cross(before, after), dot(before, after));
    if (std::abs(turn) * 180 / pi > cornerDegrees || (before.x == 0 && before.y == 0) ||
        (after.x == 0 && after.y == 0))
        return {before, after};
    const PlanePoint both = unit({before.x + after.x, before.y + after.y});
    return {both, both};
}

// Biarcs from breakpoint to breakpoint, as far as each reaches (doubling, then halving back).
std::optional<ArcPath> fitBiarcs(const BezierCurve& curve, bool closed, const CurveArcSettings& settings) {
    Fitter fitter(curve, settings);
    const std::vector<double> candidates = breakpointCandidates(curve, settings.maxDeviation);
    const std::size_t last = candidates.size() - 1;
    const double end = candidates[last];
    std::vector<BreakTangents> tangents(candidates.size());
    for (std::size_t j = 0; j <= last; ++j) {
        const double u = candidates[j];
        const PlanePoint before =
            j == 0 ? (closed ? tangentAt(curve, end, true) : PlanePoint{}) : tangentAt(curve, u, true);
        const PlanePoint after =
            j == last ? (closed ? tangentAt(curve, 0, false) : PlanePoint{}) : tangentAt(curve, u, false);
        tangents[j] = breakTangents(before.x == 0 && before.y == 0 ? after : before,
                                    after.x == 0 && after.y == 0 ? before : after,
                                    settings.cornerDegrees);
    }
    if (closed) // the path's end meets its start with the start's tangents
        tangents[last].before = tangents[0].before;
    std::vector<PlanePoint> written(candidates.size());
    for (std::size_t j = 0; j <= last; ++j)
        written[j] = closed && j == last ? written[0] : fitter.writtenPoint(candidates[j]);
    ArcPath path;
    path.closed = closed;
    path.vertices.push_back({written[0].x, written[0].y, 0});
    std::size_t i = 0;
    while (i < last) {
        auto attempt = [&](std::size_t j) {
            return fitter.biarc(
                candidates[i], candidates[j], written[i], tangents[i].after, written[j], tangents[j].before);
        };
        std::size_t good = 0, bad = 0, step = 1;
        std::optional<Fitter::Biarc> best;
        for (;;) {
            const std::size_t j = std::min(i + step, last);
            if (std::optional<Fitter::Biarc> arcs = attempt(j)) {
                good = j;
                best = arcs;
                if (j == last)
                    break;
                step *= 2;
            } else {
                bad = j;
                break;
            }
        }
        if (good == 0)
            return std::nullopt; // not even to the next breakpoint: no tangent-continuous proof here
        if (bad != 0) {
            std::size_t lo = good, hi = bad;
            while (hi - lo > 1) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (std::optional<Fitter::Biarc> arcs = attempt(mid)) {
                    lo = mid;
                    best = arcs;
                } else {
                    hi = mid;
                }
            }
            good = lo;
        }
        path.vertices.back().bulge = best->first;
        path.vertices.push_back({best->joint.x, best->joint.y, best->second});
        path.vertices.push_back({written[good].x, written[good].y, 0});
        (best->first == 0 ? path.lines : path.arcs) += 1;
        (best->second == 0 ? path.lines : path.arcs) += 1;
        i = good;
    }
    if (closed)
        path.vertices.pop_back();
    return path;
}

} // namespace

std::optional<ArcPath> fitArcs(const BezierCurve& curve, bool closed, const CurveArcSettings& settings) {
    if (curve.empty() || !(settings.maxDeviation > 0))
        return std::nullopt;
    if (settings.smooth)
        return fitBiarcs(curve, closed, settings);
    Fitter fitter(curve, settings);
    const std::vector<double> candidates = breakpointCandidates(curve, settings.maxDeviation);
    const std::size_t last = candidates.size() - 1;
    ArcPath path;
    path.closed = closed;
    const PlanePoint first = fitter.writtenPoint(0);
    // Each candidate's written point, once: writing a number and reading it back costs more than
    // evaluating the curve.
    std::vector<PlanePoint> written(candidates.size());
    std::vector<bool> known(candidates.size(), false);
    auto endAt = [&](std::size_t j) {
        if (closed && j == last)
            return first;
        if (!known[j]) {
            written[j] = fitter.writtenPoint(candidates[j]);
            known[j] = true;
        }
        return written[j];
    };
    double ua = 0;
    PlanePoint a = first;
    std::size_t i = 0;     // the last candidate at or before ua
    std::size_t reach = 1; // the candidates the segment before spanned
    path.vertices.push_back({a.x, a.y, 0});
    while (ua < candidates[last]) {
        // The farthest candidate that a proved segment reaches. First the farthest that the samples
        // allow, from the curve's own points (no number written, nothing proved): as far as the
        // segment before reached, then on (or back) by steps of 1, 2, 4, … until the answer changes,
        // then halving between. Then the written segment is proved there, and where the proof refuses,
        // closer by the same steps. Neighbouring segments of a curve span about as many candidates,
        // and most segments that the samples allow are proved, so most ends are proved once.
        auto searchBack = [](std::size_t from, std::size_t floor, auto&& test) {
            // The farthest j in (floor, from) for which test holds, test(from) being false; floor if none.
            std::size_t good = floor, bad = from;
            for (std::size_t step = 1; bad > floor + 1; step *= 2) {
                const std::size_t j = bad - std::min(step, bad - floor - 1);
                if (test(j)) {
                    good = j;
                    break;
                }
                bad = j;
            }
            while (good != floor && bad - good > 1) {
                const std::size_t mid = good + (bad - good) / 2;
                (test(mid) ? good : bad) = mid;
            }
            return good;
        };
        auto allowed = [&](std::size_t j) {
            const PlanePoint end = closed && j == last ? first : evaluate(curve, candidates[j]);
            return fitter.allows(ua, candidates[j], a, end);
        };
        std::size_t reachable = std::min(i + std::max<std::size_t>(reach, 1), last);
        if (allowed(reachable)) {
            std::size_t bad = 0;
            for (std::size_t step = 1; reachable < last; step *= 2) {
                const std::size_t j = std::min(reachable + step, last);
                if (!allowed(j)) {
                    bad = j;
                    break;
                }
                reachable = j;
            }
            while (bad != 0 && bad - reachable > 1) {
                const std::size_t mid = reachable + (bad - reachable) / 2;
                (allowed(mid) ? reachable : bad) = mid;
            }
        } else {
            reachable = searchBack(reachable, i, allowed);
        }
        std::size_t good = i; // i itself stands for "none yet"
        double goodBulge = 0;
        if (reachable != i) {
            std::optional<double> bulge = fitter.segment(ua, candidates[reachable], a, endAt(reachable));
            if (bulge) {
                good = reachable;
                goodBulge = *bulge;
            } else {
                good = searchBack(reachable, i, [&](std::size_t j) {
                    bulge = fitter.segment(ua, candidates[j], a, endAt(j));
                    if (bulge)
                        goodBulge = *bulge;
                    return bulge.has_value();
                });
            }
        }
        if (good == i)
            good = 0;
        reach = good != 0 ? good - i : 1;
        double ub = 0;
        PlanePoint b;
        if (good != 0) {
            ub = candidates[good];
            b = endAt(good);
            i = good;
        } else {
            // Not even the next candidate: halve the step until a segment is proved.
            const double target = candidates[std::min(i + 1, last)];
            double h = target - ua;
            std::optional<double> bulge;
            for (int halving = 0; halving < 30 && !bulge; ++halving) {
                ub = ua + h;
                b = ub >= target && closed && target == candidates[last] ? first : fitter.writtenPoint(ub);
                bulge = fitter.segment(ua, ub, a, b);
                h /= 2;
            }
            if (!bulge)
                return std::nullopt;
            goodBulge = *bulge;
            if (ub >= target)
                i = std::min(i + 1, last);
        }
        path.vertices.back().bulge = goodBulge;
        (goodBulge == 0 ? path.lines : path.arcs) += 1;
        ua = ub;
        a = b;
        path.vertices.push_back({b.x, b.y, 0});
    }
    if (closed)
        path.vertices.pop_back(); // the first vertex again
    return path;
}

std::optional<std::int64_t>
fewestSegments(const BezierCurve& curve, bool closed, const CurveArcSettings& settings) {
    if (curve.empty() || !(settings.maxDeviation > 0))
        return std::nullopt;
    Fitter fitter(curve, settings);
    const std::vector<double> candidates = breakpointCandidates(curve, settings.maxDeviation);
    const std::size_t n = candidates.size();
    const PlanePoint first = fitter.writtenPoint(0);
    std::vector<PlanePoint> points(n);
    for (std::size_t j = 0; j < n; ++j)
        points[j] = closed && j + 1 == n ? first : fitter.writtenPoint(candidates[j]);
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> fewest(n, none);
    fewest[0] = 0;
    for (std::size_t j = 1; j < n; ++j)
        for (std::size_t i = 0; i < j; ++i)
            if (fewest[i] != none && fewest[i] + 1 < fewest[j] &&
                fitter.segment(candidates[i], candidates[j], points[i], points[j]))
                fewest[j] = fewest[i] + 1;
    if (fewest[n - 1] == none)
        return std::nullopt;
    return fewest[n - 1];
}

} // namespace ostrelo
