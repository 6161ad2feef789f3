// SPDX-License-Identifier: Apache-2.0
// The arc conversion end to end: files in, files out, and what is reported.
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/FileKind.h"
#include "conversions/Convert.h"
#include "runner/Conversions.h"

#include "drawing/PolylineReader.h"
#include "localisation/MessageNumbers.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <new>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace ostrelo;
using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::TemporaryFolder;
using ostrelo::testing::writeFile;
using namespace std::string_literals;

namespace {

struct GoldenCase {
    const char* name;
    const char* input;
    const char* expected;
    bool exact = false;
    bool entities = false; // --arcs-as=entities
    bool circles = false;
};

class ConvertGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// A writer test keeps the expected file beside its input and compares bytes.
TEST_P(ConvertGoldenTest, writesTheExpectedBytes) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path out = folder / "out.dxf";
    ConversionSettings settings;
    settings.exactArcs = GetParam().exact;
    settings.arcsAs = GetParam().entities ? ArcOutput::Entities : ArcOutput::Bulge;
    settings.circles = GetParam().circles;
    ASSERT_TRUE(Convert(settings, fixture(GetParam().input), out, reporter));
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(readFile(out), readFile(fixture(GetParam().expected)));
}

// clang-format off
const GoldenCase goldenCases[] = {
    // Five vertices every 10 degrees on a circle of radius 10: one arc run; the polyline in BLOCKS is untouched.
    {"lwpolylineOneRun",    "lwpolyline_arc_run.dxf",      "lwpolyline_arc_run.expected.dxf"},
    // The same as VERTEX entities, CR LF line ends; the 42 pair of an inner vertex goes with it.
    {"polylineOneRun",      "polyline_arc_run_crlf.dxf",   "polyline_arc_run_crlf.expected.dxf"},
    // -170 to 170 degrees: three runs of 11 segments, the last segment stays straight.
    {"circleThreeRuns",     "circle_every_10_degrees.dxf", "circle_every_10_degrees.expected.dxf"},
    // The exact test: a diagonal straight run becomes one segment with no bulge pair (a written 42 of 0
    // makes some readers refuse the whole drawing), beside an arc run that gets its bulge.
    {"straightRunExact",    "arc_straight_run_exact.dxf",  "arc_straight_run_exact.expected.dxf", true},
    // For readers without bulges: a closed slot of 80 vertices becomes two ARCs and two LINEs in its order,
    // the first keeping its handle, the others new ones after the seed, which is raised past them; the
    // same slot with a width stays a polyline.
    {"slotAsEntities",      "arc_slot_forms.dxf",          "arc_slot_forms.entities.expected.dxf", true, true},
    // A closed polyline within the tolerance of one circle, both ways, becomes a CIRCLE (no handle in a
    // drawing without handles).
    {"closedCircleAsCircle","arc_closed_circle.dxf",       "arc_closed_circle.circles.expected.dxf", false, false, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertGoldenTest, ::testing::ValuesIn(goldenCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(Convert, circleRunsKeepTheirEndVertices) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path out = folder / "out.dxf";
    ASSERT_TRUE(Convert(ConversionSettings{}, fixture("circle_every_10_degrees.dxf"), out, reporter));
    Drawing result;
    result.text.assign(readFile(out));
    ASSERT_TRUE(LoadDxf(result));
    ASSERT_EQ(result.anzpoly, 1);
    const tpoly& poly = result.polys[0];
    ASSERT_EQ(poly.anzp, 5);
    const double expectedAngles[] = {-170, -60, 50, 160, 170};
    for (int i = 0; i < 5; ++i) {
        const double angle = std::atan2(poly.ps[i].y, poly.ps[i].x) * 180 / M_PI;
        EXPECT_NEAR(angle, expectedAngles[i], 1e-6) << i;
    }
}

// Lines as the reader splits them: at LF, one CR before it removed.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        else if (end > start && bytes[end - 1] == '\r')
            --end;
        lines.push_back(bytes.substr(start, end - start));
        start = next;
    }
    return lines;
}

// A closed LWPOLYLINE of 36 vertices on a circle of radius 10, with `extra` pairs after its vertices
// (extrusion, extended data) and `width` as its constant width when given.
std::string circlePolyline(const std::string& extra, const std::string& width = "") {
    std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nHoles\n100\nAcDbEntity\n100\nAcDbPolyline\n"
        "90\n36\n70\n1\n";
    if (!width.empty())
        text += "43\n" + width + "\n";
    for (int k = 0; k < 36; ++k) {
        const double angle = k * 10 * M_PI / 180;
        text += "10\n" + std::to_string(50 + 10 * std::cos(angle)) + "\n20\n" +
                std::to_string(10 * std::sin(angle)) + "\n";
    }
    return text + extra + "0\nENDSEC\n0\nEOF\n";
}

struct FormCase {
    const char* name;
    std::string input;
    bool circle; // written as a CIRCLE, else kept as the LWPOLYLINE
};

class EntityFormTest : public ::testing::TestWithParam<FormCase> {};

// A circle of segments becomes a CIRCLE on its layer; one that another plane holds, or that has a width
// the CIRCLE cannot carry, stays the polyline it was (its runs written as bulges), with --arcs-as=entities
// too.
TEST_P(EntityFormTest, writesACircleOnlyWhereItDrawsTheSame) {
    ConversionSettings settings;
    settings.exactArcs = true;
    settings.circles = true;
    settings.arcsAs = ArcOutput::Entities;
    NoProgress progress;
    const ConversionResult result = convertArcs(GetParam().input, settings, progress);
    ASSERT_TRUE(result.found);
    const bool circle = result.output.find("\r\nCIRCLE\r\n") != std::string::npos;
    EXPECT_EQ(circle, GetParam().circle) << result.output;
    EXPECT_EQ(result.output.find("\r\nLWPOLYLINE\r\n") != std::string::npos, !GetParam().circle);
    if (circle) {
        EXPECT_NE(result.output.find("\r\n8\r\nHoles\r\n"), std::string::npos);
        EXPECT_NE(result.output.find("\r\n 10\r\n50\r\n"), std::string::npos) << result.output;
    }
}

// clang-format off
const FormCase formCases[] = {
    {"circle",              circlePolyline(""),                                     true},
    {"upwardExtrusion",     circlePolyline("210\n0\n220\n0\n230\n1\n"),             true},
    {"mirroredExtrusion",   circlePolyline("210\n0\n220\n0\n230\n-1\n"),            false},
    {"constantWidth",       circlePolyline("", "0.5"),                              false},
    {"zeroWidth",           circlePolyline("", "0"),                                true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Forms, EntityFormTest, ::testing::ValuesIn(formCases), [](const auto& info) {
    return std::string(info.param.name);
});

// An ARC is centre, radius and angles, which the decimal limit cuts; the judged bulge keeps its ends on
// the vertices. Where the cut would move the arc, the polyline keeps its bulges; without the limit the
// same slot becomes ARCs and LINEs.
TEST(Convert, decimalLimitThatWouldMoveAnArcKeepsThePolyline) {
    const std::string slot = readFile(fixture("arc_slot_forms.dxf"));
    ConversionSettings settings;
    settings.exactArcs = true;
    settings.arcsAs = ArcOutput::Entities;
    NoProgress progress;
    const ConversionResult whole = convertArcs(slot, settings, progress);
    ASSERT_TRUE(whole.found);
    EXPECT_NE(whole.output.find("\r\nARC\r\n"), std::string::npos);
    settings.LimitDecimalCheck = true;
    settings.LimitDecimalEd = 1;
    const ConversionResult cut = convertArcs(slot, settings, progress);
    ASSERT_TRUE(cut.found);
    EXPECT_EQ(cut.output.find("\r\nARC\r\n"), std::string::npos) << cut.output;
    EXPECT_EQ(cut.output.find("\r\nLINE\r\n"), std::string::npos);
}

// A run flatter than the sampling test's smallest bulge is written as a straight segment: its vertex keeps
// its pairs as read and gets no bulge pair of 0.
TEST(Convert, flatSamplingRunGetsNoBulgePair) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path out = folder / "out.dxf";
    ASSERT_TRUE(Convert(ConversionSettings{}, fixture("arc_flat_run.dxf"), out, reporter));
    const std::vector<std::string> lines = splitLines(readFile(out));
    for (std::size_t i = 0; i < lines.size(); i += 2)
        EXPECT_NE(trimDxf(lines[i]), "42") << "line " << i + 1;
    Drawing result;
    result.text.assign(readFile(out));
    ASSERT_TRUE(LoadDxf(result));
    ASSERT_EQ(result.anzpoly, 1);
    EXPECT_EQ(result.polys[0].anzp, 2);
}

// A drawing large enough for many stretches of the arc conversion: polylines along circles (with some
// straight ones and LINEs between them), so that runs are found and pairs pass through between them.
std::string manyPolylines(int count) {
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    char number[64];
    for (int p = 0; p < count; ++p) {
        text += "  0\nLWPOLYLINE\n  8\n0\n 90\n24\n 70\n0\n";
        const double cx = (p % 50) * 30.0, cy = (p / 50) * 30.0, r = 5 + p % 7;
        for (int i = 0; i < 24; ++i) {
            const double a = i * 0.1 + p * 0.01;
            const double x = p % 5 == 0 ? cx + i : cx + r * std::cos(a);
            const double y = p % 5 == 0 ? cy + 0.5 * (i % 2) : cy + r * std::sin(a);
            std::snprintf(number, sizeof number, " 10\n%.6f\n 20\n%.6f\n", x, y);
            text += number;
        }
        if (p % 3 == 0)
            text += "  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 11\n1.0\n 21\n1.0\n";
    }
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

// The arc conversion in stretches of `stretch` bytes, its output handed to a sink as the runner hands it
// to the file; what the sink took.
std::string
convertedIntoSink(const std::string& input, const ConversionSettings& settings, std::size_t stretch) {
    NoProgress progress;
    std::string streamed;
    auto sink = [&streamed](std::string_view bytes) {
        streamed.append(bytes);
        return true;
    };
    const ConversionResult result =
        convertArcs(input, settings, progress, ArcFinding::AsSet, sink, longPolylineVertices, stretch);
    EXPECT_TRUE(result.found && !result.writeFailed);
    return streamed;
}

// Each polyline's runs depend on that polyline alone: any number of threads writes the same bytes.
TEST(Convert, writesTheSameBytesForEveryNumberOfThreads) {
    const std::string input = manyPolylines(4000);
    NoProgress progress;
    ConversionSettings settings;
    settings.jobs = 1;
    const ConversionResult one = convertArcs(input, settings, progress);
    ASSERT_TRUE(one.found);
    EXPECT_GT(one.figures.arcRuns, 1000);
    EXPECT_LT(one.figures.verticesAfter, one.figures.verticesBefore);
    for (const int jobs : {2, 3, 8}) {
        SCOPED_TRACE(jobs);
        settings.jobs = jobs;
        const ConversionResult many = convertArcs(input, settings, progress);
        EXPECT_EQ(many.output, one.output);
        EXPECT_EQ(many.figures.arcRuns, one.figures.arcRuns);
        EXPECT_EQ(many.figures.verticesAfter, one.figures.verticesAfter);
    }
    // Stretches whose output is larger than a piece for the sink go to it as they stand.
    settings.jobs = 2;
    const std::string streamed = convertedIntoSink(input, settings, input.size() * 9 / 10);
    EXPECT_GT(one.output.size() * 9 / 10, OutputText::sinkPiece);
    // Not EXPECT_EQ: the difference of two texts of some MB takes minutes to print.
    EXPECT_TRUE(streamed == one.output) << streamed.size() << " bytes instead of " << one.output.size();
}

// Polylines whose runs lie every way against window borders: arcs of several radii and steps, straight
// stretches, noise, segments that are arcs in the input, open and closed, LWPOLYLINE and POLYLINE form.
std::string randomPolylines(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text = "  0\nSECTION\n  2\nENTITIES\n";
    char number[96];
    for (int p = 0; p < count; ++p) {
        const bool lw = p % 2 == 0;
        const bool closed = unit(random) < 0.4;
        const bool inputArcs = unit(random) < 0.3;
        const int vertices = 4 + static_cast<int>(unit(random) * 90);
        text += lw ? "  0\nLWPOLYLINE\n  8\n0\n 90\n" + std::to_string(vertices) + "\n 70\n" +
                         (closed ? "1" : "0") + "\n"
                   : "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n"s + (closed ? "1" : "0") + "\n";
        double x = 0, y = 0, heading = unit(random) * 6.28;
        double turn = 0;
        int piece = 0;
        for (int i = 0; i < vertices; ++i) {
            if (piece-- <= 0) {
                // A new piece: an arc (turning each step) or a straight stretch, for some vertices.
                piece = 2 + static_cast<int>(unit(random) * 20);
                turn = unit(random) < 0.25 ? 0 : (unit(random) - 0.5) * 0.6;
            }
            heading += turn;
            const double step = 0.5 + unit(random);
            const double noise = unit(random) < 0.2 ? (unit(random) - 0.5) * 0.3 : 0;
            x += step * std::cos(heading) + noise;
            y += step * std::sin(heading);
            std::snprintf(number,
                          sizeof number,
                          lw ? " 10\n%.6f\n 20\n%.6f\n" : "  0\nVERTEX\n  8\n0\n 10\n%.6f\n 20\n%.6f\n",
                          x,
                          y);
            text += number;
            if (inputArcs && unit(random) < 0.1)
                text += " 42\n0.25\n";
        }
        if (!lw)
            text += "  0\nSEQEND\n";
    }
    // A closed circle (two arcs with the exact test) and one whose last segment is an arc in the input.
    for (const bool lastIsArc : {false, true}) {
        text += "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n1\n";
        for (int i = 0; i < 72; ++i) {
            std::snprintf(number,
                          sizeof number,
                          "  0\nVERTEX\n  8\n0\n 10\n%.6f\n 20\n%.6f\n",
                          10 * std::cos(i * 0.0872664626),
                          10 * std::sin(i * 0.0872664626));
            text += number;
            if (lastIsArc && i == 71)
                text += " 42\n0.1\n";
        }
        text += "  0\nSEQEND\n";
    }
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

// A polyline searched and written a window of vertices at a time gets the runs of the whole polyline's
// search: the same bytes and figures for every window, with runs across window borders, with both arc
// tests, and on any number of threads.
TEST(Convert, windowsOfVerticesWriteWhatTheWholePolylineWrites) {
    NoProgress progress;
    for (const bool exact : {false, true}) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const std::string input = randomPolylines(seed, 40);
            ConversionSettings settings;
            settings.exactArcs = exact;
            settings.jobs = 1;
            const ConversionResult whole =
                convertArcs(input, settings, progress, ArcFinding::AsSet, {}, INT32_MAX);
            ASSERT_TRUE(whole.found);
            EXPECT_GT(whole.figures.arcRuns, 20);
            for (const std::int32_t window : {1, 3, 4, 7, 16}) {
                for (const int jobs : {1, 3}) {
                    SCOPED_TRACE(::testing::Message() << "exact " << exact << ", seed " << seed << ", window "
                                                      << window << ", jobs " << jobs);
                    settings.jobs = jobs;
                    const ConversionResult windowed =
                        convertArcs(input, settings, progress, ArcFinding::AsSet, {}, window);
                    EXPECT_EQ(windowed.output, whole.output);
                    EXPECT_EQ(windowed.figures.arcRuns, whole.figures.arcRuns);
                    EXPECT_EQ(windowed.figures.verticesBefore, whole.figures.verticesBefore);
                    EXPECT_EQ(windowed.figures.verticesAfter, whole.figures.verticesAfter);
                    EXPECT_EQ(windowed.figures.polylines, whole.figures.polylines);
                }
            }
        }
    }
}

// A dense closed circle, whose runs of thousands of segments the sampling test judges mostly from what
// the window before learned: searched a window of vertices at a time, shorter and longer than a run,
// it gets the runs of the whole polyline's search.
TEST(Convert, windowsOfVerticesOnALongDenseRunWriteWhatTheWholePolylineWrites) {
    std::string input = "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n60000\n 70\n1\n";
    char number[96];
    for (int i = 0; i < 60000; ++i) {
        const double angle = 2 * 3.141592653589793 * i / 60000;
        std::snprintf(
            number, sizeof number, " 10\n%.6f\n 20\n%.6f\n", 1000 * std::cos(angle), 1000 * std::sin(angle));
        input += number;
    }
    input += "  0\nENDSEC\n  0\nEOF\n";
    NoProgress progress;
    ConversionSettings settings;
    settings.jobs = 1;
    const ConversionResult whole = convertArcs(input, settings, progress, ArcFinding::AsSet, {}, INT32_MAX);
    ASSERT_TRUE(whole.found);
    EXPECT_GT(whole.figures.arcRuns, 10);
    EXPECT_LT(whole.figures.verticesAfter, 400); // runs of about 190 segments
    for (const std::int32_t window : {100, 700, 5000}) {
        SCOPED_TRACE(::testing::Message() << "window " << window);
        const ConversionResult windowed =
            convertArcs(input, settings, progress, ArcFinding::AsSet, {}, window);
        EXPECT_EQ(windowed.output, whole.output);
        EXPECT_EQ(windowed.figures.arcRuns, whole.figures.arcRuns);
    }
}

// The literal arc test over windows, on fewer samples (it is slow): the same bytes as over the whole.
TEST(Convert, windowsOfVerticesWithTheLiteralTestWriteWhatTheWholePolylineWrites) {
    NoProgress progress;
    const std::string input = randomPolylines(4, 12);
    ConversionSettings settings;
    settings.TestEd = 12;
    settings.Test2Ed = 6;
    const ConversionResult whole = convertArcs(input, settings, progress, ArcFinding::Literal, {}, INT32_MAX);
    ASSERT_TRUE(whole.found);
    EXPECT_GT(whole.figures.arcRuns, 5);
    const ConversionResult windowed = convertArcs(input, settings, progress, ArcFinding::Literal, {}, 5);
    EXPECT_EQ(windowed.output, whole.output);
}

// Drawings where a cut between stretches can be guessed wrong: polylines in BLOCKS, a value "0" before a
// line "LWPOLYLINE", a header variable whose value comes only in ENTITIES, a variable named among the
// entities, CR LF line ends, a file that ends inside a polyline.
std::string guessedWrong(int variant) {
    std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n";
    if (variant == 2)
        text += "  9\n$INSUNITS\n"; // its value comes with the CIRCLE below
    else
        text += "  9\n$INSUNITS\n 70\n1\n";
    text += "  0\nENDSEC\n";
    std::string blocks = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n";
    // The flags of polylines in BLOCKS would be the units' value.
    if (variant != 2) {
        const std::string blockPolylines = randomPolylines(7, 6);
        const std::size_t body = blockPolylines.find("  0\nLWPOLYLINE");
        blocks += blockPolylines.substr(body, blockPolylines.rfind("  0\nENDSEC") - body);
    }
    blocks += "  0\nENDBLK\n  0\nENDSEC\n";
    const std::string entities = randomPolylines(static_cast<std::uint32_t>(8 + variant), 30);
    std::string section = entities.substr(0, entities.rfind("  0\nENDSEC"));
    // Between the polylines: a TEXT whose values look like a polyline's opening, and (without those, so
    // that only the waiting header refuses the cuts) the entity that gives the units' value.
    std::size_t at = 0;
    for (int k = 0; (at = section.find("  0\nLWPOLYLINE", at + 1)) != std::string::npos; ++k) {
        std::string entity;
        if (k % 4 == 1 && variant != 2)
            entity = "  0\nTEXT\n  8\n0\n  1\n0\nLWPOLYLINE\n  0\n  1\nLWPOLYLINE\n";
        if (variant == 2 && k % 4 == 3)
            entity = "  0\nCIRCLE\n 70\n4\n";
        if (variant == 3 && k == 11)
            entity = "  0\nCIRCLE\n  9\n$INSUNITS\n 70\n6\n";
        section.insert(at, entity);
        at += entity.size();
    }
    section += "  0\nENDSEC\n";
    // Blocks after the entities, where cuts among their polylines are not kept.
    text += variant == 1 ? section + blocks : blocks + section;
    text += "  0\nEOF\n";
    if (variant == 4) {
        std::string crlf;
        for (const char c : text)
            crlf += c == '\n' ? "\r\n" : std::string(1, c);
        return crlf;
    }
    if (variant == 5)
        return text.substr(0, text.size() * 2 / 3);
    return text;
}

// Stretches of the input converted side by side write what one walk over the whole input writes, also
// where the cuts were guessed wrong and stretches are converted again, with windows, and with either
// arc test.
TEST(Convert, stretchesSideBySideWriteWhatOneWalkWrites) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int variant = 0; variant <= 5; ++variant)
        inputs.emplace_back("guessed wrong " + std::to_string(variant), guessedWrong(variant));
    for (const char* name : {"inkscape--test_r12.dxf", "librecad--pe19.dxf", "freecad--A4_Landscape.dxf"})
        inputs.emplace_back(name, readFile(std::filesystem::path(OSTRELO_CORPUS_DIR) / name));
    inputs.emplace_back("polyline_arc_run_crlf.dxf", readFile(fixture("polyline_arc_run_crlf.dxf")));
    NoProgress progress;
    for (const auto& [name, input] : inputs) {
        for (const bool exact : {false, true}) {
            ConversionSettings settings;
            settings.exactArcs = exact;
            settings.jobs = 1;
            const ConversionResult one = convertArcs(input, settings, progress);
            ASSERT_TRUE(one.found) << name;
            for (const std::size_t stretch : {1, 97, 1500, 20000}) {
                for (const int jobs : {2, 5}) {
                    for (const std::int32_t window : {longPolylineVertices, 6}) {
                        SCOPED_TRACE(::testing::Message()
                                     << name << ", exact " << exact << ", stretch " << stretch << ", jobs "
                                     << jobs << ", window " << window);
                        settings.jobs = jobs;
                        const ConversionResult many =
                            convertArcs(input, settings, progress, ArcFinding::AsSet, {}, window, stretch);
                        ASSERT_TRUE(many.found);
                        EXPECT_EQ(many.output, one.output);
                        EXPECT_EQ(many.figures.polylines, one.figures.polylines);
                        EXPECT_EQ(many.figures.arcRuns, one.figures.arcRuns);
                        EXPECT_EQ(many.figures.verticesBefore, one.figures.verticesBefore);
                        EXPECT_EQ(many.figures.verticesAfter, one.figures.verticesAfter);
                        EXPECT_EQ(many.figures.insunits, one.figures.insunits);
                    }
                }
                // Handed to a sink as the runner hands it to the file: the same bytes in pieces.
                settings.jobs = 3;
                EXPECT_EQ(convertedIntoSink(input, settings, stretch), one.output)
                    << name << ", stretch " << stretch;
            }
        }
    }
    // The variants do what they are for: units from among the entities, in the last one made later.
    ConversionSettings settings;
    settings.jobs = 1;
    EXPECT_EQ(convertArcs(guessedWrong(2), settings, progress).figures.insunits, 4);
    EXPECT_EQ(convertArcs(guessedWrong(3), settings, progress).figures.insunits, 6);
}

// Memory running out on a worker (or on the thread that converts a stretch again) fails the conversion, with
// its reason, instead of ending the program; nothing is written.
TEST(Convert, searchThatRunsOutOfMemoryFailsTheConversion) {
    const std::string input = manyPolylines(400);
    NoProgress progress;
    struct Exhausted final : ArcFinder {
        void findRuns(PolylineVertices&, std::vector<ArcRun>&) const override { throw std::bad_alloc(); }
    };
    const Exhausted exhausted;
    for (const int jobs : {1, 2, 5}) {
        SCOPED_TRACE(jobs);
        ConversionSettings settings;
        settings.jobs = jobs;
        const ConversionResult result =
            convertArcs(input, settings, progress, exhausted, {}, longPolylineVertices, 5000);
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.failure, FailureCode::NotEnoughMemory);
        EXPECT_TRUE(result.output.empty());
    }
}

// Cancelled with stretches under way on other threads: the conversion stops and writes nothing.
TEST(Convert, cancelledSearchWithThreadsWritesNothing) {
    struct CancelHalfway : Progress {
        void advance(std::uint64_t, std::uint64_t) override {}
        bool cancelled() const override { return ++asked > 20; }
        mutable int asked = 0;
    };
    const std::string input = manyPolylines(4000);
    CancelHalfway progress;
    ConversionSettings settings;
    settings.jobs = 4;
    const ConversionResult result =
        convertArcs(input, settings, progress, ArcFinding::AsSet, {}, longPolylineVertices, 20000);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.found);
    EXPECT_TRUE(result.output.empty());
}

// With a tolerance of 0 no sample is ever covered: every real drawing is copied line for line, with CR LF
// line ends; only vertex-count values lose their blanks. A code line at the file's end stays its last line
// (inkscape--dxf_polylines.dxf ends so): no empty value line is added after it.
TEST(Convert, copiesRealDrawingsLineForLine) {
    int converted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(OSTRELO_CORPUS_DIR)) {
        if (entry.path().extension() != ".dxf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        TemporaryFolder folder;
        RecordingReporter reporter;
        ConversionSettings settings;
        settings.AbweichEd = 0;
        const std::filesystem::path out = folder / "out.dxf";
        const std::string input = readFile(entry.path());
        if (!Convert(settings, entry.path(), out, reporter)) {
            // Drawings without polylines are reported and get no output.
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{
                          RecordingReporter::noticed(message::NoPolyline, message::NoPolylineCaption)});
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        ++converted;
        const std::string output = readFile(out);
        const std::vector<std::string> in = splitLines(input);
        const std::vector<std::string> outLines = splitLines(output);
        ASSERT_EQ(outLines.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == outLines[i])
                continue;
            ASSERT_EQ(i % 2, 1u) << "line " << i;
            EXPECT_EQ(trimDxf(in[i - 1]), "90") << "line " << i;
            EXPECT_EQ(std::stol(in[i]), std::stol(outLines[i])) << "line " << i;
        }
        std::size_t crlf = 0;
        for (std::size_t at = output.find("\r\n"); at != std::string::npos; at = output.find("\r\n", at + 2))
            ++crlf;
        EXPECT_EQ(crlf, outLines.size());
    }
    EXPECT_GE(converted, 10);
}

enum class BadInputOutcome { Copies, NoPolyline, NotADxf };

struct BadInputCase {
    const char* name;
    std::string bytes;
    BadInputOutcome outcome; // a copy of every line, or a message and no output
};

class ConvertBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

// Whatever the bytes, the conversion ends: with a copy of every line, or with a message and no output.
TEST_P(ConvertBadInputTest, copiesOrReports) {
    const BadInputCase& c = GetParam();
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    const std::filesystem::path out = folder / "out.dxf";
    writeFile(in, c.bytes);
    RecordingReporter reporter;
    EXPECT_EQ(Convert(ConversionSettings{}, in, out, reporter), c.outcome == BadInputOutcome::Copies);
    if (c.outcome != BadInputOutcome::Copies) {
        EXPECT_EQ(reporter.reports,
                  std::vector<Report>{
                      c.outcome == BadInputOutcome::NoPolyline
                          ? RecordingReporter::noticed(message::NoPolyline, message::NoPolylineCaption)
                          : RecordingReporter::failed(message::NotATextDxf, in.string())});
        EXPECT_FALSE(std::filesystem::exists(out));
        return;
    }
    EXPECT_TRUE(reporter.reports.empty());
    // Nothing here has an arc run: every line comes back, with CR LF, and no line is added.
    const std::vector<std::string> lines = splitLines(c.bytes);
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\r\n";
    EXPECT_EQ(readFile(out), expected);
}

const std::string polylineStart = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n1\n10\n0\n20\n0\n";

// clang-format off
const BadInputCase badInputCases[] = {
    // No group pairs that open a section: no DXF at all, whatever the file is called.
    {"emptyFile",              "",                                                          BadInputOutcome::NotADxf},
    {"notDxfAtAll",            "Hello,\nthis is a letter.\n",                               BadInputOutcome::NotADxf},
    {"onlyNulBytes",           std::string(1000, '\0'),                                     BadInputOutcome::NotADxf},
    {"pictureRenamed",         "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s,                            BadInputOutcome::NotADxf},
    {"sectionWithoutPolyline", "999\nmade by hand\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", BadInputOutcome::NoPolyline},
    {"cutInsidePolyline",      polylineStart + "10\n1\n20",                                 BadInputOutcome::Copies},
    {"cutAfterCodeLine",       polylineStart + "10",                                         BadInputOutcome::Copies},
    {"nulInsideValues",        polylineStart + "10\n1\0\n20\n\0\n0\nENDSEC\n"s,           BadInputOutcome::Copies},
    {"numberOutOfRange",       polylineStart + "10\n1e999\n20\n1\n10\n2\n20\n-1e999\n"
                               "10\n3\n20\n0\n10\n4\n20\n1\n0\nENDSEC\n",                   BadInputOutcome::Copies},
    {"lineOfMegabytes",        polylineStart + "999\n" + std::string(3 << 20, 'x') + "\n0\nENDSEC\n",
                                                                                            BadInputOutcome::Copies},
    {"loneCarriageReturns",    polylineStart + "10\r\r\n1\r\n20\n2\r0\n",                   BadInputOutcome::Copies},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Inputs,
                         ConvertBadInputTest,
                         ::testing::ValuesIn(badInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LeftAloneCase {
    const char* name;
    const char* input;
    const char* expected;
};

class ConvertLeftAloneTest : public ::testing::TestWithParam<LeftAloneCase> {};

// A polyline without arc runs is copied as its bytes lie in the input where that writes what its pairs
// would write; these are the polylines where it would not.
TEST_P(ConvertLeftAloneTest, writesWhatItsPairsWrite) {
    const LeftAloneCase& c = GetParam();
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    const std::filesystem::path out = folder / "out.dxf";
    writeFile(in, c.input);
    RecordingReporter reporter;
    ASSERT_TRUE(Convert(ConversionSettings{}, in, out, reporter));
    EXPECT_EQ(readFile(out), c.expected);
}

// clang-format off
const LeftAloneCase leftAloneCases[] = {
    // The count is written anew as the conversion writes numbers, without the blank.
    {"vertexCountWithBlank",
     "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n 2\n10\n0\n20\n0\n10\n1\n20\n0\n0\nENDSEC\n",
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n90\r\n2\r\n10\r\n0\r\n20\r\n0\r\n10\r\n1\r\n"
     "20\r\n0\r\n0\r\nENDSEC\r\n"},
    // A VERTEX after the SEQEND joins the vertices, before the SEQEND's pairs.
    {"vertexAfterSeqend",
     "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nSEQEND\n8\n0\n"
     "0\nVERTEX\n10\n1\n20\n0\n0\nENDSEC\n",
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nPOLYLINE\r\n66\r\n1\r\n0\r\nVERTEX\r\n10\r\n0\r\n20\r\n0\r\n"
     "0\r\nVERTEX\r\n10\r\n1\r\n20\r\n0\r\n0\r\nSEQEND\r\n8\r\n0\r\n0\r\nENDSEC\r\n"},
    // The file ends after a code line: it stays the last line, with no empty value line after it.
    {"cutAfterCodeLine",
     "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n1\n10\n0\n20\n0\n70",
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n90\r\n1\r\n10\r\n0\r\n20\r\n0\r\n70\r\n"},
    // Line ends of both kinds and lone carriage returns inside lines: only the line ends change.
    {"mixedLineEnds",
     "0\r\nSECTION\n2\nENTITIES\r\n0\nLWPOLYLINE\r\n8\r\na\rb\n10\n0\r\r\n20\n0\n0\r\nENDSEC\n",
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n8\r\na\rb\r\n10\r\n0\r\r\n20\r\n0\r\n"
     "0\r\nENDSEC\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Polylines,
                         ConvertLeftAloneTest,
                         ::testing::ValuesIn(leftAloneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The summary counts a polyline's vertices as read, also where the polyline is left alone for a number
// that did not convert: it used to say "0 → 0".
struct ReadFiguresCase {
    const char* name;
    std::string bytes;
    std::int64_t verticesBefore;
    std::int64_t verticesAfter;
};

class ConvertReadFiguresTest : public ::testing::TestWithParam<ReadFiguresCase> {};

TEST_P(ConvertReadFiguresTest, countsTheVerticesRead) {
    const ReadFiguresCase& c = GetParam();
    NoProgress progress;
    const ConversionResult result = convertArcs(c.bytes, ConversionSettings{}, progress);
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.figures.polylines, 1);
    EXPECT_EQ(result.figures.verticesBefore, c.verticesBefore);
    EXPECT_EQ(result.figures.verticesAfter, c.verticesAfter);
}

// 25 vertices every 3 degrees on a circle of radius 10, in an LWPOLYLINE; `y` replaces the y of vertex
// 7 when given, and `lineEnd` ends every line.
std::string arcPolyline(const char* y = nullptr, const std::string& lineEnd = "\n") {
    std::string text = "0" + lineEnd + "SECTION" + lineEnd + "2" + lineEnd + "ENTITIES" + lineEnd + "0" +
                       lineEnd + "LWPOLYLINE" + lineEnd + "90" + lineEnd + "25" + lineEnd;
    for (int k = 0; k < 25; ++k) {
        const double a = k * 3 * std::numbers::pi / 180;
        text += "10" + lineEnd + std::to_string(10 * std::cos(a)) + lineEnd + "20" + lineEnd +
                (k == 7 && y ? std::string(y) : std::to_string(10 * std::sin(a))) + lineEnd;
    }
    return text + "0" + lineEnd + "ENDSEC" + lineEnd + "0" + lineEnd + "EOF" + lineEnd;
}

// clang-format off
const ReadFiguresCase readFiguresCases[] = {
    {"converted",             arcPolyline(),                         25, 2},
    {"unreadableCoordinate",  arcPolyline("abc"),                    25, 25},
    // Every value starts with the CR of the line end before it: no x converts, no vertex is made.
    {"lfCrLineEnds",          arcPolyline(nullptr, "\n\r"),          25, 25},
    // The file ends after the code line of vertex 7's y.
    {"cutAfterCodeLine",      arcPolyline().substr(0, arcPolyline().find("20\n", arcPolyline().find(
                                  "10\n" + std::to_string(10 * std::cos(7 * 3 * std::numbers::pi / 180)))) + 3),
                                                                     8, 8},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Polylines,
                         ConvertReadFiguresTest,
                         ::testing::ValuesIn(readFiguresCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, reportsAnInputThatCannotBeOpenedOnce) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::string missing = (folder / "missing.dxf").string();
    EXPECT_FALSE(Convert(ConversionSettings{}, missing, folder / "out.dxf", reporter));
    EXPECT_EQ(reporter.reports,
              (std::vector<Report>{RecordingReporter::failed(message::InputCannotBeOpened,
                                                             missing + " (die Datei existiert nicht)")}));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
}

TEST(Convert, refusesBinaryDxf) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::filesystem::path in = folder / "binary.dxf";
    writeFile(in, std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "SECTION");
    EXPECT_FALSE(Convert(ConversionSettings{}, in, folder / "out.dxf", reporter));
    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failed(message::NotATextDxf, in.string())});
}

TEST(Convert, reportsAnOutputFolderThatDoesNotExist) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    const std::string out = (folder / "no-such-folder" / "out.dxf").string();
    EXPECT_FALSE(Convert(ConversionSettings{}, fixture("lwpolyline_arc_run.dxf"), out, reporter));
    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failed(message::OutputCannotBeCreated,
                                                            out + " (der Ordner existiert nicht)")});
}

TEST(Convert, writeErrorLeavesTheExistingOutputAndNoTemporaryFile) {
    TemporaryFolder folder;
    std::string big = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 20000; ++i)
        big += "0\nLWPOLYLINE\n10\n" + std::to_string(i) + "\n20\n0\n10\n1\n20\n1\n";
    big += "0\nENDSEC\n0\nEOF\n";
    const std::filesystem::path in = folder / "in.dxf";
    writeFile(in, big);
    const std::filesystem::path out = folder / "out.dxf";
    writeFile(out, "earlier result");

    // A file-size limit makes every write beyond 64 KiB fail, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RecordingReporter reporter;
    const bool converted = Convert(ConversionSettings{}, in, out, reporter);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(converted);
    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failed(
                  message::OutputCannotBeCreated,
                  out.string() + " (die Datei überschreitet die erlaubte Dateigröße)")});
    EXPECT_EQ(readFile(out), "earlier result");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2); // in.dxf and out.dxf, no temporary file left
}

} // namespace
