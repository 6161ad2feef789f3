// SPDX-License-Identifier: Apache-2.0
// Lines to polylines end to end: worked outputs byte for byte, the LINEs left alone, failures, and the
// real drawings (indexed passes against the literal ones, and ezdxf reading the outputs).
#include "JoiningTestSupport.h"
#include "conversions/convert2.h"

#include "localisation/MessageNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;
using namespace ostrelo::testing;

namespace {

const char* const entitiesStart[] = {"  0", "SECTION", "  2", "ENTITIES"};

std::string inEntities(const std::string& entities) {
    return dxf({"  0", "SECTION", "  2", "ENTITIES"}) + entities + dxf({"  0", "ENDSEC", "  0", "EOF"});
}

std::string r2000(const std::string& entities, const char* seed = "100") {
    return dxf({"  0",
                "SECTION",
                "  2",
                "HEADER",
                "  9",
                "$ACADVER",
                "  1",
                "AC1015",
                "  9",
                "$HANDSEED",
                "  5",
                seed,
                "  0",
                "ENDSEC"}) +
           inEntities(entities);
}

} // namespace

class LinesGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LinesGoldenTest, writesTheWorkedOutput) {
    const std::string name = GetParam();
    TemporaryFolder folder;
    const Conversion result = convertFile(Joining::Lines, fixture(name + ".dxf"), folder / "out.dxf");
    EXPECT_TRUE(result.converted);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.output, readFile(fixture(name + ".expected.dxf")));
}

// Two joined lines in LWPOLYLINE form; the same in POLYLINE form without handles (VERTEX heads 01, 02,
// 04 and the polyline's 05); a LINE after a handle seed of 2B0 (VERTEX heads 2B1 and 2B2, seed 2B3); one
// LINE of an R2000 drawing, whose LWPOLYLINE carries its flags (70) right after the count, without which
// some readers draw nothing of it.
INSTANTIATE_TEST_SUITE_P(Fixtures,
                         LinesGoldenTest,
                         ::testing::Values("lines_two_joined_lwpolyline",
                                           "lines_two_joined_polyline_without_handles",
                                           "lines_handles_after_seed",
                                           "lines_one_line_r2000"));

TEST(Convert2, liftedLinesStayLinesAndJoinNothing) {
    const std::string lifted = dxf({"  0",
                                    "LINE",
                                    "  5",
                                    "21",
                                    "  8",
                                    "0",
                                    " 10",
                                    "1.0",
                                    " 20",
                                    "0.0",
                                    " 30",
                                    "0.0",
                                    " 11",
                                    "2.0",
                                    " 21",
                                    "0.0",
                                    " 31",
                                    "5.0"});
    const std::string input = r2000(dxf({"  0",
                                         "LINE",
                                         "  5",
                                         "20",
                                         "  8",
                                         "0",
                                         " 10",
                                         "0.0",
                                         " 20",
                                         "0.0",
                                         " 11",
                                         "1.0",
                                         " 21",
                                         "0.0"}) +
                                    lifted +
                                    dxf({"  0",
                                         "LINE",
                                         "  5",
                                         "22",
                                         "  8",
                                         "0",
                                         " 10",
                                         "1.0",
                                         " 20",
                                         "0.0",
                                         " 11",
                                         "3.0",
                                         " 21",
                                         "3.0"}));
    const Conversion result = convertBytes(Joining::Lines, input);
    ASSERT_TRUE(result.converted);
    const std::string expected =
        written({"  0",
                 "SECTION",
                 "  2",
                 "HEADER",
                 "  9",
                 "$ACADVER",
                 "  1",
                 "AC1015",
                 "  9",
                 "$HANDSEED",
                 "  5",
                 "100",
                 "  0",
                 "ENDSEC",
                 "  0",
                 "SECTION",
                 "  2",
                 "ENTITIES",
                 "  0",
                 "LWPOLYLINE",
                 // LINEs without subclass markers: the LWPOLYLINE gets the two it needs.
                 " 66",
                 "1",
                 "  5",
                 "20",
                 "100",
                 "AcDbEntity",
                 "  8",
                 "0",
                 "100",
                 "AcDbPolyline",
                 " 90",
                 "3",
                 " 70",
                 "0",
                 " 10",
                 "0.0",
                 " 20",
                 "0.0",
                 " 10",
                 "1.0",
                 " 20",
                 "0.0",
                 " 10",
                 "3.0",
                 " 20",
                 "3.0",
                 "  0",
                 "LINE",
                 "  5",
                 "21",
                 "  8",
                 "0",
                 " 10",
                 "1.0",
                 " 20",
                 "0.0",
                 " 30",
                 "0.0",
                 " 11",
                 "2.0",
                 " 21",
                 "0.0",
                 " 31",
                 "5.0",
                 "  0",
                 "ENDSEC",
                 "  0",
                 "EOF"});
    EXPECT_EQ(result.output, expected);
}

TEST(Convert2, headsWithoutHandlesGetConsecutiveHandlesAndRaiseTheSeed) {
    const std::string input =
        r2000(dxf({"0",  "LINE", "8",  "0", "10", "0",    "11", "1",  "0",  "LINE", "8",  "0",
                   "10", "5",    "11", "6", "0",  "LINE", "5",  "A0", "10", "9",    "11", "8"}),
              "A1");
    const Conversion result = convertBytes(Joining::Lines, input);
    ASSERT_TRUE(result.converted);
    EXPECT_NE(result.output.find("$HANDSEED\r\n  5\r\nA4\r\n"), std::string::npos);
    EXPECT_NE(result.output.find("90\r\n2\r\n 70\r\n0\r\n 5\r\nA2\r\n"), std::string::npos);
    EXPECT_NE(result.output.find("90\r\n2\r\n 70\r\n0\r\n 5\r\nA3\r\n"), std::string::npos);
}

TEST(Convert2, extendedDataEndsThePolyline) {
    const std::string input = r2000(dxf(
        {"0",  "LINE", "5",  "20", "100", "AcDbEntity", "8",  "0", "100",  "AcDbLine ", "100",  "AcDbLine",
         "10", "0",    "20", "0",  "11",  "1",          "21", "0", "1001", "APP",       "1000", "note"}));
    const Conversion result = convertBytes(Joining::Lines, input);
    ASSERT_TRUE(result.converted);
    // Only a value line that is exactly AcDbLine becomes AcDbPolyline.
    const std::string expected =
        written({"0",          "LWPOLYLINE", " 66", "1",     "5",         "20",   "100",
                 "AcDbEntity", "8",          "0",   "100",   "AcDbLine ", "100",  "AcDbPolyline",
                 " 90",        "2",          " 70", "0",     "10",        "0",    "20",
                 "0",          " 10",        "1",   " 20",   "0",         "1001", "APP",
                 "1000",       "note",       "  0", "ENDSEC"});
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}

struct CopyCase {
    const char* name;
    std::string input;
    std::string output;
};

class LinesCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(LinesCopyTest, writes) {
    const Conversion result = convertBytes(Joining::Lines, GetParam().input);
    EXPECT_TRUE(result.converted);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.output, GetParam().output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LinesCopyTest, ::testing::Values(
    CopyCase{"lineWithoutEndPointIsKeptBesideOneThatBecomesAPolyline",
             inEntities(dxf({"0", "LINE", "10", "4", "20", "5", "0", "LINE", "10", "0", "11", "1"})),
             written({"  0", "SECTION", "  2", "ENTITIES", "0", "LINE", "10", "4", "20", "5", "0", "POLYLINE", " 66",
                      "1", " 0", "VERTEX", " 8", "0", "10", "0", " 0", "VERTEX", " 8", "0", " 10", "1", " 0",
                      "SEQEND", "  0", "ENDSEC", "  0", "EOF"})},
    CopyCase{"lastLineWithoutEndsec",
             dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "11", "1", "0", "LINE", "10", "1",
                  "11", "2"}),
             written({"0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", " 66", "1", " 0", "VERTEX", " 8", "0", "10",
                      "0", " 0", "VERTEX", " 8", "0", " 10", "1", " 0", "VERTEX", " 8", "0", " 10", "2", " 0",
                      "SEQEND"})},
    CopyCase{"endingPairIsWrittenOnce",
             dxf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "11", "1", "0", "ENDSEC"}),
             written({"0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", " 66", "1", " 0", "VERTEX", " 8", "0", "10",
                      "0", " 0", "VERTEX", " 8", "0", " 10", "1", " 0", "SEQEND", "0", "ENDSEC"})}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });
// clang-format on

struct NothingCase {
    const char* name;
    std::string input;
};

class LinesNothingFoundTest : public ::testing::TestWithParam<NothingCase> {};

// A drawing without a LINE in its ENTITIES section, or whose every LINE stays a LINE, has nothing to
// chain: the user is told, and no output is made, as the other conversions do when they find no polyline.
TEST_P(LinesNothingFoundTest, tellsAndWritesNothing) {
    const Conversion result = convertBytes(Joining::Lines, GetParam().input);
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.outputExists);
    EXPECT_EQ(result.reports,
              (std::vector<Report>{RecordingReporter::noticed(message::NoLine, message::NoLineCaption)}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LinesNothingFoundTest, ::testing::Values(
    NothingCase{"noLines",
                dxf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "10", "1", "0", "ENDSEC", "0", "EOF", "999"})},
    NothingCase{"linesOnlyInBlocks",
                dxf({"0", "SECTION", "2", "BLOCKS", "0", "LINE", "10", "0", "11", "1", "0", "ENDSEC"})},
    NothingCase{"onlyALineWithoutEndPoint",  inEntities(dxf({"0", "LINE", "10", "4", "20", "5"}))},
    NothingCase{"only3dLines",               inEntities(dxf({"0", "LINE", "10", "0", "11", "1", "31", "2",
                                                             "0", "LINE", "10", "1", "11", "2", "30", "1"}))},
    NothingCase{"onlyATiltedLine",           inEntities(dxf({"0", "LINE", "10", "0", "11", "1", "210", "1",
                                                             "230", "0"}))},
    NothingCase{"onlyALineWithAnUnreadableNumber", inEntities(dxf({"0", "LINE", "10", "0", "20", "x", "11",
                                                                   "1"}))}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return info.param.name; });
// clang-format on

TEST(Convert2, anInputThatCannotBeOpenedIsReportedOnceAndMakesNoOutput) {
    TemporaryFolder folder;
    const Conversion result = convertFile(Joining::Lines, folder / "missing.dxf", folder / "out.dxf");
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.outputExists);
    EXPECT_EQ(result.reports,
              (std::vector<Report>{RecordingReporter::failed(message::InputCannotBeOpened,
                                                             (folder / "missing.dxf").string() +
                                                                 " (die Datei existiert nicht)")}));
}

TEST(Convert2, anOutputThatCannotBeCreatedIsReported) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", inEntities(""));
    const Conversion result = convertFile(Joining::Lines, folder / "in.dxf", folder / "no" / "out.dxf");
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(result.reports,
              (std::vector<Report>{RecordingReporter::failed(message::OutputCannotBeCreated,
                                                             (folder / "no" / "out.dxf").string() +
                                                                 " (der Ordner existiert nicht)")}));
}

TEST(Convert2, refusesBinaryDxf) {
    const Conversion result = convertBytes(Joining::Lines, std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.outputExists);
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0].message, message::NotATextDxf);
}

namespace {

// A drawing of random LINEs of the kinds the chaining meets: chains on a small grid (junctions,
// duplicates, closed loops), starts exactly at, just inside and just outside the tolerance from an end,
// many LINEs through one point (more than the indexed passes list per start), LINEs kept as they are
// (lifted, without an end point), LINEs scattered between them, shuffled or in order, in both forms, at
// huge and tiny scales.
std::string randomLines(std::mt19937_64& random, double& tolerance) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const double scales[] = {1, 1e-300, 1e300, 1e6, 0.25};
    const double scale = scales[pick(5)];
    tolerance = pick(10) == 0 ? 0 : scale * (pick(2) ? 0.25 : 0.01);
    const double offsets[] = {
        0, 0.5 * tolerance, tolerance, -tolerance, std::nextafter(tolerance, 0.0), 2 * tolerance};
    auto jitter = [&](double v) { return pick(3) == 0 ? v + offsets[pick(6)] : v; };
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    std::vector<std::string> lines;
    auto line = [&](double x0, double y0, double x1, double y1, const char* z1, bool endPoint) {
        std::string text = "  0\nLINE\n  8\nL" + std::to_string(pick(2)) + "\n 10\n" + number(x0) +
                           "\n 20\n" + number(y0) + "\n 30\n0.0\n";
        if (endPoint)
            text += " 11\n" + number(x1) + "\n 21\n" + number(y1) + "\n 31\n" + z1 + "\n";
        lines.push_back(text);
    };
    auto point = [&] { return scale * pick(5); };
    const int chains = 1 + pick(8);
    for (int c = 0; c < chains; ++c) {
        double x = point(), y = point();
        const double x0 = x, y0 = y;
        const int length = 1 + pick(8);
        for (int s = 0; s < length; ++s) {
            double nx = point(), ny = point();
            if (s + 1 == length && pick(3) == 0)
                nx = x0, ny = y0; // a closed loop
            line(jitter(x), jitter(y), nx, ny, pick(12) == 0 ? "0.5" : "0.0", pick(12) != 0);
            x = nx, y = ny;
        }
    }
    if (pick(2) == 0) {
        // LINEs scattered over the drawing, which spread the end points over many cells of the index's
        // grid, so that a crowded point no longer makes the tree answer for the whole drawing.
        std::uniform_real_distribution<double> anywhere(0, 5 * scale);
        for (int k = 0; k < 150; ++k)
            line(anywhere(random), anywhere(random), anywhere(random), anywhere(random), "0.0", true);
    }
    if (pick(4) == 0) {
        // Forty LINEs out of one point and forty into it.
        const double cx = point(), cy = point();
        for (int k = 0; k < 40; ++k) {
            line(jitter(cx), jitter(cy), point(), point(), "0.0", true);
            line(point(), point(), cx, cy, "0.0", true);
        }
    }
    if (pick(2) == 0)
        std::shuffle(lines.begin(), lines.end(), random);
    std::string text =
        pick(2)
            ? dxf({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1015", "  0", "ENDSEC"})
            : std::string();
    text += dxf({"  0", "SECTION", "  2", "ENTITIES"});
    for (const std::string& l : lines)
        text += l;
    return text + dxf({"  0", "ENDSEC", "  0", "EOF"});
}

} // namespace

TEST(Convert2, indexedAndLiteralPassesWriteTheSameBytesOnRandomLines) {
    std::mt19937_64 random(20250611);
    for (int round = 0; round < 400; ++round) {
        ConversionSettings settings;
        const std::string bytes = randomLines(random, settings.AbweichLinEd);
        NoProgress progress;
        const std::string indexed = convertLines(bytes, settings, progress, JoinMethod::Indexed).output;
        const std::string literal = convertLines(bytes, settings, progress, JoinMethod::Literal).output;
        ASSERT_EQ(indexed, literal) << "round " << round << ", tolerance " << settings.AbweichLinEd << "\n"
                                    << bytes;
    }
}

// Read and written in stretches on several threads, at any length of stretch, the output is that of one
// walk: cuts at every few LINEs, inside LINEs (where the reader and the writer resume from where the
// walk stands) and before the ENTITIES section.
TEST(Convert2, stretchesOnSeveralThreadsWriteTheBytesOfOneWalkOnRandomLines) {
    std::mt19937_64 random(20270102);
    for (int round = 0; round < 200; ++round) {
        ConversionSettings settings;
        std::string bytes = randomLines(random, settings.AbweichLinEd);
        if (round % 4 == 1) {
            // A header variable between the LINEs: the stretches after it are read again where it stands.
            const std::size_t at = bytes.find("  0\nLINE", bytes.size() / 2);
            if (at != std::string::npos)
                bytes.insert(at, "  9\n$ACADVER\n  1\nAC1009\n");
        }
        NoProgress progress;
        settings.jobs = 1;
        const std::string one = convertLines(bytes, settings, progress, JoinMethod::Indexed).output;
        for (const std::size_t length : {std::size_t(1), std::size_t(97), std::size_t(600)}) {
            settings.jobs = 1 + static_cast<int>(round % 4);
            const std::string stretched =
                convertLines(bytes, settings, progress, JoinMethod::Indexed, {}, length).output;
            ASSERT_EQ(stretched, one) << "round " << round << ", stretches of " << length << " bytes, "
                                      << settings.jobs << " threads\n"
                                      << bytes;
        }
    }
}

// Two hundred LINEs into one point, twenty out of it and a LINE after each of those: so many end points
// in one place that the tree answers for the whole drawing instead of the grid.
TEST(Convert2, indexedAndLiteralPassesWriteTheSameBytesWhereEndPointsCrowdIntoOnePoint) {
    std::string text = dxf({"  0", "SECTION", "  2", "ENTITIES"});
    auto line = [&](int x0, int y0, int x1, int y1) {
        text += "  0\nLINE\n  8\n0\n 10\n" + std::to_string(x0) + "\n 20\n" + std::to_string(y0) +
                "\n 30\n0.0\n 11\n" + std::to_string(x1) + "\n 21\n" + std::to_string(y1) + "\n 31\n0.0\n";
    };
    for (int k = 0; k < 200; ++k)
        line(k, 1000 + k, 0, 0);
    for (int k = 0; k < 20; ++k) {
        line(-1 - k, 5, -1 - k, 10);
        line(0, 0, -1 - k, 5);
    }
    text += dxf({"  0", "ENDSEC", "  0", "EOF"});
    for (const double tolerance : {0.01, 0.5}) {
        ConversionSettings settings;
        settings.AbweichLinEd = tolerance;
        NoProgress progress;
        const ConversionResult indexed = convertLines(text, settings, progress, JoinMethod::Indexed);
        const ConversionResult literal = convertLines(text, settings, progress, JoinMethod::Literal);
        EXPECT_EQ(indexed.output, literal.output) << "tolerance " << tolerance;
        // The first twenty LINEs into the point each take a LINE out of it, which takes the one after it:
        // 180 polylines of one LINE and 20 of three.
        EXPECT_EQ(indexed.figures.polylinesMade, 200) << "tolerance " << tolerance;
        EXPECT_EQ(indexed.figures.linesChained, 240) << "tolerance " << tolerance;
    }
}

class LinesCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LinesCorpusTest, indexedAndLiteralPassesWriteTheSameBytes) {
    const std::filesystem::path input = std::filesystem::path(OSTRELO_CORPUS_DIR) / GetParam();
    std::string outputs[2];
    const std::string bytes = readFile(input);
    for (const JoinMethod method : {JoinMethod::Indexed, JoinMethod::Literal}) {
        NoProgress progress;
        outputs[method == JoinMethod::Literal] =
            convertLines(bytes, ConversionSettings{}, progress, method).output;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_P(LinesCorpusTest, stretchesOnSeveralThreadsWriteTheBytesOfOneWalk) {
    const std::string bytes = readFile(std::filesystem::path(OSTRELO_CORPUS_DIR) / GetParam());
    ConversionSettings settings;
    settings.jobs = 1;
    NoProgress progress;
    const ConversionResult one = convertLines(bytes, settings, progress, JoinMethod::Indexed);
    settings.jobs = 4;
    for (const std::size_t length : {std::size_t(500), std::size_t(4096)}) {
        const ConversionResult stretched =
            convertLines(bytes, settings, progress, JoinMethod::Indexed, {}, length);
        EXPECT_EQ(stretched.output, one.output) << "stretches of " << length << " bytes";
        EXPECT_EQ(stretched.figures.linesChained, one.figures.linesChained);
        EXPECT_EQ(stretched.figures.polylinesMade, one.figures.polylinesMade);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, LinesCorpusTest, ::testing::ValuesIn(corpusFiles()), [](const auto& info) {
    return testName(info.param);
});

// Every real drawing with a LINE to chain, at two tolerances, in one ezdxf run.
TEST(LinesCorpus, ezdxfReadsTheOutputsAndTheirPolylinesFollowTheLines) {
    TemporaryFolder folder;
    std::vector<JoinedOutput> outputs;
    for (const std::string& name : corpusFiles()) {
        const std::filesystem::path input = std::filesystem::path(OSTRELO_CORPUS_DIR) / name;
        LineDrawing drawing;
        ASSERT_EQ(drawing.text.load(input), DxfText::LoadResult::Ok) << name;
        LoadDxf2(drawing);
        if (std::all_of(drawing.polys.begin(), drawing.polys.end(), [](const LineRecord& record) {
                return record.keptAsLine;
            }))
            continue; // no LINE to chain
        for (const double tolerance : {0.01, 0.5}) {
            const std::filesystem::path output = folder / (std::to_string(tolerance) + "-" + name);
            const Conversion result = convertFile(Joining::Lines, input, output, tolerance);
            ASSERT_TRUE(result.converted) << name << " at " << tolerance;
            outputs.push_back({input, output, tolerance});
        }
    }
    const ProcessRun check = checkWithEzdxf(Joining::Lines, outputs);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}
