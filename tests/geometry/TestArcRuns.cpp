// SPDX-License-Identifier: Apache-2.0
// The hand-off from the arc finders to the writer: every finder gives the same runs whether the
// polyline is served whole or a window at a time, and RunMarks marks what the runs say, also across a
// closed polyline's closing vertex and a window at a time.
#include "PolylineInWindows.h"

#include "geometry/ArcDetection.h"
#include "geometry/ArcRuns.h"
#include "geometry/ExactArcs.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

constexpr double pi = std::numbers::pi;

struct Shape {
    std::string name;
    tpoly poly;
};

tpoly polylineOf(const std::vector<std::pair<double, double>>& points,
                 bool closed,
                 PolylineKind kind = PolylineKind::Polyline) {
    tpoly poly;
    for (const auto& [x, y] : points) {
        Tmypoi vertex;
        vertex.x = x;
        vertex.y = y;
        poly.ps.push_back(vertex);
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    poly.ps.emplace_back();
    poly.kind = kind;
    poly.headerFlags = closed ? polylineflag::Closed : 0;
    return poly;
}

// Arcs, straight pieces, noise, an input arc and closed outlines of both kinds: runs that reach past a
// window, end in the middle of one, and cross the closing vertex.
std::vector<Shape> shapes() {
    std::vector<Shape> shapes;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    std::vector<std::pair<double, double>> arcs;
    for (int i = 0; i <= 60; ++i) {
        const double a = i * pi / 40;
        arcs.emplace_back(10 * std::cos(a) + noise(random), 10 * std::sin(a) + noise(random));
    }
    for (int i = 1; i <= 8; ++i)
        arcs.emplace_back(arcs.back().first + 1, arcs.back().second);
    for (int i = 1; i <= 30; ++i) {
        const double a = pi + i * pi / 30;
        arcs.emplace_back(arcs.back().first + 0.3 * std::cos(a), arcs.back().second + 0.3 * std::sin(a));
    }
    shapes.push_back({"open arcs and a straight piece", polylineOf(arcs, false)});
    tpoly bulged = polylineOf(arcs, false);
    bulged.ps[40].hasInputBulge = true;
    bulged.ps[40].bulge = 0.5;
    shapes.push_back({"with an input arc", bulged});
    std::vector<std::pair<double, double>> circle;
    for (int i = 0; i < 90; ++i)
        circle.emplace_back(5 * std::cos(i * 2 * pi / 90), 5 * std::sin(i * 2 * pi / 90));
    shapes.push_back({"closed circle, POLYLINE", polylineOf(circle, true)});
    shapes.push_back({"closed circle, LWPOLYLINE", polylineOf(circle, true, PolylineKind::LwPolyline)});
    // A rounded rectangle starting in the middle of a corner: the best runs cross vertex 0.
    std::vector<std::pair<double, double>> rounded;
    const double centres[4][2] = {{10, 5}, {-10, 5}, {-10, -5}, {10, -5}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= 12; ++i) {
            const double a = corner * pi / 2 + i * pi / 24;
            rounded.emplace_back(centres[corner][0] + 2 * std::cos(a), centres[corner][1] + 2 * std::sin(a));
        }
    }
    std::rotate(rounded.begin(), rounded.begin() + 6, rounded.end());
    shapes.push_back({"rounded rectangle, POLYLINE", polylineOf(rounded, true)});
    shapes.push_back({"rounded rectangle, LWPOLYLINE", polylineOf(rounded, true, PolylineKind::LwPolyline)});
    return shapes;
}

struct Finder {
    std::string name;
    const ArcFinder& finder;
    std::vector<std::int32_t> windows;
};

bool sameRuns(const std::vector<ArcRun>& a, const std::vector<ArcRun>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].last != b[i].last || a[i].bulge != b[i].bulge)
            return false;
    return true;
}

TEST(ArcRuns, everyFinderFindsTheSameRunsWholeAndInWindows) {
    const ArcTestSettings sampling{0.1, 100, 100};
    const SamplingArcFinder fast(sampling);
    const SamplingArcFinder literal(sampling, SamplingArcFinder::Test::Literal);
    const ExactArcFinder exact(ExactArcSettings{0.1, {}});
    // The literal test judges every window afresh: a few window sizes for it.
    const std::vector<Finder> finders = {{"fast", fast, {1, 2, 3, 7, 40, 1000}},
                                         {"literal", literal, {7, 40}},
                                         {"exact", exact, {1, 2, 3, 7, 40, 1000}}};
    for (const Shape& shape : shapes()) {
        for (const Finder& finder : finders) {
            SCOPED_TRACE(shape.name + ", " + finder.name);
            const std::vector<ArcRun> whole = findArcRuns(finder.finder, shape.poly);
            EXPECT_FALSE(whole.empty());
            for (const std::int32_t window : finder.windows) {
                PolylineInWindows windows(shape.poly, window);
                std::vector<ArcRun> windowed;
                finder.finder.findRuns(windows, windowed);
                EXPECT_TRUE(sameRuns(windowed, whole)) << "window " << window;
            }
        }
    }
}

// The runs of the sampling test agree between its fast and literal forms.
TEST(ArcRuns, fastAndLiteralFindTheSameRuns) {
    const ArcTestSettings sampling{0.1, 100, 100};
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        EXPECT_TRUE(
            sameRuns(findArcRuns(SamplingArcFinder(sampling), shape.poly),
                     findArcRuns(SamplingArcFinder(sampling, SamplingArcFinder::Test::Literal), shape.poly)));
    }
}

// What the writer reads: the inner vertices of each run left out, its first vertex with the run's bulge,
// the crossing run wrapping round the end; the same in windows as whole, every mark set afresh.
TEST(ArcRuns, marksLeaveOutTheInnerVerticesAndBulgeTheFirst) {
    const tpoly poly = polylineOf(std::vector<std::pair<double, double>>(12, {0, 0}), true);
    const std::vector<ArcRun> found = {{9, 2, 0.25}, {2, 5, 0.5}, {6, 9, 0}};
    const std::vector<bool> leftOut = {
        true, true, false, true, true, false, false, true, true, false, true, true};
    for (const std::int32_t window : {1, 5, 12}) {
        SCOPED_TRACE(window);
        std::vector<ArcRun> runs = found;
        RunMarks marks;
        marks.reset(runs);
        EXPECT_EQ(marks.runCount(), 3);
        EXPECT_EQ(marks.leftOut(12), 8);
        for (std::int32_t first = 0; first < 12; first += window) {
            tpoly held = poly;
            held.anzp = std::min(window, 12 - first);
            for (Tmypoi& vertex : held.ps)
                vertex.delit = vertex.writebulge = true; // marks from before are set afresh
            marks.mark(held, first);
            for (std::int32_t i = 0; i < held.anzp; ++i) {
                const std::int32_t k = first + i;
                const Tmypoi& vertex = held.ps[static_cast<std::size_t>(i)];
                EXPECT_EQ(vertex.delit, leftOut[static_cast<std::size_t>(k)]) << k;
                EXPECT_EQ(vertex.writebulge, k == 9 || k == 2 || k == 6) << k;
                if (vertex.writebulge) {
                    EXPECT_EQ(vertex.bulge, k == 9 ? 0.25 : k == 2 ? 0.5 : 0) << k;
                }
            }
        }
    }
}

} // namespace
