// Arc detection: which vertices a run of segments on one circle leaves out, and that the fast arc
// test always decides as the literal one does.
#include "geometry/ArcDetection.h"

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
    double worst = 0;
    for (std::int32_t j = s; j < e; ++j) {
        for (std::int32_t c = 0; c <= settings.segmentDivisions; ++c) {
            const SamplePoint p = segmentSample(poly.ps[j], poly.ps[j + 1], c, settings.segmentDivisions);
            double nearest = INFINITY;
            for (std::int32_t k = 0; k <= settings.arcDivisions; ++k) {
                nearest = std::min(
                    nearest,
                    sampleDistance(arcSampleAt(arc, arcSampleAngle(arc, k, settings.arcDivisions)), p));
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

TEST(ArcTest, fastAndLiteralAgreeOnRandomWindows) {
    RandomShapes shapes(20240611);
    int passed = 0;
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        double scale = 0;
        const tpoly poly = shapes.polyline(scale);
        ArcTestSettings settings = shapes.settings(scale);
        const std::int32_t s = 0;
        const std::int32_t e = poly.anzp - 1;
        const std::int32_t m = s + (e - s) / 2;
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

} // namespace
