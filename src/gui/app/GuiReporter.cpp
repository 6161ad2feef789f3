// GuiReporter: failures in error boxes, notices in information boxes.
#include "GuiReporter.h"

#include "ApplicationTitle.h"
#include "MessageBoxes.h"

#include "gui/localisation/QtText.h"

#include <QFile>

namespace ostrelo {

void GuiReporter::failure(int message, const std::string& fileName) {
    QString text = messageText(message);
    if (!fileName.empty())
        // File names are bytes on this system; decodeName reads them as the file system does.
        text += u' ' + QFile::decodeName(QByteArray::fromStdString(fileName));
    m_boxes.error(m_parent, applicationTitle(), text);
}

void GuiReporter::notice(int message, int caption) {
    m_boxes.information(m_parent, messageText(caption), messageText(message));
}

void GuiReporter::failureText(const std::string& text) {
    m_boxes.error(m_parent, applicationTitle(), QString::fromStdString(text));
}

} // namespace ostrelo
