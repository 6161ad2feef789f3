// SPDX-License-Identifier: Apache-2.0
// The batch in the core: outputs beside their inputs, cancelling at a known point, the observer's view.
#include "TestFiles.h"
#include "runner/Batch.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace ostrelo {
namespace {

using testing::fixture;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

namespace fs = std::filesystem;

class KeepingObserver : public BatchObserver {
  public:
    void finished(const BatchFileResult& result) override { results.push_back(result); }
    std::vector<BatchFileResult> results;
};

BatchRequest arcsIn(const fs::path& folder) {
    BatchRequest request;
    request.kind = ConversionKind::Arcs;
    request.inputs = {folder};
    request.settings.jobs = 1;
    return request;
}

// Without an output folder each output goes beside its input, and a second batch takes neither the
// outputs for inputs nor converts again what is up to date.
TEST(Batch, writesBesideEachInputWithoutAnOutputFolder) {
    TemporaryFolder folder;
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "a.dxf");
    BatchRequest request = arcsIn(folder.path());
    KeepingObserver first;
    const BatchSummary converted = runBatch(request, first);
    EXPECT_EQ(converted.converted, 1);
    EXPECT_EQ(readFile(folder / "a-arcs.dxf"), readFile(fixture("lwpolyline_arc_run.expected.dxf")));
    EXPECT_TRUE(fs::exists(folder / batchStampName));
    KeepingObserver second;
    const BatchSummary again = runBatch(request, second);
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_EQ(second.results[0].status, BatchStatus::Skipped);
    EXPECT_EQ(again.skipped, 1);
    EXPECT_FALSE(fs::exists(folder / "a-arcs-arcs.dxf"));
}

// An input named without a folder has its output beside it in the current folder.
TEST(Batch, writesBesideAnInputNamedWithoutAFolder) {
    TemporaryFolder folder;
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "a.dxf");
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    BatchRequest request;
    request.inputs = {"a.dxf"};
    KeepingObserver observer;
    const BatchSummary summary = runBatch(request, observer);
    fs::current_path(before);
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(readFile(folder / "a-arcs.dxf"), readFile(fixture("lwpolyline_arc_run.expected.dxf")));
}

// Cancelled while the second file is under way: the first keeps its output, the second's output stays
// as it was, and the second is not reported.
TEST(Batch, cancelledKeepsFinishedFilesAndLeavesTheFileUnderWay) {
    TemporaryFolder folder;
    fs::create_directories(folder / "in");
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "in" / "a.dxf");
    fs::copy_file(fixture("circle_every_10_degrees.dxf"), folder / "in" / "b.dxf");
    fs::create_directories(folder / "out");
    writeFile(folder / "out" / "b-arcs.dxf", "an earlier output\n");
    BatchRequest request = arcsIn(folder / "in");
    request.outputFolder = folder / "out";
    std::atomic<bool> cancel{false};
    request.cancelRequested = &cancel;
    request.fileProgress = [&cancel](const BatchFile& file, double) {
        if (file.input.filename() == "b.dxf")
            cancel.store(true);
    };
    KeepingObserver observer;
    const BatchSummary summary = runBatch(request, observer);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.allDone());
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0].file.input.filename(), "a.dxf");
    EXPECT_EQ(observer.results[0].status, BatchStatus::Converted);
    EXPECT_EQ(readFile(folder / "out" / "a-arcs.dxf"), readFile(fixture("lwpolyline_arc_run.expected.dxf")));
    EXPECT_EQ(readFile(folder / "out" / "b-arcs.dxf"), "an earlier output\n");
}

// A folder named as its own output folder (`-o parts parts`) has its outputs beside its files, also in
// its subfolders; it used to be left out whole, and the batch converted nothing and said nothing.
TEST(Batch, aFolderThatIsItsOwnOutputFolderGetsItsOutputsBesideItsFiles) {
    TemporaryFolder folder;
    fs::create_directories(folder / "sub");
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "a.dxf");
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "sub" / "b.dxf");
    BatchRequest request = arcsIn(folder.path());
    request.outputFolder = folder.path() / "." / "";
    request.recursive = true;
    KeepingObserver first;
    EXPECT_EQ(runBatch(request, first).converted, 2);
    EXPECT_EQ(readFile(folder / "a-arcs.dxf"), readFile(fixture("lwpolyline_arc_run.expected.dxf")));
    EXPECT_EQ(readFile(folder / "sub" / "b-arcs.dxf"), readFile(fixture("lwpolyline_arc_run.expected.dxf")));
    KeepingObserver second;
    const BatchSummary again = runBatch(request, second);
    EXPECT_EQ(again.skipped, 2);
    EXPECT_EQ(second.results.size(), 2u);
    EXPECT_FALSE(fs::exists(folder / "a-arcs-arcs.dxf"));
}

// A batch that is killed (a signal, a crash) before its end has already stamped the files it
// finished, so the next batch skips them: while the second file is under way the stamp file comes to
// name the first one's output.
TEST(Batch, stampsFinishedFilesBeforeTheBatchEnds) {
    TemporaryFolder folder;
    fs::copy_file(fixture("lwpolyline_arc_run.dxf"), folder / "a.dxf");
    fs::copy_file(fixture("circle_every_10_degrees.dxf"), folder / "b.dxf");
    BatchRequest request = arcsIn(folder.path());
    bool waited = false;
    bool stampedMeanwhile = false;
    request.fileProgress = [&](const BatchFile& file, double) {
        if (file.input.filename() != "b.dxf" || waited)
            return;
        waited = true;
        // Waits for what the batch does by itself; the bound only ends a broken run.
        for (int i = 0; i < 1000 && !stampedMeanwhile; ++i) {
            stampedMeanwhile = readFile(folder / batchStampName).find("\ta-arcs.dxf\n") != std::string::npos;
            if (!stampedMeanwhile)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    KeepingObserver observer;
    const BatchSummary summary = runBatch(request, observer);
    EXPECT_EQ(summary.converted, 2);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(stampedMeanwhile);
    const std::string stamps = readFile(folder / batchStampName);
    EXPECT_NE(stamps.find("\tb-arcs.dxf\n"), std::string::npos);
}

} // namespace
} // namespace ostrelo
