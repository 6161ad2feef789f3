// SPDX-License-Identifier: Apache-2.0
// The picture of what the arc conversion changed: read back with Python's XML parser, which shares no
// code with the writer, and compared with the conversion's own figures.
#include "DxfLines.h"
#include "RecordingReporter.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "conversions/Convert.h"
#include "runner/ConversionSummary.h"
#include "runner/Conversions.h"

#include "localisation/TextEncoding.h"
#include "output/ChangePicture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace ostrelo {
namespace {

using testing::dxf;
using testing::fixture;
using testing::TemporaryFolder;
using testing::writeFile;

// What tests/scripts/read_svg_picture.py found in a picture, by name; "invalid" when it could not parse it.
std::map<std::string, std::string> readBack(const std::string& svg) {
    TemporaryFolder folder;
    writeFile(folder / "picture.svg", svg);
    const testing::ProcessRun run = testing::runProcess(
        {OSTRELO_PYTHON, OSTRELO_TEST_SCRIPTS "/read_svg_picture.py", (folder / "picture.svg").string()});
    std::map<std::string, std::string> found;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        found[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    if (run.exitCode != 0)
        found["invalid"] = run.output;
    return found;
}

struct PictureCase {
    const char* name;
    const char* input;
    bool exact;
    int greyPaths;  // the input's 2D polylines of two or more vertices
    int beforeArcs; // arcs the input has itself
    int runArcs;    // replaced runs written as arcs (the rest as straight lines)
};

class ChangePictureTest : public ::testing::TestWithParam<PictureCase> {};

// One grey path per 2D polyline before, one coloured piece per replaced run, one dot per kept vertex,
// all inside the viewBox, and the summary line as the title.
TEST_P(ChangePictureTest, drawsEachRunAndKeptVertexOnce) {
    const PictureCase& c = GetParam();
    TemporaryFolder folder;
    RecordingReporter reporter;
    NoProgress progress;
    ConversionSettings settings;
    settings.exactArcs = c.exact;
    std::string picture;
    const std::optional<ConversionFigures> figures = runConversion(
        ConversionKind::Arcs, fixture(c.input), folder / "out.dxf", settings, reporter, progress, &picture);
    ASSERT_TRUE(figures);
    ASSERT_GT(figures->arcRuns, 0);
    const auto found = readBack(picture);
    ASSERT_EQ(found.count("invalid"), 0u) << found.at("invalid");
    EXPECT_EQ(found.at("title"), toUtf8(conversionSummary(ConversionKind::Arcs, *figures, settings)));
    EXPECT_EQ(found.at("viewBox"), "0 0 1200 900");
    EXPECT_EQ(found.at("before"), std::to_string(c.greyPaths));
    EXPECT_EQ(found.at("beforeArcs"), std::to_string(c.beforeArcs));
    EXPECT_EQ(found.at("runs"), std::to_string(figures->arcRuns + figures->straightRuns));
    EXPECT_EQ(found.at("runArcs"), std::to_string(c.runArcs));
    EXPECT_EQ(found.at("dots"), std::to_string(figures->verticesAfter));
    EXPECT_EQ(found.at("inside"), "yes");
}

// clang-format off
const PictureCase pictureCases[] = {
    // A quarter circle between two lines, a half circle the input has as a bulge, a 3D polyline.
    {"arcBetweenLines",      "picture_arc_and_kept_polylines.dxf", false, 2, 1, 1},
    {"arcBetweenLinesExact", "picture_arc_and_kept_polylines.dxf", true,  2, 1, 1},
    // 340 degrees of a circle: three arcs and a kept segment when sampled, one arc with the exact test.
    {"circle340",            "circle_every_10_degrees.dxf",        false, 1, 0, 3},
    {"circle340Exact",       "circle_every_10_degrees.dxf",        true,  1, 0, 1},
    // Closed polylines whose runs cross the closing vertex: a circle as two arcs; a slot as an arc at
    // each end, a line along each side and a flat arc along the rest of its bottom.
    {"closedCircleExact",    "arc_closed_circle.dxf",              true,  1, 0, 2},
    {"closedSlotExact",      "arc_closed_slot_polyline.dxf",       true,  1, 0, 3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pictures,
                         ChangePictureTest,
                         ::testing::ValuesIn(pictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string twoPointLine =
    dxf({"0", "SECTION", "2", "ENTITIES", "0",  "LWPOLYLINE", "90", "2", "70",     "0", "10",
         "0", "20",      "0", "10",       "10", "20",         "10", "0", "ENDSEC", "0", "EOF"});

// DXF's y points up: (0,0) lies at the bottom left of the square the drawing fills, (10,10) at the
// top right; the square (860 px, the height less the margins) stands in the middle of the width.
TEST(ChangePicture, turnsYDownAndFitsTheDrawingWithItsMargin) {
    const std::string picture = drawChangePicture(twoPointLine, twoPointLine, "t");
    // Numbers after a move continue as lines.
    EXPECT_NE(picture.find("<path d=\"M170 880 1030 20\"/>"), std::string::npos) << picture;
    EXPECT_NE(picture.find("<circle cx=\"170\" cy=\"880\" r=\"1.5\"/>"), std::string::npos);
    EXPECT_NE(picture.find("<circle cx=\"1030\" cy=\"20\" r=\"1.5\"/>"), std::string::npos);
}

// A counter-clockwise half circle from (0,0) to (10,0) passes below its chord, through (5,-5); so it
// does in the picture, which is seen as the drawing is: counter-clockwise, SVG's sweep 0.
TEST(ChangePicture, drawsBulgesAsArcsTurningTheWayTheDrawingDoes) {
    const std::string halfCircle =
        dxf({"0",  "SECTION", "2",  "ENTITIES", "0",  "LWPOLYLINE", "90", "2", "70", "0",      "10", "0",
             "20", "0",       "42", "1",        "10", "10",         "20", "0", "0",  "ENDSEC", "0",  "EOF"});
    const std::string picture = drawChangePicture(halfCircle, halfCircle, "t");
    // Spans 10 x 5: 1160 / 10 = 116 px a unit, radius 580; the chord at y 160, the lowest point at 740.
    EXPECT_NE(picture.find("<path d=\"M20 160A580 580 0 0 0 1180 160\"/>"), std::string::npos) << picture;
}

// A polyline of 100,000 segments along a short line needs no more points than the picture shows.
TEST(ChangePicture, keepsTheSizeOfAHugePolylineBounded) {
    std::string drawing = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n100001\n70\n0\n";
    for (int i = 0; i <= 100000; ++i)
        drawing += "10\n" + std::to_string(i * 0.001) + "\n20\n" + std::to_string((i % 2) * 0.0001) + "\n";
    drawing += "0\nENDSEC\n0\nEOF\n";
    const std::string picture = drawChangePicture(drawing, drawing, "t");
    EXPECT_LT(picture.size(), 200000u);
    const auto found = readBack(picture);
    EXPECT_EQ(found.count("invalid"), 0u);
    EXPECT_EQ(found.at("before"), "1");
    EXPECT_EQ(found.at("inside"), "yes");
}

// A frame of the picture at zoom 2 about its middle: the line runs twice as long through it, and its ends,
// now outside, get no dots.
TEST(ChangePicture, drawsAZoomedFrameAndLeavesOutWhatLiesOutside) {
    const std::string picture = drawChangePicture(twoPointLine, twoPointLine, "t", {2, 600, 450});
    EXPECT_NE(picture.find("<path d=\"M-260 1310 1460 -410\"/>"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("<circle"), std::string::npos);
    // Framed beside the line, nothing of it is drawn.
    const std::string aside = drawChangePicture(twoPointLine, twoPointLine, "t", {8, 60, 450});
    EXPECT_EQ(aside.find("<path d=\"M"), std::string::npos) << aside;
}

// The points of the first grey path.
std::size_t greyPoints(const std::string& picture) {
    const std::size_t from = picture.find("<path d=\"M", picture.find("id=\"before\""));
    if (from == std::string::npos)
        return 0;
    const std::string path = picture.substr(from, picture.find('"', from + 9) - from);
    std::size_t numbers = 0;
    for (std::size_t k = 0; k < path.size(); ++k)
        numbers +=
            (path[k] == ' ' || path[k] == 'M' || path[k] == 'L') && k + 1 < path.size() && path[k + 1] != ' ';
    return numbers / 2;
}

// The huge polyline framed at zoom 64: the part in view is drawn with the points its pixels show (its
// segments are 0.7 px long there), not with the few the fitted picture keeps for it, and what lies
// outside is left out, so that the picture stays as small.
TEST(ChangePicture, thinsAZoomedFrameToItsOwnPixels) {
    std::string drawing = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n100001\n70\n0\n";
    for (int i = 0; i <= 100000; ++i)
        drawing += "10\n" + std::to_string(i * 0.001) + "\n20\n" + std::to_string((i % 2) * 0.0001) + "\n";
    drawing += "0\nENDSEC\n0\nEOF\n";
    const std::string fitted = drawChangePicture(drawing, drawing, "t");
    const std::string zoomed = drawChangePicture(drawing, drawing, "t", {64, 600, 450});
    // Fitted, the line is 1160 px long and keeps a point every quarter pixel at most: a 64th of it is
    // at most about 73 points. Framed, its 1,560 segments in view are each drawn.
    EXPECT_LT(greyPoints(fitted), 4700u);
    EXPECT_GT(greyPoints(zoomed), 1500u);
    EXPECT_LT(greyPoints(zoomed), 1700u);
    EXPECT_LT(zoomed.size(), 200000u);
    const auto found = readBack(zoomed);
    EXPECT_EQ(found.count("invalid"), 0u);
    EXPECT_EQ(found.at("before"), "1");
}

// The title is character data: markup is escaped, bytes that are no UTF-8 and characters XML does not
// allow become U+FFFD, and the picture stays well-formed.
TEST(ChangePicture, titleIsEscapedValidUtf8) {
    EXPECT_EQ(xmlText("a<b> & \"c\""), "a&lt;b&gt; &amp; &quot;c&quot;");
    EXPECT_EQ(xmlText("Bögen → 5"), "Bögen → 5");
    EXPECT_EQ(xmlText("\xff|\x01|\xc3|\xed\xa0\x80|\xc0\xaf"),
              "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
              "\xEF\xBF\xBD\xEF\xBF\xBD");
    const auto found = readBack(drawChangePicture(twoPointLine, twoPointLine, "<x>\xff & y"));
    ASSERT_EQ(found.count("invalid"), 0u) << found.at("invalid");
    EXPECT_EQ(found.at("title"), "<x>\xEF\xBF\xBD & y");
}

// Only the arc conversion has a picture; the others leave it empty.
// The runner keeps of the output only what the picture reads of it, handed over in pieces of any size:
// the picture is the one of the whole output, on every corpus drawing and fixture. A leading comment
// and sections before ENTITIES are not kept.
TEST(ChangePicture, drawsTheSameFromWhatItKeepsOfTheOutput) {
    int drawings = 0;
    for (const char* folder : {OSTRELO_CORPUS_DIR, OSTRELO_FIXTURE_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".dxf")
                continue;
            SCOPED_TRACE(entry.path().filename().string());
            const std::string input = testing::readFile(entry.path());
            NoProgress progress;
            const ConversionResult converted = convertArcs(input, ConversionSettings{}, progress);
            if (!converted.found)
                continue;
            ++drawings;
            const std::string whole = drawChangePicture(input, converted.output, "t");
            for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
                PictureOutput kept;
                for (std::size_t at = 0; at < converted.output.size(); at += piece)
                    kept.add(std::string_view(converted.output).substr(at, piece));
                EXPECT_EQ(drawChangePicture(input, kept.bytes(), "t"), whole) << "pieces of " << piece;
                EXPECT_LE(kept.bytes().size(), converted.output.size());
            }
        }
    EXPECT_GT(drawings, 10);
    PictureOutput kept;
    kept.add("999\r\n" + std::string(100000, 'x') +
             "\r\n0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\n"
             "AC1009\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n  2\r\nENTITIES  "
             "\r\n0\r\nLINE\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n");
    EXPECT_EQ(kept.bytes(), "2\r\nENTITIES\r\n0\r\nLINE\r\n0\r\nENDSEC\r\n");
}

TEST(ChangePicture, joiningConversionsDrawNothing) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    NoProgress progress;
    std::string picture = "left from before";
    ASSERT_TRUE(runConversion(ConversionKind::Lines,
                              fixture("lines_two_joined_lwpolyline.dxf"),
                              folder / "out.dxf",
                              ConversionSettings{},
                              reporter,
                              progress,
                              &picture));
    EXPECT_TRUE(picture.empty());
}

// A thousand polylines of 0.6 px on one spot (pixel 484, 438), beside a long one: once per pixel, the
// spot is drawn once, in each layer; by default each of them is (one dot each, the others within 1 px).
TEST(ChangePicture, drawsPiecesWithinOnePixelOncePerPixelWhereAsked) {
    std::string drawing =
        "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n2\n70\n0\n10\n0\n20\n-100\n10\n1000\n20\n100\n";
    for (int i = 0; i < 1000; ++i)
        drawing +=
            "0\nLWPOLYLINE\n90\n3\n70\n0\n10\n400.2\n20\n10.2\n10\n400.45\n20\n10.3\n10\n400.7\n20\n10.2\n";
    drawing += "0\nENDSEC\n0\nEOF\n";
    auto count = [](const std::string& picture, const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = picture.find(what); at != std::string::npos; at = picture.find(what, at + 1))
            ++found;
        return found;
    };
    PictureFrame once;
    once.onePerPixel = true;
    const std::string thinned = drawChangePicture(drawing, drawing, "t", once);
    const std::string whole = drawChangePicture(drawing, drawing, "t");
    EXPECT_EQ(count(thinned, "<circle"), 3u); // the long one's ends and the spot
    EXPECT_EQ(count(whole, "<circle"), 1002u);
    EXPECT_EQ(count(thinned, "<path d=\"M"), 2u);
    EXPECT_EQ(count(whole, "<path d=\"M"), 1001u);
    EXPECT_EQ(readBack(thinned).count("invalid"), 0u);
}

// The window's zoom draws the picture again from both files: fitted, the conversion's own picture, also
// where the output has arc entities in place of polylines; nothing from files that are gone or when
// stopped.
TEST(ChangePicture, drawnAgainFromTheFilesIsTheConversionsPicture) {
    TemporaryFolder folder;
    RecordingReporter reporter;
    for (const ArcOutput form : {ArcOutput::Bulge, ArcOutput::Entities}) {
        SCOPED_TRACE(form == ArcOutput::Bulge ? "bulges" : "entities");
        ConversionSettings settings;
        settings.arcsAs = form;
        NoProgress progress;
        std::string picture;
        const auto figures = runConversion(ConversionKind::Arcs,
                                           fixture("lwpolyline_arc_run.dxf"),
                                           folder / "out.dxf",
                                           settings,
                                           reporter,
                                           progress,
                                           &picture);
        ASSERT_TRUE(figures);
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(
            redrawPicture(
                fixture("lwpolyline_arc_run.dxf"), folder / "out.dxf", *figures, settings, {}, progress),
            picture);
        const std::string zoomed = redrawPicture(fixture("lwpolyline_arc_run.dxf"),
                                                 folder / "out.dxf",
                                                 *figures,
                                                 settings,
                                                 {4, 600, 450},
                                                 progress);
        EXPECT_FALSE(zoomed.empty());
        EXPECT_NE(zoomed, picture);
        EXPECT_TRUE(
            redrawPicture(folder / "gone.dxf", folder / "out.dxf", *figures, settings, {}, progress).empty());
        struct Stopped : NoProgress {
            bool cancelled() const override { return true; }
        } stopped;
        EXPECT_TRUE(
            redrawPicture(
                fixture("lwpolyline_arc_run.dxf"), folder / "out.dxf", *figures, settings, {}, stopped)
                .empty());
    }
}

} // namespace
} // namespace ostrelo
