// SPDX-License-Identifier: Apache-2.0
// Arc detection: which vertices a run of segments on one circle leaves out, and that the fast arc
// test always decides as the literal one does.
#include "PolylineInWindows.h"

#include "geometry/ArcDetection.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

constexpr double pi = 3.141592653589793;
constexpr ArcTestSettings defaults{0.1, 100, 100};

double radians(double degrees) {
    return degrees * pi / 180;
}

tpoly polylineOf(const std::vector<std::pair<double, double>>& points) {
    tpoly poly;
    for (const auto& [x, y] : points) {
        Tmypoi vertex;
        vertex.x = x;
        vertex.y = y;
        poly.ps.push_back(vertex);
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    poly.ps.resize(poly.ps.size() + 1); // storage beyond anzp, as the reader leaves it
    return poly;
}

// Vertices on a circle from one angle to another, every step degrees.
tpoly circlePolyline(
    double radius, double fromDegrees, double toDegrees, double stepDegrees, double cx = 0, double cy = 0) {
    std::vector<std::pair<double, double>> points;
    for (double a = fromDegrees; a <= toDegrees + 1e-9; a += stepDegrees) {
        points.emplace_back(cx + radius * std::cos(radians(a)), cy + radius * std::sin(radians(a)));
    }
    return polylineOf(points);
}

std::vector<bool> leftOut(const tpoly& poly) {
    std::vector<bool> marks;
    for (std::int32_t i = 0; i < poly.anzp; ++i) {
        marks.push_back(poly.ps[i].delit);
    }
    return marks;
}

std::vector<std::int32_t> runStarts(const tpoly& poly) {
    std::vector<std::int32_t> starts;
    for (std::int32_t i = 0; i < poly.anzp; ++i) {
        if (poly.ps[i].writebulge) {
            starts.push_back(i);
        }
    }
    return starts;
}

// Both detections, on copies of the polyline: they must agree; the fast one's result is returned.
tpoly detectBoth(const tpoly& poly, const ArcTestSettings& settings, std::int32_t* kept = nullptr) {
    tpoly fast = poly;
    tpoly literal = poly;
    const std::int32_t fastKept = detectArcRuns(fast, settings);
    const std::int32_t literalKept = detectArcRunsLiteral(literal, settings);
    EXPECT_EQ(fastKept, literalKept);
    EXPECT_EQ(leftOut(fast), leftOut(literal));
    EXPECT_EQ(runStarts(fast), runStarts(literal));
    for (std::int32_t i = 0; i < fast.anzp; ++i) {
        EXPECT_EQ(fast.ps[i].bulge, literal.ps[i].bulge) << "vertex " << i;
    }
    if (kept != nullptr) {
        *kept = fastKept;
    }
    return fast;
}

TEST(ArcDetection, fourVerticesOnACircleBecomeOneArc) {
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(circlePolyline(10, 0, 30, 10), defaults, &kept);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(leftOut(poly), (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(poly.ps[0].writebulge);
    EXPECT_NEAR(poly.ps[0].bulge, std::tan(radians(30) / 4), 1e-12);
    EXPECT_FALSE(poly.ps[3].writebulge);
}

// The search stops where it stands once its stop flag turns (the input was cut short): a run on a
// circle of tens of thousands of vertices takes seconds to grow, a vertex at a time. Unstopped, the
// same polyline becomes arcs, whole and in windows.
TEST(ArcDetection, stopsWhereItStandsWhenTold) {
    const tpoly circle = circlePolyline(10, 0, 300, 10);
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        const std::atomic<bool> stop{stopped};
        ArcTestSettings settings = defaults;
        settings.stop = &stop;
        tpoly fast = circle;
        tpoly literal = circle;
        EXPECT_EQ(detectArcRuns(fast, settings) == circle.anzp, stopped);
        EXPECT_EQ(detectArcRunsLiteral(literal, settings) == circle.anzp, stopped);
        PolylineInWindows windows(circle, 5);
        std::vector<ArcRun> runs;
        SamplingArcFinder(settings).findRuns(windows, runs);
        EXPECT_EQ(runs.empty(), stopped);
    }
}

TEST(ArcDetection, fiveVerticesFrom0To40DegreesAreOneRun) {
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(circlePolyline(10, 0, 40, 10), defaults, &kept);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(leftOut(poly), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_NEAR(poly.ps[0].bulge, 0.17633, 1e-5);
    EXPECT_NEAR(poly.ps[0].bulge, std::tan(radians(10)), 1e-12);
}

TEST(ArcDetection, fewerThanFourVerticesStayUnchanged) {
    for (std::int32_t count = 0; count <= 3; ++count) {
        tpoly poly = circlePolyline(10, 0, 10.0 * (count - 1), 10);
        ASSERT_EQ(poly.anzp, count);
        poly.ps[0].delit = true; // a mark from before the detection is cleared
        EXPECT_EQ(detectArcRuns(poly, defaults), count);
        EXPECT_EQ(runStarts(poly), std::vector<std::int32_t>{});
        EXPECT_EQ(leftOut(poly), std::vector<bool>(count, false));
    }
}

TEST(ArcDetection, collinearVerticesNeverFormAnArc) {
    const tpoly line = polylineOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(line, {1000, 100, 100}, &kept);
    EXPECT_EQ(kept, 6);
    EXPECT_EQ(runStarts(poly), std::vector<std::int32_t>{});
}

// Same length, off the circle: a vertex pushed out by more than the tolerance keeps every vertex.
TEST(ArcDetection, runOffTheCircleKeepsItsVertices) {
    tpoly poly = circlePolyline(10, 0, 40, 10);
    poly.ps[2].x *= 1.05;
    poly.ps[2].y *= 1.05;
    std::int32_t kept = 0;
    detectBoth(poly, defaults, &kept);
    EXPECT_EQ(kept, 5);
}

TEST(ArcDetection, circleEvery10DegreesGivesThreeRunsOf11Segments) {
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(circlePolyline(10, -170, 170, 10), defaults, &kept);
    ASSERT_EQ(poly.anzp, 35);
    // -170 is vertex 0, -60 vertex 11, 50 vertex 22, 160 vertex 33, 170 vertex 34.
    EXPECT_EQ(runStarts(poly), (std::vector<std::int32_t>{0, 11, 22}));
    EXPECT_EQ(kept, 5);
    for (std::int32_t i = 0; i < poly.anzp; ++i) {
        EXPECT_EQ(poly.ps[i].delit, i % 11 != 0 && i < 33) << i;
    }
    EXPECT_NEAR(poly.ps[0].bulge, std::tan(radians(110) / 4), 1e-9);
}

TEST(ArcDetection, runOver270DegreesGetsTheBulgeOfItsOwnArc) {
    // -135 to 135 degrees counterclockwise: the run does not cross the angle pi, so it passes whole.
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(circlePolyline(1, -135, 135, 30), defaults, &kept);
    EXPECT_EQ(kept, 2);
    EXPECT_NEAR(poly.ps[0].bulge, std::tan(radians(270) / 4), 1e-9);
}

TEST(ArcDetection, runAcrossTheNegativeXDirectionIsSplit) {
    // 105 to 265 degrees: windows that cross 180 degrees are sampled round the other side and fail,
    // so the runs end at 175 and start again at 185; the segment between them stays straight.
    std::int32_t kept = 0;
    const tpoly poly = detectBoth(circlePolyline(10, 105, 265, 10), defaults, &kept);
    EXPECT_EQ(runStarts(poly), (std::vector<std::int32_t>{0, 8}));
    EXPECT_EQ(kept, 4);
    EXPECT_FALSE(poly.ps[7].delit);
    EXPECT_FALSE(poly.ps[16].delit);
}

// A coordinate that did not convert to a finite number is never inside an arc run, and the runs
// around it still form.
TEST(ArcDetection, vertexThatIsNotANumberIsNeverLeftOut) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double bad : {std::nan(""), infinity, -infinity}) {
        tpoly poly = circlePolyline(10, 0, 100, 10);
        poly.ps[5].y = bad;
        const tpoly result = detectBoth(poly, defaults);
        EXPECT_FALSE(result.ps[5].delit);
        EXPECT_EQ(runStarts(result), (std::vector<std::int32_t>{0, 6})) << bad;
    }
}

// A vertex beyond the range where the fast test's bounds hold (coordinates above 1e100) makes every
// window that holds it be judged by sampling alone, wherever it enters a growing run; the vertices
// found in range before are not looked at again, and the answer stays the literal one.
TEST(ArcDetection, vertexBeyondTheBoundsRangeIsJudgedAsTheLiteralTestJudgesIt) {
    for (const double huge : {1.5e100, -1e300}) {
        for (const std::int32_t at : {3, 4, 17, 40}) {
            tpoly poly = circlePolyline(10, 0, 300, 5);
            poly.ps[at].x = huge;
            const tpoly result = detectBoth(poly, defaults);
            EXPECT_FALSE(result.ps[at].delit) << huge << " at " << at;
        }
    }
}

struct PreBulgedCase {
    const char* name;
    std::int32_t bulgedVertex;
    std::vector<bool> expectedLeftOut;
};

class PreBulgedTest : public testing::TestWithParam<PreBulgedCase> {};

// A segment that is an arc in the input is never swallowed by a new arc.
TEST_P(PreBulgedTest, segmentWithInputBulgeBlocksTheWindow) {
    tpoly poly = circlePolyline(10, 0, 40, 10);
    poly.ps[GetParam().bulgedVertex].hasInputBulge = true;
    const tpoly result = detectBoth(poly, defaults);
    EXPECT_EQ(leftOut(result), GetParam().expectedLeftOut);
}

// clang-format off
const PreBulgedCase preBulgedCases[] = {
    {"firstSegment",  0, {false, false, true,  true,  false}},
    {"middleSegment", 2, {false, false, false, false, false}},
    {"lastSegment",   3, {false, true,  true,  false, false}},
    {"lastVertex",    4, {false, true,  true,  true,  false}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(InputBulges, PreBulgedTest, testing::ValuesIn(preBulgedCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Two arc samples at (1, 0) and segment samples at the vertices only: the vertices at 0.5 from
// them are covered by any tolerance above 0.5, not by 0.5 itself.
TEST(ArcTest, sampleExactlyAtTheToleranceIsNotCovered) {
    const tpoly poly = polylineOf({{1, 0}, {1, 0.5}, {1, 0.5}, {1, 0}});
    const CurrentArc arc{0, 0, 0, 0, 1, 1};
    for (const auto& [tolerance, covered] :
         {std::pair{0.5, false}, std::pair{std::nextafter(0.5, 1.0), true}}) {
        const ArcTestSettings settings{tolerance, 1, 1};
        ArcTest test(settings);
        EXPECT_EQ(arcTestLiteral(poly, 0, 3, arc, settings), covered);
        EXPECT_EQ(test(poly, 0, 3, arc), covered);
    }
}

TEST(ArcTest, settingsThatSampleNothingPassNoWindow) {
    const tpoly poly = circlePolyline(10, 0, 40, 10);
    CurrentArc arc;
    ASSERT_TRUE(ArcThroughPoints(
        arc, poly.ps[0].x, poly.ps[0].y, poly.ps[2].x, poly.ps[2].y, poly.ps[4].x, poly.ps[4].y));
    for (const ArcTestSettings& settings : {ArcTestSettings{0.1, 0, 100},
                                            ArcTestSettings{0.1, 100, -1},
                                            ArcTestSettings{0, 100, 100},
                                            ArcTestSettings{-1, 100, 100},
                                            ArcTestSettings{std::nan(""), 100, 100}}) {
        ArcTest test(settings);
        EXPECT_FALSE(arcTestLiteral(poly, 0, 4, arc, settings));
        EXPECT_FALSE(test(poly, 0, 4, arc));
    }
}

// The tolerance at which a window starts to pass: the largest distance from a segment sample to
// its nearest arc sample, with the literal formulas.
double criticalTolerance(const tpoly& poly,
                         std::int32_t s,
                         std::int32_t e,
                         const CurrentArc& arc,
                         const ArcTestSettings& settings) {
    std::vector<SamplePoint> arcSamples;
    for (std::int32_t k = 0; k <= settings.arcDivisions; ++k) {
        arcSamples.push_back(arcSampleAt(arc, arcSampleAngle(arc, k, settings.arcDivisions)));
    }
    double worst = 0;
    for (std::int32_t j = s; j < e; ++j) {
        for (std::int32_t c = 0; c <= settings.segmentDivisions; ++c) {
            const SamplePoint p = segmentSample(poly.ps[j], poly.ps[j + 1], c, settings.segmentDivisions);
            double nearest = INFINITY;
            for (const SamplePoint& arcSample : arcSamples) {
                nearest = std::min(nearest, sampleDistance(arcSample, p));
            }
            worst = std::max(worst, nearest);
        }
    }
    return worst;
}

// Random polylines in the shapes the test must get right: on a circle or off it, across the angle
// pi, tiny and huge radii, far from the origin, nearly straight, with small and odd divisions.
class RandomShapes {
  public:
    explicit RandomShapes(unsigned seed) : m_random(seed) {}

    double uniform(double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(m_random);
    }
    template <class T> T pick(std::initializer_list<T> values) {
        return values.begin()[index(values.size())];
    }

    tpoly polyline(double& scale) {
        scale = pick<double>({1e-7, 1e-3, 0.05, 1, 10, 1000, 1e6, 1e9});
        const double cx = pick<double>({0.0, 1.0, -3.5, 1e4, 1e6, 1e8}) * uniform(-1, 1);
        const double cy = pick<double>({0.0, 2.0, 1e4, 1e6}) * uniform(-1, 1);
        const int count = 4 + static_cast<int>(index(14));
        const int shape = static_cast<int>(index(4));
        std::vector<std::pair<double, double>> points;
        double angle = uniform(-pi, pi);
        const double step = uniform(0.01, 0.6) * (index(2) == 0 ? 1 : -1);
        const double noise = pick<double>({0.0, 0.0, 1e-12, 1e-3, 0.05, 0.3});
        for (int i = 0; i < count; ++i) {
            double x = 0;
            double y = 0;
            if (shape == 3) { // nearly straight
                x = cx + scale * i;
                y = cy + scale * 1e-9 * (i % 2 == 0 ? 1 : -1);
            } else {
                x = cx + scale * std::cos(angle);
                y = cy + scale * std::sin(angle);
                angle += step * (shape == 2 ? uniform(0.5, 1.5) : 1);
            }
            x += scale * noise * uniform(-1, 1);
            y += scale * noise * uniform(-1, 1);
            points.emplace_back(x, y);
        }
        return polylineOf(points);
    }

    ArcTestSettings settings(double scale) {
        return {scale * pick<double>({1e-4, 0.01, 0.05, 0.1, 0.3, 1.0}),
                pick<int>({1, 2, 3, 7, 10, 33, 100, 101}),
                pick<int>({1, 2, 3, 5, 10, 31, 100})};
    }

  private:
    std::size_t index(std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(m_random);
    }
    std::mt19937_64 m_random;
};

// A random polyline as one window, from its first vertex to its last, with settings to its scale.
struct RandomWindow {
    tpoly poly;
    ArcTestSettings settings;
    std::int32_t s;
    std::int32_t m;
    std::int32_t e;
};

RandomWindow randomWindow(RandomShapes& shapes) {
    double scale = 0;
    RandomWindow window{shapes.polyline(scale), {}, 0, 0, 0};
    window.settings = shapes.settings(scale);
    window.e = window.poly.anzp - 1;
    window.m = window.e / 2;
    return window;
}

TEST(ArcTest, fastAndLiteralAgreeOnRandomWindows) {
    RandomShapes shapes(20240611);
    int passed = 0;
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        auto [poly, settings, s, m, e] = randomWindow(shapes);
        CurrentArc arc;
        if (!ArcThroughPoints(
                arc, poly.ps[s].x, poly.ps[s].y, poly.ps[m].x, poly.ps[m].y, poly.ps[e].x, poly.ps[e].y)) {
            continue;
        }
        if (round % 3 == 0) {
            // Right at the edge: the largest distance itself fails, the next number up passes.
            const double critical = criticalTolerance(poly, s, e, arc, settings);
            settings.tolerance = round % 2 == 0 ? critical : std::nextafter(critical, INFINITY);
        }
        ArcTest test(settings);
        const bool literal = arcTestLiteral(poly, s, e, arc, settings);
        ASSERT_EQ(test(poly, s, e, arc), literal) << "round " << round;
        (literal ? passed : failed) += 1;
    }
    // Both outcomes occur often enough to mean something.
    EXPECT_GT(passed, 300);
    EXPECT_GT(failed, 300);
}

// The largest distance, with the literal formulas, of an arc sample from its nearest segment sample.
double criticalReverseTolerance(const tpoly& poly,
                                std::int32_t s,
                                std::int32_t e,
                                const CurrentArc& arc,
                                const ArcTestSettings& settings) {
    double worst = 0;
    for (std::int32_t k = 0; k <= settings.arcDivisions; ++k) {
        const SamplePoint arcSample = arcSampleAt(arc, arcSampleAngle(arc, k, settings.arcDivisions));
        double nearest = INFINITY;
        for (std::int32_t j = s; j < e; ++j) {
            for (std::int32_t c = 0; c <= settings.segmentDivisions; ++c) {
                nearest = std::min(
                    nearest,
                    sampleDistance(arcSample,
                                   segmentSample(poly.ps[j], poly.ps[j + 1], c, settings.segmentDivisions)));
            }
        }
        worst = std::max(worst, nearest);
    }
    return worst;
}

// The other direction, on the arcs of both candidate bulges: every arc sample near a segment sample.
TEST(ArcTest, fastAndLiteralAgreeOnWhetherTheArcFollowsTheSegments) {
    RandomShapes shapes(20261216);
    int passed = 0;
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        auto [poly, settings, s, m, e] = randomWindow(shapes);
        CurrentArc circle;
        CurrentArc arc;
        if (!ArcThroughPoints(
                circle, poly.ps[s].x, poly.ps[s].y, poly.ps[m].x, poly.ps[m].y, poly.ps[e].x, poly.ps[e].y) ||
            !arcOfBulge(arc,
                        poly.ps[s].x,
                        poly.ps[s].y,
                        poly.ps[e].x,
                        poly.ps[e].y,
                        round % 2 == 0 ? circle.bulge : 1 / circle.bulge)) {
            continue;
        }
        if (round % 3 == 0) {
            // Right at the edge: the largest distance itself fails, the next number up passes.
            const double critical = criticalReverseTolerance(poly, s, e, arc, settings);
            settings.tolerance = round % 6 == 0 ? critical : std::nextafter(critical, INFINITY);
        }
        ArcTest test(settings);
        const bool literal = arcFollowsSegmentsLiteral(poly, s, e, arc, settings);
        ASSERT_EQ(test.follows(poly, s, e, arc), literal) << "round " << round;
        (literal ? passed : failed) += 1;
    }
    EXPECT_GT(passed, 300);
    EXPECT_GT(failed, 300);
}

// Evenly spaced vertices, an odd number of arc divisions and an even number of segment divisions:
// the middle segment's middle sample lies both deepest inside the circle and halfway between two
// arc samples, where the fast test's bounds are tightest. At the critical tolerance itself the
// window fails, one number up it passes, in both tests.
TEST(ArcTest, fastAndLiteralAgreeWhereTheBoundsAreTight) {
    int windows = 0;
    for (const double radius : {1e-3, 1.0, 10.0, 1e4}) {
        for (const double centre : {0.0, 1e5}) {
            for (const double step : {1.0, 5.0, 20.0}) {
                for (const int segments : {3, 5}) {
                    for (const int arcDivisions : {1, 3, 33, 101}) {
                        for (const int segmentDivisions : {2, 10, 100}) {
                            const tpoly poly =
                                circlePolyline(radius, 30, 30 + segments * step, step, centre, -centre);
                            ASSERT_EQ(poly.anzp, segments + 1);
                            const std::int32_t e = segments;
                            CurrentArc arc;
                            if (!ArcThroughPoints(arc,
                                                  poly.ps[0].x,
                                                  poly.ps[0].y,
                                                  poly.ps[e / 2].x,
                                                  poly.ps[e / 2].y,
                                                  poly.ps[e].x,
                                                  poly.ps[e].y)) {
                                continue; // a tiny circle far out rounds to a straight line
                            }
                            ArcTestSettings settings{0, arcDivisions, segmentDivisions};
                            const double critical = criticalTolerance(poly, 0, e, arc, settings);
                            for (const double tolerance : {critical, std::nextafter(critical, INFINITY)}) {
                                settings.tolerance = tolerance;
                                ArcTest test(settings);
                                ASSERT_EQ(test(poly, 0, e, arc), tolerance != critical)
                                    << radius << " " << centre << " " << step << " " << arcDivisions << " "
                                    << segmentDivisions;
                                EXPECT_EQ(arcTestLiteral(poly, 0, e, arc, settings), tolerance != critical);
                                ++windows;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(windows, 500);
}

// The largest divisions the settings allow, on short windows (the literal test is slow there).
TEST(ArcTest, fastAndLiteralAgreeWithTheLargestDivisions) {
    // clang-format off
    const struct {
        int arcDivisions;
        int segmentDivisions;
        double noise;
    } cases[] = {
        {1000, 1,    0},
        {999,  2,    0.01},
        {3,    1000, 0},
        {1000, 999,  0.002},
    };
    // clang-format on
    for (const auto& c : cases) {
        tpoly poly = circlePolyline(10, -20, 10, 10);
        poly.ps[1].x += c.noise;
        poly.ps[2].y -= c.noise;
        CurrentArc arc;
        ASSERT_TRUE(ArcThroughPoints(
            arc, poly.ps[0].x, poly.ps[0].y, poly.ps[1].x, poly.ps[1].y, poly.ps[3].x, poly.ps[3].y));
        ArcTestSettings settings{0, c.arcDivisions, c.segmentDivisions};
        const double critical = criticalTolerance(poly, 0, 3, arc, settings);
        for (const double tolerance :
             {critical, std::nextafter(critical, INFINITY), critical * 0.9, critical * 1.1}) {
            settings.tolerance = tolerance;
            ArcTest test(settings);
            EXPECT_EQ(test(poly, 0, 3, arc), tolerance > critical)
                << c.arcDivisions << " " << c.segmentDivisions;
            EXPECT_EQ(arcTestLiteral(poly, 0, 3, arc, settings), tolerance > critical);
        }
    }
}

TEST(ArcDetection, fastAndLiteralAgreeOnRandomPolylines) {
    RandomShapes shapes(7);
    int runs = 0;
    for (int round = 0; round < 600; ++round) {
        double scale = 0;
        tpoly poly = shapes.polyline(scale);
        const ArcTestSettings settings = shapes.settings(scale);
        if (round % 5 == 0) {
            poly.ps[shapes.pick<int>({0, 1, 2, 3})].hasInputBulge = true;
        }
        tpoly fast = poly;
        tpoly literal = poly;
        const std::int32_t fastKept = detectArcRuns(fast, settings);
        ASSERT_EQ(fastKept, detectArcRunsLiteral(literal, settings)) << "round " << round;
        for (std::int32_t i = 0; i < poly.anzp; ++i) {
            ASSERT_EQ(fast.ps[i].delit, literal.ps[i].delit) << "round " << round << " vertex " << i;
            ASSERT_EQ(fast.ps[i].writebulge, literal.ps[i].writebulge)
                << "round " << round << " vertex " << i;
            ASSERT_EQ(fast.ps[i].bulge, literal.ps[i].bulge) << "round " << round << " vertex " << i;
        }
        runs += static_cast<int>(runStarts(fast).size());
    }
    EXPECT_GT(runs, 100);
}

// A long dense curve, as a DXF file holds it (coordinates to six decimals): the windows of its runs
// grow to hundreds of segments, so that the fast test judges most of them from what the window before
// learned. Radius and angle step per vertex, how fast the radius grows (a spiral), the noise, the
// centre's distance from the origin.
struct DenseCurve {
    const char* name;
    double radius;
    double step;
    double growth;
    double noise;
    double centre;
    int vertices;
    std::int32_t longestAtLeast; // segments in the longest run
};

tpoly denseCurve(const DenseCurve& curve, std::mt19937_64& random) {
    std::uniform_real_distribution<double> noise(-curve.noise, curve.noise);
    std::vector<std::pair<double, double>> points;
    double angle = 0.3;
    for (int i = 0; i < curve.vertices; ++i) {
        const double radius = curve.radius + curve.growth * angle;
        const double x = curve.centre + radius * std::cos(angle) + noise(random);
        const double y = -curve.centre + radius * std::sin(angle) + noise(random);
        points.emplace_back(std::round(x * 1e6) / 1e6, std::round(y * 1e6) / 1e6);
        angle += curve.step;
    }
    return polylineOf(points);
}

class DenseCurveTest : public testing::TestWithParam<DenseCurve> {};

// Few segment divisions keep the literal test quick on windows of hundreds of segments; the
// tolerances and arc divisions put the runs' ends in every place: on a sample, between samples, at a
// vertex off the circle. Runs reach hundreds of segments.
TEST_P(DenseCurveTest, fastAndLiteralAgreeOnLongRuns) {
    std::mt19937_64 random(20270102);
    const tpoly poly = denseCurve(GetParam(), random);
    std::int32_t longest = 0;
    for (const ArcTestSettings& settings : {ArcTestSettings{0.1, 100, 1},
                                            ArcTestSettings{0.02, 150, 1},
                                            ArcTestSettings{0.05, 60, 2},
                                            ArcTestSettings{0.3, 40, 3}}) {
        const tpoly fast = detectBoth(poly, settings);
        const std::vector<std::int32_t> starts = runStarts(fast);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            std::int32_t last = starts[i] + 1;
            while (last < fast.anzp - 1 && fast.ps[last].delit) {
                ++last;
            }
            longest = std::max(longest, last - starts[i]);
        }
    }
    EXPECT_GT(longest, GetParam().longestAtLeast);
}

// clang-format off
const DenseCurve denseCurves[] = {
    {"circle",              100,  0.0004, 0,     0,     0,   2500, 400},
    {"circleFarOut",        100,  0.0005, 0,     0,     3e3, 2000, 200},
    {"circleWithNoise",     100,  0.0005, 0,     0.004, 0,   2500, 200},
    {"spiral",              30,   0.001,  1,     0,     0,   2500, 200},
    {"tightSpiral",         5,    0.003,  2,     0,     0,   2000, 100},
    {"wideSteps",           10,   0.01,   0,     0.001, 0,   1500, 50},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Dense, DenseCurveTest, testing::ValuesIn(denseCurves), [](const auto& info) {
    return std::string(info.param.name);
});

// The whole judgement of one window, the literal way: the arc through its first, middle and last
// vertex exists, has a bulge, and passes the literal arc test.
bool literalWindowPasses(const tpoly& poly, std::int32_t s, std::int32_t e, const ArcTestSettings& settings) {
    const std::int32_t m = s + (e - s) / 2;
    CurrentArc arc;
    return ArcThroughPoints(
               arc, poly.ps[s].x, poly.ps[s].y, poly.ps[m].x, poly.ps[m].y, poly.ps[e].x, poly.ps[e].y) &&
           arc.bulge != 0 && arcTestLiteral(poly, s, e, arc, settings);
}

// A window that certainlyFails rejects before any angle is computed never passes the literal way,
// on every kind of random window and sub-window; and the rejection is not rare.
TEST(ArcTest, sureFailuresAreFailuresOfTheLiteralWindow) {
    RandomShapes shapes(4711);
    int sure = 0;
    int literalFailures = 0;
    for (int round = 0; round < 1500; ++round) {
        double scale = 0;
        tpoly poly = shapes.polyline(scale);
        const ArcTestSettings settings = shapes.settings(scale);
        if (round % 2 == 0) {
            // A vertex pushed off its place by about the tolerance.
            Tmypoi& vertex = poly.ps[static_cast<std::size_t>(shapes.uniform(1, poly.anzp - 1))];
            const double push = settings.tolerance * shapes.pick<double>({0.5, 0.99, 1.0, 1.01, 2.0});
            const double direction = shapes.uniform(-pi, pi);
            vertex.x += push * std::cos(direction);
            vertex.y += push * std::sin(direction);
        }
        const std::int32_t s = static_cast<std::int32_t>(shapes.uniform(0, poly.anzp - 3));
        const std::int32_t e =
            std::min<std::int32_t>(poly.anzp - 1, s + 3 + static_cast<std::int32_t>(shapes.uniform(0, 12)));
        ArcTest test(settings);
        const bool rejected = test.certainlyFails(poly, s, s + (e - s) / 2, e).fails;
        const bool passes = literalWindowPasses(poly, s, e, settings);
        ASSERT_FALSE(rejected && passes) << "round " << round;
        sure += rejected ? 1 : 0;
        literalFailures += passes ? 0 : 1;
    }
    EXPECT_GT(sure, literalFailures / 3);
}

// A vertex pushed radially off the circle, at the very angle of an arc sample, is the sample
// farthest from the arc: the window passes from one number above that distance on. There the short
// cut must not reject, a little below the vertex's distance from the circle it must, and the fast
// test and detection decide as the literal ones everywhere around the edge.
TEST(ArcTest, vertexAtTheToleranceFromTheCircleIsJudgedLiterally) {
    int rejected = 0;
    int windows = 0;
    for (const double radius : {1e-3, 1.0, 1e4}) {
        for (const double centre : {0.0, 1e5}) {
            for (const std::int32_t pushed : {1, 3}) {
                for (const double push : {0.01, -0.01, 1e-6}) {
                    for (const int arcDivisions : {100, 1000}) {
                        for (const int segmentDivisions : {1, 10}) {
                            tpoly poly = circlePolyline(radius, 30, 50, 5, centre, -centre);
                            ASSERT_EQ(poly.anzp, 5);
                            CurrentArc arc;
                            ASSERT_TRUE(ArcThroughPoints(arc,
                                                         poly.ps[0].x,
                                                         poly.ps[0].y,
                                                         poly.ps[2].x,
                                                         poly.ps[2].y,
                                                         poly.ps[4].x,
                                                         poly.ps[4].y));
                            // The arc sample nearest to the vertex's own angle.
                            const double position =
                                (PointAngle(arc, poly.ps[pushed].x, poly.ps[pushed].y) - arc.arcwinkel1) /
                                (arc.arcwinkel2 - arc.arcwinkel1) * arcDivisions;
                            const SamplePoint sample = arcSampleAt(
                                arc,
                                arcSampleAngle(
                                    arc, static_cast<std::int32_t>(std::lround(position)), arcDivisions));
                            poly.ps[pushed].x = arc.arcmx + (sample.x - arc.arcmx) * (1 + push);
                            poly.ps[pushed].y = arc.arcmy + (sample.y - arc.arcmy) * (1 + push);
                            const double offCircle = std::fabs(
                                std::hypot(poly.ps[pushed].x - arc.arcmx, poly.ps[pushed].y - arc.arcmy) -
                                arc.arcradius);
                            ArcTestSettings settings{0, arcDivisions, segmentDivisions};
                            const double critical = criticalTolerance(poly, 0, 4, arc, settings);
                            for (const double tolerance : {offCircle * (1 - 1e-9),
                                                           std::nextafter(critical, 0.0),
                                                           critical,
                                                           std::nextafter(critical, INFINITY),
                                                           critical * (1 + 1e-9)}) {
                                settings.tolerance = tolerance;
                                ArcTest test(settings);
                                const ArcTest::CircleCheck check = test.certainlyFails(poly, 0, 2, 4);
                                const bool sure = check.fails;
                                const bool literal = arcTestLiteral(poly, 0, 4, arc, settings);
                                ASSERT_EQ(literal, tolerance > critical);
                                ASSERT_FALSE(sure && literal) << radius << " " << centre << " " << push;
                                if (!sure) {
                                    // What certainlyFails found is reused for the same window.
                                    ASSERT_EQ(test(poly, 0, 4, arc, &check), literal);
                                }
                                ASSERT_EQ(ArcTest(settings)(poly, 0, 4, arc), literal);
                                detectBoth(poly, settings);
                                rejected += sure ? 1 : 0;
                                ++windows;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(rejected, windows / 10);
}

struct DegenerateWindow {
    const char* name;
    std::vector<std::pair<double, double>> points;
    double scale = 1; // of the tolerances tried
    bool somePass = false;
};

// Windows where ArcThroughPoints finds no arc, or no bulge, or where the numbers are too large for
// the bounds: the short cut only ever rejects what the literal way rejects too.
class DegenerateWindowTest : public testing::TestWithParam<DegenerateWindow> {};

TEST_P(DegenerateWindowTest, shortCutRejectsOnlyWhatTheLiteralWayRejects) {
    const tpoly poly = polylineOf(GetParam().points);
    int passing = 0;
    for (const double tolerance : {1e-9, 0.01, 0.1, 10.0, 1e6}) {
        const ArcTestSettings settings{tolerance * GetParam().scale, 100, 100};
        for (std::int32_t s = 0; s + 3 < poly.anzp; ++s) {
            for (std::int32_t e = s + 3; e < poly.anzp; ++e) {
                ArcTest test(settings);
                EXPECT_FALSE(test.certainlyFails(poly, s, s + (e - s) / 2, e).fails &&
                             literalWindowPasses(poly, s, e, settings))
                    << s << " " << e << " " << tolerance;
                passing += literalWindowPasses(poly, s, e, settings) ? 1 : 0;
            }
        }
        detectBoth(poly, settings);
    }
    EXPECT_EQ(passing > 0, GetParam().somePass);
}

// Five vertices one degree apart on a circle round the origin.
std::vector<std::pair<double, double>> fiveDegreesOfCircle(double radius) {
    std::vector<std::pair<double, double>> points;
    for (int degrees = 0; degrees <= 4; ++degrees) {
        points.emplace_back(radius * std::cos(radians(degrees)), radius * std::sin(radians(degrees)));
    }
    return points;
}

const double notANumber = std::nan("");
const double infinite = std::numeric_limits<double>::infinity();

// clang-format off
const DegenerateWindow degenerateWindows[] = {
    {"collinear",              {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {"coinciding",             {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    {"firstAndLastCoincide",   {{1, 0}, {0, 1}, {-1, 0}, {1, 0}, {0, -1}}, 1, true},
    {"notANumberInside",       {{10, 0}, {8.66, 5}, {notANumber, 8.66}, {0, 10}, {-5, 8.66}}},
    {"notANumberAtTheEnd",     {{10, 0}, {8.66, 5}, {5, 8.66}, {0, notANumber}, {-5, 8.66}}},
    {"infinity",               {{10, 0}, {infinite, 5}, {5, 8.66}, {0, 10}, {-5, 8.66}}},
    {"hugeCoordinates",        fiveDegreesOfCircle(1e101), 1e99, true},
    {"tinyCoordinates",        fiveDegreesOfCircle(1e-101), 1e-103, true},
    {"onACircle",              fiveDegreesOfCircle(10), 1, true},
    {"nearlyStraightFarOut",   {{1e6, 1e6}, {1e6 + 1, 1e6 + 1e-9}, {1e6 + 2, 1e6}, {1e6 + 3, 1e6 + 1e-9},
                                {1e6 + 4, 1e6}}, 1, true},
    {"hugeRadiusTinyChord",    {{0, 0}, {1e-8, 1e-300}, {2e-8, 0}, {3e-8, 1e-300}}},
    // The chord between the ends rounds to longer than the diameter: the bulge step fails, with the
    // fourth vertex off the circle and on it.
    {"chordBeyondDiameter",    {{-30.431797411715777, 81.962850858661412}, {-29.890917463008893, 81.590294200780903},
                                {-29.5, 82.3}, {-29.208957075116395, 82.580368305809301}}},
    {"chordBeyondDiameterOn",  {{21.767963159704255, 29.91931446193524}, {15.765389614433165, 35.160810036853903},
                                {7.709256823111926, 32.51267708448225}, {6.1708963211343972, 24.173172863559191}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Degenerate,
                         DegenerateWindowTest,
                         testing::ValuesIn(degenerateWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
