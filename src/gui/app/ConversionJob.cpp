// ConversionJob: the runner on a QThread, its reports kept until the end.
#include "ConversionJob.h"

#include <QThread>

#include <algorithm>

namespace ostrelo {

void SharedProgress::advance(std::uint64_t done, std::uint64_t total) {
    // A new stretch starts from 0 again, or counts something else.
    if (total != m_lastTotal || done < m_lastDone) {
        if (m_lastTotal != 0)
            ++m_stretch;
        m_lastTotal = total;
    }
    m_lastDone = done;
    const double part =
        total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
    const int stretches = std::max(m_stretches, m_stretch + 1);
    const double shown = (m_stretch + part) / stretches;
    if (shown > m_fraction.load(std::memory_order_relaxed))
        m_fraction.store(shown, std::memory_order_relaxed);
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
      m_progress(kind == ConversionKind::Arcs ? 1 : 2), m_reports(std::make_unique<RecordingReporter>()) {
}

ConversionJob::~ConversionJob() {
    if (m_thread != nullptr) {
        cancel();
        m_thread->wait();
    }
}

void ConversionJob::start(ProgressObserver observer) {
    m_progress.setObserver(std::move(observer));
    m_thread = QThread::create(
        [this] { m_figures = runConversion(m_kind, m_input, m_output, m_settings, *m_reports, m_progress); });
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
