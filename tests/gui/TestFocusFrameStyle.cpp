// SPDX-License-Identifier: Apache-2.0
// FocusFrameStyle: the control with the keyboard focus gets a solid frame in the selection colour.
#include "gui/app/FocusFrameStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using ostrelo::FocusFrameStyle;

namespace {

// How many pixels of the widget's picture have the selection colour.
int highlightPixels(QWidget& widget) {
    const QImage picture = widget.grab().toImage();
    const QRgb highlight = widget.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == highlight)
                ++count;
    return count;
}

} // namespace

class TestFocusFrameStyle : public QObject {
    Q_OBJECT

  private slots:
    void focusedButtonIsFramed();
};

void TestFocusFrameStyle::focusedButtonIsFramed() {
    ostrelo::installFocusFrameStyle();
    QVERIFY(qobject_cast<FocusFrameStyle*>(QApplication::style()) != nullptr);
    // Installed once, whoever asks again.
    QStyle* installed = QApplication::style();
    ostrelo::installFocusFrameStyle();
    QCOMPARE(QApplication::style(), installed);

    QWidget window;
    auto* first = new QPushButton(QStringLiteral("Erster"), &window);
    first->setGeometry(10, 10, 120, 33);
    auto* second = new QCheckBox(QStringLiteral("Zweiter"), &window);
    second->setGeometry(10, 60, 120, 20);
    window.resize(150, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Two pixels wide round the whole button: at least the two outer rings' length.
    const int framed = highlightPixels(*first);
    QVERIFY2(framed >= 2 * (2 * (120 + 33) - 8), qPrintable(QString::number(framed)));
    second->setFocus();
    QTRY_VERIFY(second->hasFocus());
    QVERIFY(highlightPixels(*first) < framed / 4);
}

QTEST_MAIN(TestFocusFrameStyle)
#include "TestFocusFrameStyle.moc"
