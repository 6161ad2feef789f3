// The ostrelo program on the command line: exit codes, standard error, files; no display needed.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::TemporaryFolder;

namespace {

struct ProgramRun {
    int exitCode;
    std::string output; // standard output and standard error
};

// Runs ostrelo without a display, with its options in `configHome`.
ProgramRun runOstrelo(const std::string& arguments, const std::filesystem::path& configHome) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                                configHome.string() + "' '" + OSTRELO_EXECUTABLE + "' " + arguments + " 2>&1";
    ProgramRun run{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(CommandLine, helpAndVersionExitWithZero) {
    TemporaryFolder folder;
    ProgramRun help = runOstrelo("--help", folder.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("convert1 IN OUT"), std::string::npos);
    EXPECT_NE(help.output.find("Exit codes"), std::string::npos);
    ProgramRun version = runOstrelo("--version", folder.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.output.find("ostrelo 1."), std::string::npos);
}

TEST(CommandLine, convertsSilentlyWithoutADisplay) {
    TemporaryFolder folder;
    const auto out = folder / "out.dxf";
    ProgramRun run = runOstrelo("convert1 " + quoted(fixture("lwpolyline_arc_run.dxf")) + " " + quoted(out) + " 0.1 100 100",
                         folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(readFile(out).find("42\r\n"), std::string::npos);
}

TEST(CommandLine, failureNamesTheFileAndExitsNonZero) {
    TemporaryFolder folder;
    const auto missing = folder / "missing.dxf";
    const auto out = folder / "out.dxf";
    ProgramRun run = runOstrelo("convert1 " + quoted(missing) + " " + quoted(out), folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(missing.string()), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CommandLine, refusesToWriteOverItsInput) {
    TemporaryFolder folder;
    const auto in = folder / "in.dxf";
    std::filesystem::copy_file(fixture("lwpolyline_arc_run.dxf"), in);
    const std::string before = readFile(in);
    ProgramRun run = runOstrelo("convert1 " + quoted(in) + " " + quoted(in), folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readFile(in), before);
}

} // namespace
