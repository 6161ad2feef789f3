// SPDX-License-Identifier: Apache-2.0
// GuiReporter: the boxes of failures and notices, and reports made on another thread.
#include "GuiTestSupport.h"

#include "gui/app/GuiReporter.h"
#include "gui/localisation/QtText.h"
#include "localisation/MessageNumbers.h"

#include <QTest>
#include <QThread>

using namespace ostrelo;
using namespace ostrelo::test;

class TestGuiReporter : public QObject {
    Q_OBJECT

  private slots:
    void reportsFromAnotherThreadAreShownOnTheWindowsThread();
};

// The record array may run out of memory while a conversion runs on its own thread; its report waits
// for the windows' thread rather than opening a box where no window may be.
void TestGuiReporter::reportsFromAnotherThreadAreShownOnTheWindowsThread() {
    TestProgram program;
    struct ThreadNotingBoxes : RecordingBoxes {
        void error(QWidget* parent, const QString& caption, const QString& text) override {
            threads.append(QThread::currentThread());
            RecordingBoxes::error(parent, caption, text);
        }
        void information(QWidget* parent, const QString& caption, const QString& text) override {
            threads.append(QThread::currentThread());
            RecordingBoxes::information(parent, caption, text);
        }
        QList<QThread*> threads;
    } boxes;
    GuiReporter reporter(boxes, nullptr);
    QThread* worker = QThread::create([&reporter] {
        reporter.failureText("Nicht genug Speicher");
        reporter.notice(message::NoPolyline, message::NoPolylineCaption);
    });
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
    QVERIFY(boxes.shown.isEmpty());
    QTRY_COMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown[0].text, QStringLiteral("Nicht genug Speicher"));
    QCOMPARE(boxes.shown[1].text, messageText(message::NoPolyline));
    QCOMPARE(boxes.threads, QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));

    reporter.failure(message::InputCannotBeOpened, "a.dxf");
    QCOMPARE(boxes.shown.size(), 3);
    QCOMPARE(boxes.shown[2].text, messageText(message::InputCannotBeOpened) + QStringLiteral(" a.dxf"));
}

QTEST_MAIN(TestGuiReporter)
#include "TestGuiReporter.moc"
