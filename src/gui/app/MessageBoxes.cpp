// SPDX-License-Identifier: Apache-2.0
// The real message boxes.
#include "MessageBoxes.h"

#include <QPushButton>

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

int QtMessageBoxes::choose(QWidget* parent,
                           const QString& caption,
                           const QString& text,
                           const QStringList& choices) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Cancel, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

MessageBoxes& standardMessageBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

} // namespace ostrelo
