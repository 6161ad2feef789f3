// SPDX-License-Identifier: Apache-2.0
// SPLINE and ELLIPSE entities replaced by convert1 --curves: the bytes written, the curves left and why,
// the handles given out, and the default conversion, which leaves every curve as it is.
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/Progress.h"
#include "conversions/Convert.h"
#include "conversions/CurveConversion.h"
#include "runner/Conversions.h"

#include "drawing/Handles.h"

#include <gtest/gtest.h>
#include <set>

using namespace ostrelo;
using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::TemporaryFolder;

namespace {

ConversionSettings withCurves(double tolerance = 0.1) {
    ConversionSettings settings;
    settings.curves = true;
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

class CurveGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// The arcs in these files were judged against the curves by tests/scripts/check_curves_ezdxf.py (ezdxf's
// evaluation, both ways, no allowance), which ctest runs on every curve fixture.
TEST_P(CurveGoldenTest, writesTheExpectedBytes) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path out = folder / "out.dxf";
    ASSERT_TRUE(Convert(withCurves(), fixture(GetParam().input), out, reporter));
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(readFile(out), readFile(fixture(GetParam().expected)));
}

// clang-format off
const GoldenCase goldenCases[] = {
    // A cubic by control points on layer Kontur, red, dashed: one LWPOLYLINE with its handle and pairs.
    {"splineByControlPoints", "curve_spline_control_points.dxf", "curve_spline_control_points.expected.dxf"},
    // No version: a POLYLINE with VERTEX and SEQEND handles after the highest, the seed raised past them;
    // the LINE and the LWPOLYLINE beside it are copied.
    {"ellipseAsPolyline",     "curve_polyline_form.dxf",         "curve_polyline_form.expected.dxf"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, CurveGoldenTest, ::testing::ValuesIn(goldenCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct FiguresCase {
    const char* name;
    const char* input;
    std::int64_t replaced, outOfPlane, invalid, unprovable;
    bool closed; // the first polyline written is closed
};

class CurveFiguresTest : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(CurveFiguresTest, countsCurvesReplacedAndLeft) {
    const FiguresCase& c = GetParam();
    const ConversionResult result = convert(c.input, withCurves());
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.figures.curvesReplaced, c.replaced);
    EXPECT_EQ(result.figures.curvesOutOfPlane, c.outOfPlane);
    EXPECT_EQ(result.figures.curvesInvalid, c.invalid);
    EXPECT_EQ(result.figures.curvesUnprovable, c.unprovable);
    const std::size_t polyline = result.output.find("AcDbPolyline\r\n 90\r\n");
    ASSERT_NE(polyline, std::string::npos);
    const std::size_t flags = result.output.find(" 70\r\n", polyline);
    EXPECT_EQ(result.output.substr(flags + 5, 1), c.closed ? "1" : "0");
}

// clang-format off
const FiguresCase figuresCases[] = {
    {"controlPoints",  "curve_spline_control_points.dxf",  1, 0, 0, 0, false},
    {"fitPoints",      "curve_spline_fit_points.dxf",      2, 0, 0, 0, false},
    {"rationalCircle", "curve_spline_rational_circle.dxf", 1, 0, 0, 0, true},
    {"closedPeriodic", "curve_spline_closed_periodic.dxf", 1, 0, 0, 0, true},
    {"ellipseFull",    "curve_ellipse_full.dxf",           1, 0, 0, 0, true},
    {"ellipsePartial", "curve_ellipse_partial.dxf",        1, 0, 0, 0, false},
    {"sCurveCorner",   "curve_spline_s_corner.dxf",        1, 0, 0, 0, false},
    // Out of the plane; knots going down, a zero weight, too few control points; an ellipse beside them.
    {"leftAlone",      "curve_left_alone.dxf",             1, 1, 3, 0, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, CurveFiguresTest, ::testing::ValuesIn(figuresCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(CurveConversion, leavesCurvesAsTheyAreWithoutTheOption) {
    // The default conversion of a drawing with a polyline and a curve copies the curve byte for byte.
    ConversionSettings settings;
    settings.jobs = 1;
    const ConversionResult result = convert("curve_polyline_form.dxf", settings);
    ASSERT_TRUE(result.found);
    EXPECT_NE(result.output.find("ELLIPSE\r\n5\r\n30\r\n"), std::string::npos);
    EXPECT_EQ(result.figures.curvesReplaced, 0);
    EXPECT_EQ(result.output,
              convert("curve_polyline_form.dxf",
                      [] {
                          ConversionSettings other;
                          other.jobs = 2;
                          return other;
                      }())
                  .output);
}

TEST(CurveConversion, givesEveryNewEntityAHandleOfItsOwn) {
    const ConversionResult result = convert("curve_polyline_form.dxf", withCurves(0.001));
    ASSERT_TRUE(result.found);
    DxfText text;
    text.borrow(result.output);
    std::set<std::uint64_t> seen;
    std::uint64_t seed = 0;
    PairReader reader(text);
    bool afterSeedName = false;
    while (!reader.atEnd()) {
        const ReadPair pair = reader.read();
        if (pair.is(groupcode::Handle)) {
            std::uint64_t handle = 0;
            ASSERT_TRUE(parseHandle(pair.trimmedValue, handle));
            if (afterSeedName)
                seed = handle;
            else
                EXPECT_TRUE(seen.insert(handle).second) << pair.trimmedValue;
        }
        afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seed, *seen.rbegin());
}

TEST(CurveConversion, convertsADrawingWithCurvesAndNoPolyline) {
    // Nothing for the arc finders, but a curve: the conversion has found something.
    const ConversionResult result = convert("curve_ellipse_full.dxf", withCurves());
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.figures.polylines, 0);
    EXPECT_EQ(result.output.find("ELLIPSE"), std::string::npos);
}

} // namespace

namespace {

TEST(CurveConversion, pictureDrawsThePolylinesWrittenForCurves) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    NoProgress progress;
    std::string picture;
    const std::optional<ConversionFigures> figures = runConversion(ConversionKind::Arcs,
                                                                   fixture("curve_polyline_form.dxf"),
                                                                   folder / "out.dxf",
                                                                   withCurves(),
                                                                   reporter,
                                                                   progress,
                                                                   &picture);
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->curvesReplaced, 1);
    // The ellipse's three arcs in red, each its own path; the LWPOLYLINE beside it keeps its vertices.
    const std::size_t runs = picture.find("<g id=\"runs\"");
    const std::size_t kept = picture.find("<g id=\"kept\"");
    ASSERT_NE(runs, std::string::npos);
    std::size_t paths = 0;
    for (std::size_t at = picture.find("<path", runs); at < kept; at = picture.find("<path", at + 1))
        ++paths;
    EXPECT_EQ(paths, 3u);
}

} // namespace

namespace {

// Cancels as soon as it is told of curves fitted: the arc pass before tells of bytes, many more.
class CancelAtTheCurves : public Progress {
  public:
    explicit CancelAtTheCurves(std::uint64_t curves) : m_curves(curves) {}
    void advance(std::uint64_t, std::uint64_t total) override {
        if (total == m_curves)
            m_cancelled = true;
    }
    bool cancelled() const override { return m_cancelled; }

  private:
    std::uint64_t m_curves;
    bool m_cancelled = false;
};

TEST(CurveConversion, stopsWhileFittingWhenCancelled) {
    const std::string input = readFile(fixture("curve_spline_fit_points.dxf"));
    CancelAtTheCurves progress(2);
    const ConversionResult result = convertArcs(input, withCurves(), progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.output.empty());
    EXPECT_FALSE(result.found);
}

} // namespace
