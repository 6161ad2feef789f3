// SPDX-License-Identifier: Apache-2.0
// Many drawings at once: the files a batch converts, where their outputs go, which outputs are up to
// date, and the conversion of the files side by side, each with the one runner a single run uses.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "conversions/ConversionResult.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo {

struct BatchFile {
    std::filesystem::path input;
    std::filesystem::path output;
    std::filesystem::path stampFile; // the stamp file that says with which settings the output was made
    std::string stampKey;            // the output's path beside the stamp file, as that names it
    std::uint64_t bytes = 0;         // the input's size
};

struct BatchRequest {
    ConversionKind kind = ConversionKind::Arcs;
    // settings.jobs: the threads of the whole batch, divided between files and stretches (0: one per core).
    ConversionSettings settings;
    // Where the outputs go; empty: beside each input (with its stamp file in the input's folder), and
    // files whose names end with the suffix are no inputs then: they are the outputs of earlier batches.
    std::filesystem::path outputFolder;
    // Files, and folders searched for *.dxf (any letter case); each output keeps its path relative to
    // the folder given (a file given by itself: its name).
    std::vector<std::filesystem::path> inputs;
    bool recursive = false; // folders are searched in their subfolders too
    std::string suffix;     // put before ".dxf" of each output; empty: the conversion's (batchSuffix)
    bool force = false;     // converts also the files whose outputs are up to date
    // The arc conversion's largest deviation per file (reading both drawings again after each): for a report.
    bool measureDeviation = false;
    // Set by another thread to stop the batch: each conversion under way stops at its next look at the
    // progress (see BatchObserver::cancelled, which the calling thread asks only now and then).
    const std::atomic<bool>* cancelRequested = nullptr;
    // Called on the thread converting `file` at each of its progress points with the share done; tests
    // use it to act at a known point of the work.
    std::function<void(const BatchFile& file, double done)> fileProgress;
};

// "-arcs", "-polylines", "-joined", "-prepared": what a conversion's outputs are called after their inputs.
std::string_view batchSuffix(ConversionKind kind);

// The stamp file in the output folder that says with which settings each output was made.
inline constexpr std::string_view batchStampName = ".ostrelo-batch";

// What one batch's outputs depend on besides their inputs: the program's version, the conversion and
// its settings (but the threads, which never change an output).
std::string batchSettingsKey(ConversionKind kind, const ConversionSettings& settings);

enum class BatchStatus { Converted, NothingFound, Failed, Skipped };

// "converted", "nothing found", "failed", "skipped": the report's words, the same in every language.
std::string_view batchStatusName(BatchStatus status);

struct BatchFileResult {
    BatchFile file;
    BatchStatus status = BatchStatus::Failed;
    int message = 0;         // the catalogue number of what was said about the file (0: nothing)
    std::string messageText; // that message in the current language, with the file name, UTF-8
    ConversionFigures figures;
    // The arc conversion's largest deviation of the written segments from the runs they replaced, in
    // drawing units (see WrittenDeviation.h): proved with the exact test, measured with sampling.
    std::optional<double> largestDeviation;
    bool deviationProved = false;
    std::int64_t straightRuns = 0; // of the replaced runs, those written as one straight segment
    double seconds = 0;
};

struct BatchSummary {
    std::int64_t converted = 0;
    std::int64_t nothingFound = 0;
    std::int64_t failed = 0;
    std::int64_t skipped = 0;
    double seconds = 0;
    bool cancelled = false;

    // Whether every file converted or was skipped.
    bool allDone() const { return nothingFound == 0 && failed == 0 && !cancelled; }
};

// The files of a batch, largest first (in the order found for a batch on one thread), and those that cannot
// be converted: an input that does not exist (failed, message 6), a second input for an output already
// planned (failed, message 50); a file named twice (by itself and in its folder) is planned once.
struct BatchPlan {
    std::vector<BatchFile> files;
    std::vector<BatchFileResult> refused;
};
BatchPlan planBatch(const BatchRequest& request);

// What a batch is doing now, for a display: the files and bytes done, and the files under way with the
// share of each that is done.
struct BatchState {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytes = 0;
    struct Current {
        std::filesystem::path input;
        double done; // 0 to 1
    };
    std::vector<Current> current;
};

// Told what a batch does, always on the thread that called runBatch.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // A file finished (or was refused or skipped), as it happens.
    virtual void finished(const BatchFileResult& result) = 0;
    // Now and then (about five times a second) while files are under way.
    virtual void progressed(const BatchState&) {}
    // Asked as often; true stops the batch: the files under way are left as they were (nothing written,
    // nothing reported), those finished keep their outputs.
    virtual bool cancelled() { return false; }
};

// Converts every file of the plan, side by side: min(threads, files, 64) at a time, each conversion with an
// equal share of the threads (all of them for the last one), so that every output is the bytes a single
// run would write. A file whose output is newer than its input and was made with the same settings (the
// stamp file says so) is skipped unless request.force. A failure is reported and the rest go on. At the
// end the stamp file is brought up to date (merged with what another process wrote meanwhile).
BatchSummary runBatch(const BatchRequest& request, BatchObserver& observer);

} // namespace ostrelo
