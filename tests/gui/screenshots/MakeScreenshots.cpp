// Takes the pictures of the windows for the documentation: run under xvfb-run with the folder that
// holds translate.dat, the language number and the folder for the PNG files.
#include "gui/app/AboutBoxUnit.h"
#include "gui/app/MainUnit.h"
#include "gui/localisation/TranslateFUnit.h"
#include "gui/localisation/TranslationGrid.h"
#include "localisation/translateunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(QWidget* window, const QString& file) {
    settle();
    return window->grab().save(file, "PNG");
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
    if (arguments.size() != 5) {
        std::cerr << "usage: ostrelo_screenshots TRANSLATE_DAT LANGUAGE OUTPUT_FOLDER NAME_PREFIX\n";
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
    return ok ? 0 : 1;
}
