// SPDX-License-Identifier: Apache-2.0
// The reporter: how the core tells the user something without showing a window itself.
#pragma once

#include "basics/FailureReason.h"

#include <string>

namespace ostrelo {

class Reporter {
  public:
    virtual ~Reporter() = default;
    // A failure: message number of the catalogue (Msg), a blank, then the file name (may be empty).
    virtual void failure(int message, const std::string& fileName) = 0;
    // A notice with an information icon: text and caption are catalogue message numbers.
    virtual void notice(int message, int caption) = 0;
    // A failure whose text is not in the catalogue (the record array's out-of-memory texts).
    virtual void failureText(const std::string& text) = 0;
    // A failure with its reason (an output that is a folder, a full disk): shown as failure() with the
    // reason's words in parentheses after the file name, in the language chosen where it is shown.
    virtual void failureBecause(int message, const std::string& fileName, const FailureReason& reason) = 0;
};

// Swallows everything; for callers that have nobody to tell.
class SilentReporter : public Reporter {
  public:
    void failure(int, const std::string&) override {}
    void notice(int, int) override {}
    void failureText(const std::string&) override {}
    void failureBecause(int, const std::string&, const FailureReason&) override {}
};

} // namespace ostrelo
