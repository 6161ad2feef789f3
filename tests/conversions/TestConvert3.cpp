// SPDX-License-Identifier: Apache-2.0
// Polyline joining end to end: worked outputs byte for byte, what takes no part, joints, failures, and the
// real drawings (indexed passes against the literal ones, and ezdxf reading the outputs).
#include "JoiningTestSupport.h"
#include "conversions/convert3.h"

#include "drawing/PolylineReader.h"
#include "localisation/MessageNumbers.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace ostrelo;
using namespace ostrelo::testing;

namespace {

std::string inEntities(const std::string& entities) {
    return dxf({"0", "SECTION", "2", "ENTITIES"}) + entities + dxf({"0", "ENDSEC", "0", "EOF"});
}

// The ENTITIES section of an output, up to its ENDSEC.
std::string entitiesOf(const std::string& output) {
    const std::size_t from = output.find("ENTITIES\r\n") + 10;
    return output.substr(from, output.rfind("0\r\nENDSEC") - from);
}

} // namespace

class PolylinesGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PolylinesGoldenTest, writesTheWorkedOutput) {
    const std::string name = GetParam();
    TemporaryFolder folder;
    const Conversion result = convertFile(Joining::Polylines, fixture(name + ".dxf"), folder / "out.dxf");
    EXPECT_TRUE(result.converted);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_EQ(result.output, readFile(fixture(name + ".expected.dxf")));
}

// The chain A, B, C in file order and in the order C, B, A (one polyline where A stood); the ring
// A, B, C (one polyline where C stood); an LWPOLYLINE continued by a POLYLINE and a POLYLINE continued by
// an LWPOLYLINE whose first segment is an arc (the moved vertices in the receiver's form, new VERTEX
// handles 61 and 62, $HANDSEED 63, the arc's bulge at the joint).
INSTANTIATE_TEST_SUITE_P(Fixtures,
                         PolylinesGoldenTest,
                         ::testing::Values("polylines_chain_abc",
                                           "polylines_chain_cba",
                                           "polylines_ring",
                                           "polylines_mixed_kinds"));

struct PolylinesCase {
    const char* name;
    std::string entities;
    double tolerance;
    std::string output; // the ENTITIES section written
};

class PolylinesJoinTest : public ::testing::TestWithParam<PolylinesCase> {};

TEST_P(PolylinesJoinTest, writes) {
    const PolylinesCase& c = GetParam();
    const Conversion result = convertBytes(Joining::Polylines, inEntities(c.entities), c.tolerance);
    ASSERT_TRUE(result.converted);
    EXPECT_EQ(entitiesOf(result.output), c.output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PolylinesJoinTest, ::testing::Values(
    PolylinesCase{"headToTail",
             dxf({"0", "LWPOLYLINE", "90", " 2", "10", "0", "20", "0", "10", "1", "20", "0",
                  "0", "LWPOLYLINE", "90", "2", "10", "1", "20", "0", "10", "2", "20", "0"}), 0.01,
             written({"0", "LWPOLYLINE", "90", "3", "10", "0", "20", "0", "10", "1", "20", "0", "10", "2", "20", "0"})},
    PolylinesCase{"closedTakesNoPart",
             dxf({"0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10", "1", "20", "0",
                  "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "0", "20", "0"}), 0.01,
             written({"0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10", "1", "20", "0",
                      "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "0", "20", "0"})},
    PolylinesCase{"polyline3dTakesNoPart",
             dxf({"0", "POLYLINE", "70", "8", "0", "VERTEX", "10", "0", "0", "VERTEX", "10", "1", "0", "SEQEND",
                  "0", "POLYLINE", "0", "VERTEX", "10", "1", "0", "VERTEX", "10", "2", "0", "SEQEND"}), 0.01,
             written({"0", "POLYLINE", "70", "8", "0", "VERTEX", "10", "0", "0", "VERTEX", "10", "1", "0", "SEQEND",
                      "0", "POLYLINE", "0", "VERTEX", "10", "1", "0", "VERTEX", "10", "2", "0", "SEQEND"})},
    PolylinesCase{"otherElevationTakesNoPart",
             dxf({"0", "LWPOLYLINE", "38", "5", "10", "0", "20", "0", "10", "1", "20", "0",
                  "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0"}), 0.01,
             written({"0", "LWPOLYLINE", "38", "5", "10", "0", "20", "0", "10", "1", "20", "0",
                      "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0"})},
    PolylinesCase{"sameElevationJoins",
             dxf({"0", "LWPOLYLINE", "38", "5", "10", "0", "20", "0", "10", "1", "20", "0",
                  "0", "LWPOLYLINE", "38", "5.0", "10", "1", "20", "0", "10", "2", "20", "0"}), 0.01,
             written({"0", "LWPOLYLINE", "38", "5", "10", "0", "20", "0", "10", "1", "20", "0", "10", "2", "20", "0"})},
    PolylinesCase{"closingPairsMoveToTheEnd",
             dxf({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0", "210", "0", "220", "0", "230", "1",
                  "0", "LWPOLYLINE", "10", "1", "20", "0", "42", "0", "10", "2", "20", "0", "42", "1", "210", "0",
                  "220", "0", "230", "1.0"}), 0.01,
             written({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0", "42", "0", "10", "2", "20", "0",
                      "42", "1", "210", "0", "220", "0", "230", "1"})},
    PolylinesCase{"jointTakesTheAppendedFirstSegment",
             dxf({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0", "42", "0.5",
                  "0", "LWPOLYLINE", "10", "1", "20", "0", "40", "0.2", "10", "2", "20", "0"}), 0.01,
             written({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0", "40", "0.2", "10", "2", "20", "0"})},
    PolylinesCase{"polylineTakesLwpolylineVerticesAsVertexEntities",
             dxf({"0", "POLYLINE", "8", "A", "0", "VERTEX", "8", "A", "10", "0", "20", "0", "0", "VERTEX", "8", "A",
                  "10", "1", "20", "0", "0", "SEQEND",
                  "0", "LWPOLYLINE", "8", "B", "10", "1", "20", "0", "42", "0.5", "10", "2", "20", "1"}), 0.01,
             written({"0", "POLYLINE", "8", "A", "0", "VERTEX", "8", "A", "10", "0", "20", "0", "0", "VERTEX", "8",
                      "A", "10", "1", "20", "0", "42", "0.5", "0", "VERTEX", "8", "A", "10", "2", "20", "1", "0",
                      "SEQEND"})},
    PolylinesCase{"toleranceZeroDropsShortPolylines",
             dxf({"0", "LWPOLYLINE", "90", "1", "10", "0", "20", "0",
                  "0", "POLYLINE", "0", "SEQEND",
                  "0", "LWPOLYLINE", "90", "  2", "10", "0", "20", "0", "10", "1", "20", "0",
                  "0", "LWPOLYLINE", "90", "2", "10", "1", "20", "0", "10", "2", "20", "0"}), 0,
             written({"0", "LWPOLYLINE", "90", "2", "10", "0", "20", "0", "10", "1", "20", "0",
                      "0", "LWPOLYLINE", "90", "2", "10", "1", "20", "0", "10", "2", "20", "0"})}),
    [](const ::testing::TestParamInfo<PolylinesCase>& info) { return info.param.name; });
// clang-format on

TEST(Convert3, anInputThatCannotBeOpenedIsReportedOnceAndMakesNoOutput) {
    TemporaryFolder folder;
    const Conversion result = convertFile(Joining::Polylines, folder / "missing.dxf", folder / "out.dxf");
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.outputExists);
    EXPECT_EQ(result.reports,
              (std::vector<Report>{RecordingReporter::failed(message::InputCannotBeOpened,
                                                             (folder / "missing.dxf").string() +
                                                                 " (die Datei existiert nicht)")}));
}

TEST(Convert3, aDrawingWithoutPolylinesMakesNoOutput) {
    const Conversion result =
        convertBytes(Joining::Polylines, inEntities(dxf({"0", "LINE", "10", "0", "11", "1"})));
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.outputExists);
    EXPECT_EQ(
        result.reports,
        (std::vector<Report>{RecordingReporter::noticed(message::NoPolyline, message::NoPolylineCaption)}));
}

TEST(Convert3, anOutputThatCannotBeCreatedIsReported) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf",
              inEntities(dxf({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0"})));
    const Conversion result = convertFile(Joining::Polylines, folder / "in.dxf", folder / "no" / "out.dxf");
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(result.reports,
              (std::vector<Report>{RecordingReporter::failed(message::OutputCannotBeCreated,
                                                             (folder / "no" / "out.dxf").string() +
                                                                 " (der Ordner existiert nicht)")}));
}

namespace {

std::string joinedBytes(const std::string& input, double tolerance, JoinMethod method) {
    ConversionSettings settings;
    settings.AbweichLinEd = tolerance;
    NoProgress progress;
    return convertPolylines(input, settings, progress, method).output;
}

// The joining on `jobs` threads in stretches of `length` bytes.
ConversionResult joinedInStretches(const std::string& input, double tolerance, int jobs, std::size_t length) {
    ConversionSettings settings;
    settings.AbweichLinEd = tolerance;
    settings.jobs = jobs;
    NoProgress progress;
    return convertPolylines(input, settings, progress, JoinMethod::Indexed, {}, length);
}

// Read and written in stretches side by side, at every length of stretch (cuts inside polylines, inside
// pairs, before ENTITIES, among blocks), the drawing gives the output and the figures of one walk.
void expectStretchesWriteWhatOneWalkWrites(const std::string& input, const std::string& name) {
    for (const double tolerance : {0.01, 1.0}) {
        const ConversionResult one = joinedInStretches(input, tolerance, 1, 0);
        for (const int jobs : {2, 5}) {
            for (const std::size_t length : {std::size_t(1), std::size_t(97), std::size_t(1500)}) {
                const ConversionResult stretched = joinedInStretches(input, tolerance, jobs, length);
                const std::string where = name + ", tolerance " + std::to_string(tolerance) + ", " +
                                          std::to_string(jobs) + " threads, stretches of " +
                                          std::to_string(length);
                ASSERT_EQ(stretched.output, one.output) << where;
                EXPECT_EQ(stretched.figures.polylines, one.figures.polylines) << where;
                EXPECT_EQ(stretched.figures.polylinesJoined, one.figures.polylinesJoined) << where;
                EXPECT_EQ(stretched.figures.polylinesLeftOut, one.figures.polylinesLeftOut) << where;
                EXPECT_EQ(stretched.figures.insunits, one.figures.insunits) << where;
            }
        }
    }
}

std::string joinedOnModel(const std::string& input, double tolerance) {
    ConversionSettings settings;
    settings.AbweichLinEd = tolerance;
    NoProgress progress;
    return convertPolylinesWithModel(input, settings, progress, JoinMethod::Indexed).output;
}

} // namespace

// Drawings whose text the outlines must place exactly: the joining on outlines copies what it leaves
// alone from the input, and must write what the whole model writes.
struct OutlineCase {
    const char* name;
    std::string input;
};

class PolylinesOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(PolylinesOutlineTest, writesWhatTheModelWrites) {
    const std::string& input = GetParam().input;
    for (const double tolerance : {0.0, 0.01, 1.0}) {
        const std::string lean = joinedBytes(input, tolerance, JoinMethod::Indexed);
        ASSERT_FALSE(lean.empty()) << "tolerance " << tolerance;
        EXPECT_EQ(lean, joinedOnModel(input, tolerance)) << "tolerance " << tolerance;
    }
    expectStretchesWriteWhatOneWalkWrites(input, GetParam().name);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PolylinesOutlineTest, ::testing::Values(
    // The model writes a VERTEX met after SEQEND before the SEQEND.
    OutlineCase{"vertexAfterSeqend", inEntities(dxf({
        "0", "POLYLINE", "90", "9", "0", "VERTEX", "10", "0", "0", "SEQEND", "8", "0", "0", "VERTEX", "10", "1",
        "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0"}))},
    // A header value "SEQEND" sends the header's later pairs, its 90 among them, to the trailer.
    OutlineCase{"seqendValueInTheHeader", inEntities(dxf({
        "0", "POLYLINE", "8", "SEQEND", "90", "7", "0", "VERTEX", "10", "0", "0", "VERTEX", "10", "1", "0", "SEQEND",
        "0", "POLYLINE", "0", "VERTEX", "10", "1", "0", "VERTEX", "10", "2", "0", "SEQEND"}))},
    OutlineCase{"countsWithBlanksAndTwoCountPairs", inEntities(dxf({
        "0", "LWPOLYLINE", " 90", " 2", "90", "2", "10", "0", "20", "0", "10", "1", "20", "0",
        "0", "LWPOLYLINE", " 90", "2 ", "10", "5", "20", "0", "10", "6", "20", "0"}))},
    OutlineCase{"extrusionAfterTheLastVertex", inEntities(dxf({
        "0", "LWPOLYLINE", "210", "0", "220", "0", "230", "-1", "10", "0", "20", "0", "10", "1", "20", "0",
        "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0", "230", "-1.0",
        "0", "LWPOLYLINE", "10", "2", "20", "0", "10", "3", "20", "0", "230", "x"}))},
    OutlineCase{"unreadableCoordinates", inEntities(dxf({
        "0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "one",
        "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "x", "10", "2", "20", "0"}))},
    OutlineCase{"polylineEndsWithTheFile",
        dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0",
             "0", "LWPOLYLINE", "90", "2", "10", "1", "20", "0", "10", "2", "20"})},
    OutlineCase{"countPairEndsTheFile",
        dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0",
             "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0", "90"})},
    OutlineCase{"lastLineWithoutItsEnd",
        inEntities(dxf({"0", "LWPOLYLINE", "10", "0", "20", "0", "10", "1", "20", "0"})) + "999\r\nend"},
    OutlineCase{"crlfAndLfMixed",
        "0\r\nSECTION\n2\r\nENTITIES\r\n0\nLWPOLYLINE\r\n90\r\n5\n10\r\n0\n20\n0\r\n10\r\n1\r\n"
        "20\n0\n0\r\nLWPOLYLINE\n10\n1\r\n20\r\n0\r\n10\n2\n20\n0\r\n0\nENDSEC\n0\r\nEOF"},
    OutlineCase{"polylinesInBlocksStayAsTheyAre", dxf({
        "0", "SECTION", "2", "BLOCKS", "0", "LWPOLYLINE", "90", "7", "10", "0", "20", "0", "0", "ENDSEC",
        "0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "90", "7", "10", "0", "20", "0", "10", "1", "20", "0",
        "0", "LWPOLYLINE", "10", "1", "20", "0", "10", "2", "20", "0", "0", "ENDSEC", "0", "EOF"})},
    // Chains of one form are written without the model: only the joints and the chain's end change.
    OutlineCase{"polylineChainWithExtendedDataAtTheJoints", inEntities(dxf({
        "0", "POLYLINE", "5", "A0", "0", "VERTEX", "10", "0", "0", "VERTEX", "10", "1", "42", "0.5", "1001", "APP",
        "1000", "x", "0", "SEQEND", "5", "A9",
        "0", "POLYLINE", "0", "VERTEX", "10", "1", "40", "0.1", "41", "0.2", "42", "0.3", "1001", "B", "0", "VERTEX",
        "10", "2", "42", "0.7", "1001", "C", "0", "VERTEX", "10", "3", "1001", "D", "0", "SEQEND",
        "0", "POLYLINE", "0", "VERTEX", "10", "3", "42", "1", "0", "VERTEX", "10", "4", "42", "2", "1001", "E",
        "0", "SEQEND", "5", "C9"}))},
    OutlineCase{"lwpolylineChainWithClosingPairsAndStrayCodes", inEntities(dxf({
        "0", "LWPOLYLINE", "90", "2", "10", "0", "20", "0", "10", "1", "20", "0", "42", "0.5", "91", "7",
        "210", "0", "220", "0", "230", "1", "1001", "X", "1000", "y",
        "0", "LWPOLYLINE", "10", "1", "20", "0", "70", "3", "42", "2", "10", "2", "20", "0", "91", "4", "40", "1",
        "230", "1",
        "0", "LWPOLYLINE", "10", "2", "20", "0", "41", "0.25", "42", "0.25", "10", "3", "20", "0", "1001", "Z"}))},
    // An LWPOLYLINE appended to a POLYLINE takes new handles, and the header's seed follows them.
    OutlineCase{"handlesForVerticesAndTheSeed", dxf({
        "0", "SECTION", "2", "HEADER", "9", "$HANDSEED", "5", "30", "0", "ENDSEC",
        "0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "5", "20", "0", "VERTEX", "5", "21", "5", "22", "10", "0", "20", "0", "1001", "A", "5", "9",
        "0", "VERTEX", "5", "23", "10", "1", "20", "0", "0", "SEQEND", "5", "24",
        "0", "LWPOLYLINE", "5", "2F", "10", "1", "20", "0", "10", "2", "20", "0", "10", "3", "20", "1",
        "0", "ENDSEC", "0", "EOF"})},
    // A $HANDSEED among a polyline's pairs is not the header's; the one after it is.
    OutlineCase{"handleSeedInsideAPolylineIsNotTheHeaders", dxf({
        "0", "SECTION", "2", "ENTITIES",
        "0", "POLYLINE", "5", "20", "0", "VERTEX", "5", "21", "10", "0", "20", "0",
        "0", "VERTEX", "5", "23", "10", "1", "20", "0", "0", "SEQEND", "5", "24",
        "0", "LWPOLYLINE", "5", "2F", "10", "1", "20", "0", "10", "2", "20", "0", "9", "$HANDSEED", "5", "50",
        "0", "ENDSEC", "0", "SECTION", "2", "HEADER", "9", "$HANDSEED", "5", "60", "0", "ENDSEC", "0", "EOF"})}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return info.param.name; });
// clang-format on

// The corpus drawings with a polyline: only they give the joining an output to compare, so only they
// make a row (the others would be skipped rows in every run).
std::vector<std::string> corpusFilesWithPolylines() {
    std::vector<std::string> names;
    for (const std::string& name : corpusFiles()) {
        Drawing drawing;
        drawing.text.assign(readFile(std::filesystem::path(OSTRELO_CORPUS_DIR) / name));
        LoadDxf(drawing);
        if (drawing.anzpoly > 0)
            names.push_back(name);
    }
    return names;
}

class PolylinesCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PolylinesCorpusTest, indexedAndLiteralPassesWriteTheSameBytes) {
    const std::string input = readFile(std::filesystem::path(OSTRELO_CORPUS_DIR) / GetParam());
    for (const double tolerance : {0.01, 1.0}) {
        const std::string indexed = joinedBytes(input, tolerance, JoinMethod::Indexed);
        ASSERT_FALSE(indexed.empty());
        EXPECT_EQ(indexed, joinedBytes(input, tolerance, JoinMethod::Literal)) << "tolerance " << tolerance;
        EXPECT_EQ(indexed, joinedOnModel(input, tolerance)) << "tolerance " << tolerance;
    }
    expectStretchesWriteWhatOneWalkWrites(input, GetParam());
}

// The worked outputs and the other small drawings, on outlines and on the whole model.
TEST(PolylinesFixtures, outlinesWriteWhatTheModelWrites) {
    for (const auto& entry : std::filesystem::directory_iterator(OSTRELO_FIXTURE_DIR)) {
        if (entry.path().extension() != ".dxf")
            continue;
        const std::string input = readFile(entry.path());
        for (const double tolerance : {0.01, 1.0})
            EXPECT_EQ(joinedBytes(input, tolerance, JoinMethod::Indexed), joinedOnModel(input, tolerance))
                << entry.path().filename() << " at " << tolerance;
        expectStretchesWriteWhatOneWalkWrites(input, entry.path().filename().string());
    }
}

// Shuffled short polylines of both forms in chains, with what makes a cut a wrong guess between them: a
// TEXT whose values look like a polyline's opening, a header variable named among the entities (and one
// whose value comes only there), polylines in BLOCKS after the entities, CR LF line ends, and a file
// that ends inside a polyline.
TEST(Convert3, stretchesOnSeveralThreadsWriteWhatOneWalkWritesWhereCutsAreGuessedWrong) {
    std::mt19937_64 random(20270102);
    for (int variant = 0; variant < 6; ++variant) {
        std::vector<std::string> entities;
        for (int chain = 0; chain < 40; ++chain) {
            double x = static_cast<double>(random() % 50), y = static_cast<double>(random() % 50);
            for (int k = 0; k < 1 + static_cast<int>(random() % 5); ++k) {
                const double nx = x + 1, ny = y + static_cast<double>(random() % 3);
                const std::string xs[] = {
                    std::to_string(x), std::to_string(y), std::to_string(nx), std::to_string(ny)};
                const char *x0 = xs[0].c_str(), *y0 = xs[1].c_str(), *x1 = xs[2].c_str(), *y1 = xs[3].c_str();
                if (random() % 3 == 0)
                    entities.push_back(
                        dxf({"0",  "POLYLINE", "8", "0",      "66", "1", "0",  "VERTEX", "10", x0,
                             "20", y0,         "0", "VERTEX", "10", x1,  "20", y1,       "0",  "SEQEND"}));
                else
                    entities.push_back(dxf(
                        {"0", "LWPOLYLINE", "8", "0", "90", "2", "10", x0, "20", y0, "10", x1, "20", y1}));
                x = nx, y = ny;
            }
        }
        std::shuffle(entities.begin(), entities.end(), random);
        std::string section;
        for (std::size_t k = 0; k < entities.size(); ++k) {
            if (k % 7 == 3)
                section += dxf({"0", "TEXT", "8", "0", "1", "0", "1", "LWPOLYLINE", "0", "1"});
            if (variant == 2 && k == entities.size() / 2)
                section += dxf({"0", "CIRCLE", "9", "$INSUNITS", "70", "6"});
            if (variant == 3 && k == entities.size() / 3)
                section += dxf({"0", "CIRCLE", "70", "4"}); // the value of the header's waiting $INSUNITS
            section += entities[k];
        }
        std::string text =
            dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9", "$INSUNITS"});
        if (variant != 3)
            text += dxf({"70", "1"});
        text += dxf({"0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"}) + section + dxf({"0", "ENDSEC"});
        if (variant == 1)
            text += dxf({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B"}) + entities[0] + entities[1] +
                    dxf({"0", "ENDBLK", "0", "ENDSEC"});
        text += dxf({"0", "EOF"});
        if (variant == 4) {
            std::string lf;
            for (const char c : text)
                if (c != '\r')
                    lf += c;
            text = lf;
        }
        if (variant == 5)
            text = text.substr(0, text.size() * 2 / 3);
        expectStretchesWriteWhatOneWalkWrites(text, "variant " + std::to_string(variant));
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus,
                         PolylinesCorpusTest,
                         ::testing::ValuesIn(corpusFilesWithPolylines()),
                         [](const auto& info) { return testName(info.param); });

// Every real drawing with a polyline to join, at two tolerances, in one ezdxf run.
TEST(PolylinesCorpus, ezdxfReadsTheOutputsAndTheirPolylinesFollowTheInput) {
    TemporaryFolder folder;
    std::vector<JoinedOutput> outputs;
    for (const std::string& name : corpusFiles()) {
        const std::filesystem::path input = std::filesystem::path(OSTRELO_CORPUS_DIR) / name;
        Drawing drawing;
        ASSERT_EQ(drawing.text.load(input), DxfText::LoadResult::Ok) << name;
        LoadDxf(drawing);
        if (drawing.anzpoly == 0)
            continue; // no polyline to join
        for (const double tolerance : {0.01, 1.0}) {
            const std::filesystem::path output = folder / (std::to_string(tolerance) + "-" + name);
            const Conversion result = convertFile(Joining::Polylines, input, output, tolerance);
            ASSERT_TRUE(result.converted) << name << " at " << tolerance;
            outputs.push_back({input, output, tolerance});
        }
    }
    const ProcessRun check = checkWithEzdxf(Joining::Polylines, outputs);
    EXPECT_EQ(check.exitCode, 0) << check.output;
}
