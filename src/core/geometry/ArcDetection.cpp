// SPDX-License-Identifier: Apache-2.0
// Arc detection: growing windows of vertices, the literal arc test and the fast one with its outcome.
#include "geometry/ArcDetection.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace ostrelo {

namespace {

// Unit roundoff of double: every correctly rounded operation is off by at most this, relatively.
constexpr double unit = std::numeric_limits<double>::epsilon() / 2;
// Rounding of the bounds themselves is covered by these factors and by the generous multiples of
// unit in the error terms below (two to four times what the analysis gives).
constexpr double roundDown = 1 - 16 * unit;
constexpr double roundUp = 1 + 16 * unit;
// Underflow can only lose amounts far below this; the bounds are used only where the tolerance,
// radius and coordinates keep away from underflow and overflow (tameNumbers).
constexpr double underflowSlack = 1e-140;
constexpr double smallestTameTolerance = 1e-100;
constexpr double largestTameMagnitude = 1e100;

// The angle of (x, y) like std::atan2, within 2e-6 radians, at a fraction of its cost: where only the
// order in which samples are tried depends on an angle, not an outcome. A minimax polynomial of atan on
// [0, 1], then the octant.
double roughAngle(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double big = std::max(ax, ay);
    if (!(big > 0) || !std::isfinite(big)) {
        return std::atan2(y, x);
    }
    const double z = std::min(ax, ay) / big;
    const double z2 = z * z;
    double angle =
        z *
        (0.99997726 +
         z2 * (-0.33262347 + z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
    if (ay > ax) {
        angle = std::numbers::pi / 2 - angle;
    }
    if (x < 0) {
        angle = std::numbers::pi - angle;
    }
    return y < 0 ? -angle : angle;
}

bool divisionsSample(const ArcTestSettings& settings) {
    return settings.arcDivisions >= 1 && settings.arcDivisions <= maxDivisions &&
           settings.segmentDivisions >= 1 && settings.segmentDivisions <= maxDivisions;
}

// The bulge that a window which passed its arc test is written with, or 0 when no arc follows it.
// Where the middle vertex lies on the shorter arc and the sampled angles span at most half a circle,
// the sampled arc is the bulge's own arc. Otherwise the sampled arc may not be the written one (a
// run folding back on itself, a run across the direction pi, a run over half a circle), and each
// candidate bulge, the shorter arc's and then the longer arc's, is judged against its own arc in
// both directions: the run's samples near the arc's, and the arc's samples near the run's.
template <class Tests>
double chooseBulge(
    const Tmypoi* v, std::int32_t s, std::int32_t m, std::int32_t e, const CurrentArc& arc, Tests& tests) {
    const Tmypoi& p1 = v[s];
    const Tmypoi& p2 = v[m];
    const Tmypoi& p3 = v[e];
    const bool middleOnShorterArc = (p1.x - p2.x) * (p3.x - p2.x) + (p1.y - p2.y) * (p3.y - p2.y) <= 0;
    if (middleOnShorterArc && std::fabs(arc.arcwinkel2 - arc.arcwinkel1) <= std::numbers::pi) {
        return arc.bulge;
    }
    for (const double candidate : {arc.bulge, 1 / arc.bulge}) {
        CurrentArc own;
        if (arcOfBulge(own, p1.x, p1.y, p3.x, p3.y, candidate) && tests.passes(s, e, own) &&
            tests.follows(s, e, own)) {
            return candidate;
        }
    }
    return 0;
}

// The window rules shared by both detections, over the n vertices at v, from vertex s on. Tests has
// passes(s, e, arc), the arc test; follows(s, e, arc), whether every arc sample lies near a segment sample;
// and certainlyFails(s, m, e), which may prove, before the arc is computed, that the window would not pass.
// Each run goes to onRun(first, last, bulge). With `complete` the polyline ends at v[n - 1] and the search
// goes to its end (true). Otherwise the polyline goes on past v[n - 1]: the search stops (false) when it
// needs a vertex beyond those held, leaving s at the vertex it stands on and firstBulged where the look for
// input arcs stopped, from where it goes on once more vertices are held.
template <class Tests, class OnRun>
bool searchRuns(const Tmypoi* v,
                std::int32_t n,
                bool complete,
                std::int32_t& s,
                std::int32_t& firstBulged, // the first segment at or after s that is an arc in the input
                Tests& tests,
                OnRun&& onRun) {
    CurrentArc arc;
    while (s + 3 <= n - 1) {
        firstBulged = std::max(firstBulged, s);
        while (firstBulged < n - 1 && !v[firstBulged].hasInputBulge) {
            ++firstBulged;
        }
        std::int32_t e = s + 3;
        bool ok = true;
        double runBulge = 0; // the bulge of the last window that passed
        while (ok && e <= n - 1) {
            const std::int32_t m = s + (e - s) / 2;
            if (firstBulged <= e - 1 || tests.certainlyFails(s, m, e)) {
                ok = false;
            } else if (!ArcThroughPoints(arc, v[s].x, v[s].y, v[m].x, v[m].y, v[e].x, v[e].y) ||
                       arc.bulge == 0 || !tests.passes(s, e, arc)) {
                ok = false;
            } else {
                const double bulge = chooseBulge(v, s, m, e, arc, tests);
                ok = bulge != 0;
                if (ok) {
                    runBulge = bulge;
                }
            }
            if (ok) {
                ++e;
            }
        }
        if (ok && !complete) {
            return false; // the run may grow past the vertices held
        }
        if (e > n - 1) {
            e = n - 1;
        }
        if (!ok) {
            --e;
        }
        if (e < s + 3) {
            ++s;
            continue;
        }
        onRun(s, e, std::fabs(runBulge) < smallestWrittenBulge ? 0 : runBulge);
        s = e;
    }
    return complete;
}

// Marks the runs among vertices 0..anzp-1 of a polyline held whole.
template <class Tests> std::int32_t detectWith(tpoly& poly, Tests& tests) {
    const std::int32_t n = std::clamp<std::int32_t>(
        poly.anzp, 0, static_cast<std::int32_t>(std::min<std::size_t>(poly.ps.size(), INT32_MAX)));
    std::vector<Tmypoi>& v = poly.ps;
    for (std::int32_t i = 0; i < n; ++i) {
        v[i].delit = false;
    }
    std::int32_t s = 0;
    std::int32_t firstBulged = 0;
    searchRuns(
        v.data(), n, true, s, firstBulged, tests, [&](std::int32_t first, std::int32_t last, double bulge) {
            for (std::int32_t i = first + 1; i < last; ++i) {
                v[i].delit = true;
            }
            v[first].writebulge = true;
            v[first].bulge = bulge;
        });
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        kept += v[i].delit ? 0 : 1;
    }
    return kept;
}

constexpr double infinity = std::numeric_limits<double>::infinity();

// An upper bound of how far (radians) the direction (ex, ey), of length rho, lies outside the cone of
// directions from (lowX, lowY) counterclockwise to (highX, highY), a cone narrower than pi; infinity
// when it is not small. A cross product with an edge is rho times the sine of the angle beyond it,
// within 16 units of rho for the rounded edges and differences; asin(t) <= t / sqrt(1 - t^2), which
// is below 1.16 t for t up to 0.5.
double
angleBeyondCone(double ex, double ey, double rho, double lowX, double lowY, double highX, double highY) {
    if (!(rho > 0)) {
        return infinity;
    }
    const double slack = 16 * unit * rho + underflowSlack;
    double beyond = 0;
    const double edges[2][2] = {{lowX * ey - lowY * ex, lowX * ex + lowY * ey},
                                {ex * highY - ey * highX, highX * ex + highY * ey}};
    for (const auto& edge : edges) {
        const double cross = edge[0];
        const double dot = edge[1];
        if (cross < slack) {
            const double sine = (std::max(0.0, -cross) + slack) / rho * roundUp;
            if (!(dot > slack) || !(sine <= 0.5)) {
                return infinity;
            }
            beyond = std::max(beyond, 1.16 * sine);
        }
    }
    return beyond;
}

} // namespace

ArcTestSettings arcTestSettings(const ConversionSettings& settings) {
    return {settings.AbweichEd, settings.arcDivisions(), settings.segmentDivisions()};
}

// Not inlined: both tests then run the very same instructions (the compiler may fuse sin and cos
// into one call), so that their samples agree bit for bit.
[[gnu::noinline]] SamplePoint arcSampleAt(const CurrentArc& arc, double angle) {
    return {std::cos(angle) * arc.arcradius + arc.arcmx, std::sin(angle) * arc.arcradius + arc.arcmy};
}

bool arcTestLiteral(const tpoly& poly,
                    std::int32_t s,
                    std::int32_t e,
                    const CurrentArc& arc,
                    const ArcTestSettings& settings) {
    if (!divisionsSample(settings)) {
        return false;
    }
    const std::int32_t a = settings.arcDivisions;
    const std::int32_t l = settings.segmentDivisions;
    for (std::int32_t j = s; j <= e - 1; ++j) {
        for (std::int32_t c = 0; c <= l; ++c) {
            const SamplePoint p = segmentSample(poly.ps[j], poly.ps[j + 1], c, l);
            bool isCovered = false;
            for (std::int32_t k = 0; k <= a && !isCovered; ++k) {
                isCovered =
                    sampleDistance(arcSampleAt(arc, arcSampleAngle(arc, k, a)), p) < settings.tolerance;
            }
            if (!isCovered) {
                return false;
            }
        }
    }
    return true;
}

bool arcFollowsSegmentsLiteral(const tpoly& poly,
                               std::int32_t s,
                               std::int32_t e,
                               const CurrentArc& arc,
                               const ArcTestSettings& settings) {
    if (!divisionsSample(settings)) {
        return false;
    }
    const std::int32_t a = settings.arcDivisions;
    const std::int32_t l = settings.segmentDivisions;
    for (std::int32_t k = 0; k <= a; ++k) {
        const SamplePoint arcSample = arcSampleAt(arc, arcSampleAngle(arc, k, a));
        bool isCovered = false;
        for (std::int32_t j = s; j <= e - 1 && !isCovered; ++j) {
            for (std::int32_t c = 0; c <= l && !isCovered; ++c) {
                isCovered = sampleDistance(arcSample, segmentSample(poly.ps[j], poly.ps[j + 1], c, l)) <
                            settings.tolerance;
            }
        }
        if (!isCovered) {
            return false;
        }
    }
    return true;
}

namespace {

struct LiteralTests {
    const tpoly& poly;
    const ArcTestSettings& settings;
    bool certainlyFails(std::int32_t, std::int32_t, std::int32_t) { return false; }
    bool passes(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
        return arcTestLiteral(poly, s, e, arc, settings);
    }
    bool follows(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
        return arcFollowsSegmentsLiteral(poly, s, e, arc, settings);
    }
};

struct FastTests {
    const tpoly& poly;
    ArcTest test;
    bool certainlyFails(std::int32_t s, std::int32_t m, std::int32_t e) {
        return test.certainlyFails(poly, s, m, e);
    }
    bool passes(std::int32_t s, std::int32_t e, const CurrentArc& arc) { return test(poly, s, e, arc); }
    bool follows(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
        return test.follows(poly, s, e, arc);
    }
};

} // namespace

std::int32_t detectArcRunsLiteral(tpoly& poly, const ArcTestSettings& settings) {
    LiteralTests tests{poly, settings};
    return detectWith(poly, tests);
}

std::int32_t detectArcRuns(tpoly& poly, const ArcTestSettings& settings) {
    FastTests tests{poly, ArcTest(settings)};
    return detectWith(poly, tests);
}

WindowedArcSearch::WindowedArcSearch(const ArcTestSettings& settings, bool literal)
    : m_settings(settings), m_literal(literal) {
}

std::int32_t WindowedArcSearch::search(const tpoly& window,
                                       std::int32_t offset,
                                       bool complete,
                                       std::vector<ArcRun>& runs) {
    const std::int32_t n = std::clamp<std::int32_t>(
        window.anzp, 0, static_cast<std::int32_t>(std::min<std::size_t>(window.ps.size(), INT32_MAX)));
    std::int32_t s = m_start - offset;
    std::int32_t firstBulged = std::max(m_firstBulged - offset, s);
    const auto onRun = [&](std::int32_t first, std::int32_t last, double bulge) {
        runs.push_back({first + offset, last + offset, bulge});
    };
    // A fresh test for each window: what the fast test keeps between windows points into the vertices.
    if (m_literal) {
        LiteralTests tests{window, m_settings};
        searchRuns(window.ps.data(), n, complete, s, firstBulged, tests, onRun);
    } else {
        FastTests tests{window, ArcTest(m_settings)};
        searchRuns(window.ps.data(), n, complete, s, firstBulged, tests, onRun);
    }
    m_start = s + offset;
    m_firstBulged = firstBulged + offset;
    return m_start;
}

ArcTest::ArcTest(const ArcTestSettings& settings) : m_settings(settings) {
    // A tolerance that is not above 0 (or NaN) covers nothing: no distance is below it.
    m_samples = divisionsSample(settings) && settings.tolerance > 0;
    // Where the square of the tolerance is a normal number, a squared distance well away from it
    // decides d < T without the square root: sqrt is correctly rounded and monotonic.
    m_squaresDecide = settings.tolerance >= 1e-150 && settings.tolerance <= 1e150;
    m_squaredBelow = settings.tolerance * settings.tolerance * roundDown;
    m_squaredAbove = settings.tolerance * settings.tolerance * roundUp;
}

bool ArcTest::tameNumbers(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle) const {
    const auto tame = [](double value) { return std::fabs(value) <= largestTameMagnitude; }; // false for NaN
    if (!(m_settings.tolerance >= smallestTameTolerance) || !tame(m_settings.tolerance) || !tame(circle.mx) ||
        !tame(circle.my) || !tame(circle.radius) || !(circle.radius >= 0)) {
        return false;
    }
    for (std::int32_t j = s; j <= e; ++j) {
        if (!tame(v[j].x) || !tame(v[j].y)) {
            return false;
        }
    }
    return true;
}

// How far any arc sample can lie from the exact circle: cos and sin within an ulp, the product with
// the radius and the sum with the centre rounded. Holds for every finite sample angle.
double ArcTest::offCircleBound(const Circle& circle) {
    return 6 * unit * circle.radius + 2 * unit * std::max(std::fabs(circle.mx), std::fabs(circle.my)) +
           underflowSlack;
}

// Vertex samples: every vertex is a sample of the segment it starts (exactly) and the last one is
// the final sample of the segment it ends (within that segment's rounding). A vertex farther from
// the circle than the tolerance, by more than every rounding, is far from every arc sample, whatever
// the sampled angles. Keeps the vertices' distances from the centre in m_polar.
bool ArcTest::verticesInReach(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle) {
    const double tolerance = m_settings.tolerance;
    const double r = circle.radius;
    const double offCircle = offCircleBound(circle);
    const auto radiusOf = [&](std::int32_t j) {
        const double ex = v[j].x - circle.mx;
        const double ey = v[j].y - circle.my;
        return std::sqrt(ex * ex + ey * ey);
    };
    const auto outOfReach = [&](std::int32_t j, double rho) {
        double reach = tolerance * roundUp + 4 * unit * rho + offCircle;
        if (j == e) {
            const Tmypoi& p = v[e - 1];
            reach +=
                5 * unit * (std::fabs(v[e].x - p.x) + std::fabs(v[e].y - p.y)) +
                2 * unit * std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(v[e].x), std::fabs(v[e].y)}) +
                underflowSlack;
        }
        return std::fabs(rho - r) > reach * roundUp;
    };
    // The vertex before the last first: the circle runs through the first, the middle and the last
    // vertex, and when a window fails it is mostly there (the last vertex has left the run).
    if (e - 1 > s && outOfReach(e - 1, radiusOf(e - 1))) {
        return false;
    }
    m_polar.resize(static_cast<std::size_t>(e - s + 1));
    for (std::int32_t j = s; j <= e; ++j) {
        const double rho = radiusOf(j);
        if (outOfReach(j, rho)) {
            return false;
        }
        m_polar[j - s].radius = rho;
    }
    return true;
}

// The radius range of each segment, and the chords too long for the circle: where the segment sample
// nearest to the foot of the perpendicular from the centre lies inside the circle by more than the
// tolerance, no arc sample covers it, whatever the sampled angles. Needs the vertices' radii.
// The shapes of segments s..e-1 of the vertices at v: those of segments met before in the same vertices are
// kept, so that a run growing by a vertex at a time works out only its new segment's.
const ArcTest::SegmentShape* ArcTest::segmentShapes(const Tmypoi* v, std::int32_t s, std::int32_t e) {
    if (v != m_shapesOf || s < m_shapesFirst) {
        m_shapes.clear();
        m_shapesOf = v;
        m_shapesFirst = s;
    }
    for (std::int32_t j = m_shapesFirst + static_cast<std::int32_t>(m_shapes.size()); j < e; ++j) {
        const Tmypoi& from = v[j];
        const Tmypoi& to = v[j + 1];
        SegmentShape& shape = m_shapes.emplace_back();
        shape.coordinateMax =
            std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(to.x), std::fabs(to.y)});
        shape.dx = to.x - from.x;
        shape.dy = to.y - from.y;
        shape.sampleOffSegment = 5 * unit * (std::fabs(shape.dx) + std::fabs(shape.dy)) +
                                 2 * unit * shape.coordinateMax + underflowSlack;
        shape.lengthSquared = shape.dx * shape.dx + shape.dy * shape.dy;
        shape.length = std::sqrt(shape.lengthSquared);
    }
    return m_shapes.data() + (s - m_shapesFirst);
}

// The radius range of each segment, and the chords too long for the circle: where the segment sample
// nearest to the foot of the perpendicular from the centre lies inside the circle by more than the
// tolerance, no arc sample covers it, whatever the sampled angles. Needs the vertices' radii.
bool ArcTest::segmentsInReach(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle) {
    const double tolerance = m_settings.tolerance;
    const double l = m_settings.segmentDivisions;
    const double r = circle.radius;
    const double sampleOffCircle = offCircleBound(circle);
    const SegmentShape* shapes = segmentShapes(v, s, e);
    m_spans.resize(static_cast<std::size_t>(e - s));
    for (std::int32_t j = s; j < e; ++j) {
        const Tmypoi& from = v[j];
        const SegmentShape& shape = shapes[j - s];
        const double radius0 = m_polar[j - s].radius;
        const double radius1 = m_polar[j + 1 - s].radius;
        SegmentSpan& span = m_spans[j - s];
        const double dx = shape.dx;
        const double dy = shape.dy;
        const double lengthSquared = shape.lengthSquared;

        // The radius range over the segment: its ends, and the foot of the perpendicular from the
        // centre when that may lie on it; a short segment stays within its length of its start.
        double rhoLow = std::min(radius0, radius1) * roundDown - underflowSlack;
        span.rhoHigh = std::max(radius0, radius1) * roundUp + underflowSlack;
        if (lengthSquared >= 1e-200) {
            const double length = shape.length;
            const double cx = circle.mx - from.x;
            const double cy = circle.my - from.y;
            const double perpendicular = std::fabs(dx * cy - dy * cx) / length;
            const double perpendicularSlack = 8 * unit * radius0 + 4 * unit * perpendicular + underflowSlack;
            const double foot = (dx * cx + dy * cy) / lengthSquared;
            const double footSlack = 8 * unit * radius0 / length + 8 * unit * std::fabs(foot);
            if (footSlack > 0.001 || (foot > -0.01 && foot < 1.01)) {
                rhoLow = std::min(rhoLow, perpendicular - perpendicularSlack);
            }
            // The segment sample nearest to the foot lies at most its distance along the line
            // from the foot; if even that sample is inside the circle by more than the tolerance,
            // no arc sample covers it (the chord of a too long segment).
            if (footSlack <= 0.001) {
                const double nearest = std::clamp(std::round(foot * l), 0.0, l);
                const double along = (std::fabs(nearest / l - foot) * roundUp + footSlack) * length * roundUp;
                const double farthestInside =
                    (perpendicular + perpendicularSlack + along + shape.sampleOffSegment) * roundUp;
                if ((r - farthestInside) * roundDown - sampleOffCircle > tolerance * roundUp) {
                    return false;
                }
            }
        } else {
            rhoLow -= (std::fabs(dx) + std::fabs(dy)) * roundUp;
        }
        span.rhoLow = std::max(rhoLow, 0.0);
    }
    return true;
}

bool ArcTest::certainlyFails(const tpoly& poly, std::int32_t s, std::int32_t m, std::int32_t e) {
    m_checked = false;
    // Without samples no window passes; without a circle ArcThroughPoints fails the window.
    if (!m_samples || !circleThroughPoints(m_checkedCircle,
                                           poly.ps[s].x,
                                           poly.ps[s].y,
                                           poly.ps[m].x,
                                           poly.ps[m].y,
                                           poly.ps[e].x,
                                           poly.ps[e].y)) {
        return true;
    }
    const Tmypoi* v = poly.ps.data();
    if (!tameNumbers(v, s, e, m_checkedCircle)) {
        return false;
    }
    // The arc test samples this very circle (ArcThroughPoints stores these numbers), and its outcome
    // is the window's: a vertex out of reach fails the window however the angles and bulge turn out.
    if (!verticesInReach(v, s, e, m_checkedCircle) || !segmentsInReach(v, s, e, m_checkedCircle)) {
        return true;
    }
    m_checked = true;
    m_checkedVertices = v;
    m_checkedStart = s;
    m_checkedEnd = e;
    return false;
}

bool ArcTest::operator()(const tpoly& poly, std::int32_t s, std::int32_t e, const CurrentArc& arc) {
    if (!m_samples) {
        return false;
    }
    const Tmypoi* v = poly.ps.data();
    const bool checked = beginWindow(v, s, e, arc);
    if (!m_polarKnown) {
        for (std::int32_t j = s; j < e; ++j) {
            m_open.push_back({0, j});
        }
        return sampleEverySegmentSample(v, arc);
    }
    const Circle circle{arc.arcmx, arc.arcmy, arc.arcradius};
    if (!checked && (!verticesInReach(v, s, e, circle) || !segmentsInReach(v, s, e, circle))) {
        return false;
    }
    placeVertices(v, s, e, arc);
    openUncertainSegments(s, e, arc);
    return sampleEverySegmentSample(v, arc);
}

// A new window: fresh stamps for the arc samples, no open segments. Returns whether certainlyFails,
// just before, found this window's vertices and segments in reach of this very circle, and sets
// m_polarKnown when the bounds may be used at all.
bool ArcTest::beginWindow(const Tmypoi* v, std::int32_t s, std::int32_t e, const CurrentArc& arc) {
    if (++m_window == 0) {
        std::fill(m_sampleStamp.begin(), m_sampleStamp.end(), 0);
        m_window = 1;
    }
    m_open.clear();
    m_windowStart = s;
    const Circle circle{arc.arcmx, arc.arcmy, arc.arcradius};
    const bool checked = m_checked && m_checkedVertices == v && m_checkedStart == s && m_checkedEnd == e &&
                         m_checkedCircle.mx == circle.mx && m_checkedCircle.my == circle.my &&
                         m_checkedCircle.radius == circle.radius;
    m_checked = false;
    m_polarKnown = std::isfinite(arc.arcwinkel1) && std::isfinite(arc.arcwinkel2) &&
                   (checked || tameNumbers(v, s, e, circle));
    return checked;
}

// How far the computed sample angles can lie from the exact interpolation: the sum with arcwinkel1
// and the product and quotient of the sweep rounded.
double ArcTest::sampleAngleSlack(const CurrentArc& arc) {
    const double sweep = arc.arcwinkel2 - arc.arcwinkel1;
    return 2 * unit *
               (std::max(std::fabs(arc.arcwinkel1), std::fabs(arc.arcwinkel2)) + 2 * std::fabs(sweep)) +
           1e-300;
}

// Where each vertex of the window lies against the sampled directions. Up to this sweep they form a
// convex cone, and a vertex is placed against its two edges by cross products; wider arcs take the
// vertices' angles from atan2, which costs more.
void ArcTest::placeVertices(const Tmypoi* v, std::int32_t s, std::int32_t e, const CurrentArc& arc) {
    const double low = std::min(arc.arcwinkel1, arc.arcwinkel2);
    const double high = std::max(arc.arcwinkel1, arc.arcwinkel2);
    m_coneMode = high - low < 2.5;
    if (m_coneMode) {
        const double lowX = std::cos(low);
        const double lowY = std::sin(low);
        const double highX = std::cos(high);
        const double highY = std::sin(high);
        for (std::int32_t j = s; j <= e; ++j) {
            VertexPolar& polar = m_polar[j - s];
            polar.beyond = angleBeyondCone(
                v[j].x - arc.arcmx, v[j].y - arc.arcmy, polar.radius, lowX, lowY, highX, highY);
        }
    } else {
        for (std::int32_t j = s; j <= e; ++j) {
            m_polar[j - s].angle = std::atan2(v[j].y - arc.arcmy, v[j].x - arc.arcmx);
        }
    }
}

// Bounds for each segment the largest distance from one of its points to the nearest arc sample; the
// segments this does not show covered are left open for sampling, those most likely to fail first.
void ArcTest::openUncertainSegments(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
    const double tolerance = m_settings.tolerance;
    const double a = m_settings.arcDivisions;
    const double r = arc.arcradius;
    const double low = std::min(arc.arcwinkel1, arc.arcwinkel2);
    const double high = std::max(arc.arcwinkel1, arc.arcwinkel2);
    const double sweep = arc.arcwinkel2 - arc.arcwinkel1;
    const double halfStep = std::fabs(sweep) / (2 * a) * roundUp;
    const double angleSlack = sampleAngleSlack(arc);
    // atan2 within two ulps of the angle of the rounded differences, which are off by an ulp each.
    const double vertexAngleSlack = 12 * unit;

    for (std::int32_t j = s; j < e; ++j) {
        const VertexPolar p0 = m_polar[j - s];
        const VertexPolar p1 = m_polar[j + 1 - s];
        const SegmentSpan& span = m_spans[j - s];
        const SegmentShape& shape = m_shapes[static_cast<std::size_t>(j - m_shapesFirst)];
        const double rhoLow = span.rhoLow;
        const double rhoHigh = span.rhoHigh;

        // The largest angle between a point of the segment and its nearest arc sample. The segment's
        // angles run between those of its ends when it keeps away from the centre and turns less than
        // half a circle; outside the sampled range the nearest sample is the end one.
        double sinHalfSquared = 1; // any angle at all
        double outside = infinity;
        if (m_coneMode) {
            // Ends at most this far outside the cone: the segment stays in the cone widened by it,
            // as long as that is convex.
            outside = std::max(p0.beyond, p1.beyond);
            if (!((high - low) + 2 * outside < 3)) {
                outside = infinity;
            }
        } else if (rhoLow > 0 && std::fabs(p1.angle - p0.angle) < 3) {
            const double angleMin = std::min(p0.angle, p1.angle) - vertexAngleSlack;
            const double angleMax = std::max(p0.angle, p1.angle) + vertexAngleSlack;
            outside = std::max({0.0, low - angleMin, angleMax - high});
        }
        const double gap = (std::max(halfStep, outside) + angleSlack) * roundUp;
        if (gap < 3) {
            // sin(x) <= x
            sinHalfSquared = std::min(1.0, gap * gap / 4 * roundUp);
        }
        // Squared distance between a point at radius rho and a circle point the angle gap away:
        // (rho - r)^2 + 4 rho r sin^2(gap / 2), convex in rho, so largest at an end of the range.
        const auto squaredReach = [&](double rho) {
            const double radial = rho - r;
            return radial * radial + 4 * rho * r * sinHalfSquared;
        };
        const double bound = std::max(squaredReach(rhoLow), squaredReach(rhoHigh)) * roundUp;
        const double sampleOffCircleNear =
            6 * unit * r + 2 * unit * (shape.coordinateMax + 2 * tolerance) + underflowSlack;
        const double inner = tolerance * roundDown - (shape.sampleOffSegment + sampleOffCircleNear) * roundUp;
        if (!(inner > 0 && bound < inner * inner * roundDown)) {
            m_open.push_back({bound, j});
        }
    }
    if (m_open.size() > 1) {
        std::sort(m_open.begin(), m_open.end(), [](const OpenSegment& x, const OpenSegment& y) {
            return x.bound > y.bound;
        });
    }
}

bool ArcTest::sampleEverySegmentSample(const Tmypoi* v, const CurrentArc& arc) {
    const std::int32_t a = m_settings.arcDivisions;
    const std::int32_t l = m_settings.segmentDivisions;
    const double sweep = arc.arcwinkel2 - arc.arcwinkel1;
    m_approximate = m_polarKnown && !m_open.empty() && approximateSamples(arc);
    std::int32_t hint = 0;
    for (const OpenSegment& open : m_open) {
        const std::int32_t j = open.index;
        if (m_polarKnown) {
            // The arc sample at the angle of the segment's start.
            const double angle = m_coneMode ? roughAngle(v[j].y - arc.arcmy, v[j].x - arc.arcmx)
                                            : m_polar[j - m_windowStart].angle;
            const double position = (angle - arc.arcwinkel1) / sweep * a;
            hint = std::isfinite(position)
                       ? static_cast<std::int32_t>(std::clamp(std::round(position), 0.0, double(a)))
                       : 0;
        }
        for (std::int32_t c = 0; c <= l; ++c) {
            if (!covered(segmentSample(v[j], v[j + 1], c, l), hint, arc)) {
                return false;
            }
        }
    }
    return true;
}

// Each arc sample's direction is rotated on from the previous one, and taken afresh from cos and sin
// every 32 samples. Each rotation moves the direction off by at most 12 units (its cos and sin, the
// products and sums rounded); the sample angles themselves are off by angleSlack, their steps by
// 3 units of the sweep. Together with the rounding of both the exact and the approximate sample
// positions this gives the distance allowed between them. Refuses when that is not small against
// the tolerance (huge circles), where only the exact samples can decide.
bool ArcTest::approximateSamples(const CurrentArc& arc) {
    const std::int32_t a = m_settings.arcDivisions;
    const double tolerance = m_settings.tolerance;
    const double r = arc.arcradius;
    const double sweep = arc.arcwinkel2 - arc.arcwinkel1;
    const double angleSlack = sampleAngleSlack(arc);
    constexpr std::int32_t anchorEvery = 32;
    const double apart = r * (16 * unit * (anchorEvery + 1) + 4 * unit * std::fabs(sweep) + 4 * angleSlack) +
                         4 * unit * (std::fabs(arc.arcmx) + std::fabs(arc.arcmy) + r) + underflowSlack;
    if (!(apart < tolerance / 16)) {
        return false;
    }
    const double cover = tolerance * roundDown - apart * roundUp;
    m_coverBelow = cover * cover * roundDown;
    const double miss = (tolerance + apart) * roundUp;
    m_missAbove = miss * miss * roundUp;

    if (m_nearX.empty()) {
        m_nearX.resize(static_cast<std::size_t>(a) + 1);
        m_nearY.resize(static_cast<std::size_t>(a) + 1);
    }
    const double step = sweep / a;
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    double x = 0;
    double y = 0;
    for (std::int32_t k = 0; k <= a; ++k) {
        if (k % anchorEvery == 0) {
            const double angle = arcSampleAngle(arc, k, a);
            x = std::cos(angle);
            y = std::sin(angle);
        } else {
            const double turnedX = x * stepCos - y * stepSin;
            y = x * stepSin + y * stepCos;
            x = turnedX;
        }
        m_nearX[k] = arc.arcmx + r * x;
        m_nearY[k] = arc.arcmy + r * y;
    }
    return true;
}

// Tries the arc samples around the last covering one, then all of them: the outcome is whether
// some sample is closer than the tolerance, whatever the order.
bool ArcTest::covered(SamplePoint p, std::int32_t& hint, const CurrentArc& arc) {
    const std::int32_t a = m_settings.arcDivisions;
    if (m_approximate) {
        const auto squared = [&](std::int32_t k) {
            const double dx = m_nearX[k] - p.x;
            const double dy = m_nearY[k] - p.y;
            return dx * dx + dy * dy;
        };
        for (const std::int32_t step : {0, 1, -1, 2, -2}) {
            const std::int32_t k = hint + step;
            if (k < 0 || k > a) {
                continue;
            }
            const double s = squared(k);
            if (s < m_coverBelow || (s <= m_missAbove && closer(sample(k, arc), p))) {
                hint = k;
                return true;
            }
        }
        m_unsure.clear();
        for (std::int32_t k = 0; k <= a; ++k) {
            const double s = squared(k);
            if (s < m_coverBelow) {
                hint = k;
                return true;
            }
            if (s <= m_missAbove) {
                m_unsure.push_back(k);
            }
        }
        for (const std::int32_t k : m_unsure) {
            if (closer(sample(k, arc), p)) {
                hint = k;
                return true;
            }
        }
        return false;
    }
    for (const std::int32_t step : {0, 1, -1, 2, -2}) {
        const std::int32_t k = hint + step;
        if (k >= 0 && k <= a && closer(sample(k, arc), p)) {
            hint = k;
            return true;
        }
    }
    for (std::int32_t k = 0; k <= a; ++k) {
        if (closer(sample(k, arc), p)) {
            hint = k;
            return true;
        }
    }
    return false;
}

// sampleDistance(arcSample, p) < tolerance, with the very same squared distance.
bool ArcTest::closer(SamplePoint arcSample, SamplePoint p) const {
    const double dx = arcSample.x - p.x;
    const double dy = arcSample.y - p.y;
    const double squared = dx * dx + dy * dy;
    if (m_squaresDecide) {
        if (squared < m_squaredBelow) {
            return true;
        }
        if (squared > m_squaredAbove) {
            return false;
        }
    }
    return std::sqrt(squared) < m_settings.tolerance;
}

SamplePoint ArcTest::sample(std::int32_t k, const CurrentArc& arc) {
    if (m_sampleStamp.empty()) {
        const std::size_t count = static_cast<std::size_t>(m_settings.arcDivisions) + 1;
        m_sampleX.resize(count);
        m_sampleY.resize(count);
        m_sampleAngle.resize(count);
        m_sampleStamp.assign(count, 0);
    }
    if (m_sampleStamp[k] != m_window) {
        const double angle = arcSampleAngle(arc, k, m_settings.arcDivisions);
        // On a huge circle many samples share their rounded angle, and with it their point.
        std::int32_t same = -1;
        if (k > 0 && m_sampleStamp[k - 1] == m_window && m_sampleAngle[k - 1] == angle) {
            same = k - 1;
        } else if (k < m_settings.arcDivisions && m_sampleStamp[k + 1] == m_window &&
                   m_sampleAngle[k + 1] == angle) {
            same = k + 1;
        }
        if (same >= 0) {
            m_sampleX[k] = m_sampleX[same];
            m_sampleY[k] = m_sampleY[same];
        } else {
            const SamplePoint point = arcSampleAt(arc, angle);
            m_sampleX[k] = point.x;
            m_sampleY[k] = point.y;
        }
        m_sampleAngle[k] = angle;
        m_sampleStamp[k] = m_window;
    }
    return {m_sampleX[k], m_sampleY[k]};
}

bool ArcTest::follows(const tpoly& poly, std::int32_t s, std::int32_t e, const CurrentArc& arc) {
    if (!m_samples) {
        return false;
    }
    const Tmypoi* v = poly.ps.data();
    const std::int32_t a = m_settings.arcDivisions;
    std::int32_t hint = s;
    for (std::int32_t k = 0; k <= a; ++k) {
        if (!nearSegmentSample(v, s, e, arcSampleAt(arc, arcSampleAngle(arc, k, a)), hint)) {
            return false;
        }
    }
    return true;
}

// The segment samples nearest to the foot of p on each segment, starting with the segment that
// covered the previous arc sample: along a segment the samples' distances from p grow both ways
// from the foot, so one of these covers p whenever the segment covers it by a margin. Where none
// does, every sample of each segment that a bound does not rule out is tried, as the literal way does.
bool ArcTest::nearSegmentSample(
    const Tmypoi* v, std::int32_t s, std::int32_t e, SamplePoint p, std::int32_t& hint) {
    const std::int32_t l = m_settings.segmentDivisions;
    const auto nearestCover = [&](std::int32_t j) {
        const Tmypoi& from = v[j];
        const Tmypoi& to = v[j + 1];
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        const double foot = ((p.x - from.x) * dx + (p.y - from.y) * dy) / (dx * dx + dy * dy);
        std::int32_t nearest = 0;
        if (std::isfinite(foot)) {
            nearest = static_cast<std::int32_t>(std::clamp(std::round(foot * l), 0.0, double(l)));
        }
        for (const std::int32_t c : {nearest, nearest - 1, nearest + 1}) {
            if (c >= 0 && c <= l && closer(p, segmentSample(from, to, c, l))) {
                return true;
            }
        }
        return false;
    };
    for (const std::int32_t step : {0, 1, -1}) {
        const std::int32_t j = hint + step;
        if (j >= s && j < e && nearestCover(j)) {
            hint = j;
            return true;
        }
    }
    for (std::int32_t j = s; j < e; ++j) {
        if (nearestCover(j)) {
            hint = j;
            return true;
        }
    }
    for (std::int32_t j = s; j < e; ++j) {
        if (segmentOutOfReach(v[j], v[j + 1], p)) {
            continue;
        }
        for (std::int32_t c = 0; c <= l; ++c) {
            if (closer(p, segmentSample(v[j], v[j + 1], c, l))) {
                hint = j;
                return true;
            }
        }
    }
    return false;
}

// Whether p lies so far from the segment that no computed sample of it is closer than the tolerance.
// The foot's distance is off the exact one by a few units of the magnitudes involved, a computed
// sample off the segment by a few units of its coordinates and length; the slack allows thousands of
// units. Refuses (false) for degenerate segments and huge or non-finite numbers.
bool ArcTest::segmentOutOfReach(const Tmypoi& from, const Tmypoi& to, SamplePoint p) const {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double lengthSquared = dx * dx + dy * dy;
    const double magnitude = std::fabs(p.x) + std::fabs(p.y) + std::fabs(from.x) + std::fabs(from.y) +
                             std::fabs(dx) + std::fabs(dy);
    if (!(lengthSquared >= 1e-200) || !(magnitude <= largestTameMagnitude) ||
        !(m_settings.tolerance <= largestTameMagnitude)) {
        return false;
    }
    const double foot = std::clamp(((p.x - from.x) * dx + (p.y - from.y) * dy) / lengthSquared, 0.0, 1.0);
    const double ex = from.x + foot * dx - p.x;
    const double ey = from.y + foot * dy - p.y;
    const double distance = std::sqrt(ex * ex + ey * ey);
    const double slack = 1e-12 * magnitude + underflowSlack;
    return distance > (m_settings.tolerance + slack) * (1 + 1e-12);
}

} // namespace ostrelo
