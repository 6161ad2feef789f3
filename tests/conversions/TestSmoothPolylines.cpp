// SPDX-License-Identifier: Apache-2.0
// convert1 --smooth on polylines: the paths judged both ways and at every joint by a check of this file's
// own (none of the conversion's geometry), the bytes written, the handles given out, and what stays.
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/Progress.h"
#include "conversions/Convert.h"
#include "conversions/SmoothPolylines.h"
#include "runner/Conversions.h"

#include "drawing/Handles.h"
#include "output/myfloattostr.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::TemporaryFolder;

namespace {

constexpr double pi = std::numbers::pi;
// Turns at joints below this count as one tangent.
constexpr double tangentAllowance = 1e-6;

struct Point {
    double x, y;
};

// A segment as written: a line, or an arc from its bulge.
struct Segment {
    Point a, b;
    double bulge;
};

double hypot(Point p, Point q) {
    return std::hypot(p.x - q.x, p.y - q.y);
}

double distanceToLine(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return hypot(p, {a.x + t * dx, a.y + t * dy});
}

struct Circle {
    Point centre;
    double radius, start, sweep; // start angle and signed sweep
};

Circle circleOf(const Segment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double chord = std::hypot(dx, dy);
    const double sagittaRatio = (1 - s.bulge * s.bulge) / (4 * s.bulge);
    const Point centre{(s.a.x + s.b.x) / 2 - dy * sagittaRatio, (s.a.y + s.b.y) / 2 + dx * sagittaRatio};
    return {centre,
            chord * (1 + s.bulge * s.bulge) / (4 * std::abs(s.bulge)),
            std::atan2(s.a.y - centre.y, s.a.x - centre.x),
            4 * std::atan(s.bulge)};
}

Point pointOn(const Segment& s, double t) {
    if (s.bulge == 0)
        return {s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
    const Circle c = circleOf(s);
    const double angle = c.start + t * c.sweep;
    return {c.centre.x + c.radius * std::cos(angle), c.centre.y + c.radius * std::sin(angle)};
}

double distanceToSegment(Point p, const Segment& s) {
    if (s.bulge == 0)
        return distanceToLine(p, s.a, s.b);
    const Circle c = circleOf(s);
    double along = std::atan2(p.y - c.centre.y, p.x - c.centre.x) - c.start;
    along = std::fmod(along * (c.sweep > 0 ? 1 : -1) + 4 * pi, 2 * pi);
    if (along <= std::abs(c.sweep))
        return std::abs(hypot(p, c.centre) - c.radius);
    return std::min(hypot(p, s.a), hypot(p, s.b));
}

// The direction of a segment at its start and at its end.
double startDirection(const Segment& s) {
    return std::atan2(s.b.y - s.a.y, s.b.x - s.a.x) - 2 * std::atan(s.bulge);
}
double endDirection(const Segment& s) {
    return std::atan2(s.b.y - s.a.y, s.b.x - s.a.x) + 2 * std::atan(s.bulge);
}
double turnBetween(double a, double b) {
    return std::abs(std::remainder(b - a, 2 * pi));
}

std::vector<Segment>
segmentsOf(const std::vector<Point>& points, const std::vector<double>& bulges, bool closed) {
    std::vector<Segment> segments;
    const std::size_t n = points.size();
    for (std::size_t k = 0; k + (closed ? 0 : 1) < n; ++k)
        segments.push_back({points[k], points[(k + 1) % n], bulges[k]});
    return segments;
}

struct Judgement {
    double polylineToPath = 0;
    double pathToPolyline = 0;
    std::vector<std::string> kinks; // joints with two tangents where the polyline is smooth
};

// The polyline's segments at 400 points each against the written segments, the written segments at 400
// points each against the polyline's; at every joint, one tangent unless it lies on a vertex where the
// polyline turns by more than the corner angle.
Judgement judge(const std::vector<Point>& polyline, bool closed, const ArcPath& path, double cornerDegrees) {
    constexpr int samples = 400;
    std::vector<Point> points;
    std::vector<double> bulges;
    for (const PathVertex& v : path.vertices) {
        points.push_back({v.x, v.y});
        bulges.push_back(v.bulge);
    }
    const std::vector<Segment> written = segmentsOf(points, bulges, path.closed);
    const std::vector<Segment> input =
        segmentsOf(polyline, std::vector<double>(polyline.size(), 0.0), closed);
    Judgement result;
    for (const Segment& s : input)
        for (int k = 0; k <= samples; ++k) {
            const Point p = pointOn(s, static_cast<double>(k) / samples);
            double nearest = INFINITY;
            for (const Segment& w : written)
                nearest = std::min(nearest, distanceToSegment(p, w));
            result.polylineToPath = std::max(result.polylineToPath, nearest);
        }
    for (const Segment& w : written)
        for (int k = 0; k <= samples; ++k) {
            const Point p = pointOn(w, static_cast<double>(k) / samples);
            double nearest = INFINITY;
            for (const Segment& s : input)
                nearest = std::min(nearest, distanceToSegment(p, s));
            result.pathToPolyline = std::max(result.pathToPolyline, nearest);
        }
    auto inputTurnAt = [&](Point p) {
        const std::size_t n = polyline.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (hypot(polyline[k], p) > 1e-9)
                continue;
            const bool end = !closed && (k == 0 || k + 1 == n);
            if (end)
                return 180.0;
            const Segment before{polyline[(k + n - 1) % n], polyline[k], 0},
                after{polyline[k], polyline[(k + 1) % n], 0};
            return turnBetween(endDirection(before), startDirection(after)) * 180 / pi;
        }
        return 0.0;
    };
    for (std::size_t k = path.closed ? 0 : 1; k < written.size(); ++k) {
        const Segment& before = written[(k + written.size() - 1) % written.size()];
        const Segment& after = written[k];
        const double bend = turnBetween(endDirection(before), startDirection(after));
        if (bend > tangentAllowance && inputTurnAt(after.a) <= cornerDegrees)
            result.kinks.push_back("turn of " + std::to_string(bend) + " rad at (" +
                                   std::to_string(after.a.x) + ", " + std::to_string(after.a.y) + ")");
    }
    return result;
}

// Shapes as a drawing would flatten them.
std::vector<Point> arcPoints(Point centre, double radius, double from, double to, int segments) {
    std::vector<Point> points;
    for (int k = 0; k <= segments; ++k) {
        const double angle = from + (to - from) * k / segments;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return points;
}

std::vector<Point> flattenedCircle() {
    std::vector<Point> points = arcPoints({3, -2}, 10, 0, 2 * pi, 64);
    points.pop_back();
    return points;
}

// A rectangle with a vertex in the middle of each side.
std::vector<Point> rectangle() {
    return {{0, 0}, {20, 0}, {40, 0}, {40, 5}, {40, 10}, {20, 10}, {0, 10}, {0, 5}};
}

// An S of two arcs, then a corner of about 50 degrees and a straight run of four segments.
std::vector<Point> sCurveWithCorner() {
    std::vector<Point> points = arcPoints({0, 0}, 8, pi, pi / 2, 24);
    std::vector<Point> second = arcPoints({0, 16}, 8, -pi / 2, 0, 24);
    points.insert(points.end(), second.begin() + 1, second.end());
    const Point end = points.back();
    for (int k = 1; k <= 4; ++k)
        points.push_back({end.x + 2.0 * k, end.y + 2.4 * k});
    return points;
}

// An involute of the base circle of radius 18.8 from 0 to 0.6 rad, in 30 segments.
std::vector<Point> involuteFlank() {
    std::vector<Point> points;
    for (int k = 0; k <= 30; ++k) {
        const double t = 0.6 * k / 30;
        points.push_back({18.8 * (std::cos(t) + t * std::sin(t)), 18.8 * (std::sin(t) - t * std::cos(t))});
    }
    return points;
}

// A flattened circle that ends where it starts, not flagged closed.
std::vector<Point> endsWhereItStarts() {
    return arcPoints({-5, 7}, 4, 0.3, 0.3 + 2 * pi, 48);
}

// Small and flattened coarsely, its coordinates cut to five decimals, as Inkscape writes them: segments
// shorter than the tolerance and noisy turns.
std::vector<Point> smallRoundedShape() {
    std::vector<Point> points;
    for (const Point& p : arcPoints({7.2, 5.7}, 0.52, 0, 2 * pi, 40))
        points.push_back({std::trunc(p.x * 1e5) / 1e5, std::trunc(p.y * 1e5) / 1e5});
    points.pop_back();
    return points;
}

std::vector<PlanePoint> plane(const std::vector<Point>& points) {
    std::vector<PlanePoint> result;
    for (const Point& p : points)
        result.push_back({p.x, p.y});
    return result;
}

struct PathCase {
    const char* name;
    std::function<std::vector<Point>()> shape;
    bool closed;
    bool fourDecimals; // the numbers as written with the decimal limit at four
    bool allLines;     // every segment written straight
};

class SmoothPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SmoothPathTest, staysWithinTheToleranceAndKeepsOneTangentWhereThePolylineIsSmooth) {
    const PathCase& c = GetParam();
    const std::vector<Point> polyline = c.shape();
    for (const double tolerance : {0.2, 0.05, 0.005}) {
        CurveArcSettings settings;
        settings.maxDeviation = tolerance;
        const DecimalLimit limit{c.fourDecimals, 4};
        settings.written = [&limit](double v) {
            double read = 0;
            std::string text = myfloattostr(v, limit);
            read = std::stod(text);
            return read;
        };
        settings.smooth = true;
        const std::optional<ArcPath> path = smoothPolylinePath(plane(polyline), c.closed, settings);
        ASSERT_TRUE(path) << "tolerance " << tolerance;
        const bool endsMeet = hypot(polyline.front(), polyline.back()) == 0;
        EXPECT_EQ(path->closed, c.closed);
        if (endsMeet && !c.closed) {
            EXPECT_EQ(path->vertices.front().x, path->vertices.back().x);
            EXPECT_EQ(path->vertices.front().y, path->vertices.back().y);
        }
        const Judgement judged = judge(polyline, c.closed || endsMeet, *path, settings.cornerDegrees);
        EXPECT_LE(judged.polylineToPath, tolerance) << "tolerance " << tolerance;
        EXPECT_LE(judged.pathToPolyline, tolerance) << "tolerance " << tolerance;
        if (!c.fourDecimals) {
            EXPECT_TRUE(judged.kinks.empty()) << "tolerance " << tolerance << ": " << judged.kinks.front();
        }
        if (c.allLines) {
            EXPECT_EQ(path->arcs, 0);
        } else if (tolerance < 0.01) {
            EXPECT_GT(path->arcs, 0);
        }
    }
}

// clang-format off
const PathCase pathCases[] = {
    {"flattenedCircle",       flattenedCircle,    true,  false, false},
    {"flattenedCircleCut",    flattenedCircle,    true,  true,  false},
    {"rectangle",             rectangle,          true,  false, true},
    {"sCurveWithCorner",      sCurveWithCorner,   false, false, false},
    {"involuteFlank",         involuteFlank,      false, false, false},
    {"endsWhereItStarts",     endsWhereItStarts,  false, false, false},
    {"smallRoundedShape",     smallRoundedShape,  true,  false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Shapes, SmoothPathTest, ::testing::ValuesIn(pathCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Straight runs between corners are one line each, the corners kept where they are.
TEST(SmoothPath, writesARectangleAsItsFourSides) {
    CurveArcSettings settings;
    settings.smooth = true;
    const std::optional<ArcPath> path = smoothPolylinePath(plane(rectangle()), true, settings);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->vertices.size(), 4u);
    EXPECT_EQ(path->lines, 4);
    const double expected[4][2] = {{0, 0}, {40, 0}, {40, 10}, {0, 10}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(path->vertices[k].x, expected[k][0]);
        EXPECT_EQ(path->vertices[k].y, expected[k][1]);
    }
}

// A corner angle above the polyline's turns makes it smooth there; below, every vertex is a corner and
// the polyline stays a run of lines.
TEST(SmoothPath, cornerAngleDecidesWhereThePathMayTurn) {
    CurveArcSettings settings;
    settings.smooth = true;
    settings.maxDeviation = 0.01;
    const std::vector<Point> polygon = arcPoints({0, 0}, 10, 0, pi, 12); // 15 degrees a vertex
    settings.cornerDegrees = 10;
    const std::optional<ArcPath> cornered = smoothPolylinePath(plane(polygon), false, settings);
    ASSERT_TRUE(cornered);
    EXPECT_EQ(cornered->arcs, 0);
    EXPECT_EQ(cornered->vertices.size(), polygon.size());
    settings.cornerDegrees = 20;
    const std::optional<ArcPath> smooth = smoothPolylinePath(plane(polygon), false, settings);
    ASSERT_TRUE(smooth);
    EXPECT_GT(smooth->arcs, 0);
    EXPECT_TRUE(judge(polygon, false, *smooth, 20).kinks.empty());
}

// Degenerate polylines: repeated vertices make no segment; one distinct point makes no path.
TEST(SmoothPath, repeatedVerticesAreOneAndAPointIsNoPath) {
    CurveArcSettings settings;
    settings.smooth = true;
    EXPECT_FALSE(smoothPolylinePath({{1, 1}, {1, 1}, {1, 1}}, false, settings));
    const std::optional<ArcPath> line = smoothPolylinePath({{0, 0}, {0, 0}, {5, 0}, {5, 0}}, false, settings);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->vertices.size(), 2u);
    EXPECT_EQ(line->lines, 1);
}

ConversionSettings smooth(double tolerance) {
    ConversionSettings settings;
    settings.smoothArcs = true;
    settings.AbweichEd = tolerance;
    settings.jobs = 1;
    return settings;
}

ConversionResult convert(const std::string& name, const ConversionSettings& settings) {
    NoProgress progress;
    const std::string input = readFile(fixture(name));
    return convertArcs(input, settings, progress);
}

struct GoldenCase {
    const char* name;
    const char* input;
    const char* expected;
};

class SmoothGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// The paths in these files were judged against the polylines by tests/scripts/check_smooth_polylines.py
// (ezdxf's reading, both ways, and every joint), which ctest runs on them.
TEST_P(SmoothGoldenTest, writesTheExpectedBytes) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path out = folder / "out.dxf";
    ASSERT_TRUE(Convert(smooth(0.1), fixture(GetParam().input), out, reporter));
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(readFile(out), readFile(fixture(GetParam().expected)));
}

// clang-format off
const GoldenCase goldenCases[] = {
    // R2000: a closed rounded LWPOLYLINE with its handle, reactors and extended data, one with a bulge
    // and one with widths left as read.
    {"lwpolyline", "smooth_lwpolylines.dxf", "smooth_lwpolylines.expected.dxf"},
    // R12: a POLYLINE whose VERTEXes have handles and a width for every segment: the new ones take the
    // first's pairs and handles after the highest, the seed raised past them; a 3D POLYLINE left as read.
    {"polylineR12", "smooth_polyline_r12.dxf", "smooth_polyline_r12.expected.dxf"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, SmoothGoldenTest, ::testing::ValuesIn(goldenCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(SmoothConversion, countsWhatItWroteAndWhatTheDefaultWrites) {
    const ConversionResult result = convert("smooth_lwpolylines.dxf", smooth(0.1));
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.figures.polylines, 3);
    EXPECT_GT(result.figures.arcRuns, 0);
    EXPECT_GT(result.figures.smoothSegments, 0);
    EXPECT_GT(result.figures.segmentsWithoutSmooth, 0);
    EXPECT_EQ(result.figures.polylinesNotSmoothed, 0);
    EXPECT_LT(result.figures.verticesAfter, result.figures.verticesBefore);
}

// Every handle in the output once, the seed above them all.
TEST(SmoothConversion, givesNewVerticesUniqueHandlesAndRaisesTheSeed) {
    const ConversionResult result = convert("smooth_polyline_r12.dxf", smooth(0.1));
    ASSERT_TRUE(result.found);
    DxfText text;
    text.borrow(result.output);
    PairReader reader(text);
    std::set<std::string> handles;
    std::uint64_t highest = 0, seed = 0;
    bool seedNext = false;
    while (!reader.atEnd()) {
        const ReadPair pair = reader.read();
        if (pair.is("9"))
            seedNext = pair.trimmedValue == "$HANDSEED";
        else if (pair.is("5") && seedNext)
            seed = std::stoull(std::string(pair.trimmedValue), nullptr, 16);
        else if (pair.is("5")) {
            EXPECT_TRUE(handles.insert(std::string(pair.trimmedValue)).second) << pair.trimmedValue;
            highest =
                std::max<std::uint64_t>(highest, std::stoull(std::string(pair.trimmedValue), nullptr, 16));
        }
    }
    EXPECT_GT(seed, highest);
}

// Without --smooth the polylines get the default conversion's arcs, as before.
TEST(SmoothConversion, defaultConversionIsUntouched) {
    ConversionSettings settings = smooth(0.1);
    settings.smoothArcs = false;
    const ConversionResult plain = convert("smooth_lwpolylines.dxf", settings);
    ASSERT_TRUE(plain.found);
    EXPECT_EQ(plain.figures.smoothSegments, 0);
    EXPECT_NE(plain.output, convert("smooth_lwpolylines.dxf", smooth(0.1)).output);
}

// A drawing without polylines has nothing to smooth: "no polyline", as convert1 says.
TEST(SmoothConversion, findsNothingWithoutPolylines) {
    const ConversionResult result = convert("curve_ellipse_full.dxf", smooth(0.1));
    EXPECT_FALSE(result.found);
    ConversionSettings withCurves = smooth(0.1);
    withCurves.curves = true;
    const ConversionResult curves = convert("curve_ellipse_full.dxf", withCurves);
    EXPECT_TRUE(curves.found);
    EXPECT_EQ(curves.figures.curvesReplaced, 1);
}

} // namespace
