// SPDX-License-Identifier: Apache-2.0
// The command line, run in the test's process: which arguments it takes, exit codes, the two streams, files.
#include "CommandLineArguments.h"
#include "CommandLineRun.h"
#include "TestFiles.h"
#include "basics/ProgramFolder.h"

#include "localisation/Options.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using ostrelo::testing::CommandLineRun;
using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::runCommandLine;
using ostrelo::testing::TemporaryFolder;

namespace {

struct OnlyCase {
    const char* name;
    std::vector<std::string> arguments;
    bool commandLineOnly;
};

class CommandLineOnlyTest : public ::testing::TestWithParam<OnlyCase> {};

// Whatever does not name a whole conversion, --help or --version opens the window (or, without a
// display, says how to convert).
TEST_P(CommandLineOnlyTest, runsWithoutAWindowOnlyWhenAsked) {
    EXPECT_EQ(ostrelo::wantsCommandLineOnly(GetParam().arguments), GetParam().commandLineOnly);
}

// clang-format off
const OnlyCase onlyCases[] = {
    {"noArguments",       {},                                 false},
    {"twoArgumentsOnly",  {"convert1", "a.dxf"},              false},
    {"commandInCapitals", {"CONVERT1", "a", "b"},             false},
    {"conversion",        {"convert1", "a.dxf", "b.dxf"},     true},
    {"joining",           {"convert3", "a.dxf", "b.dxf", "1"}, true},
    // A conversion that cannot run with its options is refused on the command line, not in a window.
    {"svgWithJoining",    {"convert3", "a.dxf", "b.dxf", "--svg", "p.svg"}, true},
    {"exactWithLines",    {"--exact", "convert2", "a.dxf", "b.dxf"},        true},
    {"help",              {"--help"},                         true},
    {"helpAfterTheName",  {"convert1", "--help"},             true},
    {"unknownOption",     {"convert1", "a.dxf", "b.dxf", "--exakt"}, true},
    {"unknownAlone",      {"--exakt"},                        false},
    {"version",           {"--version"},                      true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments,
                         CommandLineOnlyTest,
                         ::testing::ValuesIn(onlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A tolerance typed as more than 0 that the kept decimals turn into 0 would convert nothing without a
// word; it is refused with the reason, in the two-file form and in a batch. An explicit 0 stays.
TEST(CommandLine, refusesAToleranceThatRoundsToZero) {
    TemporaryFolder folder;
    const std::string in = fixture("lwpolyline_arc_run.dxf");
    const std::string out = (folder / "out.dxf").string();
    struct Case {
        std::vector<std::string> arguments;
        const char* typed;
    };
    const Case refused[] = {{{"convert1", in, out, "0.000004"}, "0.000004"},
                            {{"convert2", in, out, "0.00000001"}, "0.00000001"},
                            {{"convert3", in, out, "1e-9"}, "1e-9"},
                            {{"convert1", "-o", (folder / "batch").string(), in, "0.000004"}, "0.000004"}};
    for (const Case& c : refused) {
        const CommandLineRun run = runCommandLine(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2) << c.typed;
        EXPECT_NE(run.err.find(std::string("the tolerance ") + c.typed + " becomes 0"), std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.typed;
    }
    EXPECT_EQ(runCommandLine({"convert1", in, out, "0", "-q"}, folder.path()).exitCode, 0);
    EXPECT_EQ(runCommandLine({"convert1", in, out, "0.000006", "-q"}, folder.path()).exitCode, 0);
}

TEST(CommandLine, helpAndVersionGoToTheOutputAndExitWithZero) {
    TemporaryFolder folder;
    const CommandLineRun help = runCommandLine({"--help"}, folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("convert1 IN OUT"), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
    EXPECT_NE(help.out.find("--exact"), std::string::npos);
    EXPECT_NE(help.out.find("--svg FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const CommandLineRun version = runCommandLine({"--version"}, folder.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("ostrelo ") + OSTRELO_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, argumentsWithoutAConversionPrintTheUsageAsAnErrorAndExitWithTwo) {
    TemporaryFolder folder;
    const CommandLineRun run = runCommandLine({"convert1", "a.dxf"}, folder.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, ostrelo::usageText());
}

// The seconds, which vary, as "#".
std::string withoutSeconds(std::string text) {
    return std::regex_replace(text, std::regex("[0-9]+[.,][0-9] s"), "# s");
}

TEST(CommandLine, convertsAndSaysWhatItDidInOneLine) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    const CommandLineRun run = runCommandLine(
        {"convert1", fixture("lwpolyline_arc_run_inches.dxf").string(), out.string(), "0.1", "100", "100"},
        folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(withoutSeconds(run.out),
              "Conversion finished: 1 polylines, 1 arcs, 5 → 2 vertices (40%), # s, tolerance 0.1 inches\n");
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(out).find("42\r\n"), std::string::npos);
}

// A reader that went away (`ostrelo convert1 a.dxf - | head`) fails the conversion with exit code 1
// and the reason; it does not end the program by SIGPIPE (141), which here would end the tests.
TEST(CommandLine, aPipeWithoutItsReaderFailsWithTheReasonAndExitCodeOne) {
    TemporaryFolder folder;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::string output = "/proc/self/fd/" + std::to_string(ends[1]);
    const CommandLineRun run =
        runCommandLine({"convert1", fixture("lwpolyline_arc_run.dxf").string(), output}, folder.path());
    close(ends[1]);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "The following DXF file could not be created: " + output +
                  " (the pipe has no reader any more)\n");
    EXPECT_EQ(run.out, "");
}

// An input that cannot be opened is reported with the reason, in the language stored in the options, in
// a single run and in a batch.
TEST(CommandLine, anInputThatCannotBeOpenedIsReportedWithItsReasonInTheChosenLanguage) {
    struct Case {
        int language;
        std::string message;
        std::string missing;
        std::string underAFile;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0, "Folgende DXF Datei konnte nicht geöffnet werden: ", "die Datei existiert nicht", "ein Teil des Pfades ist kein Ordner"},
        {1, "The following DXF file could not be opened: ",      "the file does not exist",   "a part of the path is not a folder"},
        {2, "Impossible d'ouvrir le fichier DXF suivant\u00A0: ",     "le fichier n'existe pas",   "une partie du chemin n'est pas un dossier"},
        {6, "Não foi possível abrir o seguinte arquivo DXF: ",    "o arquivo não existe",      "uma parte do caminho não é uma pasta"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        TemporaryFolder folder;
        {
            const ostrelo::testing::EnvironmentSetting config("XDG_CONFIG_HOME", folder.path().string());
            ASSERT_TRUE(ostrelo::SaveOptions(c.language, ostrelo::programFolder()));
        }
        ostrelo::testing::writeFile(folder / "plain.txt", "not a folder");
        const std::string missing = (folder / "missing.dxf").string();
        const std::string underAFile = (folder / "plain.txt" / "part.dxf").string();
        const CommandLineRun single =
            runCommandLine({"convert1", missing, (folder / "out.dxf").string()}, folder.path());
        EXPECT_EQ(single.exitCode, 1);
        EXPECT_EQ(single.err, c.message + missing + " (" + c.missing + ")\n");
        const CommandLineRun nested =
            runCommandLine({"convert3", underAFile, (folder / "out.dxf").string()}, folder.path());
        EXPECT_EQ(nested.err, c.message + underAFile + " (" + c.underAFile + ")\n");
        const CommandLineRun batch =
            runCommandLine({"convert2", "-o", (folder / "out").string(), missing}, folder.path());
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_NE(batch.err.find(c.message + missing + " (" + c.missing + ")\n"), std::string::npos)
            << batch.err;
    }
}

struct QuietCase {
    const char* name;
    std::vector<std::string> arguments; // IN and OUT stand for the files
};

class QuietTest : public ::testing::TestWithParam<QuietCase> {};

// -q and --quiet keep the summary back wherever they stand, but for the file names; the conversion is
// the same.
TEST_P(QuietTest, convertsWithoutSayingSo) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "IN")
            argument = fixture("lines_two_joined_lwpolyline.dxf").string();
        if (argument == "OUT")
            argument = out.string();
    }
    EXPECT_TRUE(ostrelo::wantsCommandLineOnly(arguments));
    const CommandLineRun run = runCommandLine(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(out), readFile(fixture("lines_two_joined_lwpolyline.expected.dxf")));
}

// clang-format off
const QuietCase quietCases[] = {
    {"shortFirst",        {"-q", "convert2", "IN", "OUT"}},
    {"longLast",          {"convert2", "IN", "OUT", "--quiet"}},
    {"afterTheTolerance", {"convert2", "IN", "OUT", "0.01", "-q"}},
    {"betweenTheFiles",   {"convert2", "IN", "-q", "OUT"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Options, QuietTest, ::testing::ValuesIn(quietCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Options stand anywhere before "--"; a file named like the quiet option goes after it.
TEST(CommandLine, aFileNamedLikeTheQuietOptionGoesAfterTheEndOfOptions) {
    std::vector<std::string> arguments{"-q", "convert1", "--quiet", "in.dxf", "--", "-q", "--quiet"};
    EXPECT_TRUE(ostrelo::takeQuietOption(arguments));
    EXPECT_EQ(arguments, (std::vector<std::string>{"convert1", "in.dxf", "--", "-q", "--quiet"}));
    std::vector<std::string> named{"convert1", "--", "-q", "out.dxf"};
    EXPECT_FALSE(ostrelo::takeQuietOption(named));
    EXPECT_EQ(named, (std::vector<std::string>{"convert1", "--", "-q", "out.dxf"}));
}

// The process's standard output, sent to a file while this lives: "-" writes the drawing there, not
// to the stream RunCommandLine is given.
class CapturedStandardOutput {
  public:
    explicit CapturedStandardOutput(const std::filesystem::path& file) {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(target, STDOUT_FILENO);
        close(target);
    }
    ~CapturedStandardOutput() {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    CapturedStandardOutput(const CapturedStandardOutput&) = delete;
    CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

  private:
    int m_saved = -1;
};

// When the drawing goes to standard output, the summary goes to the error stream; -q keeps it back.
TEST(CommandLine, summaryKeepsOutOfADrawingOnStandardOutput) {
    TemporaryFolder folder;
    const std::string input = fixture("polylines_chain_abc.dxf").string();
    CommandLineRun run{};
    CommandLineRun quiet{};
    {
        CapturedStandardOutput captured(folder / "drawing.dxf");
        run = runCommandLine({"convert3", input, "-"}, folder.path());
        quiet = runCommandLine({"convert3", input, "-", "-q"}, folder.path());
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(withoutSeconds(run.err),
              "Conversion finished: 3 polylines, 2 of them appended to others, # s\n");
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const std::string drawing = readFile(fixture("polylines_chain_abc.expected.dxf"));
    EXPECT_EQ(readFile(folder / "drawing.dxf"), drawing + drawing);
}

// On a terminal a conversion shows message 7 and how far it is, on one line written over and cleared
// before the summary; anywhere else the error stream stays clean.
TEST(CommandLine, showsProgressOnlyOnATerminal) {
    TemporaryFolder folder;
    const std::vector<std::string> arguments{
        "convert1", fixture("lwpolyline_arc_run.dxf").string(), (folder / "out.dxf").string()};
    const CommandLineRun shown =
        runCommandLine(arguments, folder.path(), {true, std::chrono::milliseconds(0)});
    EXPECT_EQ(shown.exitCode, 0);
    ASSERT_EQ(shown.err.rfind("\rStarting the conversion... Please wait... ", 0), 0u) << shown.err;
    EXPECT_NE(shown.err.find("0%"), std::string::npos) << shown.err;
    const std::size_t lastLine = shown.err.rfind('\r', shown.err.size() - 2);
    EXPECT_EQ(shown.err.substr(lastLine), "\r" + std::string(shown.err.size() - lastLine - 2, ' ') + "\r");
    EXPECT_NE(shown.out.find("Conversion finished: "), std::string::npos);

    const CommandLineRun elsewhere =
        runCommandLine(arguments, folder.path(), {false, std::chrono::milliseconds(0)});
    EXPECT_EQ(elsewhere.err, "");
    const CommandLineRun quick = runCommandLine(arguments, folder.path(), {true, std::chrono::hours(1)});
    EXPECT_EQ(quick.err, "");
}

TEST(CommandLine, failureNamesTheFileOnTheErrorStreamAndExitsNonZero) {
    TemporaryFolder folder;
    const auto missing = folder / "missing.dxf";
    const auto out = folder / "out.dxf";
    const CommandLineRun run = runCommandLine({"convert1", missing.string(), out.string()}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(missing.string()), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("display"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CommandLine, refusesToWriteOverItsInput) {
    TemporaryFolder folder;
    const auto in = folder / "in.dxf";
    std::filesystem::copy_file(fixture("lwpolyline_arc_run.dxf"), in);
    const std::string before = readFile(in);
    const CommandLineRun run = runCommandLine({"convert1", in.string(), in.string()}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(in.string()), std::string::npos) << run.err;
    EXPECT_EQ(readFile(in), before);
}

// 35 segments every 10 degrees from -170 to 170: the sampling test writes three arcs and a segment,
// the exact test one arc of 340 degrees.
TEST(CommandLine, exactOptionChoosesTheExactTest) {
    TemporaryFolder folder;
    const auto sampled = folder / "sampled.dxf";
    const auto exact = folder / "exact.dxf";
    const std::string in = fixture("circle_every_10_degrees.dxf").string();
    ASSERT_EQ(runCommandLine({"convert1", in, sampled.string(), "0.1"}, folder.path()).exitCode, 0);
    const CommandLineRun run =
        runCommandLine({"convert1", in, exact.string(), "0.1", "--exact"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto vertexCount = [](const std::string& text) {
        const std::size_t at = text.find("\n 90\r\n");
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + 6));
    };
    EXPECT_EQ(vertexCount(readFile(sampled)), 5);
    EXPECT_EQ(vertexCount(readFile(exact)), 2);
}

struct SvgRunCase {
    const char* name;
    std::vector<std::string> arguments; // IN, OUT and SVG stand for the files, MISSING for one in no folder
    int exitCode;
    bool outputWritten;
    bool pictureWritten;
    const char* error; // a piece of what the error stream says; empty: nothing
};

class SvgCommandLineTest : public ::testing::TestWithParam<SvgRunCase> {};

// The picture comes after the drawing: written where --svg says, or reported with the drawing left as
// written; a picture in place of the input or the output, or for a conversion without arcs, is refused.
TEST_P(SvgCommandLineTest, writesThePictureOrSaysWhyNot) {
    const SvgRunCase& c = GetParam();
    TemporaryFolder folder;
    const auto in = folder / "in.dxf";
    std::filesystem::copy_file(fixture("picture_arc_and_kept_polylines.dxf"), in);
    const std::string input = readFile(in);
    const auto out = folder / "out.dxf";
    const auto svg = folder / "picture.svg";
    const auto missing = folder / "no folder" / "picture.svg";
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
        if (argument == "IN")
            argument = in.string();
        else if (argument == "OUT")
            argument = out.string();
        else if (argument == "SVG")
            argument = svg.string();
        else if (argument == "--svg=SVG")
            argument = "--svg=" + svg.string();
        else if (argument == "MISSING")
            argument = missing.string();
    }
    const CommandLineRun run = runCommandLine(arguments, folder.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(std::filesystem::exists(out), c.outputWritten);
    EXPECT_EQ(std::filesystem::exists(svg) && readFile(svg).starts_with("<?xml"), c.pictureWritten);
    EXPECT_EQ(readFile(in), input);
    if (*c.error == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    if (c.exitCode == 0) {
        // The exact test tells its straight runs between the arcs and the vertices.
        EXPECT_NE(run.out.find("Conversion finished: 3 polylines, 1 arcs, "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("15 → 7 vertices"), std::string::npos) << run.out;
    }
}

// clang-format off
const SvgRunCase svgRunCases[] = {
    {"beforeTheName",     {"--svg", "SVG", "convert1", "IN", "OUT"},                0, true,  true,  ""},
    {"joinedAfterNumbers",{"convert1", "IN", "OUT", "0.1", "--svg=SVG"},            0, true,  true,  ""},
    {"withExact",         {"convert1", "IN", "OUT", "--exact", "--svg", "SVG"},     0, true,  true,  ""},
    {"intoAMissingFolder",{"convert1", "IN", "OUT", "--svg", "MISSING"},            1, true,  false, "no folder/picture.svg"},
    {"sameAsTheOutput",   {"convert1", "IN", "OUT", "--svg", "OUT"},                1, false, false, "out.dxf"},
    {"sameAsTheInput",    {"--svg", "IN", "convert1", "IN", "OUT"},                 1, false, false, "in.dxf"},
    {"forTheJoining",     {"convert3", "IN", "OUT", "--svg", "SVG"},                2, false, false, "ostrelo: --svg draws the arcs"},
    {"exactForLines",     {"--exact", "convert2", "IN", "OUT"},                     2, false, false, "ostrelo: --exact chooses the arc test"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, SvgCommandLineTest, ::testing::ValuesIn(svgRunCases), [](const auto& info) {
    return std::string(info.param.name);
});

// The picture on standard output pushes the summary to the error stream.
TEST(CommandLine, pictureOnStandardOutputKeepsTheSummaryOut) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    CommandLineRun run{};
    {
        CapturedStandardOutput captured(folder / "picture.svg");
        run = runCommandLine(
            {"convert1", fixture("picture_arc_and_kept_polylines.dxf").string(), out.string(), "--svg", "-"},
            folder.path());
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Conversion finished"), std::string::npos) << run.err;
    const std::string picture = readFile(folder / "picture.svg");
    EXPECT_TRUE(picture.starts_with("<?xml")) << picture.substr(0, 100);
    EXPECT_TRUE(picture.ends_with("</svg>\n"));
    EXPECT_TRUE(std::filesystem::exists(out));
}

} // namespace

// prepare says what it did in one line and, with -v, where each open end lies, one line each.
TEST(CommandLine, prepareTellsTheOpenEndsWhenVerbose) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    const std::string in = fixture("outline_ends_miss.dxf").string();
    const CommandLineRun run = runCommandLine({"prepare", in, out.string(), "-v"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        withoutSeconds(run.out),
        "Conversion finished: 3 pieces to 1 outlines (0 closed), 0 duplicates removed, 0 junctions, 2 open "
        "ends, # s\nOpen end at x = 0, y = 0\nOpen end at x = 0.02, y = 0\n");
    const CommandLineRun plain = runCommandLine({"prepare", in, out.string()}, folder.path());
    EXPECT_EQ(
        withoutSeconds(plain.out),
        "Conversion finished: 3 pieces to 1 outlines (0 closed), 0 duplicates removed, 0 junctions, 2 open "
        "ends, # s\n");
}

// --svg with prepare draws the outlines and a ring round each open end.
TEST(CommandLine, preparePictureRingsTheOpenEnds) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    const auto picture = folder / "out.svg";
    const CommandLineRun run = runCommandLine(
        {"prepare", fixture("outline_t_junction.dxf").string(), out.string(), "--svg", picture.string()},
        folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string svg = readFile(picture);
    std::size_t rings = 0;
    for (std::size_t at = svg.find("<circle"); at != std::string::npos; at = svg.find("<circle", at + 1))
        ++rings;
    EXPECT_EQ(rings, 3u);
    EXPECT_NE(svg.find("<title>3 pieces to 2 outlines"), std::string::npos);
}
