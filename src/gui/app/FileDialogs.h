// SPDX-License-Identifier: Apache-2.0
// The open and save dialogs of the conversions: their settings as objects of the form, and the chooser
// that shows them (replaceable, so that tests can hand in file names).
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace ostrelo {

// What one file dialog is set to. It lives as a child of its form, like the dialog components of the
// window designs, so that the form translation finds its filter.
class FileDialogSettings : public QObject {
    Q_OBJECT

  public:
    enum class Kind { Open, Save };

    FileDialogSettings(Kind kind, const QString& filter, const QString& defaultSuffix, QObject* parent)
        : QObject(parent), kind(kind), filter(filter), defaultSuffix(defaultSuffix) {}

    Kind kind;
    // In Qt's form: "DXF-Dateien (*.dxf)"; translated as one text.
    QString filter;
    QString defaultSuffix;
    // The folder the dialog opens in (the window sets it before each showing), and the file name it
    // suggests (save dialogs).
    QString directory;
    QString selectedName;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> choose(QWidget* parent, FileDialogSettings& dialog) = 0;
};

// QFileDialog: the save dialog asks before overwriting and only takes folders that exist.
class QtFileChooser : public FileChooser {
  public:
    std::optional<QString> choose(QWidget* parent, FileDialogSettings& dialog) override;
};

FileChooser& standardFileChooser();

} // namespace ostrelo
