// SPDX-License-Identifier: Apache-2.0
// convert2 and convert3 on the command line: exit codes, the error stream, the end-point tolerance.
#include "CommandLineRun.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>

using ostrelo::testing::CommandLineRun;
using ostrelo::testing::readFile;
using ostrelo::testing::runCommandLine;
using ostrelo::testing::TemporaryFolder;
using ostrelo::testing::writeFile;

namespace {

// Two LINEs, the second starting at (secondStart, 0) where the first ends at (1, 0).
std::string twoLines(const char* secondStart) {
    // The text of secondStart goes in unparsed, so each test fixes the exact digits that the
    // program reads.
    return std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n0\nLINE\n10\n") +
           secondStart + "\n20\n0\n11\n2\n21\n0\n0\nENDSEC\n0\nEOF\n";
}

// Two LWPOLYLINEs of two vertices each: the first ends at (1, 0), the second runs from
// (secondStart, 0) to (2, 0). The gap to bridge is therefore secondStart - 1.
std::string twoPolylines(const char* secondStart) {
    return std::string(
               "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n10\n0\n20\n0\n10\n1\n20\n0\n0\nLWPOLYLINE\n10\n") +
           secondStart + "\n20\n0\n10\n2\n20\n0\n0\nENDSEC\n0\nEOF\n";
}

// Counts both kinds of polyline, because "LWPOLYLINE\r\n" ends in the text searched for. The \r\n
// belongs to the pattern: output with bare \n line ends would count as 0.
int polylinesIn(const std::string& output) {
    int count = 0;
    for (std::size_t at = output.find("POLYLINE\r\n"); at != std::string::npos;
         at = output.find("POLYLINE\r\n", at + 1))
        ++count;
    return count;
}

} // namespace

TEST(JoiningCommands, convert2SaysWhatItChainedOnSuccess) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", twoLines("1"));
    const CommandLineRun run = runCommandLine(
        {"convert2", (folder / "in.dxf").string(), (folder / "out.dxf").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    // rfind with position 0 can only match at the start, so this checks a prefix and leaves the
    // text after the comma open.
    EXPECT_EQ(run.out.rfind("Conversion finished: 2 lines chained into 1 polylines, ", 0), 0u) << run.out;
    // The first line break is also the last character. Empty output would pass here, since npos
    // equals 0 - 1 in std::size_t; the prefix check before it rules that out.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(polylinesIn(readFile(folder / "out.dxf")), 1);
}

TEST(JoiningCommands, convert2ReportsAMissingInputOnceAndWritesNothing) {
    TemporaryFolder folder;
    const auto missing = folder / "missing.dxf";
    const CommandLineRun run =
        runCommandLine({"convert2", missing.string(), (folder / "out.dxf").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(missing.string()), std::string::npos) << run.err;
    // First and last match at the same place mean that the path is named once. The check before it
    // is needed, as both searches give npos when the path is absent.
    EXPECT_EQ(run.err.find(missing.string()), run.err.rfind(missing.string())) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
}

TEST(JoiningCommands, convert3TakesTheToleranceAndIgnoresFurtherNumbers) {
    TemporaryFolder folder;
    // The gap is 0.15: within the tolerance of 0.2 in the first run, beyond the 0.1 of the second.
    writeFile(folder / "in.dxf", twoPolylines("1.15"));
    const CommandLineRun joined = runCommandLine(
        {"convert3", (folder / "in.dxf").string(), (folder / "out.dxf").string(), "0.2", "7"}, folder.path());
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(polylinesIn(readFile(folder / "out.dxf")), 1);
    const CommandLineRun apart = runCommandLine(
        {"convert3", (folder / "in.dxf").string(), (folder / "apart.dxf").string(), "0.1"}, folder.path());
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
    EXPECT_EQ(polylinesIn(readFile(folder / "apart.dxf")), 2);
}

TEST(JoiningCommands, aToleranceWithACommaIsIgnored) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", twoLines("1.4"));
    const CommandLineRun run = runCommandLine(
        {"convert2", (folder / "in.dxf").string(), (folder / "out.dxf").string(), "0,5"}, folder.path());
    // The unreadable number does not fail the run. Taken as 0.5 it would have closed the gap and
    // left one polyline.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(polylinesIn(readFile(folder / "out.dxf")), 2); // 0.4 apart: not joined at 0.01
}

TEST(JoiningCommands, convert3WithoutPolylinesExitsNonZeroWithoutOutput) {
    TemporaryFolder folder;
    // These LINEs meet exactly and convert2 chains them, but convert3 finds no polyline in them to
    // work on.
    writeFile(folder / "in.dxf", twoLines("1"));
    const CommandLineRun run = runCommandLine(
        {"convert3", (folder / "in.dxf").string(), (folder / "out.dxf").string()}, folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dxf"));
}
