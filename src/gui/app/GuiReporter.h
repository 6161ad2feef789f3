// SPDX-License-Identifier: Apache-2.0
// GuiReporter: what the core has to tell the user, shown in message boxes.
#pragma once

#include "basics/Reporter.h"

class QWidget;

namespace ostrelo {

class MessageBoxes;

// Reports from a thread other than the windows' (a conversion's) wait there until that thread is free,
// and are then shown without an owner window.
class GuiReporter : public Reporter {
  public:
    GuiReporter(MessageBoxes& boxes, QWidget* parent) : m_boxes(boxes), m_parent(parent) {}

    // Error box: the message in the current language, a blank and the file name.
    void failure(int message, const std::string& fileName) override;
    // Information box: text and caption from the catalogue.
    void notice(int message, int caption) override;
    // Error box with a text that is not in the catalogue.
    void failureText(const std::string& text) override;
    // Error box: as failure, the reason's words in the current language in parentheses after the file name.
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override;

  private:
    MessageBoxes& m_boxes;
    QWidget* m_parent;
};

} // namespace ostrelo
