// The real message boxes.
#include "MessageBoxes.h"

namespace ostrelo {

void QtMessageBoxes::error(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::critical(parent, caption, text);
}

void QtMessageBoxes::information(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

QMessageBox::StandardButton QtMessageBoxes::question(QWidget* parent,
                                                     const QString& caption,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    return QMessageBox::question(parent, caption, text, buttons, defaultButton);
}

MessageBoxes& standardMessageBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

} // namespace ostrelo
