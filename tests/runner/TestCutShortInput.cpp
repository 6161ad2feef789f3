// SPDX-License-Identifier: Apache-2.0
// An input cut short while it is converted: every conversion and the picture stop where the cut is met.
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "conversions/Convert.h"
#include "conversions/convert2.h"
#include "conversions/convert3.h"
#include "runner/Conversions.h"

#include "drawing/DxfText.h"
#include "drawing/MappedFile.h"
#include "localisation/MessageNumbers.h"
#include "output/ChangePicture.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ostrelo {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

// `count` LWPOLYLINEs of `vertices` vertices each on a circle, each beside the one before, and a LINE
// after each (that convert2 chains on to the next). Over 64 KB for the counts below, so that the steps
// look at their progress more than once while they read.
std::string polylinesAndLines(int count, int vertices) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        text += "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(vertices) + "\n70\n0\n";
        for (int k = 0; k < vertices; ++k) {
            const double angle = k * 0.05;
            text += "10\n" + std::to_string(3 * i + std::cos(angle)) + "\n20\n" +
                    std::to_string(std::sin(angle)) + "\n";
        }
        text += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n5\n30\n0\n11\n" + std::to_string(i + 1) +
                "\n21\n5\n31\n0\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// `count` LWPOLYLINEs of zigzags, which no conversion shortens much, each with a LINE after it.
std::string zigzagsAndLines(int count, int vertices) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        text += "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(vertices) + "\n70\n0\n";
        for (int k = 0; k < vertices; ++k)
            text += "10\n" + std::to_string(3 * i + 0.1 * k) + "\n20\n" + std::to_string(k % 2) + "\n";
        text += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n5\n30\n0\n11\n" + std::to_string(i + 1) +
                "\n21\n5\n31\n0\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// Where the `n`-th polyline (from 0) opens: a cut there keeps the n polylines before it.
std::size_t polylineStart(const std::string& drawing, int n) {
    std::size_t at = 0;
    for (int k = 0; k <= n; ++k)
        at = drawing.find("0\nLWPOLYLINE", at + 1);
    return at;
}

// Cuts the mapped file to `keep` bytes when the step first looks at its progress in its second stretch
// of work (the writing, for convert2 and convert3, whose counts start again from 0), or at its `call`-th
// look.
class CuttingProgress : public Progress {
  public:
    CuttingProgress(const struct stat& file, std::size_t keep, int call, bool secondStretch)
        : m_file(file), m_keep(keep), m_call(call), m_secondStretch(secondStretch) {}
    void advance(std::uint64_t done, std::uint64_t total) override {
        ++m_calls;
        if (m_firstTotal == 0)
            m_firstTotal = total;
        // A new stretch of work counts again from 0, over a total of its own or the same bytes again.
        m_later = m_later || total != m_firstTotal || done < m_lastDone;
        m_lastDone = done;
        const bool now = m_secondStretch ? m_later : m_calls >= m_call;
        if (now && !cut)
            cut = MappedFile::simulateCut(m_file, m_keep);
    }
    bool cancelled() const override { return false; }
    bool cut = false;

  private:
    struct stat m_file;
    std::size_t m_keep;
    int m_call;
    bool m_secondStretch;
    int m_calls = 0;
    std::uint64_t m_firstTotal = 0;
    std::uint64_t m_lastDone = 0;
    bool m_later = false;
};

struct CutCase {
    const char* name;
    ConversionKind kind;
    int jobs;
    bool exact;
    std::int32_t window;      // convert1: vertices of a window (longer polylines are read again)
    std::size_t stretchBytes; // convert1: with more jobs
    int keptPolylines;        // the cut keeps this many
    bool inSecondStretch;     // cut when the writing starts, not at the second look
};

class CutShortInputTest : public ::testing::TestWithParam<CutCase> {};

// The step ends without handing on more than the input's bytes: before, every polyline that convert3
// wrote after a cut read the zeros to the mapping's end as one line and copied them.
TEST_P(CutShortInputTest, stepStopsWithoutCopyingTheZeros) {
    const CutCase& c = GetParam();
    const std::string drawing = polylinesAndLines(300, 30);
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    writeFile(in, drawing);
    DxfText input;
    ASSERT_EQ(input.load(in), DxfText::LoadResult::Ok);
    struct stat file {};
    ASSERT_EQ(stat(in.c_str(), &file), 0);
    CuttingProgress progress(file, polylineStart(drawing, c.keptPolylines), 2, c.inSecondStretch);
    ConversionSettings settings;
    settings.jobs = c.jobs;
    settings.exactArcs = c.exact;
    std::size_t handedOn = 0;
    const OutputSink sink = [&](std::string_view bytes) {
        handedOn += bytes.size();
        return true;
    };
    const ConversionResult result =
        c.kind == ConversionKind::Arcs
            ? convertArcs(
                  input.bytes(), settings, progress, ArcFinding::AsSet, sink, c.window, c.stretchBytes)
        : c.kind == ConversionKind::Lines
            ? convertLines(input.bytes(), settings, progress, JoinMethod::Indexed, sink)
            : convertPolylines(input.bytes(), settings, progress, JoinMethod::Indexed, sink);
    ASSERT_TRUE(progress.cut);
    EXPECT_TRUE(input.lost());
    EXPECT_FALSE(input.unchanged());
    EXPECT_LE(handedOn, drawing.size());
    EXPECT_FALSE(result.failure) << result.failure.text();
    // Whatever the step made of the bytes before the cut, nothing of its output may be kept.
    EXPECT_TRUE(result.cancelled || result.writeFailed || !result.found || handedOn < drawing.size());
}

// clang-format off
const CutCase cutCases[] = {
    {"arcsOneThread",            ConversionKind::Arcs,      1, false, longPolylineVertices, 0,    100, false},
    {"arcsOneThreadExact",       ConversionKind::Arcs,      1, true,  longPolylineVertices, 0,    100, false},
    {"arcsInWindows",            ConversionKind::Arcs,      1, false, 4,                    0,    100, false},
    {"arcsInWindowsExact",       ConversionKind::Arcs,      1, true,  4,                    0,    100, false},
    {"arcsInStretches",          ConversionKind::Arcs,      3, false, longPolylineVertices, 4096, 100, false},
    {"arcsInStretchesOfWindows", ConversionKind::Arcs,      3, true,  4,                    4096, 100, false},
    {"linesWhileReading",        ConversionKind::Lines,     1, false, 0,                    0,    100, false},
    {"linesWhileWriting",        ConversionKind::Lines,     1, false, 0,                    0,    100, true},
    {"linesCutToNothing",        ConversionKind::Lines,     1, false, 0,                    0,    0,   true},
    {"polylinesWhileReading",    ConversionKind::Polylines, 1, false, 0,                    0,    100, false},
    {"polylinesWhileWriting",    ConversionKind::Polylines, 1, false, 0,                    0,    100, true},
    {"polylinesCutToNothing",    ConversionKind::Polylines, 1, false, 0,                    0,    0,   true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cuts, CutShortInputTest, ::testing::ValuesIn(cutCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Through the runner: the input-changed reason, an earlier output kept, no temporary file, no picture.
TEST_P(CutShortInputTest, runnerKeepsNothingAndSaysTheInputChanged) {
    const CutCase& c = GetParam();
    const std::string drawing = polylinesAndLines(300, 30);
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    const std::filesystem::path out = folder / "out.dxf";
    writeFile(in, drawing);
    writeFile(out, "earlier result");
    struct stat file {};
    ASSERT_EQ(stat(in.c_str(), &file), 0);
    CuttingProgress progress(file, polylineStart(drawing, c.keptPolylines), 2, c.inSecondStretch);
    ConversionSettings settings;
    settings.jobs = c.jobs;
    settings.exactArcs = c.exact;
    RecordingReporter reporter;
    std::string picture = "earlier picture";
    EXPECT_FALSE(runConversion(c.kind, in, out, settings, reporter, progress, &picture));
    ASSERT_TRUE(progress.cut);
    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failed(
                  message::OutputCannotBeCreated,
                  out.string() + " (die Eingabedatei hat sich während der Konvertierung geändert)")});
    EXPECT_EQ(readFile(out), "earlier result");
    EXPECT_TRUE(picture.empty());
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2); // no temporary file left
}

// The picture reads the input again after the conversion: cut then, it stops where it notices the cut,
// drawing at most the polylines before it and nothing of the zeros.
TEST(CutShortInput, pictureStopsAtTheCut) {
    const std::string drawing = polylinesAndLines(40, 30);
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    writeFile(in, drawing);
    DxfText input;
    ASSERT_EQ(input.load(in), DxfText::LoadResult::Ok);
    NoProgress progress;
    const ConversionResult converted = convertArcs(input.bytes(), ConversionSettings{}, progress);
    ASSERT_TRUE(converted.found);
    const std::string whole = drawChangePicture(input.bytes(), converted.output, "whole");
    struct stat file {};
    ASSERT_EQ(stat(in.c_str(), &file), 0);
    ASSERT_TRUE(MappedFile::simulateCut(file, polylineStart(drawing, 10)));
    EXPECT_TRUE(input.lost());
    const std::string cut = drawChangePicture(input.bytes(), converted.output, "whole");
    auto beforePaths = [](const std::string& svg) {
        const std::size_t begin = svg.find("<g id=\"before\"");
        const std::size_t end = svg.find("</g>", begin);
        std::size_t count = 0;
        for (std::size_t at = svg.find("<path", begin); at < end; at = svg.find("<path", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(beforePaths(whole), 40u);
    EXPECT_LE(beforePaths(cut), 10u);
    EXPECT_LE(cut.size(), whole.size());
}

// A file that is not mapped is never lost, and a cut of a file that no mapping holds finds nothing.
TEST(CutShortInput, onlyMappedBytesCanBeLost) {
    DxfText copied;
    copied.assign("0\nSECTION\n");
    EXPECT_FALSE(copied.lost());
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", "0\nSECTION\n");
    struct stat file {};
    ASSERT_EQ(stat((folder / "in.dxf").c_str(), &file), 0);
    EXPECT_FALSE(MappedFile::simulateCut(file, 0));
}

// A full disk ends the conversion at its next look at the progress, not at the end: /dev/full takes
// no byte, and the step is not asked to go on after the first piece it could not write.
TEST(CutShortInput, aWriteErrorEndsTheConversionAtOnce) {
    const std::string drawing = zigzagsAndLines(10000, 30); // 7 MB: its first MB of output fails
    TemporaryFolder folder;
    const std::filesystem::path in = folder / "in.dxf";
    writeFile(in, drawing);
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        SCOPED_TRACE(static_cast<int>(kind));
        struct LastLook : Progress {
            void advance(std::uint64_t done, std::uint64_t total) override { last = {done, total}; }
            bool cancelled() const override { return false; }
            std::pair<std::uint64_t, std::uint64_t> last;
        } progress;
        RecordingReporter reporter;
        ConversionSettings settings;
        settings.jobs = 1;
        EXPECT_FALSE(runConversion(kind, in, "/dev/full", settings, reporter, progress));
        ASSERT_EQ(reporter.reports.size(), 1u);
        EXPECT_EQ(reporter.reports[0].message, message::OutputCannotBeCreated);
        // The first piece of a MB fails; the step stops at its next look, well before half its work.
        EXPECT_LT(progress.last.first, progress.last.second / 2) << "went on";
    }
}

} // namespace
} // namespace ostrelo
