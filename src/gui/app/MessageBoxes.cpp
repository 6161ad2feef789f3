// SPDX-License-Identifier: Apache-2.0
// The real message boxes.
#include "MessageBoxes.h"

#include "WindowPlacement.h"

#include <QPushButton>

namespace ostrelo {

namespace {

// A box as QMessageBox's own functions make it, kept within the screen.
QMessageBox::StandardButton showBox(QWidget* parent,
                                    QMessageBox::Icon icon,
                                    const QString& caption,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    // A long file name may break after each folder: it is one word to the box, which grew wider than a
    // small screen to hold it.
    QString shown = text;
    shown.replace(u'/', QStringLiteral("/\u200B"));
    QMessageBox box(icon, caption, shown, buttons, parent);
    box.setDefaultButton(defaultButton);
    ScreenFitter::watch(&box);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

void QtMessageBoxes::error(QWidget* parent, const QString& caption, const QString& text) {
    showBox(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void QtMessageBoxes::information(QWidget* parent, const QString& caption, const QString& text) {
    showBox(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton QtMessageBoxes::question(QWidget* parent,
                                                     const QString& caption,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    return showBox(parent, QMessageBox::Question, caption, text, buttons, defaultButton);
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
    ScreenFitter::watch(&box);
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

// The object is made at the first call and lives until the program ends; callers share it and must
// not delete it.
MessageBoxes& standardMessageBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

} // namespace ostrelo
