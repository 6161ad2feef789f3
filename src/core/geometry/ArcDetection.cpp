// SPDX-License-Identifier: Apache-2.0
// Arc detection: growing windows of vertices, the literal arc test and the fast one with its outcome.
#include "geometry/ArcDetection.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numbers>

namespace ostrelo {

namespace {

// Unit roundoff of double: every correctly rounded operation is off by at most this, relatively.
constexpr double unit = std::numeric_limits<double>::epsilon() / 2;
// Rounding of the bounds themselves is covered by these factors and by the generous multiples of
// unit in the error terms below (two to four times what the analysis gives; docs/arc-test.md).
constexpr double roundDown = 1 - 16 * unit;
constexpr double roundUp = 1 + 16 * unit;
// Underflow can only lose amounts far below this; the bounds are used only where the tolerance,
// radius and coordinates keep away from underflow and overflow (tameNumbers).
constexpr double underflowSlack = 1e-140;
constexpr double smallestTameTolerance = 1e-100;
constexpr double largestTameMagnitude = 1e100;
// A segment whose squared length is below this is measured by its coordinates' differences alone:
// no foot of a perpendicular is computed on it.
constexpr double shortestMeasuredSquare = 1e-200;
// Where the foot's position along a segment (in segment lengths) is known to better than this, the
// chord test uses it; the foot counts as on the segment within footMargin of either end.
constexpr double largestFootSlack = 0.001;
constexpr double footMargin = 0.01;
// Sampled arcs narrower than this (radians) are a convex cone of directions, placed by cross products.
constexpr double widestCone = 2.5;
// An angle bound at or above this (radians) bounds nothing: every angle up to pi is allowed. Below
// pi, so that the distance to a circle point grows with the angle.
constexpr double widestWidenedCone = 3;
// asin(t) <= t / sqrt(1 - t^2), which is below this times t for t up to 0.5.
constexpr double asinSlopeToHalf = 1.16;
// A segment is carried into the next window only with an angle bound up to widestCarriedGap, and the
// carry starts afresh once the angle bounds may have grown by carriedGapGrowth (together below pi).
constexpr double widestCarriedGap = 2.5;
constexpr double carriedGapGrowth = 0.25;
// Windows of fewer segments are judged whole, without carrying anything into the next one.
constexpr std::int32_t shortestCarriedWindow = 64;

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
// certainlyFails(s, m, e), which may prove, before the arc is computed, that the window would not pass
// (its answer has `fails`, and goes to the window's arc test); passes(s, e, arc, check), the arc test of
// the window's sampled arc; passes(s, e, arc), the arc test of another arc; and follows(s, e, arc),
// whether every arc sample lies near a segment sample.
// Each run goes to onRun(first, last, bulge). With `complete` the polyline ends at v[n - 1] and the search
// goes to its end (true). Otherwise the polyline goes on past v[n - 1]: the search stops (false) when it
// needs a vertex beyond those held, leaving s at the vertex it stands on and firstBulged where the look for
// input arcs stopped, from where it goes on once more vertices are held.
// When `stop` turns true the search ends where it stands, as if no more vertices were held.
template <class Tests, class OnRun>
bool searchRuns(const Tmypoi* v,
                std::int32_t n,
                bool complete,
                std::int32_t& s,
                std::int32_t& firstBulged, // the first segment at or after s that is an arc in the input
                Tests& tests,
                const std::atomic<bool>* stop,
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
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                return false;
            const std::int32_t m = s + (e - s) / 2;
            if (firstBulged <= e - 1) {
                ok = false;
                break;
            }
            const auto check = tests.certainlyFails(s, m, e);
            if (check.fails) {
                ok = false;
            } else if (!ArcThroughPoints(arc, v[s].x, v[s].y, v[m].x, v[m].y, v[e].x, v[e].y) ||
                       arc.bulge == 0 || !tests.passes(s, e, arc, check)) {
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

constexpr double infinity = std::numeric_limits<double>::infinity();

// An upper bound of how far (radians) the direction (ex, ey), of length rho, lies outside the cone of
// directions from (lowX, lowY) counterclockwise to (highX, highY), a cone narrower than pi; infinity
// when it is not small. A cross product with an edge is rho times the sine of the angle beyond it,
// within 32 units of rho for the edges (12 units of angle off the sampled one), the rounded
// differences and the products.
[[gnu::always_inline]] inline double
angleBeyondCone(double ex, double ey, double rho, double lowX, double lowY, double highX, double highY) {
    if (!(rho > 0)) {
        return infinity;
    }
    const double slack = 32 * unit * rho + underflowSlack;
    const double lowCross = lowX * ey - lowY * ex;
    const double highCross = ex * highY - ey * highX;
    if (lowCross >= slack && highCross >= slack) {
        return 0; // inside the cone, away from both edges
    }
    double beyond = 0;
    const double edges[2][2] = {{lowCross, lowX * ex + lowY * ey}, {highCross, highX * ex + highY * ey}};
    for (const auto& edge : edges) {
        const double cross = edge[0];
        const double dot = edge[1];
        if (cross < slack) {
            const double sine = (std::max(0.0, -cross) + slack) / rho * roundUp;
            if (!(dot > slack) || !(sine <= 0.5)) {
                return infinity;
            }
            beyond = std::max(beyond, asinSlopeToHalf * sine);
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

// The literal reference decides every window by the arc test itself.
struct NoCheck {
    bool fails = false;
};

struct LiteralTests {
    const tpoly& poly;
    const ArcTestSettings& settings;
    NoCheck certainlyFails(std::int32_t, std::int32_t, std::int32_t) { return NoCheck{}; }
    bool passes(std::int32_t s, std::int32_t e, const CurrentArc& arc, NoCheck = NoCheck{}) {
        return arcTestLiteral(poly, s, e, arc, settings);
    }
    bool follows(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
        return arcFollowsSegmentsLiteral(poly, s, e, arc, settings);
    }
};

struct FastTests {
    const tpoly& poly;
    ArcTest test;
    ArcTest::CircleCheck certainlyFails(std::int32_t s, std::int32_t m, std::int32_t e) {
        return test.certainlyFails(poly, s, m, e);
    }
    bool passes(std::int32_t s, std::int32_t e, const CurrentArc& arc, const ArcTest::CircleCheck& check) {
        return test(poly, s, e, arc, &check);
    }
    bool passes(std::int32_t s, std::int32_t e, const CurrentArc& arc) { return test(poly, s, e, arc); }
    bool follows(std::int32_t s, std::int32_t e, const CurrentArc& arc) {
        return test.follows(poly, s, e, arc);
    }
};

} // namespace

// The search goes on window by window where it stands: at vertex `start`, having looked for input
// arcs up to `firstBulged`. The next window keeps the vertices from where the search stands.
void SamplingArcFinder::findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const {
    vertices.rewind();
    std::int32_t start = 0;
    std::int32_t firstBulged = 0;
    for (;;) {
        const tpoly& window = vertices.held();
        const std::int32_t offset = vertices.first();
        std::int32_t keepFrom = offset + window.anzp;
        if (isPlanePath(window)) {
            const std::int32_t n = std::clamp<std::int32_t>(
                window.anzp,
                0,
                static_cast<std::int32_t>(std::min<std::size_t>(window.ps.size(), INT32_MAX)));
            std::int32_t s = start - offset;
            std::int32_t bulged = std::max(firstBulged - offset, s);
            const auto onRun = [&](std::int32_t first, std::int32_t last, double bulge) {
                runs.push_back({first + offset, last + offset, bulge});
            };
            // A fresh test for each window: what the fast test keeps between windows points into the
            // vertices.
            if (m_test == Test::Literal) {
                LiteralTests tests{window, m_settings};
                searchRuns(window.ps.data(), n, vertices.atEnd(), s, bulged, tests, m_settings.stop, onRun);
            } else {
                FastTests tests{window, ArcTest(m_settings)};
                searchRuns(window.ps.data(), n, vertices.atEnd(), s, bulged, tests, m_settings.stop, onRun);
            }
            start = s + offset;
            firstBulged = bulged + offset;
            keepFrom = start;
        }
        if (vertices.atEnd())
            return;
        vertices.readOn(keepFrom - offset);
    }
}

std::int32_t detectArcRuns(tpoly& poly, const ArcTestSettings& settings) {
    std::vector<ArcRun> runs = findArcRuns(SamplingArcFinder(settings), poly);
    return markRuns(poly, runs);
}

std::int32_t detectArcRunsLiteral(tpoly& poly, const ArcTestSettings& settings) {
    std::vector<ArcRun> runs =
        findArcRuns(SamplingArcFinder(settings, SamplingArcFinder::Test::Literal), poly);
    return markRuns(poly, runs);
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

bool ArcTest::tameCircle(const Circle& circle) const {
    const auto tame = [](double value) { return std::fabs(value) <= largestTameMagnitude; }; // false for NaN
    return m_settings.tolerance >= smallestTameTolerance && tame(m_settings.tolerance) && tame(circle.mx) &&
           tame(circle.my) && tame(circle.radius) && circle.radius >= 0;
}

[[gnu::always_inline]] inline bool ArcTest::tameVertex(const Tmypoi& vertex) {
    return std::fabs(vertex.x) <= largestTameMagnitude && std::fabs(vertex.y) <= largestTameMagnitude;
}

bool ArcTest::tameNumbers(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle) const {
    if (!tameCircle(circle)) {
        return false;
    }
    bool tame = true; // without a branch for each vertex
    for (std::int32_t j = s; j <= e; ++j) {
        tame &= tameVertex(v[j]);
    }
    return tame;
}

// Whether vertices s..e are tame; the vertices found tame before (they stay as they are while the test
// is used on them, as segmentShapes relies on too) are not looked at again.
bool ArcTest::tameVertices(const Tmypoi* v, std::int32_t s, std::int32_t e) {
    const bool known = v == m_tameOf && s >= m_tameFirst && s <= m_tameLast + 1;
    bool tame = true;
    for (std::int32_t j = known ? std::max(s, m_tameLast + 1) : s; j <= e; ++j) {
        tame &= tameVertex(v[j]);
    }
    if (tame) {
        if (!known) {
            m_tameOf = v;
            m_tameFirst = s;
            m_tameLast = e;
        }
        m_tameLast = std::max(m_tameLast, e);
    }
    return tame;
}

// How far any arc sample can lie from the exact circle: cos and sin within an ulp, the product with
// the radius and the sum with the centre rounded. Holds for every finite sample angle.
double ArcTest::offCircleBound(const Circle& circle) {
    return 6 * unit * circle.radius + 2 * unit * std::max(std::fabs(circle.mx), std::fabs(circle.my)) +
           underflowSlack;
}

[[gnu::always_inline]] inline double ArcTest::radiusOf(const Tmypoi& vertex, const Circle& circle) {
    const double ex = vertex.x - circle.mx;
    const double ey = vertex.y - circle.my;
    return std::sqrt(ex * ex + ey * ey);
}

// Vertex samples: every vertex is a sample of the segment it starts (exactly) and the last one, e, is
// the final sample of the segment it ends (within that segment's rounding). A vertex farther from
// the circle than the tolerance, by more than every rounding, is far from every arc sample, whatever
// the sampled angles.
// `reach` holds the tolerance rounded up and offCircleBound, worked out once for the circle.
[[gnu::always_inline]] inline bool ArcTest::vertexOutOfReach(
    const Tmypoi* v, std::int32_t j, std::int32_t e, double rho, const VertexReach& reachOf) {
    double reach = reachOf.toleranceUp + 4 * unit * rho + reachOf.offCircle;
    if (j == e) {
        const Tmypoi& p = v[e - 1];
        reach += 5 * unit * (std::fabs(v[e].x - p.x) + std::fabs(v[e].y - p.y)) +
                 2 * unit * std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(v[e].x), std::fabs(v[e].y)}) +
                 underflowSlack;
    }
    return std::fabs(rho - reachOf.radius) > reach * roundUp;
}

ArcTest::VertexReach ArcTest::vertexReachOf(const Circle& circle) const {
    return {m_settings.tolerance * roundUp, offCircleBound(circle), circle.radius};
}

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

// The radius range of segment j, whose ends lie radius0 and radius1 from the centre; false for a chord
// too long for the circle: where the segment sample nearest to the foot of the perpendicular from the
// centre lies inside the circle by more than the tolerance, no arc sample covers it, whatever the
// sampled angles.
[[gnu::always_inline]] inline bool ArcTest::spanOf(const Tmypoi& from,
                                                   const SegmentShape& shape,
                                                   double radius0,
                                                   double radius1,
                                                   const Circle& circle,
                                                   double offCircle,
                                                   SegmentSpan& span) const {
    const double tolerance = m_settings.tolerance;
    const double l = m_settings.segmentDivisions;
    const double dx = shape.dx;
    const double dy = shape.dy;
    const double lengthSquared = shape.lengthSquared;

    // The radius range over the segment: its ends, and the foot of the perpendicular from the
    // centre when that may lie on it; a short segment stays within its length of its start.
    double rhoLow = std::min(radius0, radius1) * roundDown - underflowSlack;
    span.rhoHigh = std::max(radius0, radius1) * roundUp + underflowSlack;
    if (lengthSquared >= shortestMeasuredSquare) {
        const double length = shape.length;
        const double cx = circle.mx - from.x;
        const double cy = circle.my - from.y;
        const double perpendicular = std::fabs(dx * cy - dy * cx) / length;
        const double perpendicularSlack = 8 * unit * radius0 + 4 * unit * perpendicular + underflowSlack;
        const double foot = (dx * cx + dy * cy) / lengthSquared;
        const bool footNear = foot > -footMargin && foot < 1 + footMargin;
        if (footNear) {
            rhoLow = std::min(rhoLow, perpendicular - perpendicularSlack);
        }
        // The chord test below finds the nearest sample no nearer to the centre than the
        // perpendicular (every term it adds is at least 0, and rounding is monotonic): where even
        // the perpendicular does not lie inside the circle by more than the tolerance, it cannot
        // fail the segment, and the foot's slack is needed only off the segment.
        const bool chordMayFail =
            (circle.radius - perpendicular) * roundDown - offCircle > tolerance * roundUp;
        if (footNear && !chordMayFail) {
            span.rhoLow = std::max(rhoLow, 0.0);
            return true;
        }
        const double footSlack = 8 * unit * radius0 / length + 8 * unit * std::fabs(foot);
        if (footSlack > largestFootSlack) {
            rhoLow = std::min(rhoLow, perpendicular - perpendicularSlack);
        }
        // The segment sample nearest to the foot lies at most its distance along the line
        // from the foot; if even that sample is inside the circle by more than the tolerance,
        // no arc sample covers it (the chord of a too long segment).
        if (chordMayFail && footSlack <= largestFootSlack) {
            // foot is finite here; the nearest sample's number, rounded half up (any sample would do).
            const double nearest =
                static_cast<double>(static_cast<std::int64_t>(std::clamp(foot * l, 0.0, l) + 0.5));
            const double along = (std::fabs(nearest / l - foot) * roundUp + footSlack) * length * roundUp;
            const double farthestInside =
                (perpendicular + perpendicularSlack + along + shape.sampleOffSegment) * roundUp;
            if ((circle.radius - farthestInside) * roundDown - offCircle > tolerance * roundUp) {
                return false;
            }
        }
    } else {
        rhoLow -= (std::fabs(dx) + std::fabs(dy)) * roundUp;
    }
    span.rhoLow = std::max(rhoLow, 0.0);
    return true;
}

// Keeps the vertices' distances from the centre in m_polar and the radius range of each segment in
// m_spans; false as soon as a vertex is out of reach or a chord too long for the circle.
bool ArcTest::inReach(const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circleOf) {
    const Circle circle = circleOf; // a copy: the stores below cannot change it
    const VertexReach reach = vertexReachOf(circle);
    // The vertex before the last first: the circle runs through the first, the middle and the last
    // vertex, and when a window fails it is mostly there (the last vertex has left the run).
    if (e - 1 > s && vertexOutOfReach(v, e - 1, e, radiusOf(v[e - 1], circle), reach)) {
        return false;
    }
    const SegmentShape* shapes = segmentShapes(v, s, e);
    m_polar.resize(static_cast<std::size_t>(e - s + 1));
    m_spans.resize(static_cast<std::size_t>(e - s));
    VertexPolar* polar = m_polar.data();
    SegmentSpan* spans = m_spans.data();
    double before = radiusOf(v[s], circle);
    if (vertexOutOfReach(v, s, e, before, reach)) {
        return false;
    }
    polar[0].radius = before;
    for (std::int32_t j = s + 1; j <= e; ++j) {
        const double rho = radiusOf(v[j], circle);
        if (vertexOutOfReach(v, j, e, rho, reach) ||
            !spanOf(v[j - 1], shapes[j - 1 - s], before, rho, circle, reach.offCircle, spans[j - 1 - s])) {
            return false;
        }
        polar[j - s].radius = rho;
        before = rho;
    }
    return true;
}

ArcTest::CircleCheck
ArcTest::certainlyFails(const tpoly& poly, std::int32_t s, std::int32_t m, std::int32_t e) {
    CircleCheck check;
    // Without samples no window passes; without a circle ArcThroughPoints fails the window.
    if (!m_samples || !circleThroughPoints(check.circle,
                                           poly.ps[s].x,
                                           poly.ps[s].y,
                                           poly.ps[m].x,
                                           poly.ps[m].y,
                                           poly.ps[e].x,
                                           poly.ps[e].y)) {
        check.fails = true;
        return check;
    }
    const Tmypoi* v = poly.ps.data();
    const Circle& circle = check.circle;
    if (m_carry.valid && m_carry.vertices == v && m_carry.start == s && m_carry.end == e - 1) {
        // The window before passed, so its vertices are tame; operator() judges the old segments
        // from what that window learned, and here only the new vertex and segment are looked at.
        check.tame = tameCircle(circle) && tameVertex(v[e]);
        if (check.tame) {
            const double radius0 = radiusOf(v[e - 1], circle);
            const double radius1 = radiusOf(v[e], circle);
            SegmentSpan span;
            const VertexReach reach = vertexReachOf(circle);
            check.fails = vertexOutOfReach(v, e, e, radius1, reach) ||
                          vertexOutOfReach(v, e - 1, e, radius0, reach) ||
                          !spanOf(v[e - 1],
                                  segmentShapes(v, s, e)[e - 1 - s],
                                  radius0,
                                  radius1,
                                  circle,
                                  reach.offCircle,
                                  span);
        }
        return check;
    }
    check.tame = tameCircle(circle) && tameVertices(v, s, e);
    if (!check.tame) {
        return check;
    }
    // The arc test samples this very circle (ArcThroughPoints stores these numbers), and its outcome
    // is the window's: a vertex out of reach fails the window however the angles and bulge turn out.
    check.fails = !inReach(v, s, e, circle);
    check.allInReach = !check.fails;
    return check;
}

bool ArcTest::operator()(
    const tpoly& poly, std::int32_t s, std::int32_t e, const CurrentArc& arc, const CircleCheck* check) {
    const Tmypoi* v = poly.ps.data();
    // Only the window's own circle, judged by certainlyFails just before, carries what it learns on.
    const bool owns = check != nullptr && !check->fails;
    const bool continues =
        owns && m_carry.valid && m_carry.vertices == v && m_carry.start == s && m_carry.end == e - 1;
    if (owns) {
        m_carry.valid = false; // until this window has passed
    }
    if (!m_samples) {
        return false;
    }
    const Circle circle{arc.arcmx, arc.arcmy, arc.arcradius};
    const bool sameCircle = owns && check->circle.mx == circle.mx && check->circle.my == circle.my &&
                            check->circle.radius == circle.radius;
    if (++m_window == 0) {
        std::fill(m_sampleStamp.begin(), m_sampleStamp.end(), 0);
        m_window = 1;
    }
    m_open.clear();
    m_windowStart = s;
    m_polarKnown = std::isfinite(arc.arcwinkel1) && std::isfinite(arc.arcwinkel2) &&
                   (sameCircle ? check->tame : tameNumbers(v, s, e, circle));
    if (!m_polarKnown) {
        for (std::int32_t j = s; j < e; ++j) {
            m_open.push_back({0, j});
        }
        return sampleEverySegmentSample(v, arc);
    }
    const SampledArc sampled = sampledArcOf(arc, sameCircle ? v + s : nullptr, sameCircle ? v + e : nullptr);
    m_coneMode = sampled.cone;
    // Short windows are judged whole: carrying what they learn would cost more than it saves (the
    // runs of drawn outlines are mostly shorter than this).
    const bool carries = sameCircle && sampled.cone && e - s >= shortestCarriedWindow;
    // The sums only grow, and the first windows of a run have the least certain circles: the carry
    // starts afresh each time the window has doubled since it last did, which costs at most twice
    // the judging of every segment once.
    m_windowEnd = e;
    if (carries && continues && e - s < 2 * m_carry.restartLength && advanceCarry(sampled) &&
        farChainHolds(v, e, sampled)) {
        if (!judgeDueSegments(v, s, e, circle, sampled)) {
            return false;
        }
    } else {
        if (!(sameCircle && check->allInReach) && !inReach(v, s, e, circle)) {
            return false;
        }
        if (carries) {
            restartCarry(v, s, e, sampled);
        }
        openUncertainSegments(v, s, e, sampled, carries);
    }
    if (!sampleEverySegmentSample(v, arc)) {
        return false;
    }
    if (carries) {
        m_carry.valid = true;
        m_carry.arc = sampled;
        m_carry.end = e;
    }
    return true;
}

// How far the computed sample angles can lie from the exact interpolation: the sum with arcwinkel1
// and the product and quotient of the sweep rounded.
double ArcTest::sampleAngleSlack(const CurrentArc& arc) {
    const double sweep = arc.arcwinkel2 - arc.arcwinkel1;
    return 2 * unit *
               (std::max(std::fabs(arc.arcwinkel1), std::fabs(arc.arcwinkel2)) + 2 * std::fabs(sweep)) +
           1e-300;
}

// The cone's edges are the directions at the sampled angles low and high. Where the arc is a window's
// own (first and last given), these angles are atan2 of the first and the last vertex from the
// centre, and the edges are taken as those vertices' directions instead of cos and sin of the angles:
// within 12 units of the angle either way (atan2 within two ulps of pi, the rounded differences and
// quotients), which the slack of angleBeyondCone and gapAmongSamples allows for.
ArcTest::SampledArc
ArcTest::sampledArcOf(const CurrentArc& arc, const Tmypoi* first, const Tmypoi* last) const {
    SampledArc sampled;
    sampled.circle = {arc.arcmx, arc.arcmy, arc.arcradius};
    sampled.low = std::min(arc.arcwinkel1, arc.arcwinkel2);
    sampled.high = std::max(arc.arcwinkel1, arc.arcwinkel2);
    sampled.halfStep = std::fabs(arc.arcwinkel2 - arc.arcwinkel1) / (2.0 * m_settings.arcDivisions) * roundUp;
    sampled.angleSlack = sampleAngleSlack(arc);
    sampled.cone = sampled.high - sampled.low < widestCone;
    // ArcThroughPoints samples from the first vertex's angle when the run turns left (a positive bulge).
    const double firstAngle = arc.bulge > 0 ? arc.arcwinkel1 : arc.arcwinkel2;
    sampled.firstEdge = !(arc.bulge != 0 && std::isfinite(arc.bulge)) ? 0
                        : firstAngle == sampled.low                   ? -1
                                                                      : 1;
    if (!sampled.cone) {
        return sampled;
    }
    const auto direction = [&](const Tmypoi* vertex, double angle, double& x, double& y) {
        if (vertex != nullptr) {
            const double ex = vertex->x - arc.arcmx;
            const double ey = vertex->y - arc.arcmy;
            const double length = std::sqrt(ex * ex + ey * ey);
            if (length > 0 && std::isfinite(length)) {
                x = ex / length;
                y = ey / length;
                return;
            }
        }
        x = std::cos(angle);
        y = std::sin(angle);
    };
    const bool firstLow = sampled.firstEdge < 0;
    const bool known = sampled.firstEdge != 0;
    direction(known ? (firstLow ? first : last) : nullptr, sampled.low, sampled.lowX, sampled.lowY);
    direction(known ? (firstLow ? last : first) : nullptr, sampled.high, sampled.highX, sampled.highY);
    return sampled;
}

// Where a vertex lies against the sampled directions. Up to this sweep they form a convex cone, and a
// vertex is placed against its two edges by cross products; wider arcs take the vertices' angles from
// atan2, which costs more.
[[gnu::always_inline]] inline void
ArcTest::placeVertex(const Tmypoi& vertex, const SampledArc& arc, VertexPolar& polar) {
    const double ex = vertex.x - arc.circle.mx;
    const double ey = vertex.y - arc.circle.my;
    if (arc.cone) {
        polar.beyond = angleBeyondCone(ex, ey, polar.radius, arc.lowX, arc.lowY, arc.highX, arc.highY);
    } else {
        polar.angle = std::atan2(ey, ex);
    }
}

// Bounds the largest distance from a point of segment j, between the vertices p0 and p1, to the
// nearest arc sample, and the distance below which that proves every sample of the segment covered.
[[gnu::always_inline]] inline ArcTest::SegmentBound ArcTest::boundOf(const VertexPolar& p0,
                                                                     const VertexPolar& p1,
                                                                     const SegmentSpan& span,
                                                                     const SegmentShape& shape,
                                                                     const SampledArc& arc) const {
    // atan2 within two ulps of the angle of the rounded differences, which are off by an ulp each.
    const double vertexAngleSlack = 12 * unit;
    const double rhoLow = span.rhoLow;

    // The largest angle between a point of the segment and its nearest arc sample. The segment's
    // angles run between those of its ends when it keeps away from the centre and turns less than
    // half a circle; outside the sampled range the nearest sample is the end one.
    double outside = infinity;
    if (arc.cone) {
        // Ends at most this far outside the cone: the segment stays in the cone widened by it,
        // as long as that is convex.
        outside = std::max(p0.beyond, p1.beyond);
        // (A cone is narrower than widestCone, so ends inside it need no look.)
        if (outside != 0 && !((arc.high - arc.low) + 2 * outside < widestWidenedCone)) {
            outside = infinity;
        }
    } else if (rhoLow > 0 && std::fabs(p1.angle - p0.angle) < widestWidenedCone) {
        const double angleMin = std::min(p0.angle, p1.angle) - vertexAngleSlack;
        const double angleMax = std::max(p0.angle, p1.angle) + vertexAngleSlack;
        outside = std::max({0.0, arc.low - angleMin, angleMax - arc.high});
    }
    SegmentBound bound;
    bound.gap = (std::max(arc.halfStep, outside) + arc.angleSlack) * roundUp;
    reach(bound, span, shape, arc);
    return bound;
}

// The squared distance that the angle bound gives, with the segment's radius range, and whether it
// covers every computed sample of the segment.
[[gnu::always_inline]] inline void ArcTest::reach(SegmentBound& bound,
                                                  const SegmentSpan& span,
                                                  const SegmentShape& shape,
                                                  const SampledArc& arc) const {
    const double tolerance = m_settings.tolerance;
    const double r = arc.circle.radius;
    double sinHalfSquared = 1; // any angle at all
    if (bound.gap < widestWidenedCone) {
        // sin(x) <= x
        sinHalfSquared = std::min(1.0, bound.gap * bound.gap / 4 * roundUp);
    }
    // Squared distance between a point at radius rho and a circle point the angle gap away:
    // (rho - r)^2 + 4 rho r sin^2(gap / 2), convex in rho, so largest at an end of the range.
    const auto squaredReach = [&](double rho) {
        const double radial = rho - r;
        return radial * radial + 4 * rho * r * sinHalfSquared;
    };
    bound.squared = std::max(squaredReach(span.rhoLow), squaredReach(span.rhoHigh)) * roundUp;
    const double sampleOffCircleNear =
        6 * unit * r + 2 * unit * (shape.coordinateMax + 2 * tolerance) + underflowSlack;
    bound.inner = tolerance * roundDown - (shape.sampleOffSegment + sampleOffCircleNear) * roundUp;
    bound.covered = bound.inner > 0 && bound.squared < bound.inner * bound.inner * roundDown;
}

// The angle bound of a segment well inside the cone from where its ends lie among the samples: the
// half step is the largest angle from a point to its nearest sample only halfway between two
// samples. Its directions lie between its ends', measured from the low edge by atan2; where they
// all lie nearer to one sample than to its neighbours, the bound is the farther end's angle from
// it. False when that is not so (or the segment nears an edge of the cone).
bool ArcTest::gapAmongSamples(const Tmypoi& from,
                              const Tmypoi& to,
                              const SampledArc& arc,
                              double& gap) const {
    const double sweep = arc.high - arc.low;
    const double step = sweep / m_settings.arcDivisions;
    const auto fromLowEdge = [&](const Tmypoi& p) {
        const double ex = p.x - arc.circle.mx;
        const double ey = p.y - arc.circle.my;
        return std::atan2(arc.lowX * ey - arc.lowY * ex, arc.lowX * ex + arc.lowY * ey);
    };
    const double angle0 = fromLowEdge(from);
    const double angle1 = fromLowEdge(to);
    // The rounded differences, edge and products turn the direction by a few units; atan2 is within
    // two ulps.
    const double angleError = 64 * unit * (1 + std::fabs(angle0) + std::fabs(angle1));
    const double first = std::min(angle0, angle1) - angleError;
    const double last = std::max(angle0, angle1) + angleError;
    if (!(step > 0) || !(first >= 0) || !(last <= sweep)) {
        return false;
    }
    const double t0 = first / step;
    const double t1 = last / step;
    const double nearest = std::round(t0);
    // The quotients are off by a few units of their size, and so is the step from the exact one.
    const double positionError = 8 * unit * (1 + t1);
    if (!(t1 + positionError < nearest + 0.5)) {
        return false;
    }
    const double apart = std::max(std::fabs(t0 - nearest), std::fabs(t1 - nearest)) + positionError;
    gap = (apart * step * roundUp + arc.angleSlack) * roundUp;
    return gap < arc.halfStep;
}

// Places each vertex against the sampled directions (placeVertex), and bounds for each segment the
// largest distance from one of its points to the nearest arc sample; the segments this does not show
// covered are left open for sampling, those most likely to fail first.
void ArcTest::openUncertainSegments(
    const Tmypoi* v, std::int32_t s, std::int32_t e, const SampledArc& arcOf, bool carries) {
    const SampledArc arc = arcOf; // a copy: the stores below cannot change it
    const SegmentSpan* spans = m_spans.data();
    const SegmentShape* shapes = m_shapes.data() + (s - m_shapesFirst);
    VertexPolar* polar = m_polar.data();
    placeVertex(v[s], arc, polar[0]);
    for (std::int32_t j = s; j < e; ++j) {
        placeVertex(v[j + 1], arc, polar[j + 1 - s]);
        const SegmentSpan& span = spans[j - s];
        const SegmentShape& shape = shapes[j - s];
        const SegmentBound bound = boundOf(polar[j - s], polar[j + 1 - s], span, shape, arc);
        if (carries) {
            keepOrOpen(v, j, bound, span, shape, arc, true);
        } else if (!bound.covered) {
            m_open.push_back({bound.squared, j});
        }
    }
    sortOpenSegments();
}

// The segment with the largest bound first: where a window fails, it mostly fails there (on the noisy
// arcs of bench/run_convert1.sh nearly every failing window fails at its first open segment), and sorting
// the others cost more than it saved.
void ArcTest::sortOpenSegments() {
    if (m_open.size() > 1) {
        std::iter_swap(
            m_open.begin(),
            std::max_element(m_open.begin(), m_open.end(), [](const OpenSegment& x, const OpenSegment& y) {
                return x.bound < y.bound;
            }));
    }
}

// A segment the bound does not show covered is sampled now and judged again in the next window. One
// it shows covered, with a margin, and inside the cone of sampled directions, needs no second look
// until the carried growth of its bound has used that margin up, or the carried turn of the
// directions may have taken it out of the cone (docs/arc-test.md).
void ArcTest::keepOrOpen(const Tmypoi* v,
                         std::int32_t j,
                         const SegmentBound& bound,
                         const SegmentSpan& span,
                         const SegmentShape& shape,
                         const SampledArc& arc,
                         bool carries) {
    if (carries && !bound.covered && arc.cone && span.rhoLow > 0) {
        // Near the end of a long run the half step leaves every segment open; most lie near a sample.
        SegmentBound nearSample = bound;
        if (gapAmongSamples(v[j], v[j + 1], arc, nearSample.gap)) {
            reach(nearSample, span, shape, arc);
            if (nearSample.covered) {
                if (carries) {
                    m_carry.again.push_back(j);
                }
                return;
            }
        }
    }
    if (!bound.covered) {
        m_open.push_back({bound.squared, j});
        if (carries) {
            m_carry.again.push_back(j);
        }
        return;
    }
    if (!carries) {
        return;
    }
    Carry& carry = m_carry;
    const double margin = bound.inner * (1 - 8 * unit) - std::sqrt(bound.squared) * (1 + 8 * unit);
    // A margin that the last window's growth would use up is as good as none: the segment is judged
    // again in the next window without going through the deadlines.
    if (!(margin > 2 * carry.lastGrowth && bound.gap <= widestCarriedGap && span.rhoHigh < infinity &&
          arc.halfStep > 64 * unit * (1 + std::fabs(arc.low) + std::fabs(arc.high)))) {
        carry.again.push_back(j);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(j - carry.start);
    if (carry.segments.size() <= index) {
        carry.segments.resize(index + 1);
    }
    CarriedSegment& carried = carry.segments[index];
    if (!carried.edgeLive) {
        // How far the centre may move before a point of the segment crosses the first vertex's
        // direction or the far vertex's (as long as later far vertices lie beyond it, see
        // farChainHolds); the sampled edges lie within the rounding of atan2 of those, which the half
        // step covers. What it finds holds until the centre has moved that far, however the bound
        // is judged meanwhile.
        const int side = arc.firstEdge < 0 ? 1 : -1;
        const Tmypoi& first = v[carry.start];
        const Tmypoi& far = v[m_windowEnd];
        const double reach = std::min({edgeReach(first, v[j], arc, side),
                                       edgeReach(first, v[j + 1], arc, side),
                                       edgeReach(far, v[j], arc, -side),
                                       edgeReach(far, v[j + 1], arc, -side)});
        if (!(reach > 0)) {
            carry.again.push_back(j);
            return;
        }
        const auto chordToFirst = [&](const Tmypoi& p) {
            const double dx = p.x - first.x;
            const double dy = p.y - first.y;
            return std::sqrt(dx * dx + dy * dy);
        };
        carry.widestChord =
            std::max({carry.widestChord, chordToFirst(v[j]), chordToFirst(v[j + 1])}) * roundUp;
        carried.edgeLive = true;
        carry.edgeDeadlines.push((carry.centrePath + reach) * (1 - 4 * unit), j, carried.edgeVersion);
    }
    const double r = arc.circle.radius;
    carry.deltaLow = std::min(carry.deltaLow, (span.rhoLow - r) * roundUp - 4 * unit * r);
    carry.deltaHigh = std::max(carry.deltaHigh, (span.rhoHigh - r) * roundUp + 4 * unit * r);
    carry.widestGap = std::max(carry.widestGap, bound.gap);
    carry.carried = true;
    carry.growthDeadlines.push((carry.drift + margin) * (1 - 4 * unit), j, carried.growthVersion);
}

// How far the centre may move before `point` crosses the line through the centre and `edge` (a
// vertex) to the outer side: clockwise of it for side 1, counterclockwise for side -1. The cross
// product of edge - centre with point - edge is affine in the centre and changes by at most the
// move times the chord. Infinity for the edge vertex itself, which stays on that line; not above 0
// where the point is not surely on the inner side.
double ArcTest::edgeReach(const Tmypoi& edge, const Tmypoi& point, const SampledArc& arc, int side) {
    if (point.x == edge.x && point.y == edge.y) {
        return infinity;
    }
    const double ax = edge.x - arc.circle.mx;
    const double ay = edge.y - arc.circle.my;
    const double bx = point.x - edge.x;
    const double by = point.y - edge.y;
    const double cross = (ax * by - ay * bx) * side;
    const double crossError = 4 * unit * (std::fabs(ax * by) + std::fabs(ay * bx)) + underflowSlack;
    const double chord = std::sqrt(bx * bx + by * by) * roundUp;
    return (cross - crossError) / chord * roundDown;
}

// Whether each far vertex since the carry started still lies beyond the one before, as seen from
// this window's centre: then a point inside the cone's far edge as it was lies inside it now. Each
// link is looked at again once the centre may have moved far enough to turn it round.
bool ArcTest::farChainHolds(const Tmypoi* v, std::int32_t e, const SampledArc& arc) {
    Carry& carry = m_carry;
    const int side = arc.firstEdge < 0 ? 1 : -1;
    m_dueLinks.clear();
    carry.links.takeUpTo(carry.centrePath * (1 + 2 * (carry.steps + 3) * unit),
                         [&](const Deadline& due) { m_dueLinks.push_back(due.segment); });
    m_dueLinks.push_back(e);
    for (const std::int32_t k : m_dueLinks) {
        const double reach = edgeReach(v[k - 1], v[k], arc, side);
        if (!(reach > 0)) {
            return false;
        }
        carry.links.push((carry.centrePath + reach) * (1 - 4 * unit), k, 0);
    }
    return true;
}

void ArcTest::restartCarry(const Tmypoi* v, std::int32_t s, std::int32_t end, const SampledArc& arc) {
    Carry& carry = m_carry;
    carry.vertices = v;
    carry.start = s;
    carry.restartLength = end - s;
    carry.drift = 0;
    carry.centrePath = 0;
    carry.lastGrowth = 0;
    carry.gapGrowth = 0;
    carry.radialPath = 0;
    carry.carried = false;
    carry.deltaLow = infinity;
    carry.deltaHigh = -infinity;
    carry.widestGap = 0;
    carry.widestChord = 0;
    carry.smallestRadius = arc.circle.radius;
    carry.largestRadius = arc.circle.radius;
    carry.steps = 0;
    carry.growthDeadlines.clear();
    carry.edgeDeadlines.clear();
    carry.links.clear();
    carry.segments.clear();
    carry.again.clear();
}

// The growth, from the last window that passed to this one, of the bound of every carried segment
// while it stays inside the cone, and the turn that may take it out (docs/arc-test.md). The circle
// runs through the first vertex, so a point's distance from it changes by the centre's move times
// the angle between their directions, and so does the point's angle from the cone's edge at that
// vertex; the far edge may close in. The radius's change counts with the sine of the angle bound,
// and the angle bound grows with the half step. False, with nothing changed, when the carry must
// start afresh: the orientation has changed, or the angles have grown too far for these bounds.
bool ArcTest::advanceCarry(const SampledArc& to) {
    Carry& carry = m_carry;
    const SampledArc& from = carry.arc;
    if (to.firstEdge == 0 || to.firstEdge != from.firstEdge) {
        return false;
    }
    const double dx = to.circle.mx - from.circle.mx;
    const double dy = to.circle.my - from.circle.my;
    const double centreMove = std::sqrt(dx * dx + dy * dy) * roundUp + underflowSlack;
    const double gapGrowth = (carry.gapGrowth + (std::max(0.0, to.halfStep - from.halfStep) +
                                                 std::max(0.0, to.angleSlack - from.angleSlack)) *
                                                    roundUp) *
                             roundUp;
    const double smallestRadius = std::min(carry.smallestRadius, to.circle.radius);
    const double largestRadius = std::max(carry.largestRadius, to.circle.radius);
    if (!(gapGrowth <= carriedGapGrowth)) {
        return false;
    }
    double growth = 0;
    double radialPath = carry.radialPath;
    if (carry.carried) {
        // Between the two windows the first vertex's distance from the centre stays within these,
        // and a carried point's distance from the circle within the carried range widened by the
        // radial path.
        const double radiusLow = (smallestRadius - centreMove) * roundDown;
        const double radiusHigh = (largestRadius + centreMove) * roundUp;
        const double low = (radiusLow + carry.deltaLow - radialPath) * roundDown - centreMove;
        const double high = (radiusHigh + carry.deltaHigh + radialPath) * roundUp + centreMove;
        if (!(low > radiusLow / 2)) {
            return false;
        }
        // The angle at the centre between the first vertex and a carried point, seen from anywhere
        // between the two centres: its chord is at most widestChord and both lie at least low away.
        const double angleToFirst =
            2 * std::asin(std::min(1.0, carry.widestChord / (2 * low) * roundUp)) * roundUp + 8 * unit;
        if (!(angleToFirst <= 1)) {
            return false;
        }
        // A point's distance from the circle changes at the rate (u_first - u_point) . dc, where u are
        // the unit directions from the centre; along the arc of directions between them that is at
        // most the angle times the tangential part of dc at the first vertex, plus half the angle's
        // square times |dc|. The tangent itself turns by at most centreMove / low in the step.
        const Tmypoi& first = carry.vertices[carry.start];
        const double ux = (first.x - from.circle.mx) / from.circle.radius;
        const double uy = (first.y - from.circle.my) / from.circle.radius;
        const double tangential =
            (std::fabs(ux * dy - uy * dx) * roundUp + 4 * unit * centreMove + centreMove * centreMove / low) *
            roundUp;
        const double radialChange =
            std::min(angleToFirst * centreMove,
                     (angleToFirst * tangential + angleToFirst * angleToFirst / 2 * centreMove) * roundUp) *
            roundUp;
        radialPath = (radialPath + radialChange) * roundUp;
        const double gap = (carry.widestGap + gapGrowth) * roundUp;
        const double radiusSlope =
            gap / 2 * (std::sqrt(largestRadius / low) + std::sqrt(high / smallestRadius)) * roundUp +
            8 * unit;
        const double radiusChange = std::fabs(to.circle.radius - from.circle.radius) * roundUp;
        const double angleSlope = std::sqrt(high * largestRadius) * roundUp;
        const double halfStepGrowth = (gapGrowth - carry.gapGrowth) * roundUp;
        growth = (radialChange + 6 * unit * largestRadius + radiusSlope * radiusChange +
                  angleSlope * halfStepGrowth) *
                     roundUp +
                 underflowSlack;
    }
    const double drift = carry.drift + growth;
    const double centrePath = (carry.centrePath + centreMove) * roundUp;
    if (!std::isfinite(drift) || !std::isfinite(centrePath)) {
        return false;
    }
    carry.drift = drift;
    carry.lastGrowth = growth;
    carry.centrePath = centrePath;
    carry.gapGrowth = gapGrowth;
    carry.radialPath = radialPath;
    carry.smallestRadius = smallestRadius;
    carry.largestRadius = largestRadius;
    ++carry.steps;
    return true;
}

// Moves the segments whose deadline the sum has reached (`reached` is at least its exact value) to
// m_due, each once. An entry whose version is old belongs to a judgement superseded since; a segment
// whose edge deadline has come is judged afresh on both counts.
void ArcTest::takeDue(Deadlines& deadlines, double reached, bool edges) {
    deadlines.takeUpTo(reached, [&](const Deadline& due) {
        CarriedSegment& carried = m_carry.segments[static_cast<std::size_t>(due.segment - m_carry.start)];
        if (due.version != (edges ? carried.edgeVersion : carried.growthVersion)) {
            return;
        }
        if (edges) {
            ++carried.edgeVersion;
            carried.edgeLive = false;
        }
        ++carried.growthVersion;
        if (carried.dueIn != m_window) {
            carried.dueIn = m_window;
            m_due.push_back(due.segment);
        }
    });
}

void ArcTest::Deadlines::clear() {
    m_buckets[0].clear();
    m_least[0] = ~std::uint64_t{0};
    for (std::uint64_t filled = m_filled; filled != 0; filled &= filled - 1) {
        const int i = std::countr_zero(filled) + 1;
        m_buckets[i].clear();
        m_least[i] = ~std::uint64_t{0};
    }
    m_filled = 0;
    m_last = 0;
}

std::uint64_t ArcTest::Deadlines::ordered(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

int ArcTest::Deadlines::bucketOf(std::uint64_t key, std::uint64_t last) {
    return key == last ? 0 : 64 - std::countl_zero(key ^ last);
}

void ArcTest::Deadlines::push(double at, std::int32_t segment, std::uint32_t version) {
    const std::uint64_t key = std::max(ordered(at), m_last);
    const int i = bucketOf(key, m_last);
    m_buckets[i].push_back({key, segment, version});
    m_least[i] = std::min(m_least[i], key);
    m_filled |= i > 0 ? std::uint64_t{1} << (i - 1) : 0;
}

// Bucket i > 0 holds the keys whose highest bit that differs from the last key taken is bit i - 1,
// so every key in a lower bucket is smaller; bucket 0 holds the last key itself.
template <class Take> void ArcTest::Deadlines::takeUpTo(double limit, Take&& take) {
    const std::uint64_t bound = ordered(limit);
    for (;;) {
        if (!m_buckets[0].empty()) {
            if (m_last > bound) {
                return;
            }
            for (const Deadline& due : m_buckets[0]) {
                take(due);
            }
            m_buckets[0].clear();
        }
        if (m_filled == 0) {
            return;
        }
        const int i = std::countr_zero(m_filled) + 1;
        if (m_least[i] > bound) {
            return;
        }
        std::vector<Deadline>& bucket = m_buckets[i];
        m_last = m_least[i];
        m_least[i] = ~std::uint64_t{0};
        m_filled &= ~(std::uint64_t{1} << (i - 1));
        for (const Deadline& deadline : bucket) {
            const int lower = bucketOf(deadline.at, m_last);
            m_buckets[lower].push_back(deadline);
            m_least[lower] = std::min(m_least[lower], deadline.at);
            m_filled |= lower > 0 ? std::uint64_t{1} << (lower - 1) : 0;
        }
        bucket.clear();
    }
}

// Judges afresh the segments that the carry cannot vouch for in this window: the new one, those left
// open or without a margin in the window before, and those whose margin the growth has used up.
bool ArcTest::judgeDueSegments(
    const Tmypoi* v, std::int32_t s, std::int32_t e, const Circle& circle, const SampledArc& arc) {
    m_due.clear();
    m_due.swap(m_carry.again);
    for (const std::int32_t j : m_due) {
        const std::size_t index = static_cast<std::size_t>(j - m_carry.start);
        if (m_carry.segments.size() <= index) {
            m_carry.segments.resize(index + 1);
        }
        m_carry.segments[index].dueIn = m_window;
    }
    // The running sums are rounded at each step: by at most a unit of the sum (of its terms' sizes) each.
    const double error = 2 * (m_carry.steps + 3) * unit;
    takeDue(m_carry.growthDeadlines, m_carry.drift * (1 + error), false);
    takeDue(m_carry.edgeDeadlines, m_carry.centrePath * (1 + error), true);
    m_due.push_back(e - 1);
    const SegmentShape* shapes = segmentShapes(v, s, e);
    for (const std::int32_t j : m_due) {
        VertexPolar p0;
        VertexPolar p1;
        p0.radius = radiusOf(v[j], circle);
        p1.radius = radiusOf(v[j + 1], circle);
        // No vertex is looked at for being out of reach: certainlyFails did so for the new segment's,
        // and a carried segment whose vertex has left the circle is shown by its bound and samples.
        SegmentSpan span;
        if (!spanOf(v[j], shapes[j - s], p0.radius, p1.radius, circle, offCircleBound(circle), span)) {
            return false;
        }
        placeVertex(v[j], arc, p0);
        placeVertex(v[j + 1], arc, p1);
        keepOrOpen(v, j, boundOf(p0, p1, span, shapes[j - s], arc), span, shapes[j - s], arc, true);
    }
    sortOpenSegments();
    return true;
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
        // segmentSample's very numbers, its quotients taken once for the segment.
        const double fromX = v[j].x;
        const double fromY = v[j].y;
        const double stepX = (v[j + 1].x - fromX) / l;
        const double stepY = (v[j + 1].y - fromY) / l;
        const int skips = m_approximate ? skipsAlong(v[j], v[j + 1]) : 0;
        const auto skipped = [&](double squared) {
            std::int32_t ahead = 0;
            for (int i = skips - 1; i >= 0; --i) {
                if (squared < m_skipBelow[i]) {
                    ahead = std::int32_t{1} << i;
                    break;
                }
            }
            return ahead;
        };
        for (std::int32_t c = 0; c <= l; ++c) {
            const SamplePoint p{fromX + stepX * c, fromY + stepY * c};
            // covered's first look, at the arc sample that covered the segment sample before.
            if (m_approximate) {
                const double dx = m_nearX[hint] - p.x;
                const double dy = m_nearY[hint] - p.y;
                const double squared = dx * dx + dy * dy;
                if (squared < m_coverBelow) {
                    c += skipped(squared);
                    continue;
                }
            }
            if (!covered(p, hint, arc)) {
                return false;
            }
        }
    }
    return true;
}

// The squared distances to a cheap arc sample below which the next 1, 2, 4, ... segment samples are
// covered too, by the same exact sample: a computed segment sample lies within sampleOffSegment of
// its exact point, and neighbouring exact points lie the segment's length over its divisions apart,
// so the true distance from the cheap sample to the sample k ahead exceeds the one to this sample by
// at most k times that plus twice sampleOffSegment; where the sum stays below the cover distance
// (m_cover, below which a true distance proves the exact sample covers, see approximateSamples),
// the sample k ahead is covered. The computed squared distance is within 3 units of the true one's
// square. Returns how many thresholds hold (each for twice the samples of the one before).
int ArcTest::skipsAlong(const Tmypoi& from, const Tmypoi& to) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double coordinateMax =
        std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(to.x), std::fabs(to.y)});
    const double offSegment =
        (5 * unit * (std::fabs(dx) + std::fabs(dy)) + 2 * unit * coordinateMax + underflowSlack) * roundUp;
    // Underflow of the squares can only shorten the length by far less than underflowSlack.
    const double apart =
        (std::sqrt(dx * dx + dy * dy) * roundUp + underflowSlack) / m_settings.segmentDivisions * roundUp;
    int skips = 0;
    for (; skips < maxSkips; ++skips) {
        const double budget =
            ((m_cover * roundDown - apart * (std::int32_t{1} << skips) * roundUp) * roundDown -
             (2 * offSegment + underflowSlack) * roundUp) *
            roundDown;
        if (!(budget > 0)) {
            break;
        }
        m_skipBelow[skips] = budget * budget * roundDown * roundDown;
    }
    return skips;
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
    m_cover = cover;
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
    if (!(lengthSquared >= shortestMeasuredSquare) || !(magnitude <= largestTameMagnitude) ||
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
