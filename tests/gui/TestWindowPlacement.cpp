// SPDX-License-Identifier: Apache-2.0
// placeWithin: where the main window goes on screens large and small, and what of it scrolls.
#include "gui/app/WindowPlacement.h"

#include <QDialog>
#include <QTest>

using namespace ostrelo;

namespace {

// The main window's design: its client area, its menu bar, the frame a window manager adds and the
// width of a scroll bar, all in logical pixels.
const QSize designed(577, 593);
constexpr int menuBar = 21;
const QMargins frame(4, 32, 4, 4);
constexpr int scrollBar = 15;

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

  private slots:
    void windowStaysWithinTheAvailableArea_data();
    void windowStaysWithinTheAvailableArea();
    void watchedDialogOpensOverItsParent();
};

void TestWindowPlacement::windowStaysWithinTheAvailableArea_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("shown");
    // Screens in logical pixels, less a panel: 1280 × 1024 at a scale of 2 is 640 × 512.
    // clang-format off
    QTest::newRow("1920 x 1080, room to spare")  << QRect(0, 0, 1920, 1050) << QPoint(667, 200) << QSize(577, 593);
    QTest::newRow("exactly the window's height") << QRect(0, 0, 800, 650)   << QPoint(107, 0)   << QSize(577, 593);
    QTest::newRow("one pixel short")             << QRect(0, 0, 800, 649)   << QPoint(100, 0)   << QSize(592, 592);
    QTest::newRow("1280 x 1024 at 200 %")        << QRect(0, 0, 640, 488)   << QPoint(20, 0)    << QSize(592, 431);
    QTest::newRow("1366 x 768 at 150 %")         << QRect(0, 0, 910, 485)   << QPoint(155, 0)  << QSize(592, 428);
    QTest::newRow("narrow and low")              << QRect(0, 0, 500, 400)   << QPoint(0, 0)     << QSize(492, 343);
    QTest::newRow("panel on the left and top")   << QRect(64, 30, 576, 482) << QPoint(64, 30)   << QSize(568, 425);
    QTest::newRow("smaller than anything")       << QRect(0, 0, 100, 60)    << QPoint(0, 0)     << QSize(160, 80);
    // clang-format on
}

void TestWindowPlacement::windowStaysWithinTheAvailableArea() {
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QFETCH(QSize, shown);
    const WindowPlacement placement = placeWithin(available, frame, designed, menuBar, scrollBar);
    QCOMPARE(placement.position, position);
    QCOMPARE(placement.shownClient, shown);
    const QRect outer(placement.position,
                      QSize(shown.width() + frame.left() + frame.right(),
                            shown.height() + menuBar + frame.top() + frame.bottom()));
    // The title bar is always within reach; the whole window is, wherever the area can hold the
    // smallest useful client area.
    QVERIFY(available.contains(outer.topLeft()));
    if (available.width() >= 160 + 8 && available.height() >= 80 + menuBar + 36)
        QVERIFY(available.contains(outer));
}

// A message box or dialog kept within the screen still opens over the window it belongs to; it used
// to open in the screen's top left corner, because the fitting marked it as placed before Qt centred it.
void TestWindowPlacement::watchedDialogOpensOverItsParent() {
    QWidget window;
    window.setGeometry(300, 200, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    dialog.resize(200, 100);
    ScreenFitter::watch(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(0);
    const QPoint apart = dialog.geometry().center() - window.geometry().center();
    QVERIFY2(apart.manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1,%2 apart").arg(apart.x()).arg(apart.y())));
}

QTEST_MAIN(TestWindowPlacement)
#include "TestWindowPlacement.moc"
