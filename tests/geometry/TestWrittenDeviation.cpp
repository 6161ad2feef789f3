// SPDX-License-Identifier: Apache-2.0
// The deviation of written segments from the runs they replaced, against the independent judge of
// tests/support/ArcDeviation.h, which samples densely and shares no code with it.
#include "ArcDeviation.h"

#include "geometry/WrittenDeviation.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using ostrelo::testing::onCircle;
using ostrelo::testing::Point;

namespace {

struct Vertex {
    double x;
    double y;
    double bulge = 0;
};

std::string number(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A drawing of one LWPOLYLINE with these vertices.
std::string drawing(const std::vector<Vertex>& vertices, bool closed = false) {
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n" + std::to_string(vertices.size()) +
                       "\n70\n" + (closed ? "1" : "0") + "\n";
    for (const Vertex& v : vertices) {
        text += "10\n" + number(v.x) + "\n20\n" + number(v.y) + "\n";
        if (v.bulge != 0)
            text += "42\n" + number(v.bulge) + "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

std::vector<Vertex> vertices(const std::vector<Point>& points) {
    std::vector<Vertex> result;
    for (const Point& p : points)
        result.push_back({p.x, p.y});
    return result;
}

// The largest distance either way, as the independent judge measures it.
double judged(const std::vector<Point>& run, double bulge) {
    const ostrelo::testing::Deviation d = ostrelo::testing::runDeviation(run, bulge, 20000);
    return std::max(
        {d.arcFromSegments, d.segmentsFromArc, ostrelo::testing::segmentPointsFromArc(run, bulge)});
}

struct DeviationCase {
    const char* name;
    std::vector<Point> run; // the input polyline, whose ends the output keeps
    double bulge;           // of the one segment written in its place
};

class WrittenDeviationTest : public ::testing::TestWithParam<DeviationCase> {};

// Both the proved bound and the measured figure agree with the dense judge where the proof's
// conditions hold; the bound is never below it.
TEST_P(WrittenDeviationTest, agreesWithAnIndependentJudge) {
    const DeviationCase& c = GetParam();
    const std::string input = drawing(vertices(c.run));
    const std::string output =
        drawing({{c.run.front().x, c.run.front().y, c.bulge}, {c.run.back().x, c.run.back().y}});
    const double expected = judged(c.run, c.bulge);
    for (const bool proved : {true, false}) {
        SCOPED_TRACE(proved ? "proved" : "measured");
        const ostrelo::WrittenDeviation deviation = ostrelo::writtenDeviation(input, output, proved);
        EXPECT_EQ(deviation.arcs + deviation.straightRuns, 1);
        EXPECT_EQ(deviation.straightRuns, c.bulge == 0 ? 1 : 0);
        EXPECT_NEAR(deviation.largest, expected, 1e-6 + 1e-4 * expected);
        if (proved) {
            EXPECT_GE(deviation.largest, expected - 1e-9);
        }
    }
}

const double quarterBulge = std::tan(std::numbers::pi / 8);

// clang-format off
const DeviationCase deviationCases[] = {
    // The arc through the run's vertices: the segments' middles lie R (1 - cos 5 degrees) inside it.
    {"arcThroughTheVertices", onCircle(0, 0, 10, 0, 90, 9),                 quarterBulge},
    // A bulge a little too flat for the run: the vertices lie outside the arc.
    {"arcTooFlat",            onCircle(0, 0, 10, 0, 90, 9),                 std::tan(80 * std::numbers::pi / 180 / 4)},
    // Clockwise.
    {"clockwiseArc",          onCircle(5, -3, 2, 90, -60, 30),              -std::tan(150 * std::numbers::pi / 180 / 4)},
    // A straight run written as its chord: the farthest vertex sets it.
    {"straightRun",           {{0, 0}, {1, 0.01}, {2, -0.02}, {3, 0}},      0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs,
                         WrittenDeviationTest,
                         ::testing::ValuesIn(deviationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WrittenDeviation, isZeroWhereNothingWasReplaced) {
    const std::string text = drawing(vertices(onCircle(0, 0, 10, 0, 90, 9)));
    const ostrelo::WrittenDeviation deviation = ostrelo::writtenDeviation(text, text, false);
    EXPECT_EQ(deviation.largest, 0);
    EXPECT_EQ(deviation.arcs, 0);
    EXPECT_EQ(deviation.straightRuns, 0);
}

// A closed polyline's last written segment runs back to its first vertex across the vertices after it.
TEST(WrittenDeviation, judgesTheRunAcrossTheClosingVertex) {
    std::vector<Point> circle = onCircle(0, 0, 10, 0, 360, 36);
    circle.pop_back(); // a closed polyline does not repeat its first vertex
    const std::string input = drawing(vertices(circle), true);
    const std::string output =
        drawing({{circle[0].x, circle[0].y, 1}, {circle[18].x, circle[18].y, 1}}, true);
    const ostrelo::WrittenDeviation deviation = ostrelo::writtenDeviation(input, output, true);
    EXPECT_EQ(deviation.arcs, 2);
    EXPECT_NEAR(deviation.largest, 10 * (1 - std::cos(5 * std::numbers::pi / 180)), 1e-9);
}

} // namespace
