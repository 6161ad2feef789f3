// SPDX-License-Identifier: Apache-2.0
// PreviewDialog: zooming with the wheel, the keys and the buttons, moving by dragging, fitting again,
// and a legend in the picture's own colours.
#include "gui/app/PreviewDialog.h"
#include "output/ChangePicture.h"

#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QWheelEvent>

using ostrelo::PictureView;
using ostrelo::PreviewDialog;

namespace {

const QByteArray picture = "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='900' "
                           "viewBox='0 0 1200 900'><rect width='100%' height='100%' fill='#ffffff'/>"
                           "<path d='M20 20 L1180 880' stroke='#9a9a9a'/>"
                           "<circle cx='600' cy='450' r='2' fill='#1f5fbf'/></svg>";

void turnWheel(QWidget& widget, QPointF at, int notches) {
    QWheelEvent wheel(at,
                      widget.mapToGlobal(at),
                      QPoint(),
                      QPoint(0, 120 * notches),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&widget, &wheel);
}

// Where a point of the picture (in its own 1200 x 900 pixels) lies in the widget.
QPointF shownAt(const PictureView& view, QPointF inPicture) {
    const QRectF place = view.pictureRect();
    return place.topLeft() +
           QPointF(inPicture.x() * place.width() / 1200, inPicture.y() * place.height() / 900);
}

} // namespace

class TestPreviewDialog : public QObject {
    Q_OBJECT

  private slots:
    void wheelZoomsAboutThePointUnderTheMouse();
    void keysAndButtonsZoomAndFit();
    void draggingMovesThePictureButKeepsItInView();
    void legendShowsThePicturesColours();
};

void TestPreviewDialog::wheelZoomsAboutThePointUnderTheMouse() {
    PreviewDialog dialog;
    dialog.resize(800, 600);
    dialog.showPicture(picture, QStringLiteral("summary"), QStringLiteral("Vorschau"));
    PictureView& view = *dialog.Picture;
    QCOMPARE(view.zoom(), 1.0);
    const QRectF fitted = view.pictureRect();
    QVERIFY(view.rect().adjusted(-1, -1, 1, 1).contains(fitted.toRect()));
    const QPointF mouse = shownAt(view, QPointF(300, 200));
    turnWheel(view, mouse, 2);
    QCOMPARE(view.zoom(), PictureView::zoomStep * PictureView::zoomStep);
    // The place under the mouse stays there.
    QVERIFY(QLineF(shownAt(view, QPointF(300, 200)), mouse).length() < 0.5);
    QVERIFY(view.pictureRect().width() > fitted.width() * 1.5);
    // Out again, never below the fitted picture.
    turnWheel(view, mouse, -5);
    QCOMPARE(view.zoom(), 1.0);
    QCOMPARE(view.pictureRect(), fitted);
}

void TestPreviewDialog::keysAndButtonsZoomAndFit() {
    PreviewDialog dialog;
    dialog.resize(800, 600);
    dialog.showPicture(picture, QStringLiteral("summary"), QStringLiteral("Vorschau"));
    PictureView& view = *dialog.Picture;
    QVERIFY(!dialog.ZoomOutBtn->isEnabled());
    QTest::keyClick(&view, Qt::Key_Plus);
    QCOMPARE(view.zoom(), PictureView::zoomStep);
    QVERIFY(dialog.ZoomOutBtn->isEnabled());
    QTest::mouseClick(dialog.ZoomInBtn, Qt::LeftButton);
    QCOMPARE(view.zoom(), PictureView::zoomStep * PictureView::zoomStep);
    QTest::keyClick(&view, Qt::Key_Minus);
    QCOMPARE(view.zoom(), PictureView::zoomStep);
    QTest::mouseClick(dialog.FitBtn, Qt::LeftButton);
    QCOMPARE(view.zoom(), 1.0);
    for (int press = 0; press < 40; ++press)
        dialog.ZoomInBtn->click();
    QCOMPARE(view.zoom(), PictureView::largestZoom);
    QVERIFY(!dialog.ZoomInBtn->isEnabled());
    QTest::keyClick(&view, Qt::Key_0);
    QCOMPARE(view.zoom(), 1.0);
    // A new picture comes fitted.
    view.zoomIn();
    dialog.showPicture(picture, QStringLiteral("summary"), QStringLiteral("Vorschau"));
    QCOMPARE(view.zoom(), 1.0);
}

void TestPreviewDialog::draggingMovesThePictureButKeepsItInView() {
    PreviewDialog dialog;
    dialog.resize(800, 600);
    dialog.showPicture(picture, QStringLiteral("summary"), QStringLiteral("Vorschau"));
    PictureView& view = *dialog.Picture;
    const QRectF fitted = view.pictureRect();
    // The fitted picture does not move.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(160, 130));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(160, 130));
    QCOMPARE(view.pictureRect(), fitted);
    for (int step = 0; step < 4; ++step)
        view.zoomIn();
    const QRectF zoomed = view.pictureRect();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(&view, QPoint(160, 130));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(160, 130));
    QCOMPARE(view.pictureRect().topLeft(), zoomed.topLeft() + QPointF(60, 30));
    // Dragged far away, part of it stays in view.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(&view, QPoint(view.width() - 2, view.height() - 2));
    for (int step = 0; step < 10; ++step) {
        QTest::mouseMove(&view, QPoint(10, 10));
        QTest::mouseMove(&view, QPoint(view.width() - 2, view.height() - 2));
    }
    QTest::mouseRelease(&view, Qt::LeftButton);
    QVERIFY(view.pictureRect().intersects(QRectF(view.rect())));
    QVERIFY(view.pictureRect().left() < view.width());
}

void TestPreviewDialog::legendShowsThePicturesColours() {
    PreviewDialog dialog;
    dialog.showPicture(picture, QStringLiteral("summary"), QStringLiteral("Vorschau"));
    dialog.showCounts(13282, 1356);
    QVERIFY(dialog.CountsLabel->text().contains(QStringLiteral("13282")));
    QVERIFY(dialog.CountsLabel->text().contains(QStringLiteral("1356")));
    // Each legend text has a sample beside it, drawn in its layer's colour.
    const QList<QPair<QLabel*, std::string_view>> legend{
        {dialog.BeforeLegend, ostrelo::picture::beforeColour},
        {dialog.RunLegend, ostrelo::picture::runColour},
        {dialog.KeptLegend, ostrelo::picture::dotColour}};
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    for (const auto& [text, colour] : legend) {
        QVERIFY(!text->text().isEmpty());
        const QColor wanted(QString::fromLatin1(colour.data(), static_cast<qsizetype>(colour.size())));
        const qsizetype at = labels.indexOf(text);
        QVERIFY(at > 0);
        const QImage sample = labels[at - 1]->pixmap().toImage();
        bool found = false;
        for (int y = 0; y < sample.height() && !found; ++y)
            for (int x = 0; x < sample.width() && !found; ++x)
                found =
                    sample.pixelColor(x, y).rgb() == wanted.rgb() && sample.pixelColor(x, y).alpha() == 255;
        QVERIFY2(found, colour.data());
    }
}

QTEST_MAIN(TestPreviewDialog)
#include "TestPreviewDialog.moc"
