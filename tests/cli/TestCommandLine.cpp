// The ostrelo program on the command line: exit codes, standard error, files; no display needed.
#include "RunOstrelo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>

using ostrelo::testing::CommandRun;
using ostrelo::testing::fixture;
using ostrelo::testing::quoted;
using ostrelo::testing::readFile;
using ostrelo::testing::runOstrelo;
using ostrelo::testing::TemporaryFolder;

namespace {

TEST(CommandLine, helpAndVersionExitWithZero) {
    TemporaryFolder folder;
    CommandRun help = runOstrelo("--help", folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("convert1 IN OUT"), std::string::npos);
    EXPECT_NE(help.output.find("Exit codes"), std::string::npos);
    CommandRun version = runOstrelo("--version", folder.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.output.find("ostrelo 1."), std::string::npos);
}

TEST(CommandLine, convertsSilentlyWithoutADisplay) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    CommandRun run = runOstrelo("convert1 " + quoted(fixture("lwpolyline_arc_run.dxf")) + " " + quoted(out) +
                                    " 0.1 100 100",
                                folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(readFile(out).find("42\r\n"), std::string::npos);
}

TEST(CommandLine, failureNamesTheFileAndExitsNonZero) {
    TemporaryFolder folder;
    const auto missing = folder / "missing.dxf";
    const auto out = folder / "out.dxf";
    CommandRun run = runOstrelo("convert1 " + quoted(missing) + " " + quoted(out), folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(missing.string()), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CommandLine, refusesToWriteOverItsInput) {
    TemporaryFolder folder;
    const auto in = folder / "in.dxf";
    std::filesystem::copy_file(fixture("lwpolyline_arc_run.dxf"), in);
    const std::string before = readFile(in);
    CommandRun run = runOstrelo("convert1 " + quoted(in) + " " + quoted(in), folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readFile(in), before);
}

} // namespace
