// SPDX-License-Identifier: Apache-2.0
// A reporter for tests: keeps every report, so a test can say which message was reported with which file
// name, and in which order.
#pragma once

#include "basics/Reporter.h"

#include "localisation/Messages.h"

#include <string>
#include <vector>

namespace ostrelo {

struct Report {
    enum class Kind { Failure, Notice, Text } kind;
    int message = 0;
    int caption = 0;
    std::string text; // the file name of a failure, or the text of a failureText

    bool operator==(const Report&) const = default;
};

class RecordingReporter : public Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        reports.push_back(failed(message, fileName));
    }
    void notice(int message, int caption) override { reports.push_back(noticed(message, caption)); }
    void failureText(const std::string& text) override { reports.push_back(failedWithText(text)); }
    // Kept as shown: the reason's words, in the language chosen when it is reported, after the file name.
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override {
        reports.push_back(failed(message, fileName + " (" + reasonText(reason) + ")"));
        reasons.push_back(reason);
    }

    static Report failed(int message, const std::string& fileName) {
        return {Report::Kind::Failure, message, 0, fileName};
    }
    static Report noticed(int message, int caption) { return {Report::Kind::Notice, message, caption, {}}; }
    static Report failedWithText(const std::string& text) { return {Report::Kind::Text, 0, 0, text}; }

    std::vector<Report> reports;
    std::vector<FailureReason> reasons; // of the failures with a reason, in their order
};

} // namespace ostrelo
