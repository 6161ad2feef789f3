// SPDX-License-Identifier: Apache-2.0
// The proof that no arc run can start in a polyline: wherever it is given, the literal test finds none.
#include "geometry/StraightPolylines.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

using namespace ostrelo;

namespace {

constexpr ArcTestSettings defaults{0.1, 100, 100};

tpoly polylineOf(const std::vector<std::pair<double, double>>& points) {
    tpoly poly;
    for (const auto& [x, y] : points) {
        Tmypoi vertex;
        vertex.x = x;
        vertex.y = y;
        poly.ps.push_back(vertex);
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    return poly;
}

// Turns of 0.6 to 2.4 radians either way between segments 0.5 to 5 long: the outlines of the straight
// benchmark drawing.
std::vector<std::pair<double, double>> zigzag(std::mt19937_64& random, int vertices, double scale) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::pair<double, double>> points{{1000 * unit(random), 1000 * unit(random)}};
    double heading = 6.28 * unit(random);
    for (int k = 1; k < vertices; ++k) {
        heading += (0.6 + 1.8 * unit(random)) * (unit(random) < 0.5 ? 1 : -1);
        const double length = (0.5 + 4.5 * unit(random)) * scale;
        points.emplace_back(points.back().first + length * std::cos(heading),
                            points.back().second + length * std::sin(heading));
    }
    return points;
}

// Points on a circle, each moved off it by up to `noise`.
std::vector<std::pair<double, double>>
noisyArc(std::mt19937_64& random, int vertices, double radius, double step, double noise) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < vertices; ++k) {
        const double r = radius + noise * unit(random);
        points.emplace_back(500 + r * std::cos(k * step), -300 + r * std::sin(k * step));
    }
    return points;
}

TEST(StraightPolylines, showsStraightOutlinesWithoutARunAndLeavesArcsToTheTest) {
    std::mt19937_64 random(3);
    EXPECT_TRUE(noArcRunCanStart(polylineOf(zigzag(random, 60, 1)), defaults));
    EXPECT_FALSE(noArcRunCanStart(polylineOf(noisyArc(random, 40, 50, 0.05, 0)), defaults));
    // Fewer than four vertices: no window at all.
    EXPECT_TRUE(noArcRunCanStart(polylineOf({{0, 0}, {1, 0}, {1, 1}}), defaults));
    // Collinear vertices have no circle: no window passes.
    EXPECT_TRUE(noArcRunCanStart(polylineOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), defaults));
    // Tolerances the test's bounds handle alone, and divisions that sample nothing.
    const tpoly straight = polylineOf(zigzag(random, 30, 1));
    EXPECT_FALSE(noArcRunCanStart(straight, ArcTestSettings{1e-120, 100, 100}));
    EXPECT_FALSE(noArcRunCanStart(straight, ArcTestSettings{0, 100, 100}));
    EXPECT_FALSE(noArcRunCanStart(straight, ArcTestSettings{0.1, 100, 0}));
}

std::vector<std::tuple<std::int32_t, std::int32_t, double>> runsOf(const ArcFinder& finder,
                                                                   const tpoly& poly) {
    std::vector<std::tuple<std::int32_t, std::int32_t, double>> found;
    for (const ArcRun& run : findArcRuns(finder, poly))
        found.emplace_back(run.first, run.last, run.bulge);
    std::sort(found.begin(), found.end());
    return found;
}

// Random polylines of every kind near the limits: straight outlines at scales where the tolerance is
// near a segment's length, arcs with noise about the tolerance, far from the origin, with few and
// many divisions. Wherever the proof is given, the literal test (and so the fast one) finds no run;
// the finder spared by the proof finds the runs the sampling finder finds, everywhere.
TEST(StraightPolylines, literalTestFindsNoRunWhereTheProofIsGiven) {
    std::mt19937_64 random(20270102);
    std::uniform_real_distribution<double> unit(0, 1);
    int shown = 0;
    int notShown = 0;
    for (int round = 0; round < 1500; ++round) {
        const int kind = round % 3;
        const int vertices = 4 + static_cast<int>(random() % 14);
        std::vector<std::pair<double, double>> points =
            kind == 0 ? zigzag(random, vertices, std::pow(10.0, -2 + 3 * unit(random)))
            : kind == 1
                ? noisyArc(
                      random, vertices, 1 + 100 * unit(random), 0.02 + 0.3 * unit(random), 0.2 * unit(random))
                : noisyArc(random, vertices, 5, 0.1 + unit(random), 2 * unit(random));
        if (round % 7 == 0)
            for (auto& [x, y] : points)
                x += 1e6, y -= 1e6;
        const int divisions[] = {1, 2, 3, 8, 100};
        const ArcTestSettings settings{
            std::pow(10.0, -3 + 3 * unit(random)), divisions[random() % 5], divisions[random() % 5]};
        tpoly poly = polylineOf(points);
        if (round % 11 == 0)
            poly.ps[random() % poly.ps.size()].hasInputBulge = true;
        const SamplingArcFinder sampling(settings);
        const StraightFirstFinder straightFirst(sampling, settings);
        ASSERT_EQ(runsOf(straightFirst, poly), runsOf(sampling, poly)) << "round " << round;
        if (!noArcRunCanStart(poly, settings)) {
            ++notShown;
            continue;
        }
        ++shown;
        tpoly literal = poly;
        ASSERT_EQ(detectArcRunsLiteral(literal, settings), literal.anzp) << "round " << round;
        tpoly fast = poly;
        ASSERT_EQ(detectArcRuns(fast, settings), fast.anzp) << "round " << round;
    }
    // Both sides were reached.
    EXPECT_GT(shown, 100);
    EXPECT_GT(notShown, 100);
}

} // namespace
