// SPDX-License-Identifier: Apache-2.0
// The batch: finding the files, naming their outputs, the stamp file, and the workers that convert the
// files side by side while the calling thread tells the observer.
#include "runner/Batch.h"

#include "basics/ProgressFraction.h"
#include "basics/SafeWrite.h"
#include "runner/ConversionSummary.h"
#include "runner/Conversions.h"

#include "drawing/DxfText.h"
#include "geometry/WrittenDeviation.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace ostrelo {

namespace fs = std::filesystem;

std::string_view batchSuffix(ConversionKind kind) {
    switch (kind) {
    case ConversionKind::Arcs:
        return "-arcs";
    case ConversionKind::Lines:
        return "-polylines";
    case ConversionKind::Polylines:
        return "-joined";
    case ConversionKind::Outlines:
        return "-prepared";
    }
    return "-converted";
}

std::string_view batchStatusName(BatchStatus status) {
    switch (status) {
    case BatchStatus::Converted:
        return "converted";
    case BatchStatus::NothingFound:
        return "nothing found";
    case BatchStatus::Failed:
        return "failed";
    case BatchStatus::Skipped:
        return "skipped";
    }
    return "failed";
}

namespace {

// The shortest text that reads back as `value`: a setting taken as given, without a field's rounding.
std::string shortestNumber(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

} // namespace

std::string batchSettingsKey(ConversionKind kind, const ConversionSettings& settings) {
    std::string key = std::string("ostrelo ") + OSTRELO_VERSION;
    switch (kind) {
    case ConversionKind::Arcs:
        key += " convert1";
        key += settings.exactArcs ? " exact" : " sampling";
        key += " AbweichEd=" + formatSettingValue(settingrules::AbweichEd, settings.AbweichEd);
        if (!settings.exactArcs) {
            key += " TestEd=" + formatSettingValue(settingrules::TestEd, settings.TestEd);
            key += " Test2Ed=" + formatSettingValue(settingrules::Test2Ed, settings.Test2Ed);
        }
        // The forms for readers without bulges write other bytes; the key names them only when chosen.
        if (settings.arcsAs == ArcOutput::Entities)
            key += " arcs-as=entities";
        if (settings.circles)
            key += " circles";
        // So do the curves and the tangent-continuous arcs; the corner angle counts only with the latter.
        if (settings.curves)
            key += " curves";
        if (settings.smoothArcs)
            key += " smooth corner=" + shortestNumber(settings.cornerDegrees);
        break;
    case ConversionKind::Lines:
    case ConversionKind::Polylines:
        key += kind == ConversionKind::Lines ? " convert2" : " convert3";
        key += " AbweichLinEd=" + formatSettingValue(settingrules::AbweichLinEd, settings.AbweichLinEd);
        break;
    case ConversionKind::Outlines:
        key += " prepare";
        key += settings.exactArcs ? " exact" : " sampling";
        key += " AbweichEd=" + formatSettingValue(settingrules::AbweichEd, settings.AbweichEd);
        key += " AbweichLinEd=" + formatSettingValue(settingrules::AbweichLinEd, settings.AbweichLinEd);
        key += settings.removeDuplicates ? "" : " no-dedupe";
        key += settings.closeOutlines ? "" : " no-close";
        key += settings.fitArcs ? "" : " no-fit";
        if (settings.arcsAs == ArcOutput::Entities)
            key += " arcs-as=entities";
        if (settings.circles)
            key += " circles";
        break;
    }
    key += settings.LimitDecimalCheck ? " decimals=" + std::to_string(settings.limitDecimals())
                                      : " decimals=all";
    return key;
}

namespace {

std::string withFileName(int message, const std::string& fileName) {
    std::string text = messageUtf8(message);
    if (!fileName.empty())
        text += ' ' + fileName;
    return text;
}

BatchFileResult
refusedFile(BatchFile file, int message, const std::string& named, const FailureReason& reason = {}) {
    BatchFileResult result;
    result.file = std::move(file);
    result.status = BatchStatus::Failed;
    result.message = message;
    result.messageText = withFileName(message, reason ? named + " (" + reasonText(reason) + ")" : named);
    return result;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

bool isDxfName(const fs::path& path) {
    return lowerCase(path.extension().string()) == ".dxf";
}

// Whether a file found beside the inputs is an output of an earlier batch: its name ends with the suffix.
bool isOutputName(const fs::path& path, const std::string& suffix) {
    return path.stem().string().ends_with(suffix);
}

// Whether `path` lies in `folder` (both as the system resolves them).
bool liesIn(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path relative = full.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// The *.dxf files of a folder (and of its subfolders when recursive), sorted; an output folder inside
// it is left out, so that a second batch does not take the first one's outputs for inputs.
std::vector<fs::path> dxfFilesIn(const fs::path& folder, bool recursive, const fs::path& outputFolder) {
    std::vector<fs::path> found;
    std::error_code error;
    const fs::path outputs = fs::weakly_canonical(outputFolder, error);
    auto take = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && isDxfName(entry.path()) &&
            (outputs.empty() || !liesIn(entry.path(), outputs)))
            found.push_back(entry.path());
    };
    constexpr auto options = fs::directory_options::skip_permission_denied;
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, options, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !outputs.empty() && liesIn(it->path(), outputs) &&
                fs::weakly_canonical(it->path(), ignored) == outputs)
                it.disable_recursion_pending();
            else
                take(*it);
        }
    } else {
        for (fs::directory_iterator it(folder, options, error), end; !error && it != end; it.increment(error))
            take(*it);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::map<std::string, std::string> readStamps(const fs::path& file) {
    std::map<std::string, std::string> stamps;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            stamps[line.substr(tab + 1)] = line.substr(0, tab);
    }
    return stamps;
}

// Merged with what is there now: two batches (or machines) writing into one folder each keep the
// other's entries but for a race between their last moments, which costs a conversion, never a wrong skip.
void writeStamps(const fs::path& file, const std::map<std::string, std::string>& made) {
    if (made.empty())
        return;
    std::map<std::string, std::string> stamps = readStamps(file);
    for (const auto& [output, key] : made)
        stamps[output] = key;
    std::string text;
    for (const auto& [output, key] : stamps)
        text += key + '\t' + output + '\n';
    // A stamp file that cannot be written costs the next batch its skips, nothing else.
    writeWholeFile(file, text);
}

bool upToDate(const BatchFile& file,
              const std::map<std::string, std::string>& stamps,
              const std::string& key) {
    const auto stamp = stamps.find(file.stampKey);
    if (stamp == stamps.end() || stamp->second != key)
        return false;
    std::error_code error;
    const auto outputTime = fs::last_write_time(file.output, error);
    if (error || !fs::is_regular_file(file.output, error))
        return false;
    const auto inputTime = fs::last_write_time(file.input, error);
    return !error && outputTime > inputTime;
}

// What the runner said about one file: the first report, as the user reads it.
class FileReporter : public Reporter {
  public:
    explicit FileReporter(std::string input) : m_input(std::move(input)) {}

    void failure(int message, const std::string& fileName) override {
        keep(message, withFileName(message, fileName), BatchStatus::Failed);
    }
    void notice(int message, int caption) override {
        keep(
            message, messageUtf8(caption) + ": " + withFileName(message, m_input), BatchStatus::NothingFound);
    }
    void failureText(const std::string& text) override { keep(0, text, BatchStatus::Failed); }
    // The report is where a batch shows its reasons: their words are made here.
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override {
        failure(message, fileName + " (" + reasonText(reason) + ")");
    }

    bool reported() const { return m_reported; }
    int message() const { return m_message; }
    const std::string& text() const { return m_text; }
    BatchStatus status() const { return m_status; }

  private:
    void keep(int message, std::string text, BatchStatus status) {
        if (m_reported)
            return;
        m_reported = true;
        m_message = message;
        m_text = std::move(text);
        m_status = status;
    }

    std::string m_input;
    bool m_reported = false;
    int m_message = 0;
    std::string m_text;
    BatchStatus m_status = BatchStatus::Failed;
};

// A worker's file under way: the share done, which the calling thread reads for the display.
struct WorkerSlot {
    std::atomic<bool> busy{false};
    std::atomic<double> done{0};
    std::atomic<const BatchFile*> file{nullptr}; // set before busy
};

class WorkerProgress : public Progress {
  public:
    WorkerProgress(const BatchRequest& request, WorkerSlot& slot, const std::atomic<bool>& stop)
        : m_request(request), m_fraction(request.kind), m_slot(slot), m_stop(stop) {}
    void advance(std::uint64_t done, std::uint64_t total) override {
        const double fraction = m_fraction.advance(done, total);
        m_slot.done.store(fraction, std::memory_order_relaxed);
        if (m_request.fileProgress)
            m_request.fileProgress(*m_slot.file.load(), fraction);
    }
    bool cancelled() const override {
        return m_stop.load(std::memory_order_relaxed) ||
               (m_request.cancelRequested != nullptr && m_request.cancelRequested->load());
    }

  private:
    const BatchRequest& m_request;
    ProgressFraction m_fraction;
    WorkerSlot& m_slot;
    const std::atomic<bool>& m_stop;
};

BatchFileResult convertFile(const BatchRequest& request,
                            const BatchFile& file,
                            int threads,
                            WorkerSlot& slot,
                            const std::atomic<bool>& stop,
                            bool& cancelled) {
    const auto start = std::chrono::steady_clock::now();
    BatchFileResult result;
    result.file = file;
    FileReporter reporter(file.input.string());
    std::error_code error;
    // An output in the current folder ("a-arcs.dxf" beside "a.dxf") has no folder to make.
    if (!file.output.parent_path().empty())
        fs::create_directories(file.output.parent_path(), error);
    if (error) {
        reporter.failureBecause(
            message::OutputCannotBeCreated, file.output.string(), FailureReason::system(error.value()));
    } else {
        ConversionSettings settings = request.settings;
        settings.jobs = threads;
        WorkerProgress progress(request, slot, stop);
        const std::optional<ConversionFigures> figures =
            runConversion(request.kind, file.input, file.output, settings, reporter, progress);
        if (figures) {
            result.status = BatchStatus::Converted;
            result.figures = *figures;
            result.message = message::ConversionFinished;
            result.messageText = messageUtf8(message::ConversionFinished) + ' ' +
                                 toUtf8(conversionSummary(request.kind, *figures, settings));
        }
        // The deviation is measured between the polylines of both drawings, which the entity forms replace.
        // Smooth arcs put new vertices in place of the old: the figure is their proof's (AbweichEd). So are
        // the polylines written in place of curves, which pair with no polyline of the input.
        const bool polylineForm = settings.arcsAs == ArcOutput::Bulge && !settings.circles &&
                                  !settings.smoothArcs && !settings.curves;
        if (figures && request.kind == ConversionKind::Arcs && request.measureDeviation && polylineForm) {
            // Both drawings as written, read again (mapped, not copied): the figure is of the file.
            DxfText input;
            DxfText output;
            try {
                if (input.load(file.input) == DxfText::LoadResult::Ok &&
                    output.load(file.output) == DxfText::LoadResult::Ok) {
                    const WrittenDeviation deviation =
                        writtenDeviation(input.bytes(), output.bytes(), settings.exactArcs);
                    result.largestDeviation = deviation.largest;
                    result.deviationProved = settings.exactArcs;
                    result.straightRuns = deviation.straightRuns;
                }
            } catch (const std::exception&) {
                // Without memory for the judgement the file stays converted, its figure unknown.
                result.largestDeviation.reset();
            }
        }
        cancelled = !figures && !reporter.reported();
    }
    if (reporter.reported()) {
        result.status = reporter.status();
        result.message = reporter.message();
        result.messageText = reporter.text();
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.status == BatchStatus::Converted)
        result.figures.seconds = result.seconds;
    return result;
}

} // namespace

BatchPlan planBatch(const BatchRequest& request) {
    BatchPlan plan;
    const std::string suffix =
        request.suffix.empty() ? std::string(batchSuffix(request.kind)) : request.suffix;
    std::map<std::string, fs::path> planned; // output in the folder -> its input, as the system resolves it
    const bool beside = request.outputFolder.empty();
    auto add = [&](const fs::path& input, const fs::path& relative) {
        const fs::path name = relative.parent_path() / (relative.stem().string() + suffix + ".dxf");
        BatchFile file;
        file.input = input;
        if (beside) {
            file.output = input.parent_path() / name.filename();
            file.stampFile = input.parent_path() / batchStampName;
            file.stampKey = name.filename().generic_string();
        } else {
            file.output = request.outputFolder / name;
            file.stampFile = request.outputFolder / batchStampName;
            file.stampKey = name.lexically_normal().generic_string();
        }
        std::error_code error;
        file.bytes = fs::file_size(input, error);
        if (error)
            file.bytes = 0;
        const fs::path resolved = fs::weakly_canonical(input, error);
        const auto [place, added] =
            planned.emplace(file.output.lexically_normal().generic_string(), resolved);
        if (!added) {
            // The same file named twice (by itself and in its folder) is converted once.
            if (place->second != resolved || error)
                plan.refused.push_back(refusedFile(file, message::BatchOutputTwice, file.output.string()));
            return;
        }
        plan.files.push_back(std::move(file));
    };
    for (const fs::path& input : request.inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            // A folder that is the output folder itself has its outputs beside its files: its files are
            // the inputs (they used to be left out with the output folder), its outputs are not.
            std::error_code ignored;
            const bool isOutputFolder = !beside && fs::weakly_canonical(input, ignored) ==
                                                       fs::weakly_canonical(request.outputFolder, ignored);
            const fs::path leftOut = isOutputFolder ? fs::path() : request.outputFolder;
            for (const fs::path& found : dxfFilesIn(input, request.recursive, leftOut)) {
                if ((beside || isOutputFolder) && isOutputName(found, suffix))
                    continue;
                add(found, found.lexically_relative(input));
            }
        } else if (fs::exists(input, error)) {
            add(input, input.filename());
        } else {
            BatchFile missing;
            missing.input = input;
            // Why, as a single run says it: no such file, a part of the path that is no folder.
            struct stat info {};
            const int why = stat(input.c_str(), &info) == 0 ? 0 : errno;
            plan.refused.push_back(
                refusedFile(missing, message::InputCannotBeOpened, input.string(), readFailure(why)));
        }
    }
    // The largest first: the last files to finish are small ones, so the threads run out of work together.
    // One thread has nothing to balance: the files go in the order found.
    if (request.settings.jobs != 1)
        std::stable_sort(plan.files.begin(), plan.files.end(), [](const BatchFile& a, const BatchFile& b) {
            return a.bytes > b.bytes;
        });
    return plan;
}

BatchSummary runBatch(const BatchRequest& request, BatchObserver& observer) {
    const auto start = std::chrono::steady_clock::now();
    BatchSummary summary;
    auto count = [&summary](const BatchFileResult& result) {
        switch (result.status) {
        case BatchStatus::Converted:
            ++summary.converted;
            break;
        case BatchStatus::NothingFound:
            ++summary.nothingFound;
            break;
        case BatchStatus::Failed:
            ++summary.failed;
            break;
        case BatchStatus::Skipped:
            ++summary.skipped;
            break;
        }
    };
    BatchPlan plan = planBatch(request);
    for (const BatchFileResult& refused : plan.refused) {
        count(refused);
        observer.finished(refused);
    }
    const std::string settingsKey = batchSettingsKey(request.kind, request.settings);
    // The stamp files, read when a file first needs one: by output folder, the outputs made with which
    // settings.
    std::map<fs::path, std::map<std::string, std::string>> stamps;
    auto stampsOf = [&stamps](const fs::path& file) -> const std::map<std::string, std::string>& {
        auto found = stamps.find(file);
        if (found == stamps.end())
            found = stamps.emplace(file, readStamps(file)).first;
        return found->second;
    };
    std::vector<BatchFile> work;
    BatchState state;
    for (BatchFile& file : plan.files) {
        state.bytes += file.bytes;
        if (!request.force && upToDate(file, stampsOf(file.stampFile), settingsKey)) {
            BatchFileResult skipped;
            skipped.file = file;
            skipped.status = BatchStatus::Skipped;
            skipped.message = message::BatchSkipped;
            skipped.messageText = withFileName(message::BatchSkipped, file.output.string());
            count(skipped);
            state.bytesDone += file.bytes;
            observer.finished(skipped);
        } else {
            work.push_back(std::move(file));
        }
    }
    state.files = plan.files.size();
    state.filesDone = plan.files.size() - work.size();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = request.settings.jobs > 0 ? request.settings.jobs : static_cast<int>(cores);
    // More files at once would outnumber the temporary files a signal cleans up (SafeWrite), and gain
    // nothing on a machine of fewer cores.
    constexpr std::size_t mostFilesAtOnce = 64;
    const std::size_t workers = std::min({static_cast<std::size_t>(threads), work.size(), mostFilesAtOnce});
    std::mutex mutex;
    std::condition_variable resultReady;
    std::deque<BatchFileResult> results;
    std::size_t next = 0;
    std::size_t unfinished = work.size();
    std::atomic<bool> stop{false};
    std::atomic<bool> anyCancelled{false};
    std::vector<WorkerSlot> slots(std::max<std::size_t>(workers, 1));
    auto workOn = [&](WorkerSlot& slot) {
        for (;;) {
            std::size_t index;
            int share;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next == work.size() || stop.load() ||
                    (request.cancelRequested != nullptr && request.cancelRequested->load()))
                    return;
                index = next++;
                // The threads are shared among the files still to finish, so the last one gets them all.
                share = std::max(1, threads / static_cast<int>(std::min(workers, unfinished)));
            }
            slot.file = &work[index];
            slot.done.store(0);
            slot.busy.store(true);
            bool cancelled = false;
            BatchFileResult result = convertFile(request, work[index], share, slot, stop, cancelled);
            slot.busy.store(false);
            std::lock_guard<std::mutex> lock(mutex);
            --unfinished;
            if (cancelled)
                anyCancelled.store(true);
            else
                results.push_back(std::move(result));
            resultReady.notify_one();
        }
    };
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            running.emplace_back(workOn, std::ref(slots[i]));
        } catch (const std::system_error&) {
            break; // fewer threads than asked: the ones running share the files
        }
    }
    if (running.empty() && !work.empty())
        workOn(slots[0]);

    // The stamps are written as the batch goes, at most a second behind, so that a batch ended by a
    // signal, a crash or a power cut skips next time what it finished.
    std::map<fs::path, std::map<std::string, std::string>> made;
    auto stampsWritten = std::chrono::steady_clock::now();
    auto writeMade = [&made, &stampsWritten] {
        for (const auto& [stampFile, outputs] : made)
            writeStamps(stampFile, outputs);
        made.clear();
        stampsWritten = std::chrono::steady_clock::now();
    };
    auto tell = [&](const BatchFileResult& result) {
        count(result);
        if (result.status == BatchStatus::Converted)
            made[result.file.stampFile][result.file.stampKey] = settingsKey;
        state.bytesDone += result.file.bytes;
        ++state.filesDone;
        observer.finished(result);
    };
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        resultReady.wait_for(
            lock, std::chrono::milliseconds(200), [&] { return !results.empty() || unfinished == 0; });
        std::deque<BatchFileResult> arrived;
        arrived.swap(results);
        const bool over = unfinished == 0 ||
                          (stop.load() && std::none_of(slots.begin(), slots.end(), [](const WorkerSlot& s) {
                               return s.busy.load();
                           }));
        lock.unlock();
        for (const BatchFileResult& result : arrived)
            tell(result);
        if (over && arrived.empty())
            break;
        if (!made.empty() && std::chrono::steady_clock::now() - stampsWritten >= std::chrono::seconds(1))
            writeMade();
        BatchState now = state;
        for (const WorkerSlot& slot : slots) {
            const BatchFile* file = slot.file.load();
            if (!slot.busy.load() || file == nullptr)
                continue;
            const double done = slot.done.load(std::memory_order_relaxed);
            now.current.push_back({file->input, done});
            now.bytesDone += static_cast<std::uint64_t>(done * static_cast<double>(file->bytes));
        }
        observer.progressed(now);
        if (observer.cancelled() || (request.cancelRequested != nullptr && request.cancelRequested->load()))
            stop.store(true);
    }
    for (std::thread& thread : running)
        thread.join();
    // Results that came in while the workers stopped.
    for (const BatchFileResult& result : results)
        tell(result);
    writeMade();
    summary.cancelled = stop.load() || anyCancelled.load();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary;
}

} // namespace ostrelo
