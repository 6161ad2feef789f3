// A reporter for tests: keeps every report to compare.
#pragma once

#include "app/Reporter.h"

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
        reports.push_back({Report::Kind::Failure, message, 0, fileName});
    }
    void notice(int message, int caption) override {
        reports.push_back({Report::Kind::Notice, message, caption, {}});
    }
    void failureText(const std::string& text) override {
        reports.push_back({Report::Kind::Text, 0, 0, text});
    }

    static Report failed(int message, const std::string& fileName) {
        return {Report::Kind::Failure, message, 0, fileName};
    }
    static Report noticed(int message, int caption) { return {Report::Kind::Notice, message, caption, {}}; }

    std::vector<Report> reports;
};

} // namespace ostrelo
