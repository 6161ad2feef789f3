// SPDX-License-Identifier: Apache-2.0
// ConversionJob: its progress read from the window's thread, and the reports kept until the job has ended.
#include "GuiTestSupport.h"

#include "gui/app/ConversionJob.h"
#include "localisation/MessageNumbers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrelo;

namespace {

// Remembers what it was told, in order.
class ListingReporter : public Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        told.append(QStringLiteral("failure %1 %2").arg(message).arg(QString::fromStdString(fileName)));
    }
    void notice(int message, int caption) override {
        told.append(QStringLiteral("notice %1 %2").arg(message).arg(caption));
    }
    void failureText(const std::string& text) override { told.append(QString::fromStdString(text)); }
    void failureBecause(int message, const std::string& fileName, const FailureReason& reason) override {
        told.append(QStringLiteral("failure %1 %2 (reason %3)")
                        .arg(message)
                        .arg(QString::fromStdString(fileName))
                        .arg(static_cast<int>(reason.code())));
    }
    QStringList told;
};

} // namespace

class TestConversionJob : public QObject {
    Q_OBJECT

  private slots:
    void progressIsReadWhereTheWindowIs();
    void reportsWaitForTheEnd();
};

// The bar's part is the core's ProgressFraction, readable from the window's thread; an observer sees
// each report.
void TestConversionJob::progressIsReadWhereTheWindowIs() {
    SharedProgress progress{ProgressFraction(ConversionKind::Lines)};
    QList<double> observed;
    progress.setObserver([&](double fraction, const Progress& seen) {
        observed.append(fraction);
        QCOMPARE(&seen, static_cast<const Progress*>(&progress));
    });
    progress.advance(200, 400);
    progress.advance(0, 10);
    progress.advance(10, 10);
    QCOMPARE(progress.fraction(), 1.0);
    QCOMPARE(observed, QList<double>({0.25, 0.5, 1.0}));
    QVERIFY(!progress.cancelled());
    progress.cancel();
    QVERIFY(progress.cancelled());
}

// What the conversion reports on its thread is told on the job's thread, after finished().
void TestConversionJob::reportsWaitForTheEnd() {
    QTemporaryDir folder;
    const std::filesystem::path missing = (folder.path() + QStringLiteral("/missing.dxf")).toStdString();
    ConversionJob job(
        ConversionKind::Lines, missing, (folder.path() + QStringLiteral("/out.dxf")).toStdString(), {});
    QSignalSpy finished(&job, &ConversionJob::finished);
    job.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(!job.running());
    QVERIFY(!job.figures());
    QVERIFY(!job.cancelRequested());
    ListingReporter reporter;
    job.replayReports(reporter);
    QCOMPARE(reporter.told,
             QStringList({QStringLiteral("failure %1 %2 (reason %3)")
                              .arg(message::InputCannotBeOpened)
                              .arg(QString::fromStdString(missing.string()))
                              .arg(static_cast<int>(FailureCode::NoSuchFile))}));
}

QTEST_MAIN(TestConversionJob)
#include "TestConversionJob.moc"
