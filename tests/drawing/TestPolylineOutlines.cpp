// SPDX-License-Identifier: Apache-2.0
// The outline reader: for every polyline, the same vertex count, end points, flags and extent as LoadDxf.
#include "DxfLines.h"
#include "TestFiles.h"

#include "drawing/PolylineOutlines.h"
#include "drawing/PolylineReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::testing::dxf;

namespace {

// The reader refills the same outline on each call and push_back copies it out, so the results
// keep file order. The text must outlive the reader, not the returned outlines.
std::vector<PolylineOutline> outlinesOf(const DxfText& text) {
    std::vector<PolylineOutline> outlines;
    PolylineOutlineReader reader(text);
    PolylineOutline outline;
    while (reader.next(outline))
        outlines.push_back(outline);
    return outlines;
}

// Where the pair after `pair` starts.
std::uint32_t pairEnd(const DxfText& text, const GroupPair& pair) {
    // The value's length leaves out the line end, so \r and \n are stepped over here, each if
    // present. A value at offset 10 of length 2 gives 14 before \r\n, 13 before \n, and 12 at the
    // end of the text.
    const std::string_view bytes = text.bytes();
    std::size_t end = std::size_t(pair.value.offset) + pair.value.length;
    if (end < bytes.size() && bytes[end] == '\r')
        ++end;
    if (end < bytes.size() && bytes[end] == '\n')
        ++end;
    return static_cast<std::uint32_t>(std::min(end, bytes.size()));
}

// Compares the outlines of `bytes` with the polylines that LoadDxf reads.
void expectOutlinesFollowTheModel(const std::string& bytes, const std::string& name) {
    Drawing drawing;
    drawing.text.assign(bytes);
    LoadDxf(drawing);
    const std::vector<PolylineOutline> outlines = outlinesOf(drawing.text);
    ASSERT_EQ(outlines.size(), drawing.polys.size()) << name;
    EXPECT_GE(polylineCountBound(drawing.text), outlines.size()) << name;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const PolylineOutline& o = outlines[i];
        const tpoly& poly = drawing.polys[i];
        const std::string where = name + ", polyline " + std::to_string(i);
        EXPECT_EQ(o.anzp, poly.anzp) << where;
        EXPECT_EQ(o.kind, poly.kind) << where;
        EXPECT_EQ(o.headerFlags, poly.headerFlags) << where;
        EXPECT_EQ(o.unreadableCoordinates, poly.unreadableCoordinates) << where;
        EXPECT_EQ(o.end, poly.end) << where;
        EXPECT_EQ(o.begin, poly.code.front().code.offset) << where;
        // Read again without the other vertices, the first vertex is the outline's, bit for bit.
        const std::array<double, 3> again = outlineFirstVertex(drawing.text, o.begin);
        EXPECT_EQ(std::memcmp(again.data(), o.first.data(), sizeof again), 0) << where;
        if (o.inFileOrder) {
            EXPECT_EQ(o.headerEnd, pairEnd(drawing.text, poly.code.back())) << where;
        }
        if (poly.anzp > 0 && !poly.unreadableCoordinates) {
            const Tmypoi& first = poly.ps.front();
            const Tmypoi& last = poly.ps[static_cast<std::size_t>(poly.anzp - 1)];
            EXPECT_EQ(o.first, (std::array<double, 3>{first.x, first.y, first.z})) << where;
            EXPECT_EQ(o.last, (std::array<double, 3>{last.x, last.y, last.z})) << where;
        }
    }
}

} // namespace

// A .dxf file added directly to either folder is covered without a change here; subfolders are not
// entered. A missing folder makes directory_iterator throw, which fails the test.
TEST(PolylineOutlines, followTheModelOnEveryFixtureAndCorpusDrawing) {
    for (const char* folder : {OSTRELO_FIXTURE_DIR, OSTRELO_CORPUS_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".dxf")
                expectOutlinesFollowTheModel(ostrelo::testing::readFile(entry.path()),
                                             entry.path().filename().string());
}

// clang-format off
struct OddCase {
    // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string bytes;
    bool inFileOrder; // of the first polyline
};

class PolylineOutlinesOddTest : public ::testing::TestWithParam<OddCase> {};

// The comparison with the model does not check inFileOrder itself, so the outlines are read a
// second time to test the flag of the first one.
TEST_P(PolylineOutlinesOddTest, followsTheModel) {
    expectOutlinesFollowTheModel(GetParam().bytes, GetParam().name);
    DxfText text;
    text.assign(GetParam().bytes);
    const std::vector<PolylineOutline> outlines = outlinesOf(text);
    // Guards the call of front(), which is undefined on an empty vector.
    ASSERT_FALSE(outlines.empty());
    EXPECT_EQ(outlines.front().inFileOrder, GetParam().inFileOrder);
}

// SEQEND as a mere value of group 8 makes inFileOrder false in the header but not inside a VERTEX.
// The last two inputs stop without ENDSEC, so the end of the text has to close the polyline; in
// the last one, group code 20 even lacks its value.
INSTANTIATE_TEST_SUITE_P(Cases, PolylineOutlinesOddTest, ::testing::Values(
    OddCase{"vertexAfterSeqend", dxf({"0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "0", "VERTEX", "10", "0", "0", "SEQEND", "8", "0", "0", "VERTEX", "10", "1", "20", "2",
        "0", "ENDSEC"}), false},
    OddCase{"seqendValueInTheHeader", dxf({"0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "8", "SEQEND", "70", "1", "0", "VERTEX", "10", "0", "0", "VERTEX", "10", "1", "0", "SEQEND",
        "0", "ENDSEC"}), false},
    OddCase{"seqendValueInAVertex", dxf({"0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "70", "8", "0", "VERTEX", "8", "SEQEND", "10", "0", "30", "4", "0", "VERTEX", "10", "1",
        "0", "SEQEND", "0", "ENDSEC"}), true},
    OddCase{"lwpolylineWithUnreadableX", dxf({"0", "SECTION", "2", "ENTITIES",
        "0", "LWPOLYLINE", "10", "x", "70", "1", "10", "0", "20", "0", "70", "4", "11", "1", "31", "3"}), true},
    OddCase{"polylineEndsWithTheFile", dxf({"0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "70", "0", "0", "VERTEX", "10", "1", "20"}), true}),
    [](const ::testing::TestParamInfo<OddCase>& info) { return info.param.name; });
// clang-format on
