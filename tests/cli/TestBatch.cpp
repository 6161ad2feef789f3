// SPDX-License-Identifier: Apache-2.0
// The batch form of the command line, run in the test's process: which files it finds and what it names
// their outputs, skipping up-to-date outputs, failures in the middle, exit codes, and outputs that are
// byte for byte those of single runs.
#include "BatchArguments.h"
#include "CommandLineRun.h"
#include "TestFiles.h"
#include "runner/Batch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using ostrelo::testing::CommandLineRun;
using ostrelo::testing::fixture;
using ostrelo::testing::readFile;
using ostrelo::testing::runCommandLine;
using ostrelo::testing::TemporaryFolder;
using ostrelo::testing::writeFile;

namespace fs = std::filesystem;

namespace {

// Drawings each conversion finds something in.
const char* const arcDrawing = "lwpolyline_arc_run.dxf";
const char* const lineDrawing = "lines_two_joined_lwpolyline.dxf";
const char* const joinDrawing = "polylines_chain_abc.dxf";
const char* const outlineDrawing = "outline_rectangle_twice.dxf";

void copyFixture(const char* name, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
}

// The files below `folder` by their paths relative to it, the stamp file left out.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ostrelo::batchStampName)
            names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

// Arguments with IN standing for the input folder and OUT for the output folder.
std::vector<std::string> placed(std::vector<std::string> arguments, const fs::path& in, const fs::path& out) {
    for (std::string& argument : arguments) {
        if (argument.starts_with("IN"))
            argument = (in.string() + argument.substr(2));
        else if (argument.starts_with("OUT"))
            argument = out.string() + argument.substr(3);
        else if (argument.starts_with("--output-dir=OUT"))
            argument = "--output-dir=" + out.string();
    }
    return arguments;
}

struct FormCase {
    const char* name;
    std::vector<std::string> arguments;
    std::set<std::string> outputs;
};

class BatchFormTest : public ::testing::TestWithParam<FormCase> {};

// A folder holds part.dxf, PLATE.DXF, notes.txt, sub/deep.dxf and -dash.dxf.
TEST_P(BatchFormTest, findsTheFilesAndNamesTheirOutputs) {
    TemporaryFolder folder;
    const fs::path in = folder / "parts";
    copyFixture(arcDrawing, in / "part.dxf");
    copyFixture(arcDrawing, in / "PLATE.DXF");
    copyFixture(arcDrawing, in / "sub" / "deep.dxf");
    copyFixture(arcDrawing, in / "-dash.dxf");
    writeFile(in / "notes.txt", "not a drawing\n");
    const CommandLineRun run =
        runCommandLine(placed(GetParam().arguments, in, folder / "out"), folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesBelow(folder / "out"), GetParam().outputs);
    for (const std::string& output : GetParam().outputs)
        EXPECT_EQ(readFile(folder / "out" / output), readFile(fixture("lwpolyline_arc_run.expected.dxf")))
            << output;
}

// clang-format off
const FormCase formCases[] = {
    {"folder",            {"convert1", "-o", "OUT", "IN"},
                          {"-dash-arcs.dxf", "PLATE-arcs.dxf", "part-arcs.dxf"}},
    {"foldersWithSlashes", {"convert1", "-o", "OUT/", "IN/"},
                          {"-dash-arcs.dxf", "PLATE-arcs.dxf", "part-arcs.dxf"}},
    {"folderRecursive",   {"convert1", "-r", "-o", "OUT", "IN"},
                          {"-dash-arcs.dxf", "PLATE-arcs.dxf", "part-arcs.dxf", "sub/deep-arcs.dxf"}},
    {"longOptions",       {"--output-dir=OUT", "convert1", "--recursive", "IN/sub"},
                          {"deep-arcs.dxf"}},
    {"fileAndFolder",     {"convert1", "-o", "OUT", "IN/sub/deep.dxf", "IN", "0.1"},
                          {"-dash-arcs.dxf", "PLATE-arcs.dxf", "deep-arcs.dxf", "part-arcs.dxf"}},
    {"ownSuffix",         {"convert1", "--suffix=.done", "-o", "OUT", "IN/part.dxf"},
                          {"part.done.dxf"}},
    {"dashEndsOptions",   {"convert1", "-o", "OUT", "--", "IN/-dash.dxf"},
                          {"-dash-arcs.dxf"}},
    {"outputInsideInput", {"convert1", "-r", "-o", "IN/out", "IN/sub"},
                          {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Forms, BatchFormTest, ::testing::ValuesIn(formCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Each conversion's outputs are named for it; the files of the two-file form are the same bytes.
TEST(Batch, namesEachConversionsOutputsForIt) {
    const struct {
        const char* conversion;
        const char* drawing;
        const char* output;
    } conversions[] = {{"convert1", arcDrawing, "a-arcs.dxf"},
                       {"convert2", lineDrawing, "a-polylines.dxf"},
                       {"convert3", joinDrawing, "a-joined.dxf"},
                       {"prepare", outlineDrawing, "a-prepared.dxf"}};
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.conversion);
        TemporaryFolder folder;
        copyFixture(c.drawing, folder / "in" / "a.dxf");
        const CommandLineRun batch = runCommandLine(
            {c.conversion, "-o", (folder / "out").string(), (folder / "in").string()}, folder.path());
        EXPECT_EQ(batch.exitCode, 0) << batch.err;
        const CommandLineRun single = runCommandLine(
            {c.conversion, (folder / "in" / "a.dxf").string(), (folder / "single.dxf").string()},
            folder.path());
        EXPECT_EQ(single.exitCode, 0) << single.err;
        EXPECT_EQ(readFile(folder / "out" / c.output), readFile(folder / "single.dxf"));
    }
}

// An output newer than its input, made with the same settings, is left alone; a newer input, other
// settings or --force convert it again.
TEST(Batch, skipsUpToDateOutputsUnlessForced) {
    TemporaryFolder folder;
    const fs::path in = folder / "in";
    const fs::path out = folder / "out";
    copyFixture(arcDrawing, in / "a.dxf");
    copyFixture(arcDrawing, in / "b.dxf");
    auto batch = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments{"convert1", "-q", "-o", out.string(), in.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCommandLine(arguments, folder.path());
    };
    auto written = [&](const char* name) { return fs::last_write_time(out / name); };
    ASSERT_EQ(batch({}).exitCode, 0);
    const auto firstA = written("a-arcs.dxf");
    const auto firstB = written("b-arcs.dxf");

    const CommandLineRun again = batch({"--report=-"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3); // two files, the summary
    EXPECT_NE(again.out.find("\"status\":\"skipped\""), std::string::npos);
    EXPECT_EQ(again.out.find("\"status\":\"converted\""), std::string::npos);
    EXPECT_EQ(written("a-arcs.dxf"), firstA);

    // An input changed after its output was made.
    fs::last_write_time(in / "b.dxf", firstB + std::chrono::seconds(5));
    ASSERT_EQ(batch({}).exitCode, 0);
    EXPECT_EQ(written("a-arcs.dxf"), firstA);
    EXPECT_NE(written("b-arcs.dxf"), firstB);
    const auto secondB = written("b-arcs.dxf");

    // Other settings.
    ASSERT_EQ(batch({"0.05"}).exitCode, 0);
    EXPECT_NE(written("a-arcs.dxf"), firstA);
    const auto thirdA = written("a-arcs.dxf");
    ASSERT_EQ(batch({"0.05"}).exitCode, 0);
    EXPECT_EQ(written("a-arcs.dxf"), thirdA);

    // --force.
    ASSERT_EQ(batch({"0.05", "--force"}).exitCode, 0);
    EXPECT_NE(written("a-arcs.dxf"), thirdA);
    EXPECT_NE(written("b-arcs.dxf"), secondB);

    // An output that is gone is made again.
    fs::remove(out / "a-arcs.dxf");
    ASSERT_EQ(batch({"0.05"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(out / "a-arcs.dxf"));
}

// A damaged file, files that are no DXF, an output folder that cannot be made and a missing input each
// fail on their own; the files around them convert, and the batch ends with exit code 1.
TEST(Batch, failuresInTheMiddleDoNotStopTheOthers) {
    TemporaryFolder folder;
    const fs::path in = folder / "in";
    const fs::path out = folder / "out";
    copyFixture(arcDrawing, in / "a.dxf");
    writeFile(in / "damaged.dxf", std::string("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n\0\x01\x02\xff", 30));
    writeFile(in / "picture.dxf", "\x89PNG\r\n\x1a\nnot a drawing");
    copyFixture(arcDrawing, in / "blocked" / "c.dxf");
    copyFixture(arcDrawing, in / "z.dxf");
    writeFile(folder / "readme.txt", "plain text\n");
    // The output folder for blocked/ cannot be made: a file stands where it would be.
    fs::create_directories(out);
    writeFile(out / "blocked", "");
    const CommandLineRun run = runCommandLine({"convert1",
                                               "-r",
                                               "-o",
                                               out.string(),
                                               in.string(),
                                               (folder / "readme.txt").string(),
                                               (folder / "missing.dxf").string()},
                                              folder.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"a-arcs.dxf", "blocked", "z-arcs.dxf"}));
    const std::string notDxf = "This file is not a readable text DXF file: ";
    // The damaged file reads as a drawing without polylines, as it does in a single run.
    EXPECT_NE(
        run.err.find("No polylines: No polyline could be found. If the drawing still consists of single "
                     "lines, please convert the lines to polylines first. " +
                     (in / "damaged.dxf").string()),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(notDxf + (in / "picture.dxf").string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(notDxf + (folder / "readme.txt").string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("The following DXF file could not be created: " +
                           (out / "blocked" / "c-arcs.dxf").string()),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("The following DXF file could not be opened: " + (folder / "missing.dxf").string()),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Batch finished: 2 converted, 1 nothing found, 4 failed, 0 skipped"),
              std::string::npos)
        << run.out;
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments; // IN: a folder with a drawing for convert1; OUT: the output folder
    int exitCode;
};

class BatchExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(BatchExitTest, exitsWithTheCodeOfTheWorstFile) {
    TemporaryFolder folder;
    copyFixture(arcDrawing, folder / "in" / "a.dxf");
    copyFixture(lineDrawing, folder / "lines" / "l.dxf");
    writeFile(folder / "file", "");
    fs::create_directories(folder / "empty");
    const CommandLineRun run =
        runCommandLine(placed(GetParam().arguments, folder / "in", folder / "out"), folder.path());
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    if (GetParam().exitCode == 2) {
        EXPECT_NE(run.err.find("Usage:"), std::string::npos);
    }
}

// clang-format off
const ExitCase exitCases[] = {
    {"allConverted",       {"convert1", "-o", "OUT", "IN"},                          0},
    {"emptyFolder",        {"convert1", "-o", "OUT", "IN/../empty"},                  0},
    {"nothingFound",       {"convert1", "-o", "OUT", "IN", "IN/../lines"},            1},
    {"oneFailed",          {"convert1", "-o", "OUT", "IN", "IN/../file"},             1},
    {"noInputs",           {"convert1", "-o", "OUT"},                                 2},
    {"noOutputFolder",     {"convert1", "IN", "-o"},                                  2},
    {"outputFolderIsFile", {"convert1", "-o", "IN/../file", "IN"},                    2},
    {"unknownOption",      {"convert1", "-o", "OUT", "--fast", "IN"},                 2},
    {"exactWithLines",     {"convert2", "--exact", "-o", "OUT", "IN"},                2},
    {"picture",            {"convert1", "--svg=p.svg", "-o", "OUT", "IN"},            2},
    {"standardInput",      {"convert1", "-o", "OUT", "-"},                            2},
    {"reportFormat",       {"convert1", "--report-format=xml", "-o", "OUT", "IN"},    2},
    {"jobs",               {"convert1", "--jobs=0", "-o", "OUT", "IN"},               2},
    {"entityForms",        {"convert1", "-o", "OUT", "--arcs-as=entities", "--circles", "IN"}, 0},
    {"entityFormsForLines",{"convert2", "--circles", "-o", "OUT", "IN"},              2},
    {"curves",             {"convert1", "-o", "OUT", "--curves", "--smooth", "--corner=20", "IN"}, 0},
    {"curvesForLines",     {"convert2", "--curves", "-o", "OUT", "IN"},               2},
    {"smoothForJoining",   {"convert3", "--smooth", "-o", "OUT", "IN"},               2},
    {"smoothCircles",      {"convert1", "--smooth", "--circles", "-o", "OUT", "IN"},  2},
    {"smoothEntities",     {"convert1", "--smooth", "--arcs-as=entities", "-o", "OUT", "IN"}, 2},
    {"smoothCurvesForms",  {"convert1", "--curves", "--smooth", "--circles", "--arcs-as=entities", "-o", "OUT", "IN"}, 0},
    {"cornerTooLarge",     {"convert1", "--corner=200", "-o", "OUT", "IN"},           2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Codes, BatchExitTest, ::testing::ValuesIn(exitCases), [](const auto& info) {
    return std::string(info.param.name);
});

// The forms for readers without bulges are settings of their own: the stamp that decides what a batch
// skips names them, and only them, so that outputs made without them keep their stamps.
TEST(Batch, entityFormsGoIntoTheSettingsAndTheStamp) {
    TemporaryFolder folder;
    std::string problem;
    const auto command = ostrelo::parseBatchCommand(
        {"--arcs-as=entities", "convert1", "-o", (folder / "out").string(), "a.dxf", "--circles"}, problem);
    ASSERT_TRUE(command.has_value()) << problem;
    const ostrelo::ConversionSettings& settings = command->request.settings;
    EXPECT_EQ(settings.arcsAs, ostrelo::ArcOutput::Entities);
    EXPECT_TRUE(settings.circles);
    const std::string key = ostrelo::batchSettingsKey(ostrelo::ConversionKind::Arcs, settings);
    EXPECT_NE(key.find(" arcs-as=entities circles"), std::string::npos) << key;
    EXPECT_EQ(ostrelo::batchSettingsKey(ostrelo::ConversionKind::Arcs, ostrelo::ConversionSettings{})
                  .find("arcs-as"),
              std::string::npos);
}

// The curves and the tangent-continuous arcs are settings of their own, as in the two-file form: each
// choice gives its own stamp, the corner angle only where the arcs are smooth, and the default names none.
TEST(Batch, curveOptionsGoIntoTheSettingsAndTheStamp) {
    const struct {
        std::vector<std::string> options;
        bool curves;
        bool smooth;
        double corner;
    } cases[] = {
        {{}, false, false, 10},
        {{"--curves"}, true, false, 10},
        {{"--smooth"}, false, true, 10},
        {{"--curves", "--smooth"}, true, true, 10},
        {{"--smooth", "--curves", "--corner=25"}, true, true, 25},
        {{"--corner=2.5", "--smooth"}, false, true, 2.5},
        {{"--corner=2.500001", "--smooth"}, false, true, 2.500001},
    };
    std::set<std::string> keys;
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"convert1", "-o", "out", "a.dxf"};
        arguments.insert(arguments.begin() + 1, c.options.begin(), c.options.end());
        std::string problem;
        const auto command = ostrelo::parseBatchCommand(arguments, problem);
        ASSERT_TRUE(command.has_value()) << problem;
        const ostrelo::ConversionSettings& settings = command->request.settings;
        EXPECT_EQ(settings.curves, c.curves);
        EXPECT_EQ(settings.smoothArcs, c.smooth);
        EXPECT_EQ(settings.cornerDegrees, c.corner);
        const std::string key = ostrelo::batchSettingsKey(ostrelo::ConversionKind::Arcs, settings);
        EXPECT_TRUE(keys.insert(key).second) << key;
    }
    const std::string plain =
        ostrelo::batchSettingsKey(ostrelo::ConversionKind::Arcs, ostrelo::ConversionSettings{});
    EXPECT_EQ(plain.find("curves"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("smooth"), std::string::npos) << plain;
    // Without smooth arcs the corner does nothing, and changes no stamp.
    ostrelo::ConversionSettings corner;
    corner.cornerDegrees = 40;
    EXPECT_EQ(ostrelo::batchSettingsKey(ostrelo::ConversionKind::Arcs, corner), plain);
}

// A file converted with other curve settings is converted again; with the same ones it is skipped.
TEST(Batch, convertsAgainWithOtherCurveSettings) {
    TemporaryFolder folder;
    const fs::path in = folder / "in";
    const fs::path out = folder / "out";
    copyFixture("curve_spline_s_corner.dxf", in / "s.dxf");
    auto batch = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments{"convert1", "-q", "-o", out.string(), in.string(), "--report=-"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const CommandLineRun run = runCommandLine(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out.find("\"status\":\"skipped\"") != std::string::npos ? "skipped" : "converted";
    };
    const std::vector<std::string> steps[] = {{"--curves"},
                                              {"--curves"},
                                              {"--curves", "--smooth"},
                                              {"--curves", "--smooth"},
                                              {"--curves", "--smooth", "--corner=30"},
                                              {"--curves", "--smooth", "--corner=30"},
                                              {"--curves"}};
    const char* const expected[] = {
        "converted", "skipped", "converted", "skipped", "converted", "skipped", "converted"};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(batch(steps[i]), expected[i]);
    }
    // What the last batch left is the two-file form's output with --curves.
    const CommandLineRun single = runCommandLine(
        {"convert1", (in / "s.dxf").string(), (folder / "single.dxf").string(), "-q", "--curves"},
        folder.path());
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(readFile(out / "s-arcs.dxf"), readFile(folder / "single.dxf"));
}

// The numbers after the inputs set the settings as the two-file form's do; a file named like a number
// stays an input.
TEST(Batch, numbersAfterTheInputsAreTheSettings) {
    TemporaryFolder folder;
    writeFile(folder / "7", "");
    std::string problem;
    const auto command = ostrelo::parseBatchCommand(
        {"convert1", "-o", (folder / "out").string(), "a.dxf", (folder / "7").string(), "0.05", "50"},
        problem);
    ASSERT_TRUE(command.has_value()) << problem;
    EXPECT_EQ(command->request.inputs.size(), 2u);
    EXPECT_EQ(command->request.settings.AbweichEd, 0.05);
    EXPECT_EQ(command->request.settings.TestEd, 50);
    EXPECT_EQ(command->request.settings.Test2Ed, 100);
    const auto joining = ostrelo::parseBatchCommand(
        {"convert3", "-o", (folder / "out").string(), "a.dxf", "0.2", "7"}, problem);
    ASSERT_TRUE(joining.has_value()) << problem;
    EXPECT_EQ(joining->request.inputs.size(), 1u);
    EXPECT_EQ(joining->request.settings.AbweichLinEd, 0.2);
    // prepare takes two, AbweichEd and AbweichLinEd, and its own options, as its two-file form does.
    const auto outlines = ostrelo::parseBatchCommand(
        {"prepare", "--sampling", "--no-close", "-o", (folder / "out").string(), "a.dxf", "7", "0.05", "0.2"},
        problem);
    ASSERT_TRUE(outlines.has_value()) << problem;
    EXPECT_EQ(outlines->request.kind, ostrelo::ConversionKind::Outlines);
    EXPECT_EQ(outlines->request.inputs.size(), 2u);
    EXPECT_EQ(outlines->request.settings.AbweichEd, 0.05);
    EXPECT_EQ(outlines->request.settings.AbweichLinEd, 0.2);
    EXPECT_FALSE(outlines->request.settings.exactArcs);
    EXPECT_FALSE(outlines->request.settings.closeOutlines);
    EXPECT_TRUE(outlines->request.settings.removeDuplicates);
    EXPECT_TRUE(outlines->request.settings.fitArcs);
}

// prepare's options belong to prepare, and the output forms to the conversions that fit arcs.
TEST(Batch, refusesOptionsThatDoNothing) {
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"convert1", "--no-fit", "-o", "out", "a.dxf"}, "--no-fit is an option of prepare"},
        {{"convert3", "--sampling", "-o", "out", "a.dxf"}, "--sampling is an option of prepare"},
        {{"prepare", "--exact", "--sampling", "-o", "out", "a.dxf"}, "two different arc tests"},
        {{"convert2", "--circles", "-o", "out", "a.dxf"}, "makes none"},
        {{"convert2", "--curves", "-o", "out", "a.dxf"}, "--curves, --smooth and --corner shape the arcs"},
        {{"convert3", "--smooth", "-o", "out", "a.dxf"}, "convert3 makes none"},
        {{"prepare", "--corner=20", "-o", "out", "a.dxf"}, "prepare makes none"},
        {{"convert1", "--smooth", "--circles", "-o", "out", "a.dxf"}, "--smooth writes polylines"},
        {{"convert1", "--arcs-as=entities", "--smooth", "-o", "out", "a.dxf"}, "--smooth writes polylines"},
        {{"convert1", "--corner=181", "-o", "out", "a.dxf"}, "--corner=DEG needs an angle"},
        {{"convert1", "--corner=", "-o", "out", "a.dxf"}, "--corner=DEG needs an angle"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(ostrelo::parseBatchCommand(c.arguments, problem).has_value()) << c.problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// Runs each conversion (its name, then its options and numbers) as a batch over `inputs` on one thread
// and on many, and expects every output to be the bytes of a single run of its drawing; where a single
// run finds nothing, the batch writes nothing.
void expectSingleRunOutputs(const std::vector<std::vector<std::string>>& conversions,
                            const fs::path& inputs) {
    TemporaryFolder folder;
    int conversionNumber = 0;
    for (const std::vector<std::string>& conversion : conversions) {
        const fs::path base = folder / std::to_string(conversionNumber++);
        const std::string suffix = conversion[0] == "convert1"   ? "-arcs.dxf"
                                   : conversion[0] == "convert2" ? "-polylines.dxf"
                                   : conversion[0] == "convert3" ? "-joined.dxf"
                                                                 : "-prepared.dxf";
        for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
            std::vector<std::string> arguments = conversion;
            arguments.insert(arguments.begin() + 1,
                             {"-q", jobs, "-o", (base / jobs).string(), inputs.string()});
            runCommandLine(arguments, folder.path());
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(inputs)) {
            if (entry.path().extension() != ".dxf")
                continue;
            std::string trace;
            for (const std::string& part : conversion)
                trace += part + ' ';
            SCOPED_TRACE(trace + entry.path().filename().string());
            const fs::path single = base / "single.dxf";
            std::vector<std::string> arguments{conversion[0], entry.path().string(), single.string(), "-q"};
            arguments.insert(arguments.end(), conversion.begin() + 1, conversion.end());
            fs::remove(single);
            const CommandLineRun run = runCommandLine(arguments, folder.path());
            const std::string name = entry.path().stem().string() + suffix;
            for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
                ASSERT_EQ(fs::exists(base / jobs / name), run.exitCode == 0) << jobs;
                if (run.exitCode == 0) {
                    EXPECT_EQ(readFile(base / jobs / name), readFile(single)) << jobs;
                }
            }
        }
    }
}

// Every drawing of the corpus, for every conversion and both arc tests.
TEST(Batch, outputsAreThoseOfSingleRunsForTheWholeCorpus) {
    expectSingleRunOutputs({{"convert1"},
                            {"convert1", "--exact"},
                            {"convert1", "0.02", "20", "30"},
                            {"convert2", "0.1"},
                            {"convert3"},
                            {"prepare"},
                            {"prepare", "--sampling", "--no-dedupe"},
                            {"prepare", "--no-close", "0.02", "0.05"},
                            {"prepare", "--no-fit"},
                            {"prepare", "--arcs-as=entities", "--circles"}},
                           OSTRELO_CORPUS_DIR);
}

// The drawings with curves and smooth polylines (the fixtures and those written by other programs), with
// the curves replaced and the arcs made tangent-continuous, at more than one tolerance and corner angle.
TEST(Batch, curvesAndSmoothArcsAreThoseOfSingleRuns) {
    TemporaryFolder folder;
    const fs::path inputs = folder / "curves";
    fs::create_directories(inputs);
    const fs::path fixtures = OSTRELO_FIXTURE_DIR;
    for (const fs::path& from :
         {fixtures, fixtures.parent_path() / "curves", fixtures.parent_path() / "curves" / "polylines"})
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".dxf" && !name.ends_with(".expected.dxf") &&
                (from != fixtures || name.starts_with("curve_") || name.starts_with("smooth_") ||
                 name == arcDrawing))
                fs::copy_file(entry.path(), inputs / name);
        }
    expectSingleRunOutputs({{"convert1", "--curves"},
                            {"convert1", "--curves", "--exact", "0.01"},
                            {"convert1", "--curves", "--smooth"},
                            {"convert1", "--curves", "--smooth", "--corner=30", "0.01"},
                            {"convert1", "--smooth", "--corner=5"}},
                           inputs);
}

} // namespace

namespace {

// On a terminal the batch shows the files and bytes done and the files under way on one line that it
// writes over and clears at the end; elsewhere it shows nothing.
TEST(Batch, showsItsProgressOnlyOnATerminal) {
    TemporaryFolder folder;
    copyFixture(arcDrawing, folder / "in" / "a.dxf");
    copyFixture(arcDrawing, folder / "in" / "b.dxf");
    const std::vector<std::string> arguments{
        "convert1", "-o", (folder / "out").string(), (folder / "in").string()};
    const CommandLineRun shown = runCommandLine(
        arguments, folder.path(), ostrelo::ProgressDisplay{true, std::chrono::milliseconds(0)});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find(" of 2 files, "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.back(), '\r'); // the line cleared
    const CommandLineRun hidden = runCommandLine(arguments, folder.path());
    EXPECT_EQ(hidden.err, "");
}

} // namespace

namespace {

// Two inputs of one name given by themselves would make one output: the second is refused. One file
// named twice, by itself and in its folder, is converted once.
TEST(Batch, makesEachOutputFromOneInputOnly) {
    TemporaryFolder folder;
    copyFixture(arcDrawing, folder / "in" / "a.dxf");
    copyFixture(arcDrawing, folder / "other" / "a.dxf");
    const std::string out = (folder / "out").string();
    const CommandLineRun twice = runCommandLine(
        {"convert1", "-o", out, (folder / "in").string(), (folder / "in" / "a.dxf").string(), "--report=-"},
        folder.path());
    EXPECT_EQ(twice.exitCode, 0) << twice.err;
    EXPECT_EQ(std::count(twice.out.begin(), twice.out.end(), '\n'), 2); // one record and the summary
    const CommandLineRun clash = runCommandLine({"convert1",
                                                 "--force",
                                                 "-o",
                                                 out,
                                                 (folder / "in" / "a.dxf").string(),
                                                 (folder / "other" / "a.dxf").string()},
                                                folder.path());
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_NE(clash.err.find(
                  "This output file would already be made from another input; this one is not converted: " +
                  (folder / "out" / "a-arcs.dxf").string()),
              std::string::npos)
        << clash.err;
}

} // namespace
