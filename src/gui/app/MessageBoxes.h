// SPDX-License-Identifier: Apache-2.0
// How the windows tell and ask the user: modal message boxes, replaceable so that tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace ostrelo {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A failure: error icon, OK button.
    virtual void error(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A notice: information icon, OK button.
    virtual void information(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A confirmation: question icon, the given buttons, `defaultButton` answering Enter (NoButton: the
    // box's own choice); the answer is the button chosen.
    virtual QMessageBox::StandardButton question(QWidget* parent,
                                                 const QString& caption,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    // A choice among `choices` (button captions) and Cancel: question icon; the answer is the index of
    // the choice, or -1 for Cancel.
    virtual int
    choose(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices) = 0;
};

// The real boxes: QMessageBox, modal, waiting for the user.
class QtMessageBoxes : public MessageBoxes {
  public:
    void error(QWidget* parent, const QString& caption, const QString& text) override;
    void information(QWidget* parent, const QString& caption, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent,
                                         const QString& caption,
                                         const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    int
    choose(QWidget* parent, const QString& caption, const QString& text, const QStringList& choices) override;
};

// The boxes that the windows use unless they are given others.
MessageBoxes& standardMessageBoxes();

} // namespace ostrelo
