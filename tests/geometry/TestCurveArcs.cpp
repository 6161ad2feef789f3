// SPDX-License-Identifier: Apache-2.0
// The arc fitter for curves: proofs on both sides of the tolerance, random splines and ellipses judged
// by an independent dense check, and the arc count against the fewest over the same breakpoints.
#include "CurveDeviation.h"

#include "geometry/CurveArcs.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

namespace ostrelo {
namespace {

using testing::Point;
using testing::WrittenSegment;

const double pi = std::acos(-1.0);

// A quarter of the unit circle times 10 as an exact rational quadratic.
BezierCurve quarterCircle() {
    const double w = std::sqrt(0.5);
    BezierPiece piece;
    piece.points = {{10, 0, 1}, {10 * w, 10 * w, w}, {0, 10, 1}};
    return {piece};
}

std::vector<WrittenSegment> segmentsOf(const ArcPath& path) {
    std::vector<WrittenSegment> segments;
    const std::size_t n = path.vertices.size();
    for (std::size_t k = 0; k + (path.closed ? 0 : 1) < n; ++k) {
        const PathVertex& a = path.vertices[k];
        const PathVertex& b = path.vertices[(k + 1) % n];
        segments.push_back({{a.x, a.y}, {b.x, b.y}, a.bulge});
    }
    return segments;
}

struct ProofCase {
    const char* name;
    double radius; // of the written arc from (r, 0) to (0, r), about the origin
    double tolerance;
    bool follows;
};

class SegmentProofTest : public ::testing::TestWithParam<ProofCase> {};

TEST_P(SegmentProofTest, judgesAnArcAgainstAQuarterCircle) {
    const ProofCase& c = GetParam();
    // The arc of radius r about the origin from (r, 0) to (0, r) lies |r − 10| from the curve inside
    // and ends |r − 10| from its ends.
    const bool follows = segmentFollowsCurve(
        quarterCircle(), 0, 1, {c.radius, 0}, {0, c.radius}, std::tan(pi / 8), c.tolerance);
    EXPECT_EQ(follows, c.follows);
}

// clang-format off
const ProofCase proofCases[] = {
    {"sameCircle",          10.0,     0.001, true},
    {"justInside",          10.00099, 0.001, true},
    {"justOutside",         10.00101, 0.001, false},
    {"smallerJustInside",    9.99901, 0.001, true},
    {"smallerJustOutside",   9.99899, 0.001, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Radii, SegmentProofTest, ::testing::ValuesIn(proofCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(SegmentProof, refusesAnArcThatRunsOnBeyondTheCurve) {
    // The written arc sweeps 100 degrees where the curve sweeps 90: its last part is far from the curve,
    // though every curve point lies on it.
    const double r = 10;
    const double end = 100 * pi / 180;
    EXPECT_FALSE(segmentFollowsCurve(
        quarterCircle(), 0, 1, {r, 0}, {r * std::cos(end), r * std::sin(end)}, std::tan(end / 4), 0.01));
}

TEST(SegmentProof, refusesALineAcrossACurve) {
    EXPECT_FALSE(segmentFollowsCurve(quarterCircle(), 0, 1, {10, 0}, {0, 10}, 0, 0.5));
    // The chord is 10 (1 − cos 45°) = 2.93 from the arc's middle.
    EXPECT_TRUE(segmentFollowsCurve(quarterCircle(), 0, 1, {10, 0}, {0, 10}, 0, 2.93));
    EXPECT_FALSE(segmentFollowsCurve(quarterCircle(), 0, 1, {10, 0}, {0, 10}, 0, 2.92));
}

TEST(SegmentProof, refusesASegmentAcrossAJumpOfTheCurve) {
    // Two lines with a gap between them, as a line spline with a doubled knot gives: each lies on the
    // segment, but the segment's middle is 9 from the curve.
    BezierCurve curve(2);
    curve[0].points = {{0, 0, 1}, {1, 0, 1}};
    curve[1].points = {{19, 0, 1}, {20, 0, 1}};
    EXPECT_FALSE(segmentFollowsCurve(curve, 0, 2, {0, 0}, {20, 0}, 0, 0.1));
    CurveArcSettings settings;
    EXPECT_FALSE(fitArcs(curve, false, settings));
    // The same lines joined are one segment.
    curve[1].points.front() = {1, 0, 1};
    EXPECT_TRUE(segmentFollowsCurve(curve, 0, 2, {0, 0}, {20, 0}, 0, 0.1));
}

TEST(BezierPieces, refusesDataThatMakesNoCurve) {
    struct Case {
        const char* name;
        BSplineData data;
        CurveDataProblem problem;
    };
    const std::vector<PlanePoint> four{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    // clang-format off
    const Case cases[] = {
        {"tooFewPoints",   {3, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}, {}},          CurveDataProblem::TooFewPoints},
        {"knotsDown",      {3, {0, 0, 0, 0, 1, 0.5, 1, 1}, four, {}},                     CurveDataProblem::KnotsNotIncreasing},
        {"knotCount",      {3, {0, 0, 0, 1, 1, 1, 1}, four, {}},                          CurveDataProblem::KnotsNotIncreasing},
        {"noSpan",         {3, {1, 1, 1, 1, 1, 1, 1, 1}, four, {}},                       CurveDataProblem::KnotsNotIncreasing},
        {"zeroWeight",     {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 0, 1, 1}},             CurveDataProblem::BadWeights},
        {"negativeWeight", {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, -1, 1, 1}},            CurveDataProblem::BadWeights},
        {"weightCount",    {3, {0, 0, 0, 0, 1, 1, 1, 1}, four, {1, 1}},                   CurveDataProblem::BadWeights},
        {"degreeZero",     {0, {0, 1, 2, 3, 4}, four, {}},                                CurveDataProblem::BadDegree},
        {"notFinite",      {3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {NAN, 1}, {2, 1}, {3, 0}}, {}}, CurveDataProblem::NotFinite},
    };
    // clang-format on
    for (const Case& c : cases) {
        CurveDataProblem problem = CurveDataProblem::None;
        EXPECT_FALSE(bezierPieces(c.data, problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}

TEST(FitPoints, interpolationPassesThroughEveryFitPoint) {
    const std::vector<PlanePoint> fit{{0, 0}, {10, 8}, {25, 5}, {40, 20}, {55, 0}};
    CurveDataProblem problem = CurveDataProblem::None;
    const std::optional<BSplineData> spline = interpolateFitPoints(fit, std::nullopt, std::nullopt, problem);
    ASSERT_TRUE(spline);
    std::vector<Point> points;
    for (const PlanePoint& p : spline->controlPoints)
        points.push_back({p.x, p.y});
    // The fit points sit at the knots: 0, the inner knots, 1.
    std::vector<double> at{0};
    for (std::size_t k = 4; k + 4 < spline->knots.size(); ++k)
        at.push_back(spline->knots[k]);
    at.push_back(1 - 1e-15);
    ASSERT_EQ(at.size(), fit.size());
    for (std::size_t k = 0; k < fit.size(); ++k) {
        const Point p = testing::deBoor(3, spline->knots, points, {}, at[k]);
        EXPECT_NEAR(p.x, fit[k].x, 1e-9);
        EXPECT_NEAR(p.y, fit[k].y, 1e-9);
    }
}

// A random B-spline: degree 1 to 5, clamped or not, sometimes rational, sometimes with a repeated knot.
struct RandomSpline {
    BSplineData data;
    std::vector<Point> points;
    std::vector<double> params;
    Point operator()(double u) const {
        return testing::deBoor(data.degree, data.knots, points, data.weights, u);
    }
};

RandomSpline randomSpline(std::mt19937& random, int maxPoints) {
    std::uniform_real_distribution<double> coordinate(-50, 50), unit(0, 1);
    RandomSpline s;
    const int p = 1 + static_cast<int>(random() % 5);
    const int n = p + 1 + static_cast<int>(random() % static_cast<unsigned>(maxPoints));
    s.data.degree = p;
    for (int k = 0; k < n; ++k)
        s.data.controlPoints.push_back({coordinate(random), coordinate(random)});
    const bool clamped = random() % 4 != 0;
    double knot = 0;
    bool repeated = false;
    for (int k = 0; k < n + p + 1; ++k) {
        const bool end = clamped && (k <= p || k > n);
        // Now and then a knot twice (never more, and never the first of the curve's range).
        const bool again = !repeated && k > p + 1 && k < n && random() % 6 == 0;
        repeated = again;
        if (!end && k > 0 && !again)
            knot += 0.2 + unit(random);
        s.data.knots.push_back(knot);
    }
    if (random() % 3 == 0)
        for (int k = 0; k < n; ++k)
            s.data.weights.push_back(0.3 + 2 * unit(random));
    for (const PlanePoint& q : s.data.controlPoints)
        s.points.push_back({q.x, q.y});
    const double lo = s.data.knots[static_cast<std::size_t>(p)];
    const double hi = s.data.knots[static_cast<std::size_t>(n)];
    constexpr int samples = 3000;
    for (int k = 0; k <= samples; ++k)
        s.params.push_back(k == samples ? std::nextafter(hi, lo) : lo + (hi - lo) * k / samples);
    return s;
}

// Numbers as written with six decimals cut off, the way the decimal limit writes them.
double cutToSixDecimals(double v) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 12);
    std::string s(text, result.ptr);
    const std::size_t point = s.find('.');
    if (point != std::string::npos && s.size() > point + 7)
        s.resize(point + 7);
    return std::stod(s);
}

constexpr int randomRounds = 1500;

TEST(CurveArcs, randomSplinesAndEllipsesStayWithinTheToleranceBothWays) {
    std::mt19937 random(24);
    int fitted = 0, unprovable = 0;
    for (int round = 0; round < randomRounds; ++round) {
        const double tolerance = std::array{0.1, 0.01, 0.001}[static_cast<std::size_t>(round % 3)];
        CurveArcSettings settings;
        settings.maxDeviation = tolerance;
        if (round % 5 == 0)
            settings.written = cutToSixDecimals;
        BezierCurve curve;
        std::function<Point(double)> at;
        std::vector<double> params;
        bool closed = false;
        if (round % 4 == 3) {
            std::uniform_real_distribution<double> size(1, 60), angle(0, 2 * pi);
            const double a = size(random), ratio = 0.05 + 0.95 * (random() % 1000) / 1000.0;
            const double turn = angle(random), start = angle(random);
            const bool full = random() % 2 == 0;
            const double end = full ? start + 2 * pi : start + 0.1 + angle(random) * 0.95;
            const PlanePoint major{a * std::cos(turn), a * std::sin(turn)};
            const PlanePoint minor{-major.y * ratio, major.x * ratio};
            curve = ellipsePieces({5, -3}, major, minor, start, end);
            closed = full;
            at = [major, minor](double t) {
                return Point{5 + std::cos(t) * major.x + std::sin(t) * minor.x,
                             -3 + std::cos(t) * major.y + std::sin(t) * minor.y};
            };
            for (int k = 0; k <= 3000; ++k)
                params.push_back(start + (end - start) * k / 3000);
        } else {
            RandomSpline s = randomSpline(random, 8);
            CurveDataProblem problem = CurveDataProblem::None;
            std::optional<BezierCurve> pieces = bezierPieces(s.data, problem);
            ASSERT_TRUE(pieces) << round;
            curve = std::move(*pieces);
            params = s.params;
            at = s;
        }
        const std::optional<ArcPath> path = fitArcs(curve, closed, settings);
        if (!path) {
            ++unprovable;
            continue;
        }
        ++fitted;
        const double deviation = testing::twoSidedDeviation(at, params, segmentsOf(*path), 16, tolerance / 2);
        ASSERT_LE(deviation, tolerance) << "round " << round;
        const PathVertex& first = path->vertices.front();
        EXPECT_EQ(first.x, settings.written(first.x));
    }
    // A few random splines turn back on themselves in a cusp, where no arc can be proved.
    EXPECT_GT(fitted, randomRounds * 9 / 10);
    std::cout << fitted << " fitted, " << unprovable << " unprovable\n";
}

TEST(CurveArcs, comeWithinATenthOfTheFewestSegmentsOverTheSameBreakpoints) {
    std::mt19937 random(7);
    std::int64_t greedy = 0, fewest = 0;
    int compared = 0;
    for (int round = 0; round < 120; ++round) {
        CurveArcSettings settings;
        settings.maxDeviation = round % 2 == 0 ? 0.05 : 0.5;
        RandomSpline s = randomSpline(random, 3);
        CurveDataProblem problem = CurveDataProblem::None;
        const std::optional<BezierCurve> curve = bezierPieces(s.data, problem);
        ASSERT_TRUE(curve);
        if (breakpointCandidates(*curve, settings.maxDeviation).size() > 160)
            continue;
        const std::optional<ArcPath> path = fitArcs(*curve, false, settings);
        const std::optional<std::int64_t> best = fewestSegments(*curve, false, settings);
        if (!path || !best)
            continue;
        const std::int64_t segments = path->arcs + path->lines;
        EXPECT_GE(segments, 1);
        // Greedy reach may lose one segment to the optimum on a short curve, never more.
        EXPECT_LE(segments, *best + 1 + *best / 10) << "round " << round;
        greedy += segments;
        fewest += *best;
        ++compared;
    }
    EXPECT_GT(compared, 50);
    EXPECT_LE(static_cast<double>(greedy), 1.1 * static_cast<double>(fewest));
    std::cout << compared << " curves: " << greedy << " segments, fewest " << fewest << "\n";
}

TEST(CurveArcs, writesAnExactCircleAsFewArcs) {
    const double w = std::sqrt(0.5);
    BezierCurve circle;
    for (int q = 0; q < 4; ++q) {
        const double a = q * pi / 2, b = a + pi / 2, m = a + pi / 4;
        BezierPiece piece;
        piece.points = {{10 * std::cos(a), 10 * std::sin(a), 1},
                        {10 * std::cos(m) / w * w, 10 * std::sin(m) / w * w, w},
                        {10 * std::cos(b), 10 * std::sin(b), 1}};
        circle.push_back(piece);
    }
    CurveArcSettings settings;
    settings.maxDeviation = 0.001;
    const std::optional<ArcPath> path = fitArcs(circle, true, settings);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->closed);
    EXPECT_EQ(path->lines, 0);
    EXPECT_LE(path->arcs, 3);
}

} // namespace
} // namespace ostrelo

namespace ostrelo {
namespace {

// The direction of a written segment at its start and at its end (as angles).
std::pair<double, double> segmentDirections(const WrittenSegment& s) {
    const double chord = std::atan2(s.b.y - s.a.y, s.b.x - s.a.x);
    const double half = 2 * std::atan(s.bulge);
    return {chord - half, chord + half};
}

double turnBetween(double a, double b) {
    return std::abs(std::remainder(b - a, 2 * pi));
}

TEST(CurveArcs, smoothPathsTurnAtNoJointAndKeepTheCurvesCorners) {
    std::mt19937 random(10);
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        CurveArcSettings settings;
        settings.maxDeviation = std::array{0.1, 0.01, 0.001}[static_cast<std::size_t>(round % 3)];
        settings.smooth = true;
        // Degree 2 to 5 with single inner knots: the curve has one tangent everywhere.
        RandomSpline s;
        do
            s = randomSpline(random, 6);
        while (s.data.degree < 2 ||
               s.data.knots.size() != std::set(s.data.knots.begin(), s.data.knots.end()).size() +
                                          2 * static_cast<std::size_t>(s.data.degree));
        CurveDataProblem problem = CurveDataProblem::None;
        const std::optional<BezierCurve> curve = bezierPieces(s.data, problem);
        ASSERT_TRUE(curve);
        const std::optional<ArcPath> path = fitArcs(*curve, false, settings);
        if (!path)
            continue;
        ++checked;
        const std::vector<WrittenSegment> segments = segmentsOf(*path);
        ASSERT_LE(testing::twoSidedDeviation(s, s.params, segments, 16, settings.maxDeviation / 2),
                  settings.maxDeviation)
            << round;
        for (std::size_t k = 1; k < segments.size(); ++k)
            ASSERT_LT(
                turnBetween(segmentDirections(segments[k - 1]).second, segmentDirections(segments[k]).first),
                1e-6)
                << "round " << round << ", joint " << k;
    }
    EXPECT_GT(checked, 100);
}

TEST(CurveArcs, smoothPathKeepsACorner) {
    // Two cubic pieces meeting at (30, 0) at a right angle.
    BezierCurve curve(2);
    curve[0].points = {{0, 0, 1}, {10, 10, 1}, {20, 10, 1}, {30, 0, 1}};
    curve[1].points = {{30, 0, 1}, {40, 10, 1}, {50, 10, 1}, {60, 0, 1}};
    CurveArcSettings settings;
    settings.maxDeviation = 0.01;
    settings.smooth = true;
    const std::optional<ArcPath> path = fitArcs(curve, false, settings);
    ASSERT_TRUE(path);
    const std::vector<WrittenSegment> segments = segmentsOf(*path);
    int corners = 0;
    for (std::size_t k = 1; k < segments.size(); ++k) {
        const double turn =
            turnBetween(segmentDirections(segments[k - 1]).second, segmentDirections(segments[k]).first);
        if (turn > 1e-6) {
            ++corners;
            EXPECT_NEAR(turn, pi / 2, 1e-6);
            EXPECT_NEAR(segments[k].a.x, 30, 1e-12);
        }
    }
    EXPECT_EQ(corners, 1);
}

} // namespace
} // namespace ostrelo
