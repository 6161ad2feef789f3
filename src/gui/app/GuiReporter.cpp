// SPDX-License-Identifier: Apache-2.0
// GuiReporter: failures in error boxes, notices in information boxes.
#include "GuiReporter.h"

#include "ApplicationTitle.h"
#include "MessageBoxes.h"

#include "gui/localisation/QtText.h"
#include "localisation/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <functional>

namespace ostrelo {

namespace {

// Boxes open on the windows' thread only. A report from another thread (the record array running out
// of memory during a conversion) is shown there once that thread gets to it, without an owner window,
// which may be gone by then.
bool elsewhere(MessageBoxes& boxes, const std::function<void(GuiReporter&)>& report) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread())
        return false;
    QMetaObject::invokeMethod(
        application,
        [&boxes, report] {
            GuiReporter reporter(boxes, nullptr);
            report(reporter);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

void GuiReporter::failure(int message, const std::string& fileName) {
    if (elsewhere(m_boxes, [=](GuiReporter& reporter) { reporter.failure(message, fileName); }))
        return;
    QString text = messageText(message);
    if (!fileName.empty())
        // File names are bytes on this system; decodeName reads them as the file system does.
        text += u' ' + QFile::decodeName(QByteArray::fromStdString(fileName));
    m_boxes.error(m_parent, applicationTitle(), text);
}

void GuiReporter::failureBecause(int message, const std::string& fileName, const FailureReason& reason) {
    if (elsewhere(m_boxes,
                  [=](GuiReporter& reporter) { reporter.failureBecause(message, fileName, reason); }))
        return;
    failure(message, fileName + " (" + reasonText(reason) + ")");
}

void GuiReporter::notice(int message, int caption) {
    if (elsewhere(m_boxes, [=](GuiReporter& reporter) { reporter.notice(message, caption); }))
        return;
    m_boxes.information(m_parent, messageText(caption), messageText(message));
}

void GuiReporter::failureText(const std::string& text) {
    if (elsewhere(m_boxes, [=](GuiReporter& reporter) { reporter.failureText(text); }))
        return;
    m_boxes.error(m_parent, applicationTitle(), QString::fromStdString(text));
}

} // namespace ostrelo
