// SPDX-License-Identifier: Apache-2.0
// Bulged segments as arcs, and closed paths judged against one circle both ways.
#include "geometry/PathCircle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace ostrelo {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double closeEnough = 1e-12;

// A closed polygon of n vertices on a circle of `radius` round (cx, cy), from angle `from` (degrees).
std::vector<PathSegment> polygon(int n, double radius, double cx = 0, double cy = 0, double from = 0) {
    std::vector<PathPoint> points;
    for (int k = 0; k < n; ++k) {
        const double angle = (from + 360.0 * k / n) * pi / 180;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    std::vector<PathSegment> path;
    for (int k = 0; k < n; ++k)
        path.push_back({points[k], points[(k + 1) % n], 0});
    return path;
}

TEST(PathCircle, aBulgeOfOneIsAHalfCircleOnTheLeft) {
    const auto arc = arcOfSegment({{1, 0}, {-1, 0}, 1});
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->centre.x, 0, closeEnough);
    EXPECT_NEAR(arc->centre.y, 0, closeEnough);
    EXPECT_NEAR(arc->radius, 1, closeEnough);
    EXPECT_NEAR(arc->startAngle, 0, closeEnough);
    EXPECT_NEAR(arc->endAngle, pi, closeEnough);
    // Clockwise the other way: counterclockwise from the end to the start, through (0, -1).
    const auto back = arcOfSegment({{1, 0}, {-1, 0}, -1});
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->startAngle, pi, closeEnough);
    EXPECT_NEAR(back->endAngle, 2 * pi, closeEnough);
}

TEST(PathCircle, aQuarterArcHasItsCentreInsideTheTurn) {
    // tan(90 degrees / 4): from (10, 0) to (0, 10) round the origin.
    const auto arc = arcOfSegment({{10, 0}, {0, 10}, std::tan(pi / 8)});
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->centre.x, 0, 1e-9);
    EXPECT_NEAR(arc->centre.y, 0, 1e-9);
    EXPECT_NEAR(arc->radius, 10, 1e-9);
    EXPECT_NEAR(arc->endAngle - arc->startAngle, pi / 2, 1e-12);
}

TEST(PathCircle, straightAndDegenerateSegmentsHaveNoArc) {
    EXPECT_FALSE(arcOfSegment({{0, 0}, {1, 0}, 0}));
    EXPECT_FALSE(arcOfSegment({{2, 3}, {2, 3}, 0.5}));
    EXPECT_FALSE(arcOfSegment({{0, 0}, {1, 0}, NAN}));
}

struct CircleCase {
    const char* name;
    std::vector<PathSegment> path;
    double tolerance;
    bool isCircle;
};

class CircleOfPathTest : public ::testing::TestWithParam<CircleCase> {};

// A 36-gon of radius 10 lies between 10 cos 5 degrees and 10 from its centre: on the circle halfway
// within 0.0190 both ways.
TEST_P(CircleOfPathTest, findsTheCircleOnlyWithinTheTolerance) {
    const CircleCase& c = GetParam();
    const std::optional<PathCircle> circle = circleOfPath(c.path, c.tolerance);
    EXPECT_EQ(circle.has_value(), c.isCircle);
    if (circle) {
        EXPECT_TRUE(pathOnCircle(c.path, *circle, c.tolerance));
    }
}

std::vector<PathSegment> twoHalves() {
    return {{{5, 2}, {-1, 2}, 1}, {{-1, 2}, {5, 2}, 1}};
}

// 340 degrees of a circle and back the same way: every point on the circle, but it winds round nothing,
// and 20 degrees of the circle are far from it.
std::vector<PathSegment> outAndBack() {
    std::vector<PathSegment> path;
    for (int a = -170; a < 170; a += 10) {
        const double r0 = a * pi / 180, r1 = (a + 10) * pi / 180;
        path.push_back({{10 * std::cos(r0), 10 * std::sin(r0)}, {10 * std::cos(r1), 10 * std::sin(r1)}, 0});
    }
    for (int k = static_cast<int>(path.size()) - 1; k >= 0; --k)
        path.push_back({path[k].to, path[k].from, 0});
    return path;
}

// clang-format off
const CircleCase circleCases[] = {
    {"polygonInside",        polygon(36, 10, 300, -40, 3), 0.0191,  true},
    {"polygonOutside",       polygon(36, 10, 300, -40, 3), 0.0189,  false},
    // A square is a circle of radius 1.207 within 0.2072, both ways.
    {"squareInside",         polygon(4, std::sqrt(2.0), 0, 0, 45), 0.21, true},
    {"squareOutside",        polygon(4, std::sqrt(2.0), 0, 0, 45), 0.20, false},
    {"twoBulgedHalves",      twoHalves(),                  1e-9,    true},
    {"outAndBackWindsNot",   outAndBack(),                 0.1,     false},
    {"collinear",            {{{0, 0}, {1, 0}, 0}, {{1, 0}, {0, 0}, 0}}, 10, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Paths, CircleOfPathTest, ::testing::ValuesIn(circleCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(PathCircle, radialExtentIsExactOnArcs) {
    // A circle of radius 1 round (3, 0) as two bulged halves, seen from the origin: nearest 2 and
    // farthest 4, at no segment's end but where the arcs cross the line through both centres.
    const std::vector<PathSegment> path{{{3, 1}, {3, -1}, 1}, {{3, -1}, {3, 1}, 1}};
    const RadialExtent extent = radialExtent(path, {0, 0});
    ASSERT_TRUE(extent.known);
    EXPECT_NEAR(extent.nearest, 2, closeEnough);
    EXPECT_NEAR(extent.farthest, 4, closeEnough);
    EXPECT_NEAR(extent.turns, 0, 1e-9);
    // Round its own centre it winds once.
    EXPECT_NEAR(radialExtent(path, {3, 0}).turns, 1, 1e-9);
    // Through the point seen from: not known.
    EXPECT_FALSE(radialExtent(path, {2, 0}).known);
}

} // namespace
} // namespace ostrelo
