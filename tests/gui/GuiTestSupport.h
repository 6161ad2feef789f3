// SPDX-License-Identifier: Apache-2.0
// What the GUI tests share: message boxes that record and answer, a file chooser with canned names, and
// a program with its own temporary program and data folders.
#pragma once

#include "gui/app/AboutBoxUnit.h"
#include "gui/app/ApplicationTitle.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/MainUnit.h"
#include "gui/app/MessageBoxes.h"
#include "gui/localisation/TranslateFUnit.h"
#include "localisation/translateunit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace ostrelo::test {

struct ShownBox {
    enum class Kind { Error, Information, Question, Choice } kind;
    QString caption;
    QString text;
    // A question's button for Enter.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers questions from a queue (No once it is empty) and keeps every box it was asked to show.
class RecordingBoxes : public MessageBoxes {
  public:
    void error(QWidget*, const QString& caption, const QString& text) override {
        shown.append({ShownBox::Kind::Error, caption, text});
    }
    void information(QWidget*, const QString& caption, const QString& text) override {
        shown.append({ShownBox::Kind::Information, caption, text});
    }
    QMessageBox::StandardButton question(QWidget*,
                                         const QString& caption,
                                         const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton) override {
        shown.append({ShownBox::Kind::Question, caption, text, defaultButton});
        if (answers.empty())
            return QMessageBox::No;
        QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }

    int choose(QWidget*, const QString& caption, const QString& text, const QStringList& choices) override {
        shown.append({ShownBox::Kind::Choice, caption, text});
        offered.append(choices);
        if (choices.isEmpty() || choiceAnswers.empty())
            return -1;
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }

    QList<ShownBox> shown;
    std::deque<QMessageBox::StandardButton> answers;
    // Choices answer from their own queue (Cancel once it is empty) and keep what they offered.
    std::deque<int> choiceAnswers;
    QList<QStringList> offered;
};

// Hands out the queued names in order; nothing (the user cancelled) for a null name and once the queue
// is empty.
class CannedFileChooser : public FileChooser {
  public:
    std::optional<QString> choose(QWidget*, FileDialogSettings& dialog) override {
        asked.append(dialog.kind);
        filters.append(dialog.filter);
        directories.append(dialog.directory);
        selectedNames.append(dialog.selectedName);
        if (names.isEmpty())
            return std::nullopt;
        const QString name = names.takeFirst();
        if (name.isNull())
            return std::nullopt;
        return name;
    }

    QStringList names;
    QList<FileDialogSettings::Kind> asked;
    QStringList filters;
    // Where each dialog was to start, and the name it suggested.
    QStringList directories;
    QStringList selectedNames;
};

// A program folder (translate.dat) and a data folder (options.dat) of its own, and the windows as the
// program creates them at start.
class TestProgram {
  public:
    // `shippedTable`: start from the translate.dat the build makes; `language`: write options.dat.
    explicit TestProgram(bool shippedTable = false, std::optional<qint32> language = std::nullopt) {
        resetTranslation();
        // As a start finds it; the first show looks the title up.
        setApplicationTitle(QStringLiteral("Ostrelo"));
        qputenv("XDG_CONFIG_HOME", configFolder.path().toUtf8());
        if (shippedTable)
            QFile::copy(QStringLiteral(OSTRELO_TRANSLATE_DAT), programFile(QStringLiteral("translate.dat")));
        if (language)
            writeOptions(*language);
    }
    ~TestProgram() {
        forms.reset();
        resetTranslation();
    }

    QString programFile(const QString& name) const { return QDir(programFolder.path()).filePath(name); }
    QString optionsFile() const {
        return QDir(configFolder.path()).filePath(QStringLiteral("Halvern/Ostrelo/options.dat"));
    }
    void writeOptions(qint32 language) const {
        QDir(configFolder.path()).mkpath(QStringLiteral("Halvern/Ostrelo"));
        QFile file(optionsFile());
        file.open(QIODevice::WriteOnly);
        const char bytes[4] = {static_cast<char>(language & 0xff),
                               static_cast<char>((language >> 8) & 0xff),
                               static_cast<char>((language >> 16) & 0xff),
                               static_cast<char>((language >> 24) & 0xff)};
        file.write(bytes, 4);
    }
    QByteArray readOptions() const {
        QFile file(optionsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    struct Forms {
        Forms(const QString& folder, RecordingBoxes& boxes, CannedFileChooser& chooser)
            : main(std::filesystem::path(folder.toStdString()), &boxes), translate(&boxes) {
            main.setForms(&about, &translate);
            main.setFileChooser(&chooser);
        }
        TMainForm main;
        TAboutBox about;
        TTranslateForm translate;
    };

    // Creates the windows (FormCreate runs); show `main` to run the first show.
    Forms& start() {
        forms = std::make_unique<Forms>(programFolder.path(), boxes, chooser);
        return *forms;
    }

    QTemporaryDir programFolder;
    QTemporaryDir configFolder;
    RecordingBoxes boxes;
    CannedFileChooser chooser;
    std::unique_ptr<Forms> forms;
};

// Waits until the window's conversion, running on its own thread, has ended and told what it had to.
// False if it did not end within a minute.
inline bool conversionEnded(const TMainForm& form) {
    return QTest::qWaitFor([&form] { return !form.conversionRunning(); }, 60000);
}

// The table's column 0, row by row.
inline QStringList germanTexts() {
    QStringList texts;
    for (std::uint32_t row = 0; row < translationRowCount(); ++row)
        texts.append(QString::fromStdU16String(translationCell(row, 0)));
    return texts;
}

} // namespace ostrelo::test
