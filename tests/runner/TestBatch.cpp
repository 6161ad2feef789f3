// SPDX-License-Identifier: Apache-2.0
// The batch in the core: outputs beside their inputs, cancelling at a known point, the observer's view.
#include "TestFiles.h"
#include "runner/Batch.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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

} // namespace
} // namespace ostrelo
