// SPDX-License-Identifier: Apache-2.0
// The batch on the command line: the arguments read, the batch run, its files told as they finish.
#include "BatchCommandLine.h"

#include "BatchArguments.h"
#include "basics/ProgramFolder.h"
#include "basics/StreamReporter.h"
#include "runner/Batch.h"
#include "runner/BatchReport.h"
#include "runner/ConversionSummary.h"

#include "localisation/Halvern.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>

namespace ostrelo {

namespace {

// The widest progress line: it must fit a terminal's line, or writing over it would scroll.
constexpr std::size_t progressColumns = 100;

std::string megabytes(std::uint64_t bytes) {
    return toUtf8(formatDecimal(static_cast<double>(bytes) / 1e6, 1, false));
}

// Cuts UTF-8 text to at most `columns` characters (each character taken as one column).
std::string cutToColumns(const std::string& text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > columns)
            return text.substr(0, i);
    }
    return text;
}

class CommandLineBatch : public BatchObserver {
  public:
    CommandLineBatch(const BatchCommand& command,
                     std::ostream& err,
                     std::ostream* report,
                     const ProgressDisplay& display)
        : m_command(command), m_err(err), m_report(report), m_display(display),
          m_start(std::chrono::steady_clock::now()) {}

    void finished(const BatchFileResult& result) override {
        if (result.status == BatchStatus::Failed || result.status == BatchStatus::NothingFound) {
            clearLine();
            m_err << result.messageText << '\n' << std::flush;
        }
        if (m_report != nullptr)
            *m_report << batchReportRecord(result, m_command.request, m_command.reportFormat) << std::flush;
    }

    void progressed(const BatchState& state) override {
        if (!m_display.onTerminal || std::chrono::steady_clock::now() - m_start < m_display.after)
            return;
        std::string line = toUtf8(fillPlaceholders(fromUtf8(messageUtf8(message::BatchProgress)),
                                                   {formatCount(static_cast<std::int64_t>(state.filesDone)),
                                                    formatCount(static_cast<std::int64_t>(state.files)),
                                                    fromUtf8(megabytes(state.bytesDone)),
                                                    fromUtf8(megabytes(state.bytes))}));
        for (std::size_t i = 0; i < state.current.size(); ++i) {
            line += i == 0 ? ": " : ", ";
            line += state.current[i].input.filename().string() + ' ' +
                    std::to_string(static_cast<int>(state.current[i].done * 100)) + '%';
        }
        line = cutToColumns(line, progressColumns);
        clearLine();
        m_err << line << std::flush;
        m_width = std::max<std::size_t>(m_width, progressColumns);
    }

    void clearLine() {
        if (m_width > 0)
            m_err << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
        m_width = 0;
    }

  private:
    const BatchCommand& m_command;
    std::ostream& m_err;
    std::ostream* m_report;
    ProgressDisplay m_display;
    std::chrono::steady_clock::time_point m_start;
    std::size_t m_width = 0;
};

} // namespace

int runBatchCommandLine(const std::vector<std::string>& arguments,
                        std::ostream& out,
                        std::ostream& err,
                        const ProgressDisplay& display) {
    std::string problem;
    const std::optional<BatchCommand> command = parseBatchCommand(arguments, problem);
    if (!command) {
        err << "ostrelo: " << problem << "\n\n" << usageText();
        return exitcode::Usage;
    }
    std::ofstream reportFile;
    std::ostream* report = nullptr;
    if (command->reportFile == "-") {
        report = &out;
    } else if (!command->reportFile.empty()) {
        reportFile.open(command->reportFile, std::ios::binary | std::ios::trunc);
        if (!reportFile) {
            err << "ostrelo: the report cannot be written: " << command->reportFile << " ("
                << std::strerror(errno) << ")\n";
            return exitcode::Usage;
        }
        report = &reportFile;
    }
    StreamReporter reporter(err, &messageUtf8, &reasonText);
    const ArrayReporterScope arrayReporter(reporter);
    startMessages(programFolder(), reporter);
    if (report != nullptr)
        *report << batchReportHeader(command->reportFormat);
    CommandLineBatch batch(*command, err, report, display);
    const BatchSummary summary = runBatch(command->request, batch);
    batch.clearLine();
    if (report != nullptr)
        *report << batchReportSummary(summary, command->reportFormat) << std::flush;
    if (!command->quiet)
        (report == &out ? err : out) << toUtf8(fillPlaceholders(fromUtf8(messageUtf8(message::BatchSummary)),
                                                                {formatCount(summary.converted),
                                                                 formatCount(summary.nothingFound),
                                                                 formatCount(summary.failed),
                                                                 formatCount(summary.skipped),
                                                                 formatDecimal(summary.seconds, 1, false)}))
                                     << '\n';
    return summary.allDone() ? exitcode::Success : exitcode::ConversionFailed;
}

} // namespace ostrelo
