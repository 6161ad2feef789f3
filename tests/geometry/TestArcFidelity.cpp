// SPDX-License-Identifier: Apache-2.0
// Arcs that follow their run: every run the detection replaces is judged both ways by an independent
// checker (tests/support/ArcDeviation.h), on the shapes that once went wrong and on random ones.
#include "ArcDeviation.h"

#include "geometry/ArcDetection.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::testing::onCircle;
using ostrelo::testing::Point;

namespace {

constexpr double pi = std::numbers::pi;

tpoly polylineOf(const std::vector<Point>& points) {
    tpoly poly;
    for (const Point& p : points) {
        Tmypoi vertex;
        vertex.x = p.x;
        vertex.y = p.y;
        poly.ps.push_back(vertex);
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    return poly;
}

struct WrittenRun {
    std::int32_t first;
    std::int32_t last;
    double bulge;
};

std::vector<WrittenRun> runsOf(const tpoly& poly) {
    std::vector<WrittenRun> runs;
    for (std::int32_t i = 0; i < poly.anzp; ++i) {
        if (!poly.ps[i].writebulge) {
            continue;
        }
        std::int32_t last = i + 1;
        while (last < poly.anzp && poly.ps[last].delit) {
            ++last;
        }
        runs.push_back({i, last, poly.ps[i].bulge});
    }
    return runs;
}

// Detects with the fast and the literal tests, which must agree on every mark and bulge, and judges
// every run both ways. Returns the runs.
std::vector<WrittenRun>
detectAndJudge(const std::vector<Point>& points, const ArcTestSettings& settings, const std::string& what) {
    tpoly fast = polylineOf(points);
    tpoly literal = fast;
    EXPECT_EQ(detectArcRuns(fast, settings), detectArcRunsLiteral(literal, settings)) << what;
    for (std::int32_t i = 0; i < fast.anzp; ++i) {
        EXPECT_EQ(fast.ps[i].delit, literal.ps[i].delit) << what << " vertex " << i;
        EXPECT_EQ(fast.ps[i].writebulge, literal.ps[i].writebulge) << what << " vertex " << i;
        EXPECT_EQ(fast.ps[i].bulge, literal.ps[i].bulge) << what << " vertex " << i;
    }
    const std::vector<WrittenRun> runs = runsOf(fast);
    for (const WrittenRun& run : runs) {
        const std::vector<Point> replaced(points.begin() + run.first, points.begin() + run.last + 1);
        const ostrelo::testing::Deviation deviation = ostrelo::testing::runDeviation(replaced, run.bulge);
        const double limit = settings.tolerance +
                             ostrelo::testing::samplingAllowance(replaced, settings.segmentDivisions) +
                             1e-9 * (1 + std::fabs(replaced.front().x) + std::fabs(replaced.front().y));
        EXPECT_LE(deviation.arcFromSegments, limit)
            << what << ": the arc of vertices " << run.first << ".." << run.last << " (bulge " << run.bulge
            << ") strays from its segments";
        EXPECT_LE(deviation.segmentsFromArc, limit)
            << what << ": the segments of vertices " << run.first << ".." << run.last << " (bulge "
            << run.bulge << ") stray from their arc";
    }
    return runs;
}

constexpr ArcTestSettings defaults{0.1, 100, 100};

// A title-block letter after line chaining: 4 vertices, 1.33 long, the third segment steps back a
// fraction of a millimetre. The circle through the first, middle and last vertex is huge and runs
// the long way round; the run is written as the flat arc (or line) it is.
TEST(ArcFidelity, foldBackRunGetsNoCircleAcrossTheSheet) {
    const std::vector<Point> points{{0, 0}, {1.38, -0.0003}, {1.4, -0.0002}, {1.33, 0}};
    const std::vector<WrittenRun> runs = detectAndJudge(points, defaults, "fold-back");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LT(std::fabs(runs[0].bulge), 0.05);
}

// A zigzag 0.005 long: whatever it becomes, never a circle of radius far beyond its size.
TEST(ArcFidelity, tinyZigzagGetsNoHugeBulge) {
    const std::vector<Point> points{{5, 5}, {5.005, 5.00001}, {5.0045, 5}, {5.004, 5.000005}};
    const std::vector<WrittenRun> runs = detectAndJudge(points, defaults, "zigzag");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LE(std::fabs(runs[0].bulge), 1);
}

// A glyph's curve with a radius about the tolerance: the arc through the middle vertex runs the long
// way round, and the written arc must not loop away from the segments.
TEST(ArcFidelity, glyphSizedCurveIsNotWrittenTheLongWayRound) {
    std::vector<Point> points{{0, 0.3}, {0, 0.1}};
    for (const Point& p : onCircle(0.08, 0.1, 0.08, 180, 20, 6)) {
        points.push_back(p);
    }
    points.push_back({0.3, 0.2});
    detectAndJudge(points, defaults, "glyph");
}

// Vertices every 10 degrees from 105 to 265: seen from the centre the run crosses the direction pi,
// where the sampled angles go round the other side. Runs are judged against the arcs written.
TEST(ArcFidelity, runAcrossTheNegativeXDirectionFollowsItsArc) {
    detectAndJudge(onCircle(0, 0, 10, 105, 265, 16), defaults, "straddling");
    detectAndJudge(onCircle(3, -2, 0.15, 105, 265, 16), defaults, "straddling, radius near the tolerance");
}

// A nearly straight run gets a tiny bulge, which LibreCAD 2.2 draws as a full circle between 1e-10
// and 2.5e-9: below 1e-8 the run is written as a straight segment.
TEST(ArcFidelity, flatRunIsWrittenStraight) {
    const std::vector<Point> points{{0, 0}, {1, 1e-9}, {2, 1.33e-9}, {3, 1e-9}, {4, 0}};
    const std::vector<WrittenRun> runs = detectAndJudge(points, defaults, "flat");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].bulge, 0);
    // Just above the bound the arc stays an arc.
    const std::vector<Point> curved{{0, 0}, {1, 1e-7}, {2, 1.33e-7}, {3, 1e-7}, {4, 0}};
    const std::vector<WrittenRun> arcs = detectAndJudge(curved, defaults, "slightly curved");
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NE(arcs[0].bulge, 0);
}

TEST(ArcFidelity, runOverHalfACircleKeepsItsLongArc) {
    const std::vector<WrittenRun> runs =
        detectAndJudge(onCircle(0, 0, 1, -135, 135, 9), defaults, "270 degrees");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].bulge, std::tan(270 * pi / 180 / 4), 1e-9);
}

// Random polylines of the shapes that went wrong, mixed: every run judged both ways, fast and literal
// in agreement.
TEST(ArcFidelity, randomRunsFollowTheirArcsBothWays) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto between = [&](double low, double high) { return low + (high - low) * unit(random); };
    for (int round = 0; round < 400; ++round) {
        const double tolerance = round % 3 == 0 ? 0.1 : between(0.001, 0.5);
        const ArcTestSettings settings{
            tolerance, 10 + static_cast<int>(between(0, 90)), 5 + static_cast<int>(between(0, 60))};
        std::vector<Point> points;
        const double cx = between(-1e3, 1e3);
        const double cy = between(-1e3, 1e3);
        switch (round % 5) {
        case 0: { // radius near the tolerance, any span
            const double from = between(-360, 360);
            points =
                onCircle(cx, cy, tolerance * between(0.3, 3), from, from + between(60, 350), 4 + round % 12);
            break;
        }
        case 1: { // over half a circle
            const double from = between(-360, 360);
            points = onCircle(cx, cy, between(0.5, 50), from, from + between(190, 350), 8 + round % 30);
            break;
        }
        case 2: { // across the direction pi
            const double middle = 180 + between(-20, 20);
            const double half = between(20, 170);
            points = onCircle(cx, cy, between(0.05, 20), middle - half, middle + half, 4 + round % 20);
            break;
        }
        case 3: { // a nearly straight line that folds back by a fraction of the tolerance
            double x = cx;
            for (int i = 0; i < 4 + round % 6; ++i) {
                points.push_back({x, cy + between(-0.2, 0.2) * tolerance});
                x += (i % 3 == 2 ? -between(0, 0.5) : between(0.01, 1)) * tolerance * 5;
            }
            break;
        }
        default: { // a tiny zigzag
            for (int i = 0; i < 5 + round % 5; ++i) {
                points.push_back(
                    {cx + between(-1, 1) * tolerance / 20, cy + between(-1, 1) * tolerance / 20});
            }
            break;
        }
        }
        for (Point& p : points) { // noise up to a fifth of the tolerance
            p.x += between(-0.2, 0.2) * tolerance * unit(random);
            p.y += between(-0.2, 0.2) * tolerance * unit(random);
        }
        detectAndJudge(points, settings, "round " + std::to_string(round));
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

} // namespace
