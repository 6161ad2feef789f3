// SPDX-License-Identifier: Apache-2.0
// Every window and dialog on small screens: inside the available area, title bar, menu and buttons
// within reach, the rest reached by scrolling or by resizing. Runs on an offscreen screen of its own
// size, named by OSTRELO_TEST_SCREEN ("1280x1024@2": pixels and scale factor).
#include "GuiTestSupport.h"

#include "gui/app/PreviewDialog.h"
#include "gui/localisation/QtText.h"
#include "gui/localisation/TranslationGrid.h"
#include "gui/runner/BatchDialog.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace ostrelo;
using namespace ostrelo::test;

class TestSmallScreen : public QObject {
    Q_OBJECT

  private slots:
    void windowStaysOnTheScreenAndScrolls();
    void aboutBoxKeepsItsOkButtonInView();
    void translationEditorFits();
    void previewFits();
    void batchDialogKeepsItsButtonsInView();
    void fileDialogsFit_data();
    void fileDialogsFit();
    void messageBoxesFit();
};

namespace {

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window, its frame included, within the available area, and each of `controls` inside the window.
bool fitsOnScreen(QWidget& window, const QList<QWidget*>& controls = {}) {
    const QRect available = window.screen()->availableGeometry();
    if (!QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 2000)) {
        qWarning("%s at %s, available %s",
                 qPrintable(window.objectName()),
                 qPrintable(describe(window.frameGeometry())),
                 qPrintable(describe(available)));
        return false;
    }
    for (QWidget* control : controls) {
        const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!control->isVisible() || !window.rect().contains(place)) {
            qWarning("%s at %s in %s",
                     qPrintable(control->objectName()),
                     qPrintable(describe(place)),
                     qPrintable(describe(window.rect())));
            return false;
        }
    }
    return true;
}

// Runs `inspect` on the modal window that `open` shows, then closes that window.
template <class Open, class Inspect> void whileModal(Open open, Inspect inspect) {
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget* modal = QApplication::activeModalWidget();
        QTest::qWait(50);
        inspect(*modal);
        inspected = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    open();
    QVERIFY(inspected);
}

} // namespace

void TestSmallScreen::windowStaysOnTheScreenAndScrolls() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect available = form.screen()->availableGeometry();
    // The placement after the window manager's frame is known.
    QTRY_VERIFY2(available.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form.frameGeometry().x())
                                .arg(form.frameGeometry().y())
                                .arg(form.frameGeometry().width())
                                .arg(form.frameGeometry().height())));
    QVERIFY(available.contains(form.MainMenu1->mapToGlobal(QPoint(0, 0))));
    // Where the design fits, nothing scrolls.
    if (available.height() >= 700) {
        QVERIFY(!form.ClientScroller->verticalScrollBar()->isVisible());
        QCOMPARE(form.centralWidget()->size(), QSize(577, 593));
        return;
    }
    QVERIFY(form.ClientScroller->verticalScrollBar()->isVisible());
    QCOMPARE(form.ClientScroller->verticalScrollBar()->value(), 0);

    // Scrolled to its end, the client area shows the bottom of the help text.
    QScrollBar* scrollBar = form.ClientScroller->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    const QRect viewport = form.ClientScroller->viewport()->rect();
    QVERIFY(viewport.contains(
        form.Memo1->mapTo(form.ClientScroller->viewport(), form.Memo1->rect().bottomLeft())));
}

// The About box scrolls its panel where it must; its OK button stays in view below it.
void TestSmallScreen::aboutBoxKeepsItsOkButtonInView() {
    TestProgram program(true, 0);
    TestProgram::Forms& forms = program.start();
    forms.about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&forms.about));
    QVERIFY(fitsOnScreen(forms.about, {forms.about.BitBtn1}));
    // Cut short where the design does not fit, and then scrolled.
    QScrollArea* scroller = forms.about.PanelScroller;
    if (scroller->width() < 664 || scroller->height() < 396) {
        QVERIFY(scroller->verticalScrollBar()->isVisible() || scroller->horizontalScrollBar()->isVisible());
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
        // Scrolled to its end, the panel's far corner is in view.
        const QWidget* viewport = scroller->viewport();
        QVERIFY(viewport->rect().contains(
            forms.about.Panel1->mapTo(viewport, forms.about.Panel1->rect().bottomRight())));
    } else {
        QCOMPARE(forms.about.size(), QSize(664, 453));
    }
}

// The editor shrinks to the screen with its grid's scroll bars and its buttons in view.
void TestSmallScreen::translationEditorFits() {
    TestProgram program(true, 0);
    TestProgram::Forms& forms = program.start();
    forms.translate.FillStringGrid();
    forms.translate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&forms.translate));
    QVERIFY(fitsOnScreen(forms.translate,
                         QList<QWidget*>{forms.translate.BackBtn,
                                         forms.translate.UndoBtn,
                                         forms.translate.DeleteRowBtn,
                                         forms.translate.StringGrid1->verticalScrollBar(),
                                         forms.translate.StringGrid1->horizontalScrollBar()}));
}

void TestSmallScreen::previewFits() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    PreviewDialog preview(&form);
    const QByteArray picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="900"
        viewBox="0 0 1200 900"><path d="M20 20 L1180 880" stroke="grey"/></svg>)";
    preview.showPicture(picture, QStringLiteral("1 Polylinien, 1 Bögen"), QStringLiteral("Vorschau"));
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(fitsOnScreen(preview, {preview.SummaryLabel}));
}

// The batch dialog (taller than 768 pixels at a scale of 2) scrolls its content and keeps Start and
// Close on the screen.
void TestSmallScreen::batchDialogKeepsItsButtonsInView() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    BatchDialog dialog(&form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(fitsOnScreen(dialog, {dialog.StartBtn, dialog.CancelBtn, dialog.SaveCsvBtn, dialog.CloseBtn}));
}

void TestSmallScreen::fileDialogsFit_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("open") << int(FileDialogSettings::Kind::Open);
    QTest::newRow("save") << int(FileDialogSettings::Kind::Save);
}

// Qt's own file dialog, as the conversions open it: its file type row and Cancel stay on the screen.
void TestSmallScreen::fileDialogsFit() {
    QFETCH(int, kind);
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    FileDialogSettings settings(static_cast<FileDialogSettings::Kind>(kind),
                                QStringLiteral("DXF-Dateien (*.dxf)"),
                                QStringLiteral("dxf"),
                                nullptr);
    settings.directory = program.programFolder.path();
    // Qt's own dialog, not the desktop's, which the offscreen platform does not have.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    whileModal([&] { standardFileChooser().choose(&form, settings); },
               [](QWidget& dialog) {
                   auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                   auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                   QVERIFY(types != nullptr && buttons != nullptr);
                   QVERIFY(fitsOnScreen(dialog, {types, buttons->button(QDialogButtonBox::Cancel)}));
               });
}

// The longest message, in a box as the program shows it.
void TestSmallScreen::messageBoxesFit() {
    TestProgram program(true, 1);
    TMainForm& form = program.start().main;
    form.show();
    QString path = QStringLiteral("/home/anwender");
    for (int folder = 0; folder < 8; ++folder)
        path += QStringLiteral("/Zeichnungsordner%1").arg(folder);
    const QString text =
        messageText(message::DamagedTranslation) + u' ' + path + QStringLiteral("/translate.dat");
    whileModal([&] { standardMessageBoxes().error(&form, QStringLiteral("Ostrelo"), text); },
               [](QWidget& box) {
                   QList<QWidget*> controls;
                   for (QPushButton* button : box.findChildren<QPushButton*>())
                       controls.append(button);
                   QVERIFY(fitsOnScreen(box, controls));
               });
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
