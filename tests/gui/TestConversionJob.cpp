// ConversionJob: the bar's share of each stretch of work, and the reports kept until the job has ended.
#include "GuiTestSupport.h"

#include "gui/app/ConversionJob.h"
#include "localisation/MessageNumbers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrelo;

namespace {

// Pairs of units done and units in all, as the core reports them.
using Advances = QList<QPair<int, int>>;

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
    QStringList told;
};

} // namespace

class TestConversionJob : public QObject {
    Q_OBJECT

  private slots:
    void barTakesEachStretchInTurn_data();
    void barTakesEachStretchInTurn();
    void reportsWaitForTheEnd();
};

void TestConversionJob::barTakesEachStretchInTurn_data() {
    QTest::addColumn<int>("stretches");
    QTest::addColumn<Advances>("advances");
    QTest::addColumn<QList<double>>("shown");
    using A = Advances;
    using S = QList<double>;
    // clang-format off
    QTest::newRow("one stretch")              << 1 << A{{0, 100}, {50, 100}, {100, 100}}          << S{0.0, 0.5, 1.0};
    QTest::newRow("bytes, then polylines")    << 2 << A{{0, 400}, {400, 400}, {0, 10}, {5, 10}}   << S{0.0, 0.5, 0.5, 0.75};
    QTest::newRow("same total, counted anew") << 2 << A{{80, 100}, {100, 100}, {20, 100}}         << S{0.4, 0.5, 0.6};
    QTest::newRow("nothing in the second")    << 2 << A{{10, 10}, {0, 0}}                         << S{0.5, 1.0};
    QTest::newRow("more than expected")       << 1 << A{{100, 100}, {0, 50}, {50, 50}}            << S{1.0, 1.0, 1.0};
    // clang-format on
}

void TestConversionJob::barTakesEachStretchInTurn() {
    QFETCH(int, stretches);
    QFETCH(Advances, advances);
    QFETCH(QList<double>, shown);
    SharedProgress progress(stretches);
    QList<double> seen;
    for (const auto& [done, total] : advances) {
        progress.advance(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
        seen.append(progress.fraction());
    }
    QCOMPARE(seen, shown);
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
             QStringList({QStringLiteral("failure %1 %2")
                              .arg(message::InputCannotBeOpened)
                              .arg(QString::fromStdString(missing.string()))}));
}

QTEST_MAIN(TestConversionJob)
#include "TestConversionJob.moc"
