// The command line, run in the test's process: which arguments it takes, exit codes, the two streams, files.
#include "CommandLineRun.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>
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
    {"help",              {"--help"},                         true},
    {"version",           {"--version"},                      true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Arguments,
                         CommandLineOnlyTest,
                         ::testing::ValuesIn(onlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, helpAndVersionGoToTheOutputAndExitWithZero) {
    TemporaryFolder folder;
    const CommandLineRun help = runCommandLine({"--help"}, folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("convert1 IN OUT"), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
    EXPECT_NE(help.out.find("--exact"), std::string::npos);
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

TEST(CommandLine, convertsSilently) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    const CommandLineRun run = runCommandLine(
        {"convert1", fixture("lwpolyline_arc_run.dxf").string(), out.string(), "0.1", "100", "100"},
        folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(out).find("42\r\n"), std::string::npos);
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

} // namespace
