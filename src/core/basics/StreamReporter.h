// SPDX-License-Identifier: Apache-2.0
// A reporter that writes each report as one line on a stream: the command line's standard error, the
// translation tool's.
#pragma once

#include "basics/Reporter.h"

#include <ostream>
#include <string>

namespace ostrelo {

class StreamReporter : public Reporter {
  public:
    // The text of a catalogue message number, and the words of a reason, in the language chosen.
    using MessageText = std::string (*)(int message);
    using ReasonText = std::string (*)(const FailureReason& reason);

    StreamReporter(std::ostream& stream, MessageText text, ReasonText reasonWords)
        : m_stream(stream), m_text(text), m_reasonText(reasonWords) {}

    // The message, a blank, the file name (when there is one).
    void failure(int message, const std::string& fileName) override {
        m_stream << m_text(message);
        if (!fileName.empty())
            m_stream << ' ' << fileName;
        m_stream << '\n';
        m_reported = true;
    }
    // The caption, a colon, the message.
    void notice(int message, int caption) override {
        m_stream << m_text(caption) << ": " << m_text(message) << '\n';
        m_reported = true;
    }
    void failureText(const std::string& text) override {
        m_stream << text << '\n';
        m_reported = true;
    }
    // As failure, the reason in parentheses after the file name.
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override {
        failure(message, fileName + " (" + m_reasonText(reason) + ")");
    }

    bool reported() const { return m_reported; }

  private:
    std::ostream& m_stream;
    MessageText m_text;
    ReasonText m_reasonText;
    bool m_reported = false;
};

} // namespace ostrelo
