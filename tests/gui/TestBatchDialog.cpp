// SPDX-License-Identifier: Apache-2.0
// BatchDialog: several files, a folder, a drop, cancelling in the middle, and the results saved as CSV.
#include "GuiTestSupport.h"

#include "gui/runner/BatchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

// Hands out the queued answers in order; an empty answer once a queue is empty.
class CannedBatchChooser : public BatchChooser {
  public:
    QStringList chooseFiles(QWidget*, const QString&) override {
        if (files.empty())
            return {};
        QStringList answer = files.front();
        files.pop_front();
        return answer;
    }
    QString chooseFolder(QWidget*, const QString&) override { return next(folders); }
    QString chooseReportFile(QWidget*, const QString&) override { return next(reports); }

    std::deque<QStringList> files;
    std::deque<QString> folders;
    std::deque<QString> reports;

  private:
    static QString next(std::deque<QString>& queue) {
        if (queue.empty())
            return {};
        QString answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

QString fixtureFile(const char* name) {
    return QStringLiteral(OSTRELO_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Starts the batch and waits for its end.
bool runToTheEnd(BatchDialog& dialog) {
    QSignalSpy finished(&dialog, &BatchDialog::batchFinished);
    QTest::mouseClick(dialog.StartBtn, Qt::LeftButton);
    return finished.wait(60000) && !dialog.running();
}

QStringList column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column)->text());
    return texts;
}

} // namespace

class TestBatchDialog : public QObject {
    Q_OBJECT

  private slots:
    void captionsHaveOneLetterEachInEveryLanguage_data();
    void captionsHaveOneLetterEachInEveryLanguage();
    void convertsSeveralFilesIntoAFolderAndSavesTheTable();
    void convertsAFolderBesideItsFiles();
    void takesDroppedFilesAndFolders();
    void offersPrepareAmongTheConversions();
    void convertsTheCurvesAsTheWindowSays();
    void cancelKeepsFinishedFilesAndLeavesTheFileUnderWay();
    void namesOfTheFilesUnderWayNeverWidenTheDialog();
};

void TestBatchDialog::captionsHaveOneLetterEachInEveryLanguage_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("start");
    QTest::newRow("German") << 0 << QStringLiteral("&Start");
    QTest::newRow("English") << 1 << QStringLiteral("S&tart");
    QTest::newRow("French") << 2 << QStringLiteral("&Lancer");
    QTest::newRow("Dutch") << 3 << QStringLiteral("S&tarten");
    QTest::newRow("Italian") << 4 << QStringLiteral("A&vvia");
    QTest::newRow("Spanish") << 5 << QStringLiteral("&Iniciar");
    QTest::newRow("Portuguese") << 6 << QStringLiteral("&Iniciar");
}

// The dialog speaks the stored language, and Alt with a letter reaches one control of it.
void TestBatchDialog::captionsHaveOneLetterEachInEveryLanguage() {
    QFETCH(qint32, stored);
    QFETCH(QString, start);
    TestProgram program(true, stored);
    program.start().main.show();
    BatchDialog dialog;
    QCOMPARE(dialog.StartBtn->text(), start);
    QSet<int> letters;
    for (const QString& caption : {dialog.ConversionLabel->text(),
                                   dialog.InputLabel->text(),
                                   dialog.AddFilesBtn->text(),
                                   dialog.AddFolderBtn->text(),
                                   dialog.RemoveBtn->text(),
                                   dialog.RecursiveCheck->text(),
                                   dialog.BesideRadio->text(),
                                   dialog.FolderRadio->text(),
                                   dialog.OutputFolderBtn->text(),
                                   dialog.ForceCheck->text(),
                                   dialog.StartBtn->text(),
                                   dialog.CancelBtn->text(),
                                   dialog.SaveCsvBtn->text(),
                                   dialog.CloseBtn->text()}) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(QStringLiteral("no mnemonic: ") + caption));
        QVERIFY2(!letters.contains(mnemonic[0].toCombined()),
                 qPrintable(QStringLiteral("taken twice: ") + caption));
        letters.insert(mnemonic[0].toCombined());
    }
}

void TestBatchDialog::convertsSeveralFilesIntoAFolderAndSavesTheTable() {
    TestProgram program;
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in"));
    QDir().mkpath(in);
    QFile::copy(fixtureFile("lwpolyline_arc_run.dxf"), in + QStringLiteral("/a.dxf"));
    QFile::copy(fixtureFile("lines_two_joined_lwpolyline.dxf"), in + QStringLiteral("/lines.dxf"));
    CannedBatchChooser chooser;
    chooser.files.push_back({in + QStringLiteral("/a.dxf"), in + QStringLiteral("/lines.dxf")});
    chooser.folders.push_back(folder.filePath(QStringLiteral("out")));
    const QString report = folder.filePath(QStringLiteral("report.csv"));
    chooser.reports.push_back(report);
    RecordingBoxes boxes;
    BatchDialog dialog(nullptr, &chooser, &boxes);
    dialog.setConversion(ConversionKind::Arcs, ConversionSettings{});
    QVERIFY(!dialog.StartBtn->isEnabled());
    QTest::mouseClick(dialog.AddFilesBtn, Qt::LeftButton);
    QCOMPARE(dialog.InputList->count(), 2);
    QTest::mouseClick(dialog.OutputFolderBtn, Qt::LeftButton);
    QVERIFY(dialog.FolderRadio->isChecked());
    QVERIFY(!dialog.SaveCsvBtn->isEnabled());
    QVERIFY(runToTheEnd(dialog));

    QCOMPARE(dialog.ResultsTable->rowCount(), 2);
    QStringList statuses = column(dialog.ResultsTable, 1);
    statuses.sort();
    QCOMPARE(statuses, QStringList({QStringLiteral("konvertiert"), QStringLiteral("nichts gefunden")}));
    const int converted = column(dialog.ResultsTable, 1).indexOf(QStringLiteral("konvertiert"));
    QCOMPARE(dialog.ResultsTable->item(converted, 2)->text(), QStringLiteral("5 → 2"));
    QVERIFY(!dialog.ResultsTable->item(converted, 3)->text().isEmpty());
    QCOMPARE(readAll(folder.filePath(QStringLiteral("out/a-arcs.dxf"))),
             readAll(fixtureFile("lwpolyline_arc_run.expected.dxf")));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("out/lines-arcs.dxf"))));
    QVERIFY(dialog.SummaryLabel->text().contains(QStringLiteral("1 konvertiert, 1 ohne Fund")));

    QVERIFY(dialog.SaveCsvBtn->isEnabled());
    QTest::mouseClick(dialog.SaveCsvBtn, Qt::LeftButton);
    const QList<QByteArray> lines = readAll(report).split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, the end
    QVERIFY(lines[0].startsWith("input,output,status,"));
    QVERIFY(boxes.shown.isEmpty());
    // A report that cannot be written says so.
    QVERIFY(!dialog.saveReport(folder.filePath(QStringLiteral("missing/report.csv"))));
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].kind, ShownBox::Kind::Error);
}

void TestBatchDialog::convertsAFolderBesideItsFiles() {
    TestProgram program;
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("sub")));
    QFile::copy(fixtureFile("lwpolyline_arc_run.dxf"), folder.filePath(QStringLiteral("a.dxf")));
    QFile::copy(fixtureFile("lwpolyline_arc_run.dxf"), folder.filePath(QStringLiteral("sub/b.DXF")));
    CannedBatchChooser chooser;
    chooser.folders.push_back(folder.path());
    BatchDialog dialog(nullptr, &chooser);
    QTest::mouseClick(dialog.AddFolderBtn, Qt::LeftButton);
    dialog.RecursiveCheck->setChecked(true);
    QVERIFY(dialog.BesideRadio->isChecked());
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(dialog.ResultsTable->rowCount(), 2);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("a-arcs.dxf"))),
             readAll(fixtureFile("lwpolyline_arc_run.expected.dxf")));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("sub/b-arcs.dxf"))),
             readAll(fixtureFile("lwpolyline_arc_run.expected.dxf")));
    // Again: the outputs are up to date, and no input of this batch.
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(column(dialog.ResultsTable, 1),
             QStringList({QStringLiteral("übersprungen"), QStringLiteral("übersprungen")}));
}

// prepare is offered too: its outputs are named -prepared, made by the exact arc test whatever the
// check box of convert1 says, and its summary is the status's tooltip.
void TestBatchDialog::offersPrepareAmongTheConversions() {
    TestProgram program;
    QTemporaryDir folder;
    QFile::copy(fixtureFile("outline_rectangle_twice.dxf"), folder.filePath(QStringLiteral("a.dxf")));
    CannedBatchChooser chooser;
    chooser.files.push_back({folder.filePath(QStringLiteral("a.dxf"))});
    BatchDialog dialog(nullptr, &chooser);
    ConversionSettings settings;
    settings.exactArcs = false;
    dialog.setConversion(ConversionKind::Outlines, settings);
    QCOMPARE(dialog.ConversionBox->currentText(), QStringLiteral("Umrisse vorbereiten"));
    QTest::mouseClick(dialog.AddFilesBtn, Qt::LeftButton);
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(column(dialog.ResultsTable, 1), QStringList({QStringLiteral("konvertiert")}));
    QVERIFY(dialog.ResultsTable->item(0, 1)->toolTip().contains(QStringLiteral("4 Doppelte entfernt")));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("a-prepared.dxf"))));
    QVERIFY(readAll(folder.filePath(QStringLiteral(".ostrelo-batch"))).contains(" prepare exact "));
}

// The window's "Kurven" and "glatt" go into the batch as into a single conversion, and into its stamp:
// a file converted with the curves is converted again without them.
void TestBatchDialog::convertsTheCurvesAsTheWindowSays() {
    TestProgram program;
    QTemporaryDir folder;
    QFile::copy(fixtureFile("curve_spline_control_points.dxf"), folder.filePath(QStringLiteral("a.dxf")));
    BatchDialog dialog;
    ConversionSettings settings;
    settings.curves = true;
    dialog.setConversion(ConversionKind::Arcs, settings);
    dialog.addInputs({folder.path()});
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(column(dialog.ResultsTable, 1), QStringList({QStringLiteral("konvertiert")}));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("a-arcs.dxf"))),
             readAll(fixtureFile("curve_spline_control_points.expected.dxf")));
    QVERIFY(readAll(folder.filePath(QStringLiteral(".ostrelo-batch"))).contains(" curves "));
    settings.smoothArcs = true;
    dialog.setConversion(ConversionKind::Arcs, settings);
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(column(dialog.ResultsTable, 1), QStringList({QStringLiteral("konvertiert")}));
    QVERIFY(readAll(folder.filePath(QStringLiteral(".ostrelo-batch"))).contains(" curves smooth corner=10 "));
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(column(dialog.ResultsTable, 1), QStringList({QStringLiteral("übersprungen")}));
}

void TestBatchDialog::takesDroppedFilesAndFolders() {
    TestProgram program;
    QTemporaryDir folder;
    BatchDialog dialog;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.path()),
                  QUrl::fromLocalFile(fixtureFile("lwpolyline_arc_run.dxf")),
                  QUrl(QStringLiteral("https://example.org/a.dxf"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the dialog: the application delivers drops only while a drag is under way.
    static_cast<QObject&>(dialog).event(&drop);
    QCOMPARE(dialog.InputList->count(), 2);
    QCOMPARE(dialog.InputList->item(0)->text(), folder.path());
    QVERIFY(dialog.StartBtn->isEnabled());
}

// Cancelled while the second file is under way (one thread: the files in the order found): the first
// keeps its output, the second's earlier output stays as it was.
void TestBatchDialog::cancelKeepsFinishedFilesAndLeavesTheFileUnderWay() {
    TestProgram program;
    QTemporaryDir folder;
    QFile::copy(fixtureFile("lwpolyline_arc_run.dxf"), folder.filePath(QStringLiteral("a.dxf")));
    QFile::copy(fixtureFile("circle_every_10_degrees.dxf"), folder.filePath(QStringLiteral("b.dxf")));
    writeAll(folder.filePath(QStringLiteral("b-arcs.dxf")), "an earlier output\n");
    BatchDialog dialog;
    ConversionSettings settings;
    settings.jobs = 1;
    dialog.setConversion(ConversionKind::Arcs, settings);
    dialog.addInputs({folder.path()});
    dialog.setFileProgressHook([&dialog](const BatchFile& file, double) {
        if (file.input.filename() == "b.dxf")
            dialog.CancelBtnClick();
    });
    QVERIFY(runToTheEnd(dialog));
    QCOMPARE(dialog.ResultsTable->rowCount(), 1);
    QCOMPARE(dialog.ResultsTable->item(0, 0)->text(), folder.filePath(QStringLiteral("a.dxf")));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("a-arcs.dxf"))),
             readAll(fixtureFile("lwpolyline_arc_run.expected.dxf")));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("b-arcs.dxf"))), QByteArray("an earlier output\n"));
    QCOMPARE(dialog.CurrentLabel->text(), QStringLiteral("Abgebrochen..."));
    QVERIFY(dialog.StartBtn->isEnabled());
}

// A batch converts a file per thread at once and names them all; on a machine of many cores the line
// of names once grew the dialog past the screen's edge, taking Close and Save as CSV with it.
void TestBatchDialog::namesOfTheFilesUnderWayNeverWidenTheDialog() {
    TestProgram program;
    BatchDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int width = dialog.width();
    const int least = dialog.minimumSizeHint().width();
    QStringList names;
    for (int i = 0; i < 64; ++i)
        names.append(QStringLiteral("a-drawing-with-a-long-name-%1.dxf").arg(i));
    dialog.CurrentLabel->setText(names.join(QStringLiteral(", ")));
    dialog.SummaryLabel->setText(names.join(u' '));
    QCoreApplication::processEvents();
    QCOMPARE(dialog.width(), width);
    QVERIFY(dialog.minimumSizeHint().width() <= least);
}

QTEST_MAIN(TestBatchDialog)
#include "TestBatchDialog.moc"
