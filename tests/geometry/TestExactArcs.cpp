// SPDX-License-Identifier: Apache-2.0
// The exact arc detection: every run it replaces judged both ways by the independent checker
// (tests/support/ArcDeviation.h) with no allowance beyond the tolerance, on shapes, random drawings
// and the corpus; and the vertices it keeps on shapes whose arcs are known.
#include "ArcDeviation.h"
#include "RecordingReporter.h"
#include "conversions/Convert.h"

#include "drawing/PolylineReader.h"
#include "geometry/ExactArcs.h"

#include <cmath>
#include <filesystem>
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

tpoly polylineOf(const std::vector<Point>& points,
                 bool closed = false,
                 PolylineKind kind = PolylineKind::Polyline) {
    tpoly poly;
    for (const Point& p : points) {
        Tmypoi vertex;
        vertex.x = p.x;
        vertex.y = p.y;
        poly.ps.push_back(vertex);
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    poly.kind = kind;
    poly.headerFlags = closed ? polylineflag::Closed : 0;
    return poly;
}

struct WrittenRun {
    std::int32_t first;
    std::vector<Point> replaced; // first kept vertex, the left-out ones, the next kept vertex
    double bulge;
};

// The runs as the writer puts them out: from each vertex with writebulge over the left-out vertices to
// the next kept one, round the end of a closed polyline.
std::vector<WrittenRun> runsOf(const tpoly& poly) {
    std::vector<WrittenRun> runs;
    const std::int32_t n = poly.anzp;
    const bool closed = (poly.headerFlags & polylineflag::Closed) != 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!poly.ps[i].writebulge || poly.ps[i].delit)
            continue;
        WrittenRun run{i, {{poly.ps[i].x, poly.ps[i].y}}, poly.ps[i].bulge};
        std::int32_t k = i + 1;
        for (;; ++k) {
            if (k == n) {
                if (!closed)
                    break;
                k = 0;
            }
            run.replaced.push_back({poly.ps[k].x, poly.ps[k].y});
            if (!poly.ps[k].delit)
                break;
        }
        runs.push_back(run);
    }
    return runs;
}

// Detects, checks the count and the bulges written, and judges every run both ways against the
// tolerance itself (rounding aside). Returns the runs.
std::vector<WrittenRun> detectAndJudge(tpoly& poly, double tolerance, const std::string& what) {
    const std::vector<Tmypoi> before = poly.ps;
    const std::int32_t kept = detectArcRunsExact(poly, ExactArcSettings{tolerance, {}});
    std::int32_t notLeftOut = 0;
    for (std::int32_t i = 0; i < poly.anzp; ++i)
        notLeftOut += poly.ps[i].delit ? 0 : 1;
    EXPECT_EQ(kept, notLeftOut) << what;
    if (poly.anzp > 0 && (poly.headerFlags & polylineflag::Closed) == 0) {
        EXPECT_FALSE(poly.ps[0].delit) << what;
        EXPECT_FALSE(poly.ps[poly.anzp - 1].delit) << what;
    }
    const std::vector<WrittenRun> runs = runsOf(poly);
    for (const WrittenRun& run : runs) {
        const double bulge = run.bulge;
        EXPECT_TRUE(bulge == 0 || std::fabs(bulge) >= 1e-8) << what << ": bulge " << bulge;
        for (std::size_t j = 0; j + 1 < run.replaced.size(); ++j) {
            const std::int32_t vertex = (run.first + static_cast<std::int32_t>(j)) % poly.anzp;
            EXPECT_FALSE(before[vertex].hasInputBulge) << what << ": an input arc at vertex " << vertex;
        }
        const Point& start = run.replaced.front();
        const double limit = tolerance * (1 + 1e-9) + 1e-9 * (1 + std::fabs(start.x) + std::fabs(start.y));
        const ostrelo::testing::Deviation deviation = ostrelo::testing::runDeviation(run.replaced, bulge);
        EXPECT_LE(deviation.arcFromSegments, limit)
            << what << ": the arc from vertex " << run.first << " (bulge " << bulge << ", "
            << run.replaced.size() << " vertices) strays from its segments";
        EXPECT_LE(ostrelo::testing::segmentPointsFromArc(run.replaced, bulge), limit)
            << what << ": the segments from vertex " << run.first << " (bulge " << bulge
            << ") stray from their arc";
    }
    return runs;
}

std::vector<Point> joined(std::vector<Point> a, const std::vector<Point>& b) {
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

struct ShapeCase {
    const char* name;
    std::vector<Point> points;
    bool closed;
    PolylineKind kind;
    std::int32_t kept; // vertices kept
};

class ExactShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExactShapes, keepsTheVerticesOfTheTrueShape) {
    const ShapeCase& shape = GetParam();
    tpoly poly = polylineOf(shape.points, shape.closed, shape.kind);
    detectAndJudge(poly, 0.1, shape.name);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < poly.anzp; ++i)
        kept += poly.ps[i].delit ? 0 : 1;
    EXPECT_EQ(kept, shape.kept);
}

std::vector<Point> closedCircle(int segments) {
    std::vector<Point> points = onCircle(5, 5, 10, 30, 390, segments);
    points.pop_back();
    return points;
}

// A rounded rectangle, closed, whose first vertex lies in the middle of its first straight side.
std::vector<Point> roundedRectangle() {
    std::vector<Point> points;
    for (int i = 0; i < 4; ++i)
        points.push_back({5.0 + i, 0});
    points = joined(points, onCircle(10, 2, 2, -90, 0, 9));
    points = joined(points, onCircle(10, 8, 2, 0, 90, 9));
    points = joined(points, onCircle(0, 8, 2, 90, 180, 9));
    points = joined(points, onCircle(0, 2, 2, 180, 270, 9));
    points.pop_back(); // (0, 0): the closing segment runs on to (5, 0)
    for (int i = 1; i < 5; ++i)
        points.push_back({i * 1.0, 0});
    return points;
}

// clang-format off
const ShapeCase shapeCases[] = {
    // An open circle whose ends meet: two arcs, split at the vertex opposite the start.
    {"openCircle",              onCircle(0, 0, 10, 0, 360, 36),                 false, PolylineKind::Polyline,   3},
    // A closed circle: two arcs, two vertices.
    {"closedCircle",            closedCircle(36),                                true,  PolylineKind::Polyline,   2},
    {"closedCircleLw",          closedCircle(72),                                true,  PolylineKind::LwPolyline, 2},
    // 270 degrees: one arc with a bulge above 1.
    {"overHalfACircle",         onCircle(0, 0, 1, -135, 135, 27),               false, PolylineKind::Polyline,   2},
    // Across the direction pi seen from the centre: one run.
    {"acrossMinusX",            onCircle(0, 0, 10, 105, 265, 16),               false, PolylineKind::Polyline,   2},
    // Collinear vertices: one straight segment.
    {"straightStretch",         {{0, 0}, {1, 0}, {2, 0.05}, {3, -0.05}, {7, 0}}, false, PolylineKind::Polyline,   2},
    // A corner between two straight stretches stays.
    {"corner",                  {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}},       false, PolylineKind::Polyline,   3},
    // A straight side, an arc turning on, a straight side: three pieces.
    {"lineArcLine",             joined(joined({{-5, -10}, {-4, -10}, {-3, -10}, {0, -10}},
                                              onCircle(0, 0, 10, -90, 0, 18)),
                                       {{10, 0}, {10, 1}, {10, 3}, {10, 6}}),   false, PolylineKind::Polyline,   4},
    // Closed, starting in a straight side: runs cross the closing vertex; 4 sides and 4 corners.
    {"roundedRectangle",        roundedRectangle(),                              true,  PolylineKind::Polyline,   8},
    // The same as LWPOLYLINE, which keeps its last vertex.
    {"roundedRectangleLw",      roundedRectangle(),                              true,  PolylineKind::LwPolyline, 9},
    // A line that folds back within the tolerance: the fold stays.
    {"foldBack",                {{0, 0}, {1.38, -0.0003}, {1.4, -0.0002}, {1.33, 0}},
                                                                                 false, PolylineKind::Polyline,   3},
    // Zigzags just inside and just outside the tolerance: outside, only the arc through the first three
    // vertices goes.
    {"zigzagInside",            {{0, 0}, {1, 0.0999}, {2, -0.0999}, {3, 0}},    false, PolylineKind::Polyline,   2},
    {"zigzagOutside",           {{0, 0}, {1, 0.1001}, {2, -0.1001}, {3, 0}},    false, PolylineKind::Polyline,   3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Shapes, ExactShapes, ::testing::ValuesIn(shapeCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ExactArcs, arcRunGetsItsOwnBulge) {
    tpoly poly = polylineOf(onCircle(0, 0, 1, -135, 135, 27));
    const std::vector<WrittenRun> runs = detectAndJudge(poly, 0.1, "270 degrees");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].bulge, std::tan(270 * pi / 180 / 4), 1e-9);
    tpoly clockwise = polylineOf(onCircle(0, 0, 1, 135, -135, 27));
    const std::vector<WrittenRun> back = detectAndJudge(clockwise, 0.1, "270 degrees clockwise");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].bulge, -std::tan(270 * pi / 180 / 4), 1e-9);
}

// A segment that is an arc in the input stays as it is; the runs before and after it are replaced.
TEST(ExactArcs, inputArcSegmentIsKept) {
    tpoly poly = polylineOf(joined(onCircle(0, 0, 10, 0, 40, 4), onCircle(0, 0, 10, 40, 80, 4)));
    poly.ps[4].hasInputBulge = true;
    poly.ps[4].bulge = 0.5;
    detectAndJudge(poly, 0.1, "with an input arc");
    EXPECT_FALSE(poly.ps[4].delit);
    EXPECT_FALSE(poly.ps[5].delit);
    EXPECT_FALSE(poly.ps[4].writebulge);
    EXPECT_TRUE(poly.ps[0].writebulge);
    EXPECT_TRUE(poly.ps[5].writebulge);
    EXPECT_EQ(detectArcRunsExact(poly, ExactArcSettings{0.1, {}}), 4);
}

// With the decimal limit the bulge is judged as it is written, cut to three decimals: the 60 degrees
// (bulge 0.26795) need more than one arc, each within the tolerance with the bulge written.
TEST(ExactArcs, bulgeIsJudgedAsWritten) {
    tpoly poly = polylineOf(onCircle(0, 0, 10, 0, 60, 60));
    detectArcRunsExact(poly, ExactArcSettings{0.001, DecimalLimit{true, 3}});
    const std::vector<WrittenRun> runs = runsOf(poly);
    ASSERT_GT(runs.size(), 1u);
    for (const WrittenRun& run : runs) {
        EXPECT_EQ(myfloattostr(run.bulge, DecimalLimit{true, 3}), myfloattostr(run.bulge, DecimalLimit{}));
        const double limit = 0.001 * (1 + 1e-9) + 1e-9 * 11;
        EXPECT_LE(ostrelo::testing::runDeviation(run.replaced, run.bulge).arcFromSegments, limit);
        EXPECT_LE(ostrelo::testing::segmentPointsFromArc(run.replaced, run.bulge), limit);
    }
}

// 3D polylines and meshes are left alone by the conversion, whichever detection it uses.
TEST(ExactArcs, conversionLeavesThreeDimensionalPolylinesAlone) {
    for (const std::int32_t flag :
         {polylineflag::Polyline3D, polylineflag::PolygonMesh, polylineflag::PolyfaceMesh}) {
        tpoly poly = polylineOf(onCircle(0, 0, 10, 0, 90, 9));
        poly.headerFlags = flag;
        EXPECT_FALSE(takesArcs(poly)) << flag;
    }
}

// Random drawings of the shapes that go wrong, with noise up to half the tolerance.
TEST(ExactArcs, randomRunsStayWithinTheToleranceBothWays) {
    std::mt19937_64 random(20270113);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto between = [&](double low, double high) { return low + (high - low) * unit(random); };
    for (int round = 0; round < 1500; ++round) {
        const double tolerance = round % 3 == 0 ? 0.1 : between(0.001, 0.5);
        std::vector<Point> points;
        const double cx = between(-1e3, 1e3);
        const double cy = between(-1e3, 1e3);
        bool closed = false;
        switch (round % 8) {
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
        case 2: { // across the direction pi, closed half the time
            const double middle = 180 + between(-20, 20);
            const double half = between(20, 180);
            points = onCircle(cx, cy, between(0.05, 20), middle - half, middle + half, 4 + round % 40);
            closed = round % 16 == 2;
            if (closed)
                points.pop_back();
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
        case 4: { // a tiny zigzag
            for (int i = 0; i < 5 + round % 5; ++i)
                points.push_back(
                    {cx + between(-1, 1) * tolerance / 20, cy + between(-1, 1) * tolerance / 20});
            break;
        }
        case 5: { // a spiral
            const double r0 = between(0.2, 20);
            const double grow = between(-0.5, 0.5) * r0;
            const int count = 10 + round % 60;
            const double turns = between(0.2, 2.5);
            for (int i = 0; i <= count; ++i) {
                const double a = 2 * pi * turns * i / count;
                const double r = r0 + grow * i / count;
                points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            break;
        }
        case 6: { // arcs and lines joined, closed half the time
            points = onCircle(cx, cy, between(1, 30), 0, between(30, 180), 3 + round % 20);
            const Point end = points.back();
            for (int i = 1; i <= 4; ++i)
                points.push_back({end.x - i * between(0.1, 3), end.y + i * between(-0.1, 0.1)});
            points = joined(points, onCircle(points.back().x, points.back().y - 5, 5, 90, 270, 12));
            closed = round % 16 == 6;
            break;
        }
        default: { // repeated vertices on an arc
            for (const Point& p : onCircle(cx, cy, between(1, 50), 0, between(10, 300), 5 + round % 30)) {
                points.push_back(p);
                if (unit(random) < 0.3)
                    points.push_back(p);
            }
            break;
        }
        }
        for (Point& p : points) { // noise up to half the tolerance
            p.x += between(-0.5, 0.5) * tolerance * unit(random);
            p.y += between(-0.5, 0.5) * tolerance * unit(random);
        }
        tpoly poly =
            polylineOf(points, closed, round % 2 == 0 ? PolylineKind::Polyline : PolylineKind::LwPolyline);
        detectAndJudge(poly, tolerance, "round " + std::to_string(round));
        if (::testing::Test::HasFailure())
            break;
    }
}

// Every polyline of every corpus drawing, at three tolerances.
TEST(ExactArcs, corpusRunsStayWithinTheToleranceBothWays) {
    for (const auto& entry : std::filesystem::directory_iterator(OSTRELO_CORPUS_DIR)) {
        if (entry.path().extension() != ".dxf")
            continue;
        Drawing drawing;
        if (drawing.text.load(entry.path()) != DxfText::LoadResult::Ok || !LoadDxf(drawing))
            continue;
        for (const double tolerance : {0.01, 0.1, 1.0}) {
            for (std::size_t j = 0; j < drawing.polys.size(); ++j) {
                tpoly poly = drawing.polys[j];
                if (!takesArcs(poly))
                    continue;
                detectAndJudge(poly,
                               tolerance,
                               entry.path().filename().string() + " polyline " + std::to_string(j) + " at " +
                                   std::to_string(tolerance));
            }
        }
    }
}

} // namespace
