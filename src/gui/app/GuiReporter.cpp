// GuiReporter: failures in error boxes, notices in information boxes.
#include "GuiReporter.h"

#include "MessageBoxes.h"

#include "gui/localisation/QtText.h"

#include <QFile>
#include <QGuiApplication>

namespace ostrelo {

void GuiReporter::failure(int message, const std::string& fileName) {
    QString text = messageText(message);
    if (!fileName.empty())
        // File names are bytes on this system; decodeName reads them as the file system does.
        text += u' ' + QFile::decodeName(QByteArray::fromStdString(fileName));
    m_boxes.error(m_parent, QGuiApplication::applicationDisplayName(), text);
}

void GuiReporter::notice(int message, int caption) {
    m_boxes.information(m_parent, messageText(caption), messageText(message));
}

void GuiReporter::failureText(const std::string& text) {
    m_boxes.error(m_parent, QGuiApplication::applicationDisplayName(), QString::fromStdString(text));
}

} // namespace ostrelo
