// SPDX-License-Identifier: Apache-2.0
// The main window on small screens: inside the available area, its menu within reach, the rest
// reached by scrolling. Runs on an offscreen screen of its own size, named by OSTRELO_TEST_SCREEN
// ("1280x1024@2": pixels and scale factor).
#include "GuiTestSupport.h"

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace ostrelo;
using namespace ostrelo::test;

class TestSmallScreen : public QObject {
    Q_OBJECT

  private slots:
    void windowStaysOnTheScreenAndScrolls();
};

void TestSmallScreen::windowStaysOnTheScreenAndScrolls() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect available = form.screen()->availableGeometry();
    QVERIFY2(available.height() < 650, "the screen is too large to show anything");
    // The placement after the window manager's frame is known.
    QTRY_VERIFY2(available.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form.frameGeometry().x())
                                .arg(form.frameGeometry().y())
                                .arg(form.frameGeometry().width())
                                .arg(form.frameGeometry().height())));
    QVERIFY(available.contains(form.MainMenu1->mapToGlobal(QPoint(0, 0))));
    QVERIFY(form.ClientScroller->verticalScrollBar()->isVisible());
    QCOMPARE(form.ClientScroller->verticalScrollBar()->value(), 0);

    // Scrolled to its end, the client area shows the bottom of the help text.
    QScrollBar* scrollBar = form.ClientScroller->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    const QRect viewport = form.ClientScroller->viewport()->rect();
    QVERIFY(viewport.contains(
        form.Memo1->mapTo(form.ClientScroller->viewport(), form.Memo1->rect().bottomLeft())));
}

int main(int argc, char** argv) {
    // An offscreen screen of the size asked for, before the application starts.
    const QString screen = qEnvironmentVariable("OSTRELO_TEST_SCREEN", QStringLiteral("1280x1024@2"));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)@([\\d.]+)$")).match(screen);
    if (!size.hasMatch())
        qFatal("OSTRELO_TEST_SCREEN: %s", qPrintable(screen));
    QTemporaryDir folder;
    const QString configuration = folder.filePath(QStringLiteral("screen.json"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(configuration));
    // The offscreen screen takes its size in logical pixels: the device's pixels over the scale.
    const double scale = size.captured(3).toDouble();
    file.write(
        QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2, "dpr": %3,
                              "logicalDpi": 96, "logicalBaseDpi": 96}], "windowFrameMargins": true})")
            .arg(qRound(size.captured(1).toInt() / scale))
            .arg(qRound(size.captured(2).toInt() / scale))
            .arg(scale)
            .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configuration));
    QApplication application(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSmallScreen.moc"
