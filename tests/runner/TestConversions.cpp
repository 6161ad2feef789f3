// SPDX-License-Identifier: Apache-2.0
// The runner that every caller shares: the figures it hands back, its progress and cancelling.
#include "DxfLines.h"
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/ProgramFolder.h"
#include "runner/Conversions.h"

#include "localisation/MessageNumbers.h"
#include "localisation/translateunit.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrelo {
namespace {

using testing::dxf;
using testing::fixture;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

struct FiguresCase {
    const char* name;
    ConversionKind kind;
    const char* input;
    ConversionFigures expected; // seconds not compared
    bool exact = false;
};

class RunnerFiguresTest : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(RunnerFiguresTest, handsBackWhatTheSummaryShows) {
    const FiguresCase& c = GetParam();
    TemporaryFolder folder;
    RecordingReporter reporter;
    NoProgress progress;
    ConversionSettings settings;
    settings.exactArcs = c.exact;
    const std::optional<ConversionFigures> figures =
        runConversion(c.kind, fixture(c.input), folder / "out.dxf", settings, reporter, progress);
    ASSERT_TRUE(figures);
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(figures->polylines, c.expected.polylines);
    EXPECT_EQ(figures->arcRuns, c.expected.arcRuns);
    EXPECT_EQ(figures->straightRuns, c.expected.straightRuns);
    EXPECT_EQ(figures->verticesBefore, c.expected.verticesBefore);
    EXPECT_EQ(figures->verticesAfter, c.expected.verticesAfter);
    EXPECT_EQ(figures->linesChained, c.expected.linesChained);
    EXPECT_EQ(figures->polylinesMade, c.expected.polylinesMade);
    EXPECT_EQ(figures->polylinesJoined, c.expected.polylinesJoined);
    EXPECT_EQ(figures->polylinesLeftOut, c.expected.polylinesLeftOut);
    EXPECT_EQ(figures->insunits, std::nullopt);
    EXPECT_GT(figures->seconds, 0);
}

// clang-format off
const FiguresCase figuresCases[] = {
    // 35 vertices every 10 degrees: three runs of 11 segments leave 5.
    {"circleThreeRuns", ConversionKind::Arcs,      "circle_every_10_degrees.dxf",
     {1, 3, 0, 35, 5, 0, 0, 0, 0, std::nullopt, 0}},
    // The exact test: a straight run and an arc run, counted apart.
    {"straightAndArcExact", ConversionKind::Arcs,  "arc_straight_run_exact.dxf",
     {2, 1, 1, 10, 4, 0, 0, 0, 0, std::nullopt, 0}, true},
    {"twoLinesOnePolyline", ConversionKind::Lines, "lines_two_joined_lwpolyline.dxf",
     {0, 0, 0, 0, 0, 2, 1, 0, 0, std::nullopt, 0}},
    {"chainOfThree",    ConversionKind::Polylines, "polylines_chain_abc.dxf",
     {3, 0, 0, 0, 0, 0, 0, 2, 0, std::nullopt, 0}},
    // Polylines of one vertex draw nothing: left out, and counted.
    {"oneVertexLeftOut", ConversionKind::Polylines, "../corpus/inkscape--test_r14.dxf",
     {6, 0, 0, 0, 0, 0, 0, 1, 1, std::nullopt, 0}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Fixtures,
                         RunnerFiguresTest,
                         ::testing::ValuesIn(figuresCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string withUnits(const char* units) {
    return dxf({"0",  "SECTION", "2",  "HEADER",   "9", "$INSUNITS",  "70", units, "0",  "ENDSEC",
                "0",  "SECTION", "2",  "ENTITIES", "0", "LWPOLYLINE", "10", "0",   "20", "0",
                "10", "1",       "20", "0",        "0", "LINE",       "10", "1",   "20", "0",
                "11", "2",       "21", "0",        "0", "ENDSEC",     "0",  "EOF"});
}

// Each step takes the units from the header it reads anyway; a value that is not a number names none.
TEST(Runner, takesTheDrawingsUnitsFromItsHeader) {
    NoProgress progress;
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        auto step = kind == ConversionKind::Arcs    ? &convertArcs
                    : kind == ConversionKind::Lines ? &convertLines
                                                    : &convertPolylines;
        EXPECT_EQ(step(withUnits("     4"), ConversionSettings{}, progress).figures.insunits, 4);
        EXPECT_EQ(step(withUnits("mm"), ConversionSettings{}, progress).figures.insunits, std::nullopt);
    }
}

// Keeps every call, and cancels from the n-th call of advance() on.
class RecordingProgress : public Progress {
  public:
    explicit RecordingProgress(int cancelAt = -1) : m_cancelAt(cancelAt) {}
    void advance(std::uint64_t done, std::uint64_t total) override { calls.push_back({done, total}); }
    bool cancelled() const override {
        return m_cancelAt >= 0 && static_cast<int>(calls.size()) >= m_cancelAt;
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;

  private:
    int m_cancelAt;
};

// Five thousand polylines of two vertices: over 400 KB of pairs.
std::string manyPolylines() {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 5000; ++i)
        text += "0\nLWPOLYLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n10\n" + std::to_string(i + 1) +
                "\n20\n0\n";
    return text + "0\nENDSEC\n0\nEOF\n";
}

TEST(Runner, tellsItsProgressAtCoarsePointsWithinTheTotal) {
    const std::string input = manyPolylines();
    for (const ConversionKind kind : {ConversionKind::Arcs, ConversionKind::Polylines}) {
        RecordingProgress progress;
        const ConversionResult result = kind == ConversionKind::Arcs
                                            ? convertArcs(input, ConversionSettings{}, progress)
                                            : convertPolylines(input, ConversionSettings{}, progress);
        EXPECT_TRUE(result.found);
        EXPECT_FALSE(result.cancelled);
        EXPECT_GT(progress.calls.size(), 2u);
        EXPECT_LT(progress.calls.size(), 2000u) << "not once a pair";
        for (const auto& [done, total] : progress.calls)
            EXPECT_LE(done, total);
    }
}

TEST(Runner, aCancelledStepHandsBackNothing) {
    const std::string input = manyPolylines();
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        RecordingProgress progress(2);
        auto step = kind == ConversionKind::Arcs    ? &convertArcs
                    : kind == ConversionKind::Lines ? &convertLines
                                                    : &convertPolylines;
        const ConversionResult result = step(input, ConversionSettings{}, progress);
        EXPECT_TRUE(result.cancelled);
        EXPECT_TRUE(result.output.empty());
    }
}

// Cancelled before it began: nothing written, nothing reported, an earlier output kept.
TEST(Runner, aCancelledRunWritesAndReportsNothing) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", manyPolylines());
    writeFile(folder / "out.dxf", "earlier result");
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        CancelFlag flag;
        flag.cancel();
        RecordingReporter reporter;
        EXPECT_FALSE(
            runConversion(kind, folder / "in.dxf", folder / "out.dxf", ConversionSettings{}, reporter, flag));
        EXPECT_TRUE(reporter.reports.empty());
        EXPECT_EQ(readFile(folder / "out.dxf"), "earlier result");
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2); // no temporary file left
}

// What is not a file to read or replace is refused with its kind, in the user's language, and nothing
// is touched.
TEST(Runner, refusesAnInputOrOutputThatIsNoFileWithItsKind) {
    struct Case {
        int language;
        std::string folder;
        std::string device;
    };
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "folder.dxf");
    std::filesystem::copy_file(programFolder() / "translate.dat", folder / "translate.dat");
    NoProgress progress;
    for (const Case& c : {Case{0, "ist ein Ordner", "ist ein Gerät"},
                          Case{1, "is a folder", "is a device"},
                          Case{2, "est un dossier", "est un périphérique"}}) {
        SCOPED_TRACE(c.language);
        resetTranslation();
        RecordingReporter tableReporter;
        InitTranslation(folder.path(), tableReporter);
        language = c.language;
        {
            RecordingReporter reporter;
            EXPECT_FALSE(runConversion(ConversionKind::Polylines,
                                       fixture("polylines_chain_abc.dxf"),
                                       folder / "folder.dxf",
                                       ConversionSettings{},
                                       reporter,
                                       progress));
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{RecordingReporter::failed(message::OutputCannotBeCreated,
                                                                    (folder / "folder.dxf").string() + " (" +
                                                                        c.folder + ")")});
            EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.dxf"));
        }
        {
            RecordingReporter reporter;
            EXPECT_FALSE(runConversion(ConversionKind::Lines,
                                       "/dev/zero",
                                       folder / "out.dxf",
                                       ConversionSettings{},
                                       reporter,
                                       progress));
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{RecordingReporter::failed(message::InputCannotBeOpened,
                                                                    "/dev/zero (" + c.device + ")")});
            EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
        }
    }
    language = 0;
    resetTranslation();
}

// A write error names its reason in the user's language: a folder that does not exist, a file-size
// limit (ulimit -f, which a full disk behaves like).
TEST(Runner, namesTheReasonOfAWriteErrorInTheUserLanguage) {
    struct Case {
        int language;
        std::string missingFolder;
        std::string tooLarge;
    };
    TemporaryFolder folder;
    std::filesystem::copy_file(programFolder() / "translate.dat", folder / "translate.dat");
    std::string big = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 20000; ++i)
        big += "0\nLINE\n10\n" + std::to_string(i) + "\n20\n0\n11\n" + std::to_string(i + 1) + "\n21\n0\n";
    big += "0\nENDSEC\n0\nEOF\n";
    writeFile(folder / "in.dxf", big);
    NoProgress progress;
    for (const Case& c :
         {Case{0, "der Ordner existiert nicht", "die Datei überschreitet die erlaubte Dateigröße"},
          Case{1, "the folder does not exist", "the file exceeds the allowed file size"},
          Case{2, "le dossier n'existe pas", "le fichier dépasse la taille de fichier autorisée"}}) {
        SCOPED_TRACE(c.language);
        resetTranslation();
        RecordingReporter tableReporter;
        InitTranslation(folder.path(), tableReporter);
        language = c.language;
        const auto failureOf = [&](const std::filesystem::path& out) {
            RecordingReporter reporter;
            EXPECT_FALSE(runConversion(
                ConversionKind::Lines, folder / "in.dxf", out, ConversionSettings{}, reporter, progress));
            return reporter.reports;
        };
        const std::filesystem::path missing = folder / "no-such-folder" / "out.dxf";
        EXPECT_EQ(failureOf(missing),
                  std::vector<Report>{RecordingReporter::failed(
                      message::OutputCannotBeCreated, missing.string() + " (" + c.missingFolder + ")")});

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::vector<Report> tooLarge = failureOf(folder / "out.dxf");
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
        EXPECT_EQ(
            tooLarge,
            std::vector<Report>{RecordingReporter::failed(
                message::OutputCannotBeCreated, (folder / "out.dxf").string() + " (" + c.tooLarge + ")")});
        EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
    }
    language = 0;
    resetTranslation();
}

// Runs `change` once, at the first report of progress: while the conversion reads its input.
class ChangingProgress : public Progress {
  public:
    explicit ChangingProgress(std::function<void()> change) : m_change(std::move(change)) {}
    void advance(std::uint64_t, std::uint64_t) override {
        if (m_change)
            std::exchange(m_change, nullptr)();
    }
    bool cancelled() const override { return false; }

  private:
    std::function<void()> m_change;
};

// An input cut short or saved over while it is converted gives no output: the conversion reports that
// the input changed, an earlier output stays, and no temporary file is left. A cut must not end the
// program (the input is mapped, and pages past a file's end fault).
TEST(Runner, anInputThatChangesWhileItIsConvertedGivesNoOutput) {
    const std::string drawing = manyPolylines();
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    const std::vector<Case> cases = {
        {"cut to half",
         [&](const std::filesystem::path& in) {
             ASSERT_EQ(truncate(in.c_str(), off_t(drawing.size() / 2)), 0);
         }},
        {"cut to nothing", [&](const std::filesystem::path& in) { ASSERT_EQ(truncate(in.c_str(), 0), 0); }},
        {"saved over in place",
         [&](const std::filesystem::path& in) {
             std::string other = drawing;
             std::replace(other.begin(), other.end(), '1', '7');
             std::ofstream(in, std::ios::binary | std::ios::in | std::ios::out) << other;
         }},
    };
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(static_cast<int>(kind)));
            TemporaryFolder folder;
            const std::filesystem::path in = folder / "in.dxf";
            writeFile(in, drawing);
            writeFile(folder / "out.dxf", "earlier result");
            // An old time of last change, so that a change in the same clock tick still shows.
            const timespec old[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, in.c_str(), old, 0), 0);
            ChangingProgress progress([&] { c.change(in); });
            RecordingReporter reporter;
            EXPECT_FALSE(
                runConversion(kind, in, folder / "out.dxf", ConversionSettings{}, reporter, progress));
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{RecordingReporter::failed(
                          message::OutputCannotBeCreated,
                          (folder / "out.dxf").string() +
                              " (die Eingabedatei hat sich während der Konvertierung geändert)")});
            EXPECT_EQ(readFile(folder / "out.dxf"), "earlier result");
            int files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
                ++files;
            EXPECT_EQ(files, 2);
        }
    }
}

// A picture renamed .dxf, or an empty file, is no DXF for any conversion: message 19, no output.
TEST(Runner, refusesWhatIsNoDxfInEveryConversion) {
    for (const ConversionKind kind :
         {ConversionKind::Arcs, ConversionKind::Lines, ConversionKind::Polylines}) {
        for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::string()}) {
            TemporaryFolder folder;
            writeFile(folder / "in.dxf", bytes);
            RecordingReporter reporter;
            NoProgress progress;
            EXPECT_FALSE(runConversion(
                kind, folder / "in.dxf", folder / "out.dxf", ConversionSettings{}, reporter, progress));
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{
                          RecordingReporter::failed(message::NotATextDxf, (folder / "in.dxf").string())});
            EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
        }
    }
}

// Naming the input as output, directly or through a symbolic or hard link, would destroy it: every
// conversion refuses before it writes anything (message 17).
TEST(Runner, refusesToWriteOverItsInputInEveryConversion) {
    const std::pair<ConversionKind, const char*> drawings[] = {
        {ConversionKind::Arcs, "lwpolyline_arc_run.dxf"},
        {ConversionKind::Lines, "lines_two_joined_lwpolyline.dxf"},
        {ConversionKind::Polylines, "polylines_chain_abc.dxf"}};
    for (const auto& [kind, drawing] : drawings) {
        TemporaryFolder folder;
        const std::filesystem::path in = folder / "in.dxf";
        std::filesystem::copy_file(fixture(drawing), in);
        const std::string original = readFile(in);
        std::filesystem::create_symlink(in, folder / "symbolic.dxf");
        std::filesystem::create_hard_link(in, folder / "hard.dxf");
        for (const char* name : {"in.dxf", "symbolic.dxf", "hard.dxf"}) {
            RecordingReporter reporter;
            NoProgress progress;
            const std::filesystem::path out = folder / name;
            EXPECT_FALSE(runConversion(kind, in, out, ConversionSettings{}, reporter, progress))
                << drawing << ", " << name;
            EXPECT_EQ(reporter.reports,
                      std::vector<Report>{RecordingReporter::failed(message::SameFile, out.string())})
                << drawing << ", " << name;
            EXPECT_EQ(readFile(in), original) << drawing << ", " << name;
        }
    }
}

} // namespace
} // namespace ostrelo
