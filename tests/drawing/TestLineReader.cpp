// SPDX-License-Identifier: Apache-2.0
// The line reader: the drawing's version and form, the records made from LINEs, the vertex handles.
#include "DxfLines.h"

#include "drawing/LineReader.h"

#include <gtest/gtest.h>
#include <string>

using namespace ostrelo;
using ostrelo::testing::dxf;

namespace {

// The text has to be assigned first, because LoadDxf2 takes its input from drawing.text and fills
// the records of the same drawing.
LineDrawing load(const std::string& bytes) {
    LineDrawing drawing;
    drawing.text.assign(bytes);
    LoadDxf2(drawing);
    return drawing;
}

std::string header(const char* version) {
    return dxf({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", version, "  0", "ENDSEC"});
}

// The fragments hold whole pairs of group code and value, so tests can join them with + in file
// order: header, entities, LINEs, endsec.
const std::string entities = dxf({"  0", "SECTION", "  2", "ENTITIES"});
// A flat LINE from (1, 2) to (4, 2) without a handle of its own, so it does not affect the highest
// handle in a test.
const std::string lineAB =
    dxf({"  0", "LINE", "  8", "0", " 10", "1", " 20", "2", " 30", "0", " 11", "4", " 21", "2", " 31", "0"});
const std::string endsec = dxf({"  0", "ENDSEC", "  0", "EOF"});

} // namespace

// One header and what must follow from it: cadver is the number after "AC", or 0 if there is none
// to read. The table puts the change of form between 1009 and 1012, with 0 on the Polyline side.
struct VersionCase {
    const char* name;
    std::string header;
    std::int32_t cadver;
    ChainForm form;
};

class LineReaderVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LineReaderVersionTest, choosesTheForm) {
    const VersionCase& c = GetParam();
    LineDrawing d = load(c.header + entities + lineAB + endsec);
    EXPECT_EQ(d.cadver, c.cadver);
    // Stops the test here if no record was made, since the next check indexes polys[0].
    ASSERT_EQ(d.anzpoly, 1);
    EXPECT_EQ(d.polys[0].form, c.form);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Versions, LineReaderVersionTest, ::testing::Values(
    VersionCase{"noVersion",     "",                 0,    ChainForm::Polyline},
    VersionCase{"r12",           header("AC1009"),   1009, ChainForm::Polyline},
    VersionCase{"r13",           header("AC1012"),   1012, ChainForm::LwPolyline},
    VersionCase{"r2000",         header("AC1015"),   1015, ChainForm::LwPolyline},
    VersionCase{"notANumber",    header("ACXYZ"),    0,    ChainForm::Polyline},
    VersionCase{"tooShort",      header("A"),        0,    ChainForm::Polyline}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });
// clang-format on

TEST(LineReader, numbersVertexHeadsAfterTheHighestHandle) {
    // Handles 1F and 2A0 in the entities and a seed of 2B0: the first VERTEX head gets 2B1.
    const std::string head =
        dxf({"  0", "SECTION", "  2", "HEADER", "  9", "$HANDSEED", "  5", "2B0", "  0", "ENDSEC"});
    // The CIRCLE makes no record, yet its handle takes part in the scan. The second LINE, lineAB,
    // has no handle.
    LineDrawing d = load(head + entities + dxf({"  0", "CIRCLE", "  5", "1F", "  0", "LINE", "  5", "2A0",
                                                "  8", "WALLS",  " 10", "1",  " 20", "2",    " 30", "0",
                                                " 11", "4",      " 21", "2",  " 31", "0"}) +
                         lineAB + endsec);
    ASSERT_EQ(d.anzpoly, 2);
    // Each LINE takes two handles, one per VERTEX head, and vertexHandles holds the first of them:
    // 2B1 and 2B2 for the first LINE, 2B3 and 2B4 for the second.
    EXPECT_EQ(d.vertexHandles[0], 0x2B1u);
    EXPECT_EQ(d.vertexHandles[1], 0x2B3u);
    // maxhandle moves on to the last number given out, while handles.highest stays at what the
    // scan found in the input.
    EXPECT_EQ(d.maxhandle, 0x2B4u);
    EXPECT_EQ(d.handles.highest, 0x2B0u);
}

TEST(LineReader, readsStartAndEndPoints) {
    LineDrawing d = load(entities + lineAB + endsec);
    ASSERT_EQ(d.anzpoly, 1);
    const LineRecord& r = d.polys[0];
    EXPECT_EQ(r.anzp, 2);
    EXPECT_FALSE(r.keptAsLine);
    EXPECT_EQ(d.starts[0].x, 1);
    EXPECT_EQ(d.starts[0].y, 2);
    EXPECT_EQ(d.ends[0].x, 4);
    // entity is the offset of the group code line before the name LINE, leading blanks included,
    // hence the length of 3.
    EXPECT_EQ(d.text.line(TextLine{r.entity, 3}), "  0");
}

// Once group 11 has been read, groups 10 and 20 go to the end point: the 7 replaces the 5 as its
// x, the 8 becomes its y, and the start stays at 0.
TEST(LineReader, startPointPairsAfterTheEndPointSetTheEndPoint) {
    LineDrawing d = load(entities + dxf({"0", "LINE", "11", "5", "10", "7", "20", "8", "0", "ENDSEC"}));
    ASSERT_EQ(d.anzpoly, 1);
    EXPECT_EQ(d.polys[0].anzp, 2);
    EXPECT_EQ(d.starts[0].x, 0);
    EXPECT_EQ(d.ends[0].x, 7);
    EXPECT_EQ(d.ends[0].y, 8);
}

// A LINE is kept if a flat polyline would lose something of it, such as a z other than 0 or a
// mirrored extrusion, or if its points cannot be read in full. Zero is judged by value: "0.0" and
// "-0" pass, "1e-9" does not.
struct KeptCase {
    const char* name;
    std::string line;
    bool kept;
};

class LineReaderKeptTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(LineReaderKeptTest, keepsWhatAPolylineWouldNotReproduce) {
    const KeptCase& c = GetParam();
    // AC1009 selects the form with VERTEX heads. The input has no handles, so numbering starts at
    // 1 and a converted LINE ends at 2.
    LineDrawing d = load(header("AC1009") + entities + c.line + endsec);
    ASSERT_EQ(d.anzpoly, 1);
    EXPECT_EQ(d.polys[0].keptAsLine, c.kept);
    // A kept LINE makes no VERTEX heads, so it takes no handles.
    EXPECT_EQ(d.maxhandle, c.kept ? 0u : 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, LineReaderKeptTest, ::testing::Values(
    KeptCase{"flat",              dxf({"0", "LINE", "10", "1", "20", "2", "11", "3", "21", "4"}), false},
    KeptCase{"zeroZ",             dxf({"0", "LINE", "10", "1", "30", "0.0", "11", "3", "31", "-0"}), false},
    KeptCase{"liftedStart",       dxf({"0", "LINE", "10", "1", "30", "0.5", "11", "3", "31", "0"}), true},
    KeptCase{"liftedEnd",         dxf({"0", "LINE", "10", "1", "11", "3", "31", "1e-9"}), true},
    KeptCase{"mirroredExtrusion", dxf({"0", "LINE", "10", "1", "11", "3", "230", "-1"}), true},
    KeptCase{"defaultExtrusion",  dxf({"0", "LINE", "10", "1", "11", "3", "210", "0", "220", "0", "230", "1.0"}),
     false},
    KeptCase{"noEndPoint",        dxf({"0", "LINE", "10", "1", "20", "2"}), true},
    KeptCase{"unreadableNumber",  dxf({"0", "LINE", "10", "1,5", "11", "3"}), true}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });
// clang-format on

TEST(LineReader, readsOnlyTheEntitiesSection) {
    // Neither the LINE in BLOCKS nor the lower-case "line" counts. The two identical LINEs do,
    // each with its own record, so duplicates are not merged on reading.
    LineDrawing d =
        load(dxf({"0", "SECTION", "2", "BLOCKS", "0", "LINE", "10", "1", "11", "2", "0", "ENDSEC"}) +
             entities + dxf({"0", "line", "10", "1", "11", "2"}) + lineAB + lineAB + endsec);
    EXPECT_EQ(d.anzpoly, 2);
}

TEST(LineReader, aFileThatEndsInsideALineKeepsIt) {
    // Group code 21 is the last line and has no value. The end point still counts as given,
    // because group 11 came before.
    LineDrawing d = load(entities + dxf({"0", "LINE", "10", "1", "11", "2", "21"}));
    ASSERT_EQ(d.anzpoly, 1);
    EXPECT_EQ(d.polys[0].anzp, 2);
}
