// SPDX-License-Identifier: Apache-2.0
// The outline preparation end to end: worked outputs byte for byte with their figures, each step switched
// off, what it leaves alone, and a drawing with nothing to prepare.
#include "DxfLines.h"
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "conversions/Prepare.h"
#include "runner/Conversions.h"

#include "localisation/MessageNumbers.h"

#include <gtest/gtest.h>
#include <string>

using namespace ostrelo;
using namespace ostrelo::testing;

namespace {

struct Prepared {
    std::optional<ConversionFigures> figures;
    std::string output;
    std::vector<Report> reports;
};

Prepared prepareFile(const std::filesystem::path& input, const ConversionSettings& settings = {}) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    NoProgress progress;
    Prepared result;
    result.figures =
        runConversion(ConversionKind::Outlines, input, folder / "out.dxf", settings, reporter, progress);
    result.reports = reporter.reports;
    if (std::filesystem::exists(folder / "out.dxf"))
        result.output = readFile(folder / "out.dxf");
    return result;
}

Prepared prepareBytes(const std::string& bytes, const ConversionSettings& settings = {}) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", bytes);
    return prepareFile(folder / "in.dxf", settings);
}

ConversionSettings exact() {
    ConversionSettings settings;
    settings.exactArcs = true;
    return settings;
}

std::string entities(const std::string& body) {
    return dxf({"  0", "SECTION", "  2", "ENTITIES"}) + body + dxf({"  0", "ENDSEC", "  0", "EOF"});
}

// The same text with every line ended by CR LF, as the writers end them.
std::string crlf(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

struct GoldenCase {
    const char* name;
    std::int64_t piecesIn, outlinesOut, outlinesClosed, duplicatesRemoved, junctions, openEnds;
};

} // namespace

class PrepareGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PrepareGoldenTest, writesTheWorkedOutput) {
    const GoldenCase& c = GetParam();
    const Prepared result = prepareFile(fixture(std::string(c.name) + ".dxf"), exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.output, readFile(fixture(std::string(c.name) + ".expected.dxf")));
    EXPECT_EQ(result.figures->piecesIn, c.piecesIn);
    EXPECT_EQ(result.figures->outlinesOut, c.outlinesOut);
    EXPECT_EQ(result.figures->outlinesClosed, c.outlinesClosed);
    EXPECT_EQ(result.figures->duplicatesRemoved, c.duplicatesRemoved);
    EXPECT_EQ(result.figures->junctions, c.junctions);
    EXPECT_EQ(static_cast<std::int64_t>(result.figures->openEnds.size()), c.openEnds);
}

// The slot: two LINEs and two ARCs in mixed directions, 0.004 apart, become one closed LWPOLYLINE of four
// vertices with two bulges of 1. The rectangle drawn twice (the second time backwards, shuffled) becomes
// one; of two squares drawn twice, the shared edge stays once, as the LINE it was, and the outer edge is
// one rectangle (the straight runs across the junctions fitted). At the T the straight continuation is
// one polyline (POLYLINE form, the drawing has no version and no handles) and the stem stays a LINE. Ends
// 0.02 apart at the tolerance of 0.01 stay open and are both told. The same square on two layers is two
// outlines. A drawing of version 1009 gets a POLYLINE whose VERTEX heads take new handles after the
// seed, which is raised.
// clang-format off
const GoldenCase goldenCases[] = {
    //  name                                   in  out closed dups junctions open
    {"outline_slot_mixed_directions",          4,  1,  1,     0,   0,        0},
    {"outline_rectangle_twice",                8,  1,  1,     4,   0,        0},
    {"outline_squares_shared_edge_twice",     16,  2,  1,     9,   2,        0},
    {"outline_t_junction",                     3,  2,  0,     0,   1,        3},
    {"outline_ends_miss",                      3,  1,  0,     0,   0,        2},
    {"outline_two_layers",                     8,  2,  2,     0,   0,        0},
    {"outline_r12_handles_seed",               2,  1,  0,     0,   0,        2},
    {"outline_plate_with_hole",                6,  2,  2,     0,   0,        0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures, PrepareGoldenTest, ::testing::ValuesIn(goldenCases), [](const auto& info) {
    return std::string(info.param.name);
});

struct FormCase {
    const char* input;
    const char* expected;
    bool entities; // --arcs-as=entities
    bool circles;  // --circles
};

class PrepareFormTest : public ::testing::TestWithParam<FormCase> {};

// The outlines in convert1's forms for readers without bulges. The slot as LINE and ARC entities: the
// first keeps the first piece's handle, the others take new ones after the seed, which is raised past
// them. The plate's hole of two half ARCs becomes one CIRCLE with --circles, while its square outline
// stays a polyline, or becomes four LINEs (colour kept) with --arcs-as=entities too; the CIRCLE that took
// no part stays as read.
TEST_P(PrepareFormTest, writesTheOutlinesInTheFormAskedFor) {
    const FormCase& c = GetParam();
    ConversionSettings settings = exact();
    settings.arcsAs = c.entities ? ArcOutput::Entities : ArcOutput::Bulge;
    settings.circles = c.circles;
    const Prepared result = prepareFile(fixture(c.input), settings);
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.output, readFile(fixture(c.expected)));
}

// clang-format off
const FormCase formCases[] = {
    {"outline_slot_mixed_directions.dxf", "outline_slot_mixed_directions.entities.expected.dxf", true,  false},
    {"outline_plate_with_hole.dxf",       "outline_plate_with_hole.circles.expected.dxf",        false, true},
    {"outline_plate_with_hole.dxf",       "outline_plate_with_hole.entities.expected.dxf",       true,  true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Forms, PrepareFormTest, ::testing::ValuesIn(formCases), [](const auto& info) {
    std::string name = info.param.input;
    name = name.substr(0, name.find('.'));
    return name + (info.param.entities ? "_entities" : "") + (info.param.circles ? "_circles" : "");
});

TEST(PrepareTest, reportsTheOpenEndsWhereTheyLie) {
    const Prepared result = prepareFile(fixture("outline_ends_miss.dxf"), exact());
    ASSERT_TRUE(result.figures.has_value());
    const std::vector<std::array<double, 2>> expected{{0, 0}, {0.02, 0}};
    EXPECT_EQ(result.figures->openEnds, expected);
}

TEST(PrepareTest, leavesTheSlotOpenWithoutClosing) {
    ConversionSettings settings = exact();
    settings.closeOutlines = false;
    const Prepared result = prepareFile(fixture("outline_slot_mixed_directions.dxf"), settings);
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->outlinesOut, 1);
    EXPECT_EQ(result.figures->outlinesClosed, 0);
    // Its ends meet: none is open.
    EXPECT_TRUE(result.figures->openEnds.empty());
    EXPECT_NE(result.output.find(" 90\r\n5\r\n 70\r\n0\r\n"), std::string::npos);
}

TEST(PrepareTest, keepsBothCopiesWithoutTheRemovalOfDuplicates) {
    ConversionSettings settings = exact();
    settings.removeDuplicates = false;
    const Prepared result = prepareFile(fixture("outline_rectangle_twice.dxf"), settings);
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->duplicatesRemoved, 0);
    EXPECT_GE(result.figures->outlinesOut, 2);
}

TEST(PrepareTest, keepsEveryVertexWithoutFitting) {
    ConversionSettings settings = exact();
    settings.fitArcs = false;
    const Prepared result = prepareFile(fixture("outline_squares_shared_edge_twice.dxf"), settings);
    ASSERT_TRUE(result.figures.has_value());
    // The outer edge keeps its vertices where the shared edge meets it.
    EXPECT_NE(result.output.find(" 90\r\n6\r\n 70\r\n1\r\n"), std::string::npos);
}

TEST(PrepareTest, samplingTestGivesTheSameSlot) {
    ConversionSettings settings;
    settings.exactArcs = false;
    const Prepared result = prepareFile(fixture("outline_slot_mixed_directions.dxf"), settings);
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.output, readFile(fixture("outline_slot_mixed_directions.expected.dxf")));
}

// A LINE half covered by an earlier one keeps the other half, which goes on from the first: one straight
// polyline from 0 to 15.
TEST(PrepareTest, keepsTheUncoveredPartOfAnOverlap) {
    const Prepared result = prepareBytes(
        entities(dxf({"  0", "LINE", "  8", "0", " 10", "0",  " 20", "0", " 11", "10", " 21", "0",
                      " 0",  "LINE", "  8", "0", " 10", "15", " 20", "0", " 11", "5",  " 21", "0"})),
        exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->duplicatesRemoved, 1);
    EXPECT_EQ(result.figures->outlinesOut, 1);
    EXPECT_EQ(result.output,
              written({"  0", "SECTION", "  2", "ENTITIES", " 0",  "POLYLINE", " 8",  "0", " 66", "1",
                       " 10", "0.0",     " 20", "0.0",      " 30", "0",        " 70", "0", " 0",  "VERTEX",
                       " 8",  "0",       " 10", "0",        " 20", "0",        " 30", "0", " 0",  "VERTEX",
                       " 8",  "0",       " 10", "15",       " 20", "0",        " 30", "0", " 0",  "SEQEND",
                       " 8",  "0",       "  0", "ENDSEC",   "  0", "EOF"}));
}

// Two ARCs of one circle, from 0 to 180 degrees and from 90 to 270, become one arc from 0 to 270 degrees:
// a bulge of tan(270 / 4 degrees).
TEST(PrepareTest, mergesDuplicateArcsOverTheirUnion) {
    const Prepared result =
        prepareBytes(entities(dxf({"  0", "ARC", "  8", "0",   " 10", "0",   " 20", "0",  " 40", "5",
                                   " 50", "0",   " 51", "180", "  0", "ARC", "  8", "0",  " 10", "0",
                                   " 20", "0",   " 40", "5",   " 50", "90",  " 51", "270"})),
                     exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->duplicatesRemoved, 1);
    EXPECT_EQ(result.figures->outlinesOut, 1);
    EXPECT_NE(result.output.find(" 10\r\n5\r\n 20\r\n0\r\n 30\r\n0\r\n42\r\n2.41421356237309\r\n"),
              std::string::npos);
    EXPECT_NE(result.output.find(" 10\r\n0\r\n 20\r\n-5\r\n"), std::string::npos);
}

// What takes no part is copied as read: a CIRCLE, a LINE off the plane z = 0 on its own, a LINE seen from
// below, a LINE of no length (a dot, which would close on itself); and a lone LINE that nothing changes.
TEST(PrepareTest, copiesWhatTakesNoPartAsRead) {
    const std::string input = entities(
        dxf({"  0", "CIRCLE", "  8",  "0",   " 10", "0",   " 20", "0",   " 40", "1",   "  0", "LINE", "  8",
             "0",   " 10",    "0",    " 20", "0",   " 30", "0",   " 11", "1",   " 21", "0",   " 31",  "1",
             "  0", "LINE",   "  8",  "0",   " 10", "0",   " 20", "0",   " 11", "1",   " 21", "0",    "230",
             "-1",  "  0",    "LINE", "  8", "0",   " 10", "5",   " 20", "5",   " 11", "6",   " 21",  "6",
             "  0", "LINE",   "  8",  "0",   " 10", "7",   " 20", "7",   " 11", "7",   " 21", "7"}));
    const Prepared result = prepareBytes(input, exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->piecesIn, 1);
    EXPECT_EQ(result.output, crlf(input));
}

TEST(PrepareTest, saysWhenNothingTakesPart) {
    const Prepared result = prepareBytes(
        entities(dxf({"  0", "CIRCLE", "  8", "0", " 10", "0", " 20", "0", " 40", "1"})), exact());
    EXPECT_FALSE(result.figures.has_value());
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0],
              RecordingReporter::noticed(message::NoOutlinePiece, message::NoOutlinePieceCaption));
    EXPECT_TRUE(result.output.empty());
}

// An open polyline whose ends meet is written closed, its last vertex left out.
TEST(PrepareTest, closesAPolylineDrawnOpenWithEqualEnds) {
    const Prepared result = prepareBytes(
        entities(dxf({"  0", "LWPOLYLINE", "  8", "0", " 90", "4", " 70", "0", " 10", "0", " 20", "0",
                      " 10", "4",          " 20", "0", " 10", "4", " 20", "3", " 10", "0", " 20", "0"})),
        exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->outlinesClosed, 1);
    // The drawing names no version: POLYLINE form.
    EXPECT_NE(result.output.find(" 30\r\n0\r\n 70\r\n1\r\n"), std::string::npos);
}

// An open chain found from its first LINE in the file may run back through a later one; it is written in
// place of the first, and the chains after it are written too.
TEST(PrepareTest, writesEveryChainWhenOneRunsBackFromItsFirstPiece) {
    const auto line = [](const char* x0, const char* y0, const char* x1, const char* y1) {
        return dxf({"  0", "LINE", "  8", "0", " 10", x0, " 20", y0, " 11", x1, " 21", y1});
    };
    const Prepared result = prepareBytes(entities(line("10", "0", "20", "0") + line("50", "0", "60", "0") +
                                                  line("0", "0", "10", "0") + line("60", "0", "70", "5")),
                                         exact());
    ASSERT_TRUE(result.figures.has_value());
    EXPECT_EQ(result.figures->outlinesOut, 2);
    const std::size_t first = result.output.find(" 10\r\n0\r\n 20\r\n0\r\n");
    const std::size_t second = result.output.find(" 10\r\n50\r\n 20\r\n0\r\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(result.output.find("\nLINE\r\n"), std::string::npos);
}
