// SPDX-License-Identifier: Apache-2.0
// One conversion on a thread of its own, so that the window stays responsive: its progress to show,
// its cancelling, and what it reported, told to the user once it has ended.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"
#include "basics/Progress.h"
#include "basics/ProgressFraction.h"
#include "basics/Reporter.h"
#include "runner/Conversions.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace ostrelo {

// What an observer of the progress is told: the part done (0 to 1) and the progress itself, whose
// cancelled() it may watch.
using ProgressObserver = std::function<void(double, const Progress&)>;

// The progress the core reports (see ProgressFraction), kept for the window to read from its own thread.
class SharedProgress : public Progress {
  public:
    explicit SharedProgress(const ProgressFraction& fraction) : m_counted(fraction) {}

    void advance(std::uint64_t done, std::uint64_t total) override;
    bool cancelled() const override { return m_cancelled.load(std::memory_order_relaxed); }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // The part of the work done, 0 to 1.
    double fraction() const { return m_fraction.load(std::memory_order_relaxed); }
    // Called on the conversion's thread at each point where it reports; set before the conversion
    // starts.
    void setObserver(ProgressObserver observer) { m_observer = std::move(observer); }

  private:
    ProgressObserver m_observer;
    // Written by the conversion's thread only.
    ProgressFraction m_counted;
    std::atomic<double> m_fraction{0.0};
    std::atomic<bool> m_cancelled{false};
};

class ConversionJob : public QObject {
    Q_OBJECT

  public:
    ConversionJob(ConversionKind kind,
                  const std::filesystem::path& input,
                  const std::filesystem::path& output,
                  const ConversionSettings& settings,
                  QObject* parent = nullptr);
    // Waits for the conversion, cancelling it first: a job never outlives its thread.
    ~ConversionJob() override;

    // `observer` as SharedProgress::setObserver: tests use it to act at a known point of the work.
    void start(ProgressObserver observer = {});
    // Asks the conversion to stop at its next look at the progress (a fraction of a second); nothing
    // is written then, and an existing output stays as it was.
    void cancel() { m_progress.cancel(); }
    bool cancelRequested() const { return m_progress.cancelled(); }
    // Blocks until the conversion's thread has ended.
    void wait();
    bool running() const;
    double fraction() const { return m_progress.fraction(); }

    ConversionKind kind() const { return m_kind; }
    const std::filesystem::path& input() const { return m_input; }
    const std::filesystem::path& output() const { return m_output; }
    const ConversionSettings& settings() const { return m_settings; }
    // After finished(): the figures of a written output; nothing when the conversion failed, found
    // nothing or was cancelled.
    const std::optional<ConversionFigures>& figures() const { return m_figures; }
    // After finished(): the SVG picture of what an arc conversion changed, made on the conversion's
    // thread for any size of drawing (what it holds is bounded, see runConversion); empty for the other
    // conversions and when nothing was written.
    const std::string& picture() const { return m_picture; }
    // After finished(): tells `reporter` what the conversion reported, in its order. The reports wait
    // for the end, so that message boxes open on the window's thread.
    void replayReports(Reporter& reporter) const;

  signals:
    // On the thread that made the job, once the conversion has ended.
    void finished();

  private:
    class RecordingReporter;

    ConversionKind m_kind;
    std::filesystem::path m_input;
    std::filesystem::path m_output;
    ConversionSettings m_settings;
    SharedProgress m_progress;
    std::unique_ptr<RecordingReporter> m_reports;
    std::optional<ConversionFigures> m_figures;
    std::string m_picture;
    QThread* m_thread = nullptr;
};

} // namespace ostrelo
