// SPDX-License-Identifier: Apache-2.0
// TAboutBox: the designed controls, the start year in the year line and the web button.
#include "GuiTestSupport.h"

#include "gui/app/AboutBoxUnit.h"
#include "localisation/MessageNumbers.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace ostrelo;
using namespace ostrelo::test;

// Takes the addresses that the dialog hands to the desktop instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public slots:
    // Qt calls this by name: setUrlHandler is given the string "openUrl", so the method has to
    // stay a slot with this name and a single QUrl parameter, or no address arrives here.
    void openUrl(const QUrl& url) { opened.append(url); }

  public:
    QList<QUrl> opened;
};

class TestAboutBoxUnit : public QObject {
    Q_OBJECT

  private slots:
    void showsTheDesignedControls();
    void yearLineNamesTheStartYear();
    void yearIsTakenWhenTheDialogIsCreated();
    void webButtonOpensTheMakersAddress();
};

void TestAboutBoxUnit::showsTheDesignedControls() {
    TAboutBox box(2031);
    QCOMPARE(box.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(box.size(), QSize(664, 453));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    // Where the design fits, as designed; the scroll area lays out what it holds when it is shown.
    box.show();
    QCOMPARE(box.size(), QSize(664, 453));
    QCOMPARE(QRect(box.Panel1->mapTo(&box, QPoint(0, 0)), box.Panel1->size()), QRect(8, 8, 649, 385));
    QCOMPARE(box.Panel1->palette().color(QPalette::Window), QColor(240, 202, 166));
    QCOMPARE(box.ProgramIcon->geometry(), QRect(16, 40, 306, 322));
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QCOMPARE(box.ProductName->text(), QStringLiteral("Garantiert ein Original Halvern Programm"));
    QVERIFY(box.ProductName->font().bold());
    QCOMPARE(box.ProductName->font().pointSize(), 18);
    QVERIFY(box.Label1->font().bold());
    QVERIFY(box.Comments->wordWrap());
    QVERIFY(box.Label3->wordWrap());
    // The licence stands below the web button, inside the panel.
    QCOMPARE(box.Licence->text(), QStringLiteral("Freie Software unter der Apache-Lizenz 2.0."));
    QVERIFY(box.Panel1->rect().contains(box.Licence->geometry()));
    QVERIFY(box.Licence->geometry().top() > box.BitBtnXP1->geometry().bottom());
    QCOMPARE(box.BitBtnXP1->geometry(), QRect(336, 240, 169, 25));
    // The OK button sits below the panel's scroll area, where the design has it.
    QCOMPARE(QRect(box.BitBtn1->mapTo(&box, QPoint(0, 0)), box.BitBtn1->size()), QRect(241, 404, 181, 37));
    QCOMPARE(box.BitBtn1->parentWidget(), &box);

    box.show();
    QVERIFY(box.isVisible());
    QTest::mouseClick(box.BitBtn1, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void TestAboutBoxUnit::yearLineNamesTheStartYear() {
    TAboutBox box(2031);
    QVERIFY(!box.Copyright->text().contains(QStringLiteral("XXXX")));
    QVERIFY(box.Copyright->text().contains(QStringLiteral("2031")));
    TAboutBox today;
    QVERIFY(today.Copyright->text().contains(QString::number(TAboutBox::currentYear())));
}

void TestAboutBoxUnit::yearIsTakenWhenTheDialogIsCreated() {
    TAboutBox box(2031);
    const QString line = box.Copyright->text();
    // Showing it later does not look at the date again.
    box.show();
    box.hide();
    box.show();
    QCOMPARE(box.Copyright->text(), line);
    // Only the first placeholder is replaced.
    box.Copyright->setText(QStringLiteral("XXXX and XXXX"));
    // Called by hand, because the constructor has already used up the designed placeholder and the
    // text has just been set anew. "XXXX and XXXX" with 1999 becomes "1999 and XXXX".
    box.FormCreate(1999);
    QCOMPARE(box.Copyright->text(), QStringLiteral("1999 and XXXX"));
}

void TestAboutBoxUnit::webButtonOpensTheMakersAddress() {
    TestProgram program;
    SilentReporter reporter;
    InitTranslation(program.programFolder.path().toStdString(), reporter);
    UrlCatcher catcher;
    // The handler is registered for the whole process and holds a pointer to the local catcher, so
    // it must be in place before the click and gone before the catcher is.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "openUrl");
    TAboutBox box(2031);
    QTest::mouseClick(box.BitBtnXP1, Qt::LeftButton);
    // Removed before the comparison, since a failing QCOMPARE returns from the test at once and
    // would leave the handler registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Comparing the whole list also shows that one click opens exactly one address.
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://ostrelo.example.org"))});
}

QTEST_MAIN(TestAboutBoxUnit)
#include "TestAboutBoxUnit.moc"
