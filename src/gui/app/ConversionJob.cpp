// SPDX-License-Identifier: Apache-2.0
// ConversionJob: the runner on a QThread, its reports kept until the end.
#include "ConversionJob.h"

#include <QThread>

#include <filesystem>
#include <system_error>

namespace ostrelo {

void SharedProgress::advance(std::uint64_t done, std::uint64_t total) {
    m_fraction.store(m_counted.advance(done, total), std::memory_order_relaxed);
    if (m_observer)
        m_observer(m_fraction.load(std::memory_order_relaxed), *this);
}

// Keeps the reports of the conversion's thread; the window reads them after the thread has ended.
class ConversionJob::RecordingReporter : public Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        keep([=](Reporter& reporter) { reporter.failure(message, fileName); });
    }
    void notice(int message, int caption) override {
        keep([=](Reporter& reporter) { reporter.notice(message, caption); });
    }
    void failureText(const std::string& text) override {
        keep([=](Reporter& reporter) { reporter.failureText(text); });
    }
    // The reason is kept as its code: its words are made where it is shown, in the language chosen then.
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override {
        keep([=](Reporter& reporter) { reporter.failureBecause(message, fileName, reason); });
    }

    void replay(Reporter& reporter) const {
        std::lock_guard lock(m_mutex);
        for (const auto& report : m_reports)
            report(reporter);
    }

  private:
    void keep(std::function<void(Reporter&)> report) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }

    mutable std::mutex m_mutex;
    std::vector<std::function<void(Reporter&)>> m_reports;
};

ConversionJob::ConversionJob(ConversionKind kind,
                             const std::filesystem::path& input,
                             const std::filesystem::path& output,
                             const ConversionSettings& settings,
                             QObject* parent)
    : QObject(parent), m_kind(kind), m_input(input), m_output(output), m_settings(settings),
      m_progress(ProgressFraction(kind)), m_reports(std::make_unique<RecordingReporter>()) {
}

ConversionJob::~ConversionJob() {
    if (m_thread != nullptr) {
        cancel();
        m_thread->wait();
    }
}

void ConversionJob::start(ProgressObserver observer) {
    m_progress.setObserver(std::move(observer));
    // The picture is drawn here too, not on the window's thread: it reads the input again, with what it
    // needs of the output, thinned to the picture's pixels. The preview shows what an arc conversion
    // changed; the outline preparation's picture (--svg) has other marks than its legend names.
    const bool drawn = m_kind == ConversionKind::Arcs;
    m_thread = QThread::create([this, drawn] {
        // Pieces smaller than a pixel once per pixel: the picture of a million tiny polylines stays small.
        PictureFrame fitted;
        fitted.onePerPixel = true;
        // The window shows the summary beside the picture, in the language chosen when it is shown.
        fitted.titled = false;
        m_figures = runConversion(m_kind,
                                  m_input,
                                  m_output,
                                  m_settings,
                                  *m_reports,
                                  m_progress,
                                  drawn ? &m_picture : nullptr,
                                  fitted);
    });
    m_thread->setParent(this);
    // QThread::finished comes from the ending thread; received here, it arrives on this object's thread.
    connect(m_thread, &QThread::finished, this, &ConversionJob::finished);
    m_thread->start();
}

void ConversionJob::wait() {
    if (m_thread != nullptr)
        m_thread->wait();
}

bool ConversionJob::running() const {
    return m_thread != nullptr && !m_thread->isFinished();
}

void ConversionJob::replayReports(Reporter& reporter) const {
    m_reports->replay(reporter);
}

} // namespace ostrelo
