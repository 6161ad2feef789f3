// TMainForm: the designed window, the conversions from its buttons, the language menu and the options.
#include "GuiTestSupport.h"

#include "gui/app/SettingSpinBox.h"
#include "gui/localisation/QtText.h"
#include "localisation/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

QPushButton* conversionButton(TMainForm& form, int number) {
    return number == 1 ? form.BitBtn1 : number == 2 ? form.BitBtn2 : form.BitBtn4;
}

QList<bool> checkMarks(const TMainForm& form) {
    return {form.Deutsch1->isChecked(),
            form.English1->isChecked(),
            form.Franais1->isChecked(),
            form.Nederlands1->isChecked(),
            form.Italian1->isChecked(),
            form.Spanish1->isChecked(),
            form.Portuguese1->isChecked()};
}

} // namespace

class TestMainUnit : public QObject {
    Q_OBJECT

  private slots:
    void germanWindowShowsTheDesign();
    void helpTextExplainsTheSettingsInTheChosenLanguage_data();
    void helpTextExplainsTheSettingsInTheChosenLanguage();
    void tabOrderFollowsTheDesign();
    void fieldsStartWithTheirInitialValues();
    void cancellingADialogConvertsNothing_data();
    void cancellingADialogConvertsNothing();
    void conversionReportsAnInputThatCannotBeOpened_data();
    void conversionReportsAnInputThatCannotBeOpened();
    void conversionWritesWhatTheCoreWrites_data();
    void conversionWritesWhatTheCoreWrites();
    void settingsAreReadAsTheFieldsShowThem();
    void exactArcsCheckDisablesTheTestPlacesAndIsKept();
    void storedLanguageChecksTheMenu_data();
    void storedLanguageChecksTheMenu();
    void plainLanguageItemsKeepTheirMarks();
    void languageHandlersDoNothingWhileOptionsLoad();
    void closingSavesTheLanguageInForce_data();
    void closingSavesTheLanguageInForce();
    void firstShowWorksOnceAndGermanLooksUpNoFormText();
    void translationEditorEndsWithTheRestartNotice();
    void aboutButtonAndMenuShowTheInformationDialog();
};

void TestMainUnit::germanWindowShowsTheDesign() {
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Ostrelo 1.0"));
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("DXF Datei konvertieren..."));
    QCOMPARE(form.AboutBtn->text(), QStringLiteral("Über..."));
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Linien in Polylinien konvertieren..."));
    QCOMPARE(form.BitBtn4->text(), QStringLiteral("Polylinien verbinden..."));
    QCOMPARE(form.Label3->text(),
             QStringLiteral("Maximale Abweichung von Line und Kreisbogen in DXF Einheiten:"));
    QCOMPARE(form.LimitDecimalCheck->text(), QStringLiteral("Limitiere Dezimalstellen auf:"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Kreisbogen an sovielen Stellen testen:"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Linie an sovielen Stellen testen:"));
    QCOMPARE(form.Label4->text(),
             QStringLiteral(
                 "Akzeptiere eine Abweichung von X DXF Einheiten, beim Zusammenfügen von Linienstückchen:"));
    QCOMPARE(form.OpenDialog1->filter, QStringLiteral("DXF-Dateien (*.dxf)"));
    QCOMPARE(form.SaveDialog1->filter, QStringLiteral("DXF-Dateien (*.dxf)"));
    QCOMPARE(form.SaveDialog1->defaultSuffix, QStringLiteral("dxf"));

    QCOMPARE(form.centralWidget()->size(), QSize(577, 593));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.BitBtn1->geometry(), QRect(8, 8, 185, 33));
    QCOMPARE(form.AbweichLinEd->geometry(), QRect(8, 232, 97, 21));
    QCOMPARE(form.Memo1->geometry(), QRect(0, 257, 577, 593 - 257));
    QVERIFY(form.Memo1->isReadOnly());

    QCOMPARE(form.Sprache1->title(), QStringLiteral("Sprache"));
    QStringList items;
    for (QAction* action : form.Sprache1->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items,
             QStringList({"Deutsch",
                          "English",
                          "Français",
                          "Nederlands",
                          "Italian",
                          "Spanish",
                          "Portuguese",
                          "-",
                          "Übersetzen..."}));
    QCOMPARE(form.Hilfe1->title(), QStringLiteral("Hilfe"));
    QCOMPARE(form.Hilfe1->actions(), QList<QAction*>{form.ber1});
    QCOMPARE(form.ber1->text(), QStringLiteral("Über..."));
}

void TestMainUnit::helpTextExplainsTheSettingsInTheChosenLanguage_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QStringList>("settings");
    // How the help names the largest deviation and the test places on the arc and on the line.
    // clang-format off
    QTest::newRow("German")  << 0 << QStringList{"maximale Abweichung", "Teststellen für den Kreis", "Teststellen für die Line"};
    QTest::newRow("English") << 1 << QStringList{"maximum deviation", "test places on the arc", "test places on the line"};
    QTest::newRow("French")  << 2 << QStringList{"écart maximal", "points de test sur l'arc", "points de test sur la ligne"};
    // clang-format on
}

void TestMainUnit::helpTextExplainsTheSettingsInTheChosenLanguage() {
    QFETCH(qint32, stored);
    QFETCH(QStringList, settings);
    TestProgram program(true, stored);
    TMainForm& form = program.start().main;
    form.show();
    const QStringList designed = TMainForm::helpLines();
    const QStringList lines = form.Memo1->toPlainText().split(u'\n');
    // Translated line for line, so the help keeps its shape in every language.
    QCOMPARE(lines.size(), designed.size());
    for (const QString& setting : settings)
        QVERIFY2(form.Memo1->toPlainText().contains(setting), qPrintable(setting));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QCOMPARE(lines[k].isEmpty(), designed[k].isEmpty());
        if (stored == 0)
            QCOMPARE(lines[k], designed[k]);
        else if (!designed[k].isEmpty())
            QVERIFY2(lines[k] != designed[k],
                     qPrintable(QStringLiteral("line %1 is still German").arg(k + 1)));
    }
}

void TestMainUnit::tabOrderFollowsTheDesign() {
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    const QList<QWidget*> designed{form.BitBtn1,
                                   form.AbweichEd,
                                   form.TestEd,
                                   form.Test2Ed,
                                   form.AboutBtn,
                                   form.BitBtn2,
                                   form.BitBtn4,
                                   form.AbweichLinEd,
                                   form.LimitDecimalCheck,
                                   form.LimitDecimalEd,
                                   form.ExactArcsCheck};
    QList<QWidget*> chain;
    QWidget* widget = form.BitBtn1;
    do {
        if (designed.contains(widget))
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form.BitBtn1 && chain.size() < designed.size());
    QCOMPARE(chain, designed);
}

void TestMainUnit::fieldsStartWithTheirInitialValues() {
    TestProgram program;
    TMainForm& form = program.start().main;
    QCOMPARE(form.AbweichEd->text(), QStringLiteral("0.10000"));
    QCOMPARE(form.TestEd->text(), QStringLiteral("100"));
    QCOMPARE(form.Test2Ed->text(), QStringLiteral("100"));
    QCOMPARE(form.AbweichLinEd->text(), QStringLiteral("0.0100000"));
    QCOMPARE(form.LimitDecimalEd->text(), QStringLiteral("4"));
    QVERIFY(!form.LimitDecimalCheck->isChecked());
    QCOMPARE(form.TestEd->rule().maximum, 1000.0);
    QVERIFY(!form.LimitDecimalEd->rule().hasRange);
}

void TestMainUnit::cancellingADialogConvertsNothing_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("cancelOpen");
    // clang-format off
    QTest::newRow("arcs: open cancelled")     << 1 << true;
    QTest::newRow("arcs: save cancelled")     << 1 << false;
    QTest::newRow("lines: open cancelled")    << 2 << true;
    QTest::newRow("lines: save cancelled")    << 2 << false;
    QTest::newRow("joining: open cancelled")  << 4 << true;
    QTest::newRow("joining: save cancelled")  << 4 << false;
    // clang-format on
}

void TestMainUnit::cancellingADialogConvertsNothing() {
    QFETCH(int, button);
    QFETCH(bool, cancelOpen);
    TestProgram program;
    TMainForm& form = program.start().main;
    const QString output = program.programFile(QStringLiteral("out.dxf"));
    if (!cancelOpen)
        program.chooser.names.push_back(QStringLiteral(OSTRELO_FIXTURE_DIR "/lwpolyline_arc_run.dxf"));
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    const QList<FileDialogSettings::Kind> expected =
        cancelOpen
            ? QList<FileDialogSettings::Kind>{FileDialogSettings::Kind::Open}
            : QList<FileDialogSettings::Kind>{FileDialogSettings::Kind::Open, FileDialogSettings::Kind::Save};
    QCOMPARE(program.chooser.asked, expected);
    QVERIFY(program.boxes.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

void TestMainUnit::conversionReportsAnInputThatCannotBeOpened_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("arcs") << 1;
    QTest::newRow("lines to polylines") << 2;
    QTest::newRow("joining") << 4;
}

void TestMainUnit::conversionReportsAnInputThatCannotBeOpened() {
    QFETCH(int, button);
    TestProgram program;
    TMainForm& form = program.start().main;
    const QString input = program.programFile(QStringLiteral("missing.dxf"));
    const QString output = program.programFile(QStringLiteral("out.dxf"));
    program.chooser.names = {input, output};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QVERIFY(!program.boxes.shown.isEmpty());
    const ShownBox& box = program.boxes.shown.first();
    QCOMPARE(box.kind, ShownBox::Kind::Error);
    QCOMPARE(box.text, messageText(6) + u' ' + input);
    QVERIFY(!QFileInfo::exists(output));
}

void TestMainUnit::conversionWritesWhatTheCoreWrites_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("outputExists");
    // clang-format off
    QTest::newRow("arcs in an LWPOLYLINE")    << 1 << "lwpolyline_arc_run"          << false;
    QTest::newRow("arcs, output replaced")    << 1 << "polyline_arc_run_crlf"       << true;
    QTest::newRow("lines to polylines")       << 2 << "lines_two_joined_lwpolyline" << false;
    QTest::newRow("joining")                  << 4 << "polylines_chain_abc"         << false;
    // clang-format on
}

void TestMainUnit::conversionWritesWhatTheCoreWrites() {
    QFETCH(int, button);
    QFETCH(QString, fixture);
    QFETCH(bool, outputExists);
    TestProgram program;
    TMainForm& form = program.start().main;
    const QString fixtures = QStringLiteral(OSTRELO_FIXTURE_DIR "/");
    const QString output = program.programFile(QStringLiteral("converted.dxf"));
    if (outputExists) {
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older drawing\r\n");
    }
    program.chooser.names = {fixtures + fixture + QStringLiteral(".dxf"), output};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QCOMPARE(program.chooser.filters, QStringList({"DXF-Dateien (*.dxf)", "DXF-Dateien (*.dxf)"}));
    QVERIFY2(program.boxes.shown.isEmpty(), qPrintable(program.boxes.shown.value(0).text));
    QFile written(output);
    QFile expected(fixtures + fixture + QStringLiteral(".expected.dxf"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected.readAll());
}

void TestMainUnit::settingsAreReadAsTheFieldsShowThem() {
    TestProgram program;
    TMainForm& form = program.start().main;
    form.show();
    form.AbweichEd->findChild<QLineEdit*>()->setText(QStringLiteral("0.123456"));
    form.TestEd->findChild<QLineEdit*>()->setText(QStringLiteral("5000"));
    form.LimitDecimalEd->setValue(-2);
    form.LimitDecimalCheck->setChecked(true);
    const ConversionSettings settings = form.readSettings();
    QCOMPARE(settings.AbweichEd, 0.12346);
    QCOMPARE(form.AbweichEd->text(), QStringLiteral("0.12346"));
    QCOMPARE(settings.TestEd, 1000.0);
    QCOMPARE(settings.Test2Ed, 100.0);
    QCOMPARE(settings.AbweichLinEd, 0.01);
    QVERIFY(settings.LimitDecimalCheck);
    QCOMPARE(settings.limitDecimals(), -2);
}

// The exact arc test has no test places; the choice is kept in settings.ini beside options.dat, which
// keeps its four bytes.
void TestMainUnit::exactArcsCheckDisablesTheTestPlacesAndIsKept() {
    TestProgram program(false, 2);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(!form.ExactArcsCheck->isChecked());
    QVERIFY(form.TestEd->isEnabled());
    QVERIFY(!form.readSettings().exactArcs);
    form.ExactArcsCheck->click();
    QVERIFY(form.readSettings().exactArcs);
    for (QWidget* sampling :
         std::initializer_list<QWidget*>{form.Label1, form.TestEd, form.Label2, form.Test2Ed})
        QVERIFY(!sampling->isEnabled());
    form.close();
    QCOMPARE(program.readOptions(), QByteArray("\2\0\0\0", 4));
    QVERIFY(
        QFileInfo::exists(QFileInfo(program.optionsFile()).dir().filePath(QStringLiteral("settings.ini"))));

    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    QVERIFY(next.ExactArcsCheck->isChecked());
    QVERIFY(!next.Test2Ed->isEnabled());
    next.ExactArcsCheck->click();
    QVERIFY(next.TestEd->isEnabled());
    QVERIFY(!next.readSettings().exactArcs);
}

void TestMainUnit::storedLanguageChecksTheMenu_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("languagesetto");
    QTest::addColumn<QList<bool>>("marks");
    using B = QList<bool>;
    const QByteArray none;
    // clang-format off
    QTest::newRow("no file")        << none                         << 1 << B{0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("German")         << QByteArray("\0\0\0\0", 4)    << 0 << B{1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("Dutch")          << QByteArray("\3\0\0\0", 4)    << 3 << B{0, 0, 0, 1, 0, 0, 0};
    QTest::newRow("Spanish")        << QByteArray("\5\0\0\0", 4)    << 5 << B{0, 1, 0, 0, 0, 1, 0};
    QTest::newRow("out of range")   << QByteArray("\x09\0\0\0", 4)  << 1 << B{0, 1, 0, 0, 0, 0, 0};
    QTest::newRow("shorter than 4") << QByteArray("\3\0", 2)        << 1 << B{0, 1, 0, 0, 0, 0, 0};
    // clang-format on
}

void TestMainUnit::storedLanguageChecksTheMenu() {
    QFETCH(QByteArray, stored);
    QFETCH(int, languagesetto);
    QFETCH(QList<bool>, marks);
    TestProgram program;
    if (!stored.isEmpty()) {
        program.writeOptions(0);
        QFile file(program.optionsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(stored);
    }
    TMainForm& form = program.start().main;
    QCOMPARE(form.languagesetto, languagesetto);
    QCOMPARE(checkMarks(form), marks);
    QVERIFY(!form.dontchlang);
    QVERIFY(program.boxes.shown.isEmpty());
}

void TestMainUnit::plainLanguageItemsKeepTheirMarks() {
    TestProgram program(true);
    TMainForm& form = program.start().main;
    form.show();
    using B = QList<bool>;

    form.Italian1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 1, 0, 0, 1, 0, 0}));
    QCOMPARE(language, 4);
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Information);
    // The restart notice already speaks the language just chosen.
    QCOMPARE(program.boxes.shown[0].text, QStringLiteral("Chiudere il programma e riavviarlo."));
    QCOMPARE(program.boxes.shown[0].caption, QStringLiteral("Traduci"));

    form.Italian1->trigger();
    QVERIFY(form.Italian1->isChecked());
    QCOMPARE(program.boxes.shown.size(), 2);

    form.Franais1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 0, 1, 0, 1, 0, 0}));
    QCOMPARE(language, 2);
    form.Franais1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 0, 1, 0, 1, 0, 0}));
    QCOMPARE(program.boxes.shown.size(), 4);
    QCOMPARE(program.boxes.shown[3].text, QStringLiteral("Veuillez fermer le programme et le redémarrer."));
}

void TestMainUnit::languageHandlersDoNothingWhileOptionsLoad() {
    TestProgram program;
    TMainForm& form = program.start().main;
    form.dontchlang = true;
    form.Franais1->trigger();
    form.Portuguese1->trigger();
    QCOMPARE(language, 1);
    QVERIFY(program.boxes.shown.isEmpty());
}

void TestMainUnit::closingSavesTheLanguageInForce_data() {
    QTest::addColumn<std::optional<qint32>>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("saved");
    // clang-format off
    QTest::newRow("French chosen")        << std::optional<qint32>()  << "Franais1" << QByteArray("\2\0\0\0", 4);
    QTest::newRow("Portuguese chosen")    << std::optional<qint32>(0) << "Portuguese1" << QByteArray("\6\0\0\0", 4);
    QTest::newRow("nothing, no file")     << std::optional<qint32>()  << ""         << QByteArray("\1\0\0\0", 4);
    QTest::newRow("nothing, Dutch kept")  << std::optional<qint32>(3) << ""         << QByteArray("\3\0\0\0", 4);
    // clang-format on
}

void TestMainUnit::closingSavesTheLanguageInForce() {
    QFETCH(std::optional<qint32>, stored);
    QFETCH(QString, chosen);
    QFETCH(QByteArray, saved);
    TestProgram program(false, stored);
    TMainForm& form = program.start().main;
    form.show();
    if (!chosen.isEmpty())
        form.findChild<QAction*>(chosen)->trigger();
    form.close();
    QCOMPARE(program.readOptions(), saved);

    // The next start restores it.
    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    QCOMPARE(next.languagesetto, static_cast<int>(saved[0]));
}

void TestMainUnit::firstShowWorksOnceAndGermanLooksUpNoFormText() {
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    QVERIFY(!form.isfirsttime);
    QCOMPARE(translationRowCount(), 0u);
    form.show();
    QVERIFY(form.isfirsttime);
    QCOMPARE(language, 0);
    // The messages, in number order (11 shares 6's row; reserved numbers add nothing), then the
    // application title; no form text.
    QStringList expected;
    for (int number : {1, 2, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
        expected.append(toQString(Messages[static_cast<std::size_t>(number)]));
    expected.append(QStringLiteral("Ostrelo"));
    QCOMPARE(germanTexts(), expected);
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("DXF Datei konvertieren..."));

    form.hide();
    form.show();
    QCOMPARE(germanTexts(), expected);
}

void TestMainUnit::translationEditorEndsWithTheRestartNotice() {
    TestProgram program(true);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    bool editorShown = false;
    int gridRows = 0;
    QTimer::singleShot(0, &forms.translate, [&] {
        editorShown = forms.translate.isVisible();
        gridRows = forms.translate.gridRowCount();
        forms.translate.BackBtn->click();
    });
    forms.main.bersetzen1->trigger();
    QVERIFY(editorShown);
    QCOMPARE(gridRows, static_cast<int>(translationRowCount()) + 1);
    QVERIFY(!forms.translate.isVisible());
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Information);
    QCOMPARE(program.boxes.shown[0].caption, QStringLiteral("Translate"));
    QCOMPARE(program.boxes.shown[0].text, QStringLiteral("Please close the program and start it again."));
}

void TestMainUnit::aboutButtonAndMenuShowTheInformationDialog() {
    TestProgram program;
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    int shown = 0;
    auto closeSoon = [&] {
        QTimer::singleShot(0, &forms.about, [&] {
            if (forms.about.isVisible() && forms.about.isModal())
                ++shown;
            forms.about.BitBtn1->click();
        });
    };
    closeSoon();
    QTest::mouseClick(forms.main.AboutBtn, Qt::LeftButton);
    closeSoon();
    forms.main.ber1->trigger();
    QCOMPARE(shown, 2);
    QVERIFY(!forms.about.isVisible());
    QVERIFY(program.boxes.shown.isEmpty());
}

QTEST_MAIN(TestMainUnit)
#include "TestMainUnit.moc"
