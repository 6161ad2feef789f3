// SPDX-License-Identifier: Apache-2.0
// Takes the pictures of the windows for the documentation: run under an X server with a window manager
// (Xvfb and openbox) with the folder that holds translate.dat, the language number, the folder for the
// PNG files and their name prefix. The pictures of a conversion and of the editor's question show the
// windows as the window manager frames them, taken from the screen with ImageMagick's import.
#include "../CirclesDrawing.h"

#include "gui/app/AboutBoxUnit.h"
#include "gui/app/FileDialogs.h"
#include "gui/app/MainUnit.h"
#include "gui/app/PreviewDialog.h"
#include "gui/localisation/TranslateFUnit.h"
#include "gui/localisation/TranslationGrid.h"
#include "localisation/translateunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(QWidget* window, const QString& file) {
    settle();
    return window->grab().save(file, "PNG");
}

// Lets the X server and the window manager catch up.
void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with its frame and title bar, as it is on the screen.
bool saveFramed(QWidget* window, const QString& file) {
    pause(400);
    // The screen's pixels: the frame's logical place times the scale.
    const qreal scale = window->devicePixelRatioF();
    const QRect logical = window->frameGeometry();
    const QRect frame(QPoint(qRound(logical.x() * scale), qRound(logical.y() * scale)),
                      QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)));
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"),
                              QStringLiteral("root"),
                              QStringLiteral("-crop"),
                              QStringLiteral("%1x%2+%3+%4")
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(frame.x())
                                  .arg(frame.y()),
                              QStringLiteral("+repage"),
                              file}) == 0;
}

// Hands out the two names of a conversion.
class NamedFiles : public ostrelo::FileChooser {
  public:
    NamedFiles(QString input, QString output) : m_names{std::move(input), std::move(output)} {}
    std::optional<QString> choose(QWidget*, ostrelo::FileDialogSettings&) override {
        if (m_names.isEmpty())
            return std::nullopt;
        return m_names.takeFirst();
    }

  private:
    QStringList m_names;
};

// A drawing in millimetres that takes a moment to convert: circles of 200 segments each.
void writeCircles(const QString& file, int count) {
    QFile drawing(file);
    drawing.open(QIODevice::WriteOnly);
    drawing.write(ostrelo::test::circlesDrawing(count, true, true));
}

// Lists every caption that needs more room than its control gives it.
void reportClipped(QWidget* window) {
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window))
            continue;
        QSize needed = child->sizeHint();
        auto* label = qobject_cast<QLabel*>(child);
        if (label != nullptr && label->wordWrap())
            needed = QSize(child->width(), label->heightForWidth(child->width()));
        if (label != nullptr && !label->pixmap().isNull())
            continue;
        if (qobject_cast<QLabel*>(child) || child->inherits("QAbstractButton"))
            if (needed.width() > child->width() || needed.height() > child->height() + 2)
                std::cout << window->objectName().toStdString() << ": " << child->objectName().toStdString()
                          << " needs " << needed.width() << "x" << needed.height() << ", has "
                          << child->width() << "x" << child->height() << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrelo"));
    const QStringList arguments = QApplication::arguments();
    // With "small" last, only the About box and the editor are taken, framed, as a small screen shows
    // them (run with QT_SCALE_FACTOR=2 on a 1366 x 768 screen).
    const bool small = arguments.size() == 6 && arguments[5] == QLatin1String("small");
    if (arguments.size() != 5 && !small) {
        std::cerr << "usage: ostrelo_screenshots TRANSLATE_DAT LANGUAGE OUTPUT_FOLDER NAME_PREFIX [small]\n";
        return 2;
    }
    QTemporaryDir programFolder;
    QTemporaryDir configFolder;
    QFile::copy(arguments[1], programFolder.filePath(QStringLiteral("translate.dat")));
    qputenv("XDG_CONFIG_HOME", configFolder.path().toUtf8());
    QDir(configFolder.path()).mkpath(QStringLiteral("Halvern/Ostrelo"));
    QFile options(configFolder.filePath(QStringLiteral("Halvern/Ostrelo/options.dat")));
    const qint32 language = arguments[2].toInt();
    options.open(QIODevice::WriteOnly);
    const char bytes[4] = {static_cast<char>(language & 0xff), 0, 0, 0};
    options.write(bytes, 4);
    options.close();
    const QString output = arguments[3];
    const QString prefix = arguments[4];

    ostrelo::TMainForm mainForm(programFolder.path().toStdString());
    ostrelo::TAboutBox aboutBox;
    ostrelo::TTranslateForm translateForm;
    mainForm.setForms(&aboutBox, &translateForm);
    mainForm.show();
    settle();
    if (small) {
        pause(300);
        aboutBox.show();
        bool shown = saveFramed(&aboutBox, output + u'/' + prefix + QStringLiteral("-small-about.png"));
        aboutBox.hide();
        translateForm.FillStringGrid();
        translateForm.show();
        translateForm.StringGrid1->setCurrentCell(1, 1);
        shown =
            saveFramed(&translateForm, output + u'/' + prefix + QStringLiteral("-small-editor.png")) && shown;
        translateForm.hide();
        return shown ? 0 : 1;
    }
    bool ok = save(&mainForm, output + u'/' + prefix + QStringLiteral("-main.png"));
    reportClipped(&mainForm);

    mainForm.Sprache1->popup(mainForm.mapToGlobal(QPoint(0, mainForm.MainMenu1->height())));
    ok = save(mainForm.Sprache1, output + u'/' + prefix + QStringLiteral("-language-menu.png")) && ok;
    mainForm.Sprache1->hide();

    aboutBox.show();
    ok = save(&aboutBox, output + u'/' + prefix + QStringLiteral("-about.png")) && ok;
    reportClipped(&aboutBox);
    aboutBox.hide();

    translateForm.FillStringGrid();
    translateForm.show();
    translateForm.FixedColCheck->setChecked(true);
    translateForm.StringGrid1->setCurrentCell(1, 2);
    ok = save(&translateForm, output + u'/' + prefix + QStringLiteral("-editor.png")) && ok;
    reportClipped(&translateForm);

    // The editor's question before a row is deleted, as Esc asks it.
    translateForm.FixedColCheck->setChecked(false);
    translateForm.StringGrid1->setCurrentCell(1, 0);
    QTimer::singleShot(300, &translateForm, [&] {
        if (QWidget* question = QApplication::activeModalWidget()) {
            ok = saveFramed(question, output + u'/' + prefix + QStringLiteral("-delete-question.png")) && ok;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(question, &escape);
        }
    });
    translateForm.DeleteRowBtnClick();
    translateForm.hide();

    // A conversion under way, held at 40 % until its picture is taken, and the summary it ends with.
    const QString input = programFolder.filePath(QStringLiteral("gear-plate.dxf"));
    writeCircles(input, 600);
    NamedFiles names(input, programFolder.filePath(QStringLiteral("gear-plate-arcs.dxf")));
    mainForm.setFileChooser(&names);
    std::atomic<bool> reached = false;
    std::atomic<bool> shot = false;
    mainForm.setProgressObserver([&](double fraction, const ostrelo::Progress&) {
        if (reached || fraction < 0.4)
            return;
        reached = true;
        while (!shot)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    mainForm.activateWindow();
    mainForm.BitBtn1->click();
    while (!reached)
        pause(20);
    ok = saveFramed(&mainForm, output + u'/' + prefix + QStringLiteral("-converting.png")) && ok;
    shot = true;
    while (mainForm.conversionRunning())
        pause(20);
    ok = saveFramed(&mainForm, output + u'/' + prefix + QStringLiteral("-summary.png")) && ok;

    // The picture of what a conversion changed, as Vorschau shows it, of a drawing with shapes of several
    // kinds (the circles above stand in one long row).
    NamedFiles shapes(QStringLiteral(OSTRELO_CORPUS_DIR "/inkscape--test_r12.dxf"),
                      programFolder.filePath(QStringLiteral("shapes-arcs.dxf")));
    mainForm.setFileChooser(&shapes);
    mainForm.setProgressObserver({});
    mainForm.BitBtn1->click();
    while (mainForm.conversionRunning())
        pause(20);
    mainForm.VorschauBtn->click();
    if (auto* preview = mainForm.findChild<ostrelo::PreviewDialog*>()) {
        preview->resize(900, 720);
        ok = saveFramed(preview, output + u'/' + prefix + QStringLiteral("-preview.png")) && ok;
        // Zoomed in four steps about a place with arcs and kept vertices.
        const QRectF place = preview->Picture->pictureRect();
        QWheelEvent wheel(place.topLeft() + QPointF(place.width() * 0.3, place.height() * 0.35),
                          preview->Picture->mapToGlobal(QPoint(0, 0)),
                          QPoint(),
                          QPoint(0, 4 * 120),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(preview->Picture, &wheel);
        ok = saveFramed(preview, output + u'/' + prefix + QStringLiteral("-preview-zoomed.png")) && ok;
        preview->hide();
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
