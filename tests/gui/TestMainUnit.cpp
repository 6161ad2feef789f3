// SPDX-License-Identifier: Apache-2.0
// TMainForm: the designed window, the conversions from its buttons, the language menu and the options.
#include "CirclesDrawing.h"
#include "GuiTestSupport.h"

#include "gui/app/PreviewDialog.h"
#include "gui/app/SettingSpinBox.h"
#include "gui/localisation/QtText.h"
#include "gui/localisation/QtTranslations.h"
#include "gui/runner/BatchDialog.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

QPushButton* conversionButton(TMainForm& form, int number) {
    return number == 1   ? form.BitBtn1
           : number == 2 ? form.BitBtn2
           : number == 5 ? form.PrepareBtn
                         : form.BitBtn4;
}

// Drags `urls` over `target` and drops them there, as the window system delivers a drop onto a control
// that takes none: to the window, at the control's place. False when the window refused the drag.
bool dropOn(TMainForm& form, QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // Both events are sent to the form itself, so this position, the target's centre in the form's
    // coordinates, is all that tells the form which control was meant.
    const QPoint place = target->mapTo(&form, target->rect().center());
    QDragEnterEvent enter(place, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so that an accepted one can only come from the form's own
    // handling.
    enter.ignore();
    QApplication::sendEvent(&form, &enter);
    // A refused drag is never followed by a drop, so none is sent and the caller sees false.
    if (!enter.isAccepted())
        return false;
    // The events only point to the local data, which ends with this function. Work that the form
    // puts off until later has to rely on what it copied while handling the drop.
    QDropEvent drop(QPointF(place), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    return drop.isAccepted();
}

// The marks stand in the order of the language numbers, so the mark at index n belongs to language
// n: 0 German, 1 English, 2 French, 3 Dutch, 4 Italian, 5 Spanish, 6 Portuguese.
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
    void startsAndSpeaksEveryLanguageWithoutQtWarnings();
    void captionsNameTheProgramOnlyWhereDesigned();
    void helpTextExplainsTheSettingsInTheChosenLanguage_data();
    void helpTextExplainsTheSettingsInTheChosenLanguage();
    void tabOrderFollowsTheDesign();
    void mnemonicsAreUniqueInEveryLanguage_data();
    void mnemonicsAreUniqueInEveryLanguage();
    void keyboardReachesTheConversionsAndMenus();
    void batchItemOpensTheBatchDialog();
    void fieldsStartWithTheirInitialValues();
    void decimalLimitFieldIsEnabledWithItsCheckBox();
    void cancellingADialogConvertsNothing_data();
    void cancellingADialogConvertsNothing();
    void conversionReportsAnInputThatCannotBeOpened_data();
    void conversionReportsAnInputThatCannotBeOpened();
    void conversionWritesWhatTheCoreWrites_data();
    void conversionWritesWhatTheCoreWrites();
    void settingsAreReadAsTheFieldsShowThem();
    void conversionEndsWithItsSummary_data();
    void conversionEndsWithItsSummary();
    void drawingWithoutLinesIsToldSo();
    void longConversionShowsProgressAndCancels();
    void languageChangesWhileAConversionRuns();
    void closingDuringAConversionAsksThenCancels();
    void droppedDrawingIsConverted_data();
    void droppedDrawingIsConverted();
    void onlyOneDxfFileCanBeDropped();
    void saveDialogSuggestsANameBesideTheInput_data();
    void saveDialogSuggestsANameBesideTheInput();
    void dialogsStartWhereTheUserWorksAcrossRuns();
    void settingsAreKeptAcrossStartsUntilReset();
    void refusedFieldStopsTheConversionWithItsReason_data();
    void refusedFieldStopsTheConversionWithItsReason();
    void fieldsAreWideEnoughForTheirLargestValue();
    void unitsShowWhenTheDrawingIsChosen_data();
    void unitsShowWhenTheDrawingIsChosen();
    void exactArcsCheckDisablesTheTestPlacesAndIsKept();
    void entityFormChecksGoIntoTheSettingsAndAreKept();
    void curveChecksGoIntoTheSettingsAndAreKept();
    void storedLanguageChecksTheMenu_data();
    void storedLanguageChecksTheMenu();
    void languageItemsAreOneRadioGroup();
    void chosenLanguageChangesEveryWindowAtOnce();
    void languageHandlersDoNothingWhileOptionsLoad();
    void closingSavesTheLanguageInForce_data();
    void closingSavesTheLanguageInForce();
    void firstShowWorksOnceAndGermanLooksUpNoFormText();
    void qtTextsSpeakTheStoredLanguage_data();
    void qtTextsSpeakTheStoredLanguage();
    void damagedTableIsReportedInTheChosenLanguage_data();
    void damagedTableIsReportedInTheChosenLanguage();
    void translationEditorEndsWithTheRestartNotice();
    void aboutButtonAndMenuShowTheInformationDialog();
    void previewShowsWhatTheLastArcConversionChanged_data();
    void previewShowsWhatTheLastArcConversionChanged();
    void previewOfALargeDrawingIsThinnedToThePixelsShown();
};

// The preview button's tooltip filled a number into texts that have none, and Qt said so on standard
// error at every start and every change of language.
void TestMainUnit::startsAndSpeaksEveryLanguageWithoutQtWarnings() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QString::arg")));
    TestProgram program(true, 1);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (QAction* language : {form.Deutsch1,
                              form.Franais1,
                              form.Nederlands1,
                              form.Italian1,
                              form.Spanish1,
                              form.Portuguese1,
                              form.English1})
        language->trigger();
    QVERIFY(!form.VorschauBtn->toolTip().isEmpty());
}

void TestMainUnit::germanWindowShowsTheDesign() {
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Ostrelo 1.0"));
    QCOMPARE(withoutMnemonics(form.BitBtn1->text()), QStringLiteral("DXF Datei konvertieren..."));
    QCOMPARE(withoutMnemonics(form.AboutBtn->text()), QStringLiteral("Über..."));
    QCOMPARE(withoutMnemonics(form.BitBtn2->text()), QStringLiteral("Linien in Polylinien konvertieren..."));
    QCOMPARE(withoutMnemonics(form.BitBtn4->text()), QStringLiteral("Polylinien verbinden..."));
    QCOMPARE(withoutMnemonics(form.VorschauBtn->text()), QStringLiteral("Vorschau"));
    QCOMPARE(withoutMnemonics(form.Label3->text()),
             QStringLiteral("Maximale Abweichung von Line und Kreisbogen in DXF Einheiten:"));
    QCOMPARE(withoutMnemonics(form.LimitDecimalCheck->text()),
             QStringLiteral("Limitiere Dezimalstellen auf:"));
    QCOMPARE(withoutMnemonics(form.Label1->text()), QStringLiteral("Kreisbogen an sovielen Stellen testen:"));
    QCOMPARE(withoutMnemonics(form.Label2->text()), QStringLiteral("Linie an sovielen Stellen testen:"));
    QCOMPARE(withoutMnemonics(form.Label4->text()),
             QStringLiteral(
                 "Akzeptiere eine Abweichung von X DXF Einheiten, beim Zusammenfügen von Linienstückchen:"));
    QCOMPARE(form.OpenDialog1->filter, QStringLiteral("DXF-Dateien (*.dxf)"));
    QCOMPARE(form.SaveDialog1->filter, QStringLiteral("DXF-Dateien (*.dxf)"));
    QCOMPARE(form.SaveDialog1->defaultSuffix, QStringLiteral("dxf"));

    QCOMPARE(form.centralWidget()->size(), QSize(577, 593));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.BitBtn1->geometry(), QRect(8, 8, 185, 33));
    // The fields stand where designed and are at least as wide: wide enough for their largest value.
    QCOMPARE(form.AbweichLinEd->pos(), QPoint(8, 232));
    QCOMPARE(form.AbweichLinEd->height(), 21);
    QVERIFY(form.AbweichLinEd->width() >= 97);
    QCOMPARE(form.Memo1->geometry(), QRect(0, 279, 577, 593 - 279));
    QVERIFY(form.Memo1->isReadOnly());

    QCOMPARE(withoutMnemonics(form.Sprache1->title()), QStringLiteral("Sprache"));
    QStringList items;
    for (QAction* action : form.Sprache1->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : withoutMnemonics(action->text()));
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
    QCOMPARE(withoutMnemonics(form.Hilfe1->title()), QStringLiteral("Hilfe"));
    QCOMPARE(form.Hilfe1->actions(), QList<QAction*>{form.ber1});
    QCOMPARE(withoutMnemonics(form.ber1->text()), QStringLiteral("Über..."));
}

// The window system appends Qt's application display name to every caption; the program sets none, so
// the main window reads "Ostrelo 1.0" and a failure's box "Ostrelo", never "... — Ostrelo".
void TestMainUnit::captionsNameTheProgramOnlyWhereDesigned() {
    TestProgram program(true, 0);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    // Qt returns the application's name when no display name is set, so equality here shows that
    // the program has set none.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QVERIFY(QCoreApplication::applicationName() != QStringLiteral("Ostrelo"));
    QCOMPARE(forms.main.windowTitle(), QStringLiteral("Ostrelo 1.0"));
    QCOMPARE(forms.translate.windowTitle(), QStringLiteral("Übersetzen"));
    // A missing input is a short way to a failure's box. The output name is needed as well,
    // because the save dialog is asked before the input is opened.
    program.chooser.names = {program.programFile(QStringLiteral("missing.dxf")),
                             program.programFile(QStringLiteral("out.dxf"))};
    QTest::mouseClick(forms.main.BitBtn1, Qt::LeftButton);
    QVERIFY(conversionEnded(forms.main));
    QVERIFY(!program.boxes.shown.isEmpty());
    QCOMPARE(program.boxes.shown.first().caption, QStringLiteral("Ostrelo"));
}

// The phrases are pieces of the help text as it stands after the first show. They are searched in
// the whole text, so each must lie within one line to be found.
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
    // The table is present for German too, so the test also shows that language 0 leaves the
    // designed help untouched although translations are at hand.
    TestProgram program(true, stored);
    TMainForm& form = program.start().main;
    // The first show puts the stored language in force and translates the texts, so the help must
    // not be read before it.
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
    // Row by row from the top, each row from the left.
    const QList<QWidget*> designed{form.BitBtn1,
                                   form.AboutBtn,
                                   form.VorschauBtn,
                                   form.BitBtn2,
                                   form.BitBtn4,
                                   form.AbweichEd,
                                   form.LimitDecimalCheck,
                                   form.LimitDecimalEd,
                                   form.TestEd,
                                   form.ExactArcsCheck,
                                   form.ArcsAsEntitiesCheck,
                                   form.Test2Ed,
                                   form.CirclesCheck,
                                   form.AbweichLinEd,
                                   form.CurvesCheck,
                                   form.SmoothCheck,
                                   form.Memo1};
    QList<QWidget*> chain;
    QWidget* widget = form.BitBtn1;
    do {
        if (designed.contains(widget))
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form.BitBtn1 && chain.size() < designed.size());
    QCOMPARE(chain, designed);
}

void TestMainUnit::mnemonicsAreUniqueInEveryLanguage_data() {
    QTest::addColumn<qint32>("stored");
    QTest::newRow("German") << 0;
    QTest::newRow("English") << 1;
    QTest::newRow("French") << 2;
    QTest::newRow("Dutch") << 3;
    QTest::newRow("Italian") << 4;
    QTest::newRow("Spanish") << 5;
    QTest::newRow("Portuguese") << 6;
}

// Alt with a letter reaches one control of the window or one menu of its bar; within a menu a letter
// reaches one item.
void TestMainUnit::mnemonicsAreUniqueInEveryLanguage() {
    QFETCH(qint32, stored);
    TestProgram program(true, stored);
    TMainForm& form = program.start().main;
    form.show();
    const auto checkUnique = [](const QStringList& captions) {
        QSet<int> letters;
        for (const QString& caption : captions) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
            QVERIFY2(!mnemonic.isEmpty(), qPrintable(QStringLiteral("no mnemonic: ") + caption));
            QVERIFY2(!letters.contains(mnemonic[0].toCombined()),
                     qPrintable(QStringLiteral("taken twice: ") + caption));
            letters.insert(mnemonic[0].toCombined());
        }
    };
    checkUnique({form.Stapel1->title(),
                 form.Sprache1->title(),
                 form.Einstellungen1->title(),
                 form.Hilfe1->title(),
                 form.BitBtn1->text(),
                 form.AboutBtn->text(),
                 form.VorschauBtn->text(),
                 form.BitBtn2->text(),
                 form.BitBtn4->text(),
                 form.PrepareBtn->text(),
                 form.LimitDecimalCheck->text(),
                 form.ExactArcsCheck->text(),
                 form.ArcsAsEntitiesCheck->text(),
                 form.CirclesCheck->text(),
                 form.CurvesCheck->text(),
                 form.SmoothCheck->text(),
                 form.Label3->text(),
                 form.Label1->text(),
                 form.Label2->text(),
                 form.Label4->text()});
    for (QMenu* menu : {form.Stapel1, form.Sprache1, form.Einstellungen1, form.Hilfe1}) {
        QStringList items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                items.append(action->text());
        checkUnique(items);
    }
}

// Stapel -> Mehrere Zeichnungen konvertieren... opens the batch dialog, modal over the window; a
// refused number field keeps it shut, as it keeps a conversion from starting.
void TestMainUnit::batchItemOpensTheBatchDialog() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    bool opened = false;
    QTimer::singleShot(0, &form, [&] {
        auto* dialog = qobject_cast<BatchDialog*>(QApplication::activeModalWidget());
        opened = dialog != nullptr && dialog->parentWidget() == &form;
        if (dialog)
            static_cast<QDialog*>(dialog)->reject();
    });
    form.Mehrere1->trigger();
    QVERIFY(opened);

    form.AbweichEd->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
    opened = false;
    QTimer::singleShot(0, &form, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = qobject_cast<BatchDialog*>(modal) != nullptr;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    form.Mehrere1->trigger();
    QVERIFY(!opened);
}

void TestMainUnit::keyboardReachesTheConversionsAndMenus() {
    // The letters pressed below, K and M, belong to the German captions, so the language is fixed.
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    // Shortcuts and keyboard focus work only in the active window, so the test waits until the
    // form is active before it sends a key.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy arcs(form.BitBtn1, &QPushButton::clicked);
    QSignalSpy lines(form.BitBtn2, &QPushButton::clicked);
    QSignalSpy joining(form.BitBtn4, &QPushButton::clicked);

    // A mnemonic presses its button the way a click does, visibly, so the press ends a moment later.
    QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE(arcs.count(), 1);
    QTest::keyClick(&form, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(lines.count(), 1);
    QTest::keyClick(&form, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(joining.count(), 1);
    // Return has to press the button that holds the focus, so BitBtn1 gets the focus first; this
    // is its second press after Alt+K.
    form.BitBtn1->setFocus();
    QTest::keyClick(form.BitBtn1, Qt::Key_Return);
    QCOMPARE(arcs.count(), 2);
    // Each press asked for an input, which the chooser did not give.
    QCOMPARE(program.chooser.asked.size(), 4);

    // Alt with a label's letter puts the focus into its field.
    QTest::keyClick(&form, Qt::Key_M, Qt::AltModifier);
    QVERIFY(form.AbweichEd->hasFocus());

    // F10 opens the first menu of the bar. Escape is then sent to the menu itself, and both steps
    // are waited for, since the menu may appear and vanish a little later than the key.
    QTest::keyClick(&form, Qt::Key_F10);
    QTRY_VERIFY(form.Sprache1->isVisible());
    QTest::keyClick(form.Sprache1, Qt::Key_Escape);
    QTRY_VERIFY(!form.Sprache1->isVisible());

    QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!form.isVisible());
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
    // In the window the decimal limit counts decimals after the point: none to twenty.
    QCOMPARE(form.LimitDecimalEd->rule().minimum, 0.0);
    QVERIFY(form.LimitDecimalEd->rule().hasRange);
}

void TestMainUnit::decimalLimitFieldIsEnabledWithItsCheckBox() {
    TestProgram program;
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(!form.LimitDecimalEd->isEnabled());
    QTest::mouseClick(form.LimitDecimalCheck, Qt::LeftButton);
    QVERIFY(form.LimitDecimalCheck->isChecked());
    QVERIFY(form.LimitDecimalEd->isEnabled());
    // The check box is switched on with the mouse and off with the space bar, so the field has to
    // follow the box's state and not one kind of input.
    QTest::keyClick(form.LimitDecimalCheck, Qt::Key_Space);
    QVERIFY(!form.LimitDecimalCheck->isChecked());
    QVERIFY(!form.LimitDecimalEd->isEnabled());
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
    // The chooser hands out its names in order and gives an empty one, meaning cancelled, when the
    // list is used up. With no name the open dialog is cancelled; with the fixture's name Open
    // succeeds and Save is cancelled.
    if (!cancelOpen)
        program.chooser.names.push_back(QStringLiteral(OSTRELO_FIXTURE_DIR "/lwpolyline_arc_run.dxf"));
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    const QList<FileDialogSettings::Kind> expected =
        cancelOpen
            ? QList<FileDialogSettings::Kind>{FileDialogSettings::Kind::Open}
            : QList<FileDialogSettings::Kind>{FileDialogSettings::Kind::Open, FileDialogSettings::Kind::Save};
    // A cancelled open dialog must not lead to a save dialog, so the list of requests ends at the
    // cancelled one.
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
    QVERIFY(conversionEnded(form));
    // One box: no second one that says no polyline was found in a drawing that was never read.
    QCOMPARE(program.boxes.shown.size(), 1);
    const ShownBox& box = program.boxes.shown.first();
    QCOMPARE(box.kind, ShownBox::Kind::Error);
    QCOMPARE(box.text, messageText(6) + u' ' + input + QStringLiteral(" (die Datei existiert nicht)"));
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
    // The outline preparation fits by the exact test whatever the check box says.
    QTest::newRow("outlines")                 << 5 << "outline_slot_mixed_directions" << false;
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
    // The output gets other content beforehand, so the comparison at the end shows that a
    // conversion replaces the file and neither appends to it nor leaves it as it was.
    if (outputExists) {
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older drawing\r\n");
    }
    program.chooser.names = {fixtures + fixture + QStringLiteral(".dxf"), output};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QVERIFY(conversionEnded(form));
    // One filter for the open dialog and one for the save dialog. Both are German because this
    // program has no translation table.
    QCOMPARE(program.chooser.filters, QStringList({"DXF-Dateien (*.dxf)", "DXF-Dateien (*.dxf)"}));
    QVERIFY2(program.boxes.shown.isEmpty(), qPrintable(program.boxes.shown.value(0).text));
    QFile written(output);
    QFile expected(fixtures + fixture + QStringLiteral(".expected.dxf"));
    // Both files are opened without QIODevice::Text, so line ends are compared byte for byte and a
    // CRLF file must stay one.
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected.readAll());
}

void TestMainUnit::settingsAreReadAsTheFieldsShowThem() {
    TestProgram program;
    TMainForm& form = program.start().main;
    form.show();
    form.AbweichEd->findChild<QLineEdit*>()->setText(QStringLiteral("0,123456"));
    form.TestEd->findChild<QLineEdit*>()->setText(QStringLiteral("500"));
    form.LimitDecimalEd->setValue(2);
    form.LimitDecimalCheck->setChecked(true);
    const ConversionSettings settings = form.readSettings();
    QCOMPARE(settings.AbweichEd, 0.12346);
    QCOMPARE(form.AbweichEd->text(), QStringLiteral("0.12346"));
    QCOMPARE(settings.TestEd, 500.0);
    QCOMPARE(settings.Test2Ed, 100.0);
    QCOMPARE(settings.AbweichLinEd, 0.01);
    QVERIFY(settings.LimitDecimalCheck);
    QCOMPARE(settings.limitDecimals(), 2);
}

namespace {

// The status line with the seconds, which vary, as "#".
QString withoutSeconds(QString status) {
    // The pattern wants digits, a comma or point, one digit, a blank and "s", so "0,3 s" and "0.3
    // s" both become "# s". A tolerance such as "0,1 Zoll" does not match and stays to be
    // compared.
    return status.replace(QRegularExpression(QStringLiteral("\\d+[.,]\\d s")), QStringLiteral("# s"));
}

// A drawing large enough to be watched while it converts: `count` circles of 200 segments each.
void writeCircles(const QString& file, int count) {
    QFile drawing(file);
    QVERIFY(drawing.open(QIODevice::WriteOnly));
    drawing.write(circlesDrawing(count, false, false));
}

// On the conversion's thread: holds it until the window cancels it (at most a minute).
void waitUntilCancelled(const Progress& progress) {
    // 6000 rounds of 10 milliseconds make the minute. The limit lets a test whose cancel never
    // arrives end with a failure instead of hanging. Only the calling thread sleeps; the window's
    // thread goes on handling events.
    for (int wait = 0; wait < 6000 && !progress.cancelled(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

void TestMainUnit::conversionEndsWithItsSummary_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("unit");
    // clang-format off
    QTest::newRow("arcs, in inches")  << 0 << 1 << "lwpolyline_arc_run_inches"   << "1 Polylinien, 1 Bögen, 5 → 2 Scheitelpunkte (40 %), # s, Toleranz 0,1 Zoll" << "Zoll";
    // This summary names no tolerance and the unit is empty: for this drawing there is no unit to
    // show beside the fields.
    QTest::newRow("lines, English")   << 1 << 2 << "lines_two_joined_lwpolyline" << "2 lines chained into 1 polylines, # s"                                   << "";
    QTest::newRow("joining, French")  << 2 << 4 << "polylines_chain_abc"         << "3 polylignes, dont 2 ajoutées à d'autres, # s"                            << "";
    // The same drawing as in the first row, but sent through the lines conversion, so the summary
    // names the tolerance for lines, AbweichLinEd's initial 0.01.
    QTest::newRow("lines in inches")  << 5 << 2 << "lwpolyline_arc_run_inches"   << "1 líneas encadenadas en 1 polilíneas, # s, tolerancia 0,01 pulgadas"     << "pulgadas";
    // clang-format on
}

// A conversion runs on its own thread and ends with message 9 and what it did; the drawing's units
// then stand beside the tolerances.
void TestMainUnit::conversionEndsWithItsSummary() {
    QFETCH(qint32, stored);
    QFETCH(int, button);
    QFETCH(QString, fixture);
    QFETCH(QString, summary);
    QFETCH(QString, unit);
    TestProgram program(true, stored);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(form.ProgressLabel->text().isEmpty());
    program.chooser.names = {QStringLiteral(OSTRELO_FIXTURE_DIR "/") + fixture + QStringLiteral(".dxf"),
                             program.programFile(QStringLiteral("out.dxf"))};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QVERIFY(conversionEnded(form));
    QVERIFY2(program.boxes.shown.isEmpty(), qPrintable(program.boxes.shown.value(0).text));
    // Which file was written, then what was done.
    QCOMPARE(withoutSeconds(form.ProgressLabel->text()),
             messageText(message::ConversionFinished) + QStringLiteral(" out.dxf \u2013 ") + summary);
    QCOMPARE(form.AbweichUnitLabel->text(), unit);
    QCOMPARE(form.AbweichLinUnitLabel->text(), unit);
    QVERIFY(!form.ProgressBar->isVisible());
    QVERIFY(!form.CancelBtn->isVisible());
    QVERIFY(form.BitBtn1->isEnabled());
}

void TestMainUnit::drawingWithoutLinesIsToldSo() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    const QString output = program.programFile(QStringLiteral("out.dxf"));
    // The fixture holds polylines but no single lines, so the lines conversion reads it without an
    // error and finds nothing to do.
    program.chooser.names = {QStringLiteral(OSTRELO_FIXTURE_DIR "/polylines_chain_abc.dxf"), output};
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QVERIFY(conversionEnded(form));
    QCOMPARE(program.boxes.shown.size(), 1);
    // Finding no line is told as information, not as an error. The status line is then empty
    // instead of showing a summary, and no output is written.
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Information);
    QCOMPARE(program.boxes.shown[0].text, messageText(message::NoLine));
    QCOMPARE(program.boxes.shown[0].caption, messageText(message::NoLineCaption));
    QVERIFY(form.ProgressLabel->text().isEmpty());
    QVERIFY(!QFileInfo::exists(output));
}

// The window stays responsive while a large drawing converts: message 7, a bar that moves with the
// work, Cancel; the buttons that start conversions wait. Cancel stops it mid-way: message 8, the old
// output as it was, no file left behind.
void TestMainUnit::longConversionShowsProgressAndCancels() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("circles.dxf"));
    writeCircles(input, 300);
    const QString output = work.filePath(QStringLiteral("circles-arcs.dxf"));
    {
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older drawing\r\n");
    }
    // The conversion waits at the first point past a third of its work until it is cancelled.
    std::atomic<bool> reached = false;
    form.setProgressObserver([&](double fraction, const Progress& progress) {
        if (reached || fraction < 1.0 / 3)
            return;
        reached = true;
        waitUntilCancelled(progress);
    });
    program.chooser.names = {input, output};
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(form.conversionRunning());
    QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 60000));
    QTRY_VERIFY(form.ProgressBar->value() >= form.ProgressBar->maximum() / 3);
    QVERIFY(form.ProgressBar->value() < form.ProgressBar->maximum());
    // The phase, the file and the part done.
    QTRY_COMPARE(form.ProgressLabel->text(),
                 TMainForm::phaseText(ConversionKind::Arcs,
                                      form.ProgressBar->value() / double(form.ProgressBar->maximum()),
                                      QStringLiteral("circles.dxf"),
                                      QStringLiteral("circles-arcs.dxf")));
    QVERIFY(form.ProgressLabel->text().startsWith(QStringLiteral("Konvertiere circles.dxf… ")));
    // The focus rests on Cancel, so Enter reaches no other button.
    QVERIFY(form.CancelBtn->hasFocus());
    QVERIFY(form.ProgressBar->isVisible());
    QVERIFY(form.CancelBtn->isVisible());
    for (QPushButton* button : {form.BitBtn1, form.BitBtn2, form.BitBtn4})
        QVERIFY(!button->isEnabled());
    // The conversion's thread reads nothing of the translation table: the language and the editor
    // stay open.
    QVERIFY(form.Sprache1->menuAction()->isEnabled());
    // The window answers meanwhile: its menu opens and closes.
    form.Hilfe1->popup(form.mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(form.Hilfe1->isVisible());
    form.Hilfe1->hide();

    // Enter reaches Cancel, which has the focus, and no other button (it once opened the About box).
    form.activateWindow();
    QTRY_VERIFY(form.CancelBtn->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(conversionEnded(form));
    QCOMPARE(form.ProgressLabel->text(), messageText(message::ConversionCancelled));
    QVERIFY(program.boxes.shown.isEmpty());
    QVERIFY(!program.forms->about.isVisible());
    // The focus goes back to the button that started the conversion.
    QCOMPARE(form.focusWidget(), form.BitBtn1);
    QFile old(output);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an older drawing\r\n"));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"circles-arcs.dxf", "circles.dxf"}));
    for (QPushButton* button : {form.BitBtn1, form.BitBtn2, form.BitBtn4})
        QVERIFY(button->isEnabled());
    QVERIFY(form.Sprache1->menuAction()->isEnabled());
    QVERIFY(!form.ProgressBar->isVisible());
}

// The language can change while a conversion runs: its progress goes on in the new language, and what
// it reports at its end (here an input that grew while it was read) is said in the language chosen
// then, reason and all.
void TestMainUnit::languageChangesWhileAConversionRuns() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("circles.dxf"));
    writeCircles(input, 300);
    const QString output = work.filePath(QStringLiteral("circles-arcs.dxf"));
    // The conversion waits at the first point past a third of its work until the test lets it go on.
    std::atomic<bool> reached = false;
    std::atomic<bool> goOn = false;
    // A check that fails lets the conversion go on too, rather than wait out its minute.
    struct GoOnAtTheEnd {
        std::atomic<bool>& goOn;
        ~GoOnAtTheEnd() { goOn = true; }
    } goOnAtTheEnd{goOn};
    form.setProgressObserver([&](double fraction, const Progress&) {
        if (reached || fraction < 1.0 / 3)
            return;
        reached = true;
        for (int wait = 0; wait < 6000 && !goOn; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    program.chooser.names = {input, output};
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 60000));
    QVERIFY(form.conversionRunning());
    QTRY_VERIFY(form.ProgressLabel->text().startsWith(QStringLiteral("Konvertiere circles.dxf… ")));

    QVERIFY(form.Sprache1->menuAction()->isEnabled());
    form.English1->trigger();
    QCOMPARE(language, 1);
    QVERIFY(form.English1->isChecked());
    QTRY_VERIFY(form.ProgressLabel->text().startsWith(QStringLiteral("Converting circles.dxf… ")));
    QCOMPARE(form.CancelBtn->text(), QCoreApplication::translate("QPlatformTheme", "Cancel"));
    {
        QFile grown(input);
        QVERIFY(grown.open(QIODevice::Append));
        grown.write("999\r\nadded while it converts\r\n");
    }
    goOn = true;
    QVERIFY(conversionEnded(form));
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Error);
    QCOMPARE(program.boxes.shown[0].text,
             QStringLiteral("The following DXF file could not be created: ") + output +
                 QStringLiteral(" (the input file changed during the conversion)"));
    QVERIFY(!QFileInfo::exists(output));
}

// Closing the window while a conversion runs asks first; No keeps both, Yes cancels the conversion,
// which writes nothing, and closes.
void TestMainUnit::closingDuringAConversionAsksThenCancels() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("circles.dxf"));
    // A smaller drawing than in the test above is enough, because this conversion is held at its
    // first report and not after a share of the work.
    writeCircles(input, 100);
    const QString output = work.filePath(QStringLiteral("circles-arcs.dxf"));
    // The conversion waits at its first look at the progress until it is cancelled.
    std::atomic<bool> reached = false;
    form.setProgressObserver([&](double, const Progress& progress) {
        if (reached)
            return;
        reached = true;
        waitUntilCancelled(progress);
    });
    program.chooser.names = {input, output};
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 60000));

    // The answers are used in order: No for the first attempt to close, Yes for the second.
    program.boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    // close() returns false when the window declines to close. The conversion is still held in the
    // observer, so it is certain to be running when it is checked.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(form.conversionRunning());
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Question);
    QCOMPARE(program.boxes.shown[0].text, messageText(message::CloseWhileConverting));
    // With No as the default button, a quick press of Return keeps the conversion.
    QCOMPARE(program.boxes.shown[0].defaultButton, QMessageBox::No);

    // Nothing waits between close() and the checks, so closing has to cancel the conversion and
    // see it end before it returns.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(!form.conversionRunning());
    QCOMPARE(program.boxes.shown.size(), 2);
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"circles.dxf"}));
    // Closing this way still saves the language, 0. The length is given because a plain string
    // literal would end at its first zero byte.
    QCOMPARE(program.readOptions(), QByteArray("\0\0\0\0", 4));
}

void TestMainUnit::droppedDrawingIsConverted_data() {
    QTest::addColumn<QString>("target");
    // The choice is the index of the conversion picked in the box: 0 for arcs, 1 for lines to
    // polylines, 2 for joining, and -1 when the box is cancelled.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("suggested");
    // A choice of -2: none is offered.
    // clang-format off
    QTest::newRow("onto the lines button")      << "BitBtn2" << -2 << "lines_two_joined_lwpolyline" << "lines_two_joined_lwpolyline-polylines.dxf";
    QTest::newRow("onto the arcs button")       << "BitBtn1" << -2 << "lwpolyline_arc_run"          << "lwpolyline_arc_run-arcs.dxf";
    QTest::newRow("onto the help, joining")     << "Memo1"   << 2  << "polylines_chain_abc"         << "polylines_chain_abc-joined.dxf";
    QTest::newRow("onto a field, arcs")         << "TestEd"  << 0  << "lwpolyline_arc_run"          << "lwpolyline_arc_run-arcs.dxf";
    QTest::newRow("onto the help, cancelled")   << "Memo1"   << -1 << "polylines_chain_abc"         << "";
    // clang-format on
}

// Dropped onto a conversion's button, a drawing goes to that conversion; elsewhere the user picks one.
// Either way the save dialog follows, as after the open dialog.
void TestMainUnit::droppedDrawingIsConverted() {
    QFETCH(QString, target);
    QFETCH(int, choice);
    QFETCH(QString, fixture);
    QFETCH(QString, suggested);
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    form.show();
    const QString fixtures = QStringLiteral(OSTRELO_FIXTURE_DIR "/");
    const QString input = fixtures + fixture + QStringLiteral(".dxf");
    const QString output = program.programFile(QStringLiteral("dropped.dxf"));
    program.chooser.names = {output};
    if (choice >= -1)
        program.boxes.choiceAnswers = {choice};
    QVERIFY(dropOn(form, form.findChild<QWidget*>(target), {QUrl::fromLocalFile(input)}));
    if (choice == -1) {
        QTRY_COMPARE(program.boxes.shown.size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(program.chooser.asked.isEmpty());
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QTRY_COMPARE(program.chooser.asked.size(), 1);
    QVERIFY(conversionEnded(form));
    QCOMPARE(program.chooser.asked[0], FileDialogSettings::Kind::Save);
    QCOMPARE(program.chooser.selectedNames[0], suggested);
    QCOMPARE(program.chooser.directories[0], QFileInfo(input).absolutePath());
    if (choice >= 0) {
        QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Choice);
        QCOMPARE(program.boxes.shown[0].text, messageText(message::WhichConversion) + u'\n' + input);
        QCOMPARE(
            program.boxes.offered[0],
            QStringList(
                {form.BitBtn1->text(), form.BitBtn2->text(), form.BitBtn4->text(), form.PrepareBtn->text()}));
    }
    QFile written(output);
    QFile expected(fixtures + fixture + QStringLiteral(".expected.dxf"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected.readAll());
}

void TestMainUnit::onlyOneDxfFileCanBeDropped() {
    TestProgram program;
    TMainForm& form = program.start().main;
    form.show();
    const QUrl drawing = QUrl::fromLocalFile(QStringLiteral(OSTRELO_FIXTURE_DIR "/lwpolyline_arc_run.dxf"));
    QFile text(program.programFile(QStringLiteral("notes.txt")));
    // The file really is created, so it can only be refused because of its name. The other drops
    // each break one other rule: two files at once, an address that is not a local file, and a
    // drawing that does not exist.
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.close();
    QVERIFY(!dropOn(form, form.BitBtn1, {QUrl::fromLocalFile(text.fileName())}));
    QVERIFY(!dropOn(form, form.BitBtn1, {drawing, drawing}));
    QVERIFY(!dropOn(form, form.BitBtn1, {QUrl(QStringLiteral("https://example.org/part.dxf"))}));
    QVERIFY(
        !dropOn(form, form.BitBtn1, {QUrl::fromLocalFile(program.programFile(QStringLiteral("gone.dxf")))}));
    // The form continues a drop from the event loop, so the events are handled before the test
    // claims that no dialog and no box followed.
    QCoreApplication::processEvents();
    QVERIFY(program.chooser.asked.isEmpty());
    QVERIFY(program.boxes.shown.isEmpty());
}

void TestMainUnit::saveDialogSuggestsANameBesideTheInput_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("suggested");
    // clang-format off
    QTest::newRow("arcs")               << 1 << "part.dxf"    << "part-arcs.dxf";
    QTest::newRow("lines to polylines") << 2 << "part.dxf"    << "part-polylines.dxf";
    QTest::newRow("joining")            << 4 << "part.dxf"    << "part-joined.dxf";
    QTest::newRow("capital suffix")     << 1 << "Gear.DXF"    << "Gear-arcs.dxf";
    QTest::newRow("dots in the name")   << 4 << "part.v2.dxf" << "part.v2-joined.dxf";
    QTest::newRow("outlines")           << 5 << "part.dxf"    << "part-prepared.dxf";
    // clang-format on
}

void TestMainUnit::saveDialogSuggestsANameBesideTheInput() {
    QFETCH(int, button);
    QFETCH(QString, input);
    QFETCH(QString, suggested);
    TestProgram program;
    TMainForm& form = program.start().main;
    QVERIFY(QDir(program.programFolder.path()).mkpath(QStringLiteral("drawings")));
    const QString folder = program.programFile(QStringLiteral("drawings"));
    // One name answers the open dialog and leaves the save dialog cancelled. No conversion starts,
    // so the drawing itself need not exist; only its folder is created.
    program.chooser.names = {folder + u'/' + input};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QCOMPARE(program.chooser.asked.size(), 2);
    QCOMPARE(program.chooser.directories[1], folder);
    // Index 0 is the open dialog and index 1 the save dialog. Only the latter gets a suggested
    // name.
    QCOMPARE(program.chooser.selectedNames[1], suggested);
    QCOMPARE(program.chooser.selectedNames[0], QString());
}

// Open starts where the last input came from; Save beside the input, or where the last output went
// for an input from the same folder; both are kept beside options.dat for the next run.
void TestMainUnit::dialogsStartWhereTheUserWorksAcrossRuns() {
    // Each click asks for Open and then Save, so the requests count up in pairs: 0 and 1 for the
    // first click, 2 and 3 for the second, and so on to 6 and 7 in the next run.
    TestProgram program(false, 0);
    QDir root(program.programFolder.path());
    for (const char* folder : {"a", "b", "c"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    const QString a = root.filePath(QStringLiteral("a"));
    const QString b = root.filePath(QStringLiteral("b"));
    const QString c = root.filePath(QStringLiteral("c"));
    CannedFileChooser& chooser = program.chooser;
    {
        TMainForm& form = program.start().main;
        form.show();
        // one.dxf does not exist and the conversion fails, yet the folders count from now on: a
        // for inputs, and b for the outputs of inputs from a.
        chooser.names = {a + QStringLiteral("/one.dxf"), b + QStringLiteral("/one-arcs.dxf")};
        form.BitBtn1Click();
        QVERIFY(conversionEnded(form));
        // Open starts in a, and since the input again comes from a, Save starts in b. The empty
        // name cancels the save dialog.
        chooser.names = {a + QStringLiteral("/two.dxf"), QString()};
        form.BitBtn1Click();
        QCOMPARE(chooser.directories[2], a);
        QCOMPARE(chooser.directories[3], b);
        QCOMPARE(chooser.selectedNames[3], QStringLiteral("two-arcs.dxf"));
        // The input now comes from c, for which no output folder is known, so Save starts beside
        // it in c. Another button is used, which shows that the conversions share the remembered
        // folders.
        chooser.names = {c + QStringLiteral("/three.dxf"), QString()};
        form.BitBtn2Click();
        QCOMPARE(chooser.directories[5], c);
        form.close();
    }
    // The folders go to settings.ini; options.dat still holds nothing but the four bytes of the
    // language.
    QCOMPARE(program.readOptions(), QByteArray("\0\0\0\0", 4));
    QVERIFY(QFile::exists(QFileInfo(program.optionsFile()).dir().filePath(QStringLiteral("settings.ini"))));

    // This stands for the end of one run and the start of the next within one process: the windows
    // are destroyed and the translation's global state is cleared. The program's folder and the
    // chooser with its recorded requests live on.
    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    chooser.names = {a + QStringLiteral("/four.dxf"), QString()};
    next.BitBtn4Click();
    // The last input came from c, and that was kept although its save dialog was cancelled. The
    // cancelled dialogs did not replace b as the output folder for inputs from a, so Save starts
    // there again.
    QCOMPARE(chooser.directories[6], c);
    QCOMPARE(chooser.directories[7], b);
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
    // The list's type is spelled out because labels and number fields have different types, from
    // which no common one could be deduced.
    for (QWidget* sampling :
         std::initializer_list<QWidget*>{form.Label1, form.TestEd, form.Label2, form.Test2Ed})
        QVERIFY(!sampling->isEnabled());
    form.close();
    // The stored language 2 comes back unchanged; the exact arc choice must not find its way into
    // these bytes.
    QCOMPARE(program.readOptions(), QByteArray("\2\0\0\0", 4));
    QVERIFY(
        QFileInfo::exists(QFileInfo(program.optionsFile()).dir().filePath(QStringLiteral("settings.ini"))));

    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    // In the next run the choice is loaded, not clicked, so the fields for the test places have to
    // be disabled by loading as well. The click afterwards switches them back on.
    QVERIFY(next.ExactArcsCheck->isChecked());
    QVERIFY(!next.Test2Ed->isEnabled());
    next.ExactArcsCheck->click();
    QVERIFY(next.TestEd->isEnabled());
    QVERIFY(!next.readSettings().exactArcs);
}

// Smooth arcs with or without curves, with the forms for readers without bulges only for curves; both
// choices are kept in settings.ini.
void TestMainUnit::curveChecksGoIntoTheSettingsAndAreKept() {
    TestProgram program(false, 0);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(!form.CurvesCheck->isChecked());
    QVERIFY(form.SmoothCheck->isEnabled());
    QVERIFY(!form.readSettings().curves);
    form.SmoothCheck->click();
    QVERIFY(!form.readSettings().curves);
    QVERIFY(form.readSettings().smoothArcs);
    form.CurvesCheck->click();
    QVERIFY(form.readSettings().curves);
    QVERIFY(form.readSettings().smoothArcs);
    form.close();

    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    QVERIFY(next.CurvesCheck->isChecked());
    QVERIFY(next.SmoothCheck->isChecked());
    next.CurvesCheck->click();
    QVERIFY(next.SmoothCheck->isEnabled());
    QVERIFY(!next.readSettings().curves);
    QVERIFY(next.readSettings().smoothArcs);
    for (QCheckBox* form : {next.ArcsAsEntitiesCheck, next.CirclesCheck}) {
        form->click();
        QVERIFY(!next.SmoothCheck->isEnabled());
        QVERIFY(!next.readSettings().smoothArcs);
        form->click();
        QVERIFY(next.SmoothCheck->isEnabled());
        QVERIFY(next.readSettings().smoothArcs);
    }
    // With the curves, the smooth option shapes them whatever form the polylines take.
    next.CurvesCheck->click();
    for (QCheckBox* form : {next.ArcsAsEntitiesCheck, next.CirclesCheck}) {
        form->click();
        QVERIFY(next.SmoothCheck->isEnabled());
        QVERIFY(next.readSettings().smoothArcs);
        next.CurvesCheck->click();
        QVERIFY(!next.SmoothCheck->isEnabled());
        QVERIFY(!next.readSettings().smoothArcs);
        next.CurvesCheck->click();
        form->click();
    }
}

// The forms for readers without bulges go into the settings and are kept in settings.ini, like the arc test.
void TestMainUnit::entityFormChecksGoIntoTheSettingsAndAreKept() {
    TestProgram program(false, 1);
    TMainForm& form = program.start().main;
    form.show();
    QCOMPARE(form.readSettings().arcsAs, ArcOutput::Bulge);
    QVERIFY(!form.readSettings().circles);
    form.ArcsAsEntitiesCheck->click();
    form.CirclesCheck->click();
    QCOMPARE(form.readSettings().arcsAs, ArcOutput::Entities);
    QVERIFY(form.readSettings().circles);
    form.close();

    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    QVERIFY(next.ArcsAsEntitiesCheck->isChecked());
    QVERIFY(next.CirclesCheck->isChecked());
    next.CirclesCheck->click();
    QVERIFY(!next.readSettings().circles);
    QCOMPARE(next.readSettings().arcsAs, ArcOutput::Entities);
}

// Every conversion setting comes back at the next start, from settings.ini beside options.dat, which
// keeps its four bytes; "reset to defaults" brings back the initial values, also for the next start.
void TestMainUnit::settingsAreKeptAcrossStartsUntilReset() {
    TestProgram program(true, 0);
    {
        TMainForm& form = program.start().main;
        form.show();
        form.AbweichEd->setValue(0.004);
        form.TestEd->setValue(250);
        form.Test2Ed->setValue(30);
        form.AbweichLinEd->setValue(0.0005);
        form.LimitDecimalCheck->setChecked(true);
        form.LimitDecimalEd->setValue(6);
        form.ExactArcsCheck->setChecked(true);
        form.close();
    }
    QCOMPARE(program.readOptions(), QByteArray("\0\0\0\0", 4));
    program.forms.reset();
    resetTranslation();
    {
        TMainForm& form = program.start().main;
        const ConversionSettings kept = form.readSettings();
        QCOMPARE(kept.AbweichEd, 0.004);
        QCOMPARE(kept.TestEd, 250.0);
        QCOMPARE(kept.Test2Ed, 30.0);
        QCOMPARE(kept.AbweichLinEd, 0.0005);
        QVERIFY(kept.LimitDecimalCheck);
        QCOMPARE(kept.LimitDecimalEd, 6.0);
        QVERIFY(kept.exactArcs);
        QVERIFY(form.LimitDecimalEd->isEnabled());

        form.show();
        form.Standardwerte1->trigger();
        const ConversionSettings reset = form.readSettings();
        QCOMPARE(reset.AbweichEd, 0.1);
        QCOMPARE(reset.TestEd, 100.0);
        QCOMPARE(reset.Test2Ed, 100.0);
        QCOMPARE(reset.AbweichLinEd, 0.01);
        QVERIFY(!reset.LimitDecimalCheck);
        QCOMPARE(reset.LimitDecimalEd, 4.0);
        QVERIFY(!reset.exactArcs);
        QVERIFY(form.TestEd->isEnabled());
    }
    // Reset is kept even without closing normally.
    program.forms.reset();
    resetTranslation();
    QCOMPARE(program.start().main.readSettings().AbweichEd, 0.1);
    QCOMPARE(program.readOptions().size(), 4);
}

void TestMainUnit::refusedFieldStopsTheConversionWithItsReason_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("said");
    // clang-format off
    QTest::newRow("tolerance 0")         << "AbweichEd"    << "0"       << "0.00000"   << "0";
    QTest::newRow("end tolerance 0,0")   << "AbweichLinEd" << "0,0"     << "0.0000000" << "0";
    QTest::newRow("test places 5000")    << "TestEd"       << "5000"    << "5000"      << "1000";
    QTest::newRow("tolerance too large") << "AbweichEd"    << "2000000" << "2000000"   << "1000000";
    // clang-format on
}

// A field that cannot be used says why in the status line when it is left, and again in a box when a
// conversion is asked for, which then does not start; the field takes the focus.
void TestMainUnit::refusedFieldStopsTheConversionWithItsReason() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, said);
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* box = form.findChild<SettingSpinBox*>(field);
    QVERIFY(box != nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->text(), shown);
    QVERIFY(!box->refusal().isEmpty());
    QCOMPARE(form.ProgressLabel->text(), box->refusal());
    QVERIFY(box->refusal().contains(said));

    program.chooser.names = {QStringLiteral(OSTRELO_FIXTURE_DIR "/lwpolyline_arc_run.dxf"),
                             program.programFile(QStringLiteral("out.dxf"))};
    form.BitBtn1->click();
    QVERIFY(!form.conversionRunning());
    QVERIFY(program.chooser.asked.isEmpty());
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Error);
    QCOMPARE(program.boxes.shown[0].text, box->refusal());
    QVERIFY(box->hasFocus());
}

void TestMainUnit::fieldsAreWideEnoughForTheirLargestValue() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    for (SettingSpinBox* field : form.settingFields()) {
        field->setValue(field->rule().maximum);
        auto* edit = field->findChild<QLineEdit*>();
        // QLineEdit keeps two pixels free on each side of its text.
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) <= edit->contentsRect().width() - 4,
                 qPrintable(field->objectName() + u' ' + edit->text()));
        // and the unit beside it does not cover it.
        for (QLabel* unit : {form.AbweichUnitLabel, form.AbweichLinUnitLabel})
            QVERIFY(!unit->geometry().intersects(field->geometry()));
    }
}

void TestMainUnit::unitsShowWhenTheDrawingIsChosen_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("tolerance");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("warned");
    // clang-format off
    QTest::newRow("inches, small enough") << "  9\n$INSUNITS\n 70\n1\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n20\n 20\n5\n" << "0.2" << "Zoll" << false;
    QTest::newRow("inches, too large")    << "  9\n$INSUNITS\n 70\n1\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n20\n 20\n5\n" << "0.3" << "Zoll" << true;
    QTest::newRow("no units, too large")  << "  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n5\n 20\n5\n"                          << "0.1" << ""     << true;
    QTest::newRow("no header at all")     << ""                                                                                   << "0.1" << ""     << false;
    // clang-format on
}

// The drawing's unit stands beside the tolerances as soon as the drawing is chosen, before anything is
// converted (here the save dialog is cancelled), and goes for a drawing without one; a tolerance above
// a hundredth of the drawing's size is said before converting.
void TestMainUnit::unitsShowWhenTheDrawingIsChosen() {
    QFETCH(QString, header);
    QFETCH(QString, tolerance);
    QFETCH(QString, unit);
    QFETCH(bool, warned);
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    // A unit from an earlier drawing must not stay.
    form.AbweichUnitLabel->setText(QStringLiteral("mm"));
    const QString drawing = program.programFile(QStringLiteral("drawing.dxf"));
    {
        QFile file(drawing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("  0\nSECTION\n  2\nHEADER\n" + header + "  0\nENDSEC\n  0\nEOF\n").toUtf8());
    }
    form.AbweichEd->setValue(tolerance.toDouble());
    program.chooser.names = {drawing, QString()};
    form.BitBtn1->click();
    QVERIFY(!form.conversionRunning());
    QCOMPARE(program.chooser.asked.size(), 2);
    QCOMPARE(form.AbweichUnitLabel->text(), unit);
    QCOMPARE(form.AbweichLinUnitLabel->text(), unit);
    QCOMPARE(!form.ToleranceWarningLabel->text().isEmpty(), warned);
    if (warned)
        QVERIFY(form.ToleranceWarningLabel->text().contains(QStringLiteral("1 %")));
    QVERIFY(program.boxes.shown.isEmpty());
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
    QTest::newRow("Spanish")        << QByteArray("\5\0\0\0", 4)    << 5 << B{0, 0, 0, 0, 0, 1, 0};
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
        // writeOptions puts a regular options file in place first. Opening it again with Truncate
        // replaces the number by raw bytes, which may be too few or out of range. The file closes
        // at the end of the block, before the program starts and reads it.
        program.writeOptions(0);
        QFile file(program.optionsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(stored);
    }
    TMainForm& form = program.start().main;
    QCOMPARE(form.languagesetto, languagesetto);
    QCOMPARE(checkMarks(form), marks);
    // The flag must be off again after loading, or the language items would go on ignoring clicks,
    // as languageHandlersDoNothingWhileOptionsLoad shows.
    QVERIFY(!form.dontchlang);
    // An unusable options file is passed over without telling the user.
    QVERIFY(program.boxes.shown.isEmpty());
}

// The seven languages are one group of radio items: one is chosen at a time.
void TestMainUnit::languageItemsAreOneRadioGroup() {
    TestProgram program(true);
    TMainForm& form = program.start().main;
    form.show();
    using B = QList<bool>;

    for (QAction* item : {form.Deutsch1,
                          form.English1,
                          form.Franais1,
                          form.Nederlands1,
                          form.Italian1,
                          form.Spanish1,
                          form.Portuguese1})
        QCOMPARE(item->actionGroup(), form.Deutsch1->actionGroup());
    QVERIFY(form.Deutsch1->actionGroup()->isExclusive());

    form.Italian1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 0, 0, 0, 1, 0, 0}));
    QCOMPARE(language, 4);
    form.Italian1->trigger();
    QVERIFY(form.Italian1->isChecked());
    form.Franais1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 0, 1, 0, 0, 0, 0}));
    QCOMPARE(language, 2);
    form.Franais1->trigger();
    QCOMPARE(checkMarks(form), (B{0, 0, 1, 0, 0, 0, 0}));
}

// A language chosen in the menu changes every window at once, from the texts of its design, and asks
// for no restart; German brings the design back; no text the shipped table holds is added again.
void TestMainUnit::chosenLanguageChangesEveryWindowAtOnce() {
    TestProgram program(true);
    TestProgram::Forms& forms = program.start();
    TMainForm& form = forms.main;
    form.show();
    const std::uint32_t rows = translationRowCount();
    QCOMPARE(withoutMnemonics(form.BitBtn1->text()), QStringLiteral("Convert DXF file..."));

    form.Italian1->trigger();
    QVERIFY(program.boxes.shown.isEmpty());
    QCOMPARE(withoutMnemonics(form.BitBtn1->text()), QStringLiteral("Converti file DXF..."));
    QCOMPARE(withoutMnemonics(form.Sprache1->title()), QStringLiteral("Lingua"));
    QCOMPARE(forms.translate.windowTitle(), QStringLiteral("Traduci"));
    QCOMPARE(forms.about.windowTitle(), QStringLiteral("Informazioni"));
    QCOMPARE(form.Memo1->toPlainText().section(u'\n', 0, 0),
             QStringLiteral("Le linee devono essere sotto forma di \"polilinea\"."));
    // The keys and the preview's reason are said again, not looked up as texts of the design.
    QVERIFY(!form.BitBtn1->toolTip().isEmpty());
    QVERIFY(!form.VorschauBtn->toolTip().isEmpty());
    // The messages speak it too.
    QCOMPARE(messageText(1), QStringLiteral("Chiudere il programma e riavviarlo."));
    QCOMPARE(translationRowCount(), rows);

    form.Deutsch1->trigger();
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("DXF Datei &konvertieren..."));
    QCOMPARE(form.Memo1->toPlainText(), TMainForm::helpLines().join(u'\n'));
    QCOMPARE(forms.translate.windowTitle(), QStringLiteral("Übersetzen"));
    QCOMPARE(translationRowCount(), rows);

    form.English1->trigger();
    QCOMPARE(withoutMnemonics(form.BitBtn1->text()), QStringLiteral("Convert DXF file..."));
    QCOMPARE(translationRowCount(), rows);
    QVERIFY(program.boxes.shown.isEmpty());
    // Closing keeps the language for the next start, as before.
    form.close();
    QCOMPARE(program.readOptions(), QByteArray("\1\0\0\0", 4));
}

void TestMainUnit::languageHandlersDoNothingWhileOptionsLoad() {
    TestProgram program;
    TMainForm& form = program.start().main;
    // The flag is set by hand after the start to put the form into the state it has while it loads
    // its options. A click must then change neither the language nor show the restart notice.
    form.dontchlang = true;
    form.Franais1->trigger();
    form.Portuguese1->trigger();
    QCOMPARE(language, 1);
    QVERIFY(program.boxes.shown.isEmpty());
}

void TestMainUnit::closingSavesTheLanguageInForce_data() {
    // The optional keeps "no options file" apart from a stored 0, which is German.
    QTest::addColumn<std::optional<qint32>>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("saved");
    // clang-format off
    QTest::newRow("French chosen")        << std::optional<qint32>()  << "Franais1" << QByteArray("\2\0\0\0", 4);
    QTest::newRow("Portuguese chosen")    << std::optional<qint32>(0) << "Portuguese1" << QByteArray("\6\0\0\0", 4);
    // Closing writes the file even when nothing was chosen and none existed, with English as the
    // language in force.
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
    // The first show puts the stored language in force, and that is the one closing saves.
    form.show();
    // The menu item is found by its object name; an empty name leaves the language alone.
    if (!chosen.isEmpty())
        form.findChild<QAction*>(chosen)->trigger();
    form.close();
    QCOMPARE(program.readOptions(), saved);

    // The next start restores it.
    program.forms.reset();
    resetTranslation();
    TMainForm& next = program.start().main;
    // The first byte is enough here, because the language numbers in the rows all fit into it.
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
    // The later messages each have a text of their own.
    for (int number = 26; number <= messageCount; ++number)
        expected.append(toQString(Messages[static_cast<std::size_t>(number)]));
    expected.append(QStringLiteral("Ostrelo"));
    // What the preview button says while there is no picture.
    expected.append(QStringLiteral("Die Vorschau zeigt, was die letzte Bogenkonvertierung geändert hat."));
    QCOMPARE(germanTexts(), expected);
    QCOMPARE(withoutMnemonics(form.BitBtn1->text()), QStringLiteral("DXF Datei konvertieren..."));

    form.hide();
    form.show();
    QCOMPARE(germanTexts(), expected);
}

void TestMainUnit::qtTextsSpeakTheStoredLanguage_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QStringList>("texts");
    // A message box's Yes and Cancel and the file dialog's folder field.
    // clang-format off
    QTest::newRow("German")     << 0 << QStringList{"&Ja",  "Abbrechen", "Suchen in:"};
    QTest::newRow("English")    << 1 << QStringList{"&Yes", "Cancel",    "Look in:"};
    QTest::newRow("French")     << 2 << QStringList{"&Oui", "Annuler",   "Voir dans :"};
    QTest::newRow("Dutch")      << 3 << QStringList{"&Ja",  "Annuleren", "Zoeken in:"};
    QTest::newRow("Italian")    << 4 << QStringList{"&Sì",  "Annulla",   "Cerca in:"};
    QTest::newRow("Spanish")    << 5 << QStringList{"&Sí",  "Cancelar",  "Ver en:"};
    QTest::newRow("Portuguese") << 6 << QStringList{"&Sim", "Cancelar",  "Procurar em:"};
    // clang-format on
}

void TestMainUnit::qtTextsSpeakTheStoredLanguage() {
    QFETCH(qint32, stored);
    QFETCH(QStringList, texts);
    TestProgram program(false, stored);
    // English is the language of Qt's source texts and needs no file. For the others the test is
    // skipped where Qt's own translation file is not installed, as the fault would then lie with
    // the machine and not with the program.
    if (stored != 1 &&
        !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
                       qtLanguageName(stored) + QStringLiteral(".qm")))
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    // This is the key of the lookup and has to match the text in Qt's sources letter for letter,
    // line break included.
    const char* overwrite = "%1 already exists.\nDo you want to replace it?";
    {
        program.start();
        // The box is built after the start, because its buttons take their texts when they are
        // created. It is never shown.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
        const QStringList shown{box.button(QMessageBox::Yes)->text(),
                                box.button(QMessageBox::Cancel)->text(),
                                QCoreApplication::translate("QFileDialog", "Look in:")};
        QCOMPARE(shown, texts);
        // translate() returns the source text when it finds no translation, so the two are equal
        // in English and must differ in the other languages.
        QCOMPARE(QCoreApplication::translate("QFileDialog", overwrite) == QLatin1String(overwrite),
                 stored == 1);
    }
    // The translations go with the window.
    program.forms.reset();
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// Only the start of the report is listed. Its end, with the name of the damaged file, is the same
// in each language and is checked apart.
void TestMainUnit::damagedTableIsReportedInTheChosenLanguage_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("start");
    QTest::newRow("German") << 0 << QStringLiteral("Die Übersetzungsdatei war beschädigt;");
    QTest::newRow("French") << 2 << QStringLiteral("Le fichier de traduction était endommagé");
    QTest::newRow("Dutch") << 3 << QStringLiteral("Het vertaalbestand was beschadigd;");
}

void TestMainUnit::damagedTableIsReportedInTheChosenLanguage() {
    QFETCH(qint32, stored);
    QFETCH(QString, start);
    TestProgram program(true, stored);
    // The shipped table with its last row cut short.
    QFile table(program.programFile(QStringLiteral("translate.dat")));
    QVERIFY(table.open(QIODevice::ReadWrite));
    // Cutting three bytes off the end leaves the last row incomplete. This has to happen before
    // the start, which is when the table is read and the report made.
    QVERIFY(table.resize(table.size() - 3));
    table.close();
    TMainForm& form = program.start().main;
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].kind, ShownBox::Kind::Error);
    // The report already speaks the stored language, although the language in force is still
    // English until the first show, as the check further down confirms.
    QVERIFY2(program.boxes.shown[0].text.startsWith(start), qPrintable(program.boxes.shown[0].text));
    QVERIFY(program.boxes.shown[0].text.endsWith(QStringLiteral("translate.dat.damaged")));
    // Until the first show the lookups go on as at any start.
    QCOMPARE(language, 1);
    QCOMPARE(form.languagesetto, static_cast<int>(stored));
}

void TestMainUnit::translationEditorEndsWithTheRestartNotice() {
    TestProgram program(true);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    bool editorShown = false;
    int gridRows = 0;
    // The timer is set before the menu item is triggered, because trigger() does not return until
    // the editor has been closed. The function runs in the editor's event loop, notes what it sees
    // and closes the editor with BackBtn; the notes are checked afterwards.
    QTimer::singleShot(0, &forms.translate, [&] {
        editorShown = forms.translate.isVisible();
        gridRows = forms.translate.gridRowCount();
        forms.translate.BackBtn->click();
    });
    forms.main.bersetzen1->trigger();
    QVERIFY(editorShown);
    // The grid has one row more than the table: its header.
    QCOMPARE(gridRows, static_cast<int>(translationRowCount()) + 1);
    QVERIFY(!forms.translate.isVisible());
    // The restart notice follows even though nothing was edited.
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
    // Opening the dialog blocks until it is closed, so the closing click has to be arranged
    // beforehand, and anew for each opening. The dialog counts as shown only when it is visible
    // and modal, but OK is clicked either way, so the test cannot get stuck in it.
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
    // One for the button and one for the menu item.
    QCOMPARE(shown, 2);
    QVERIFY(!forms.about.isVisible());
    QVERIFY(program.boxes.shown.isEmpty());
}

QTEST_MAIN(TestMainUnit)
void TestMainUnit::previewShowsWhatTheLastArcConversionChanged_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("caption");
    // clang-format off
    QTest::newRow("arcs, German")       << 0 << 1 << "lwpolyline_arc_run"          << false << "Vorschau";
    QTest::newRow("exact arcs, French") << 2 << 1 << "circle_every_10_degrees"     << true  << "Aperçu";
    QTest::newRow("lines: no picture")  << 1 << 2 << "lines_two_joined_lwpolyline" << false << "";
    QTest::newRow("joining: none")      << 1 << 4 << "polylines_chain_abc"         << false << "";
    QTest::newRow("outlines: none")     << 1 << 5 << "outline_slot_mixed_directions" << false << "";
    // clang-format on
}

// Vorschau waits for an arc conversion, then shows the picture its thread drew, with the summary line
// under it; a conversion without arcs to draw leaves it disabled.
void TestMainUnit::previewShowsWhatTheLastArcConversionChanged() {
    QFETCH(qint32, stored);
    QFETCH(int, button);
    QFETCH(QString, fixture);
    QFETCH(bool, exact);
    QFETCH(QString, caption);
    TestProgram program(true, stored);
    TMainForm& form = program.start().main;
    form.show();
    QVERIFY(!form.VorschauBtn->isEnabled());
    form.ExactArcsCheck->setChecked(exact);
    program.chooser.names = {QStringLiteral(OSTRELO_FIXTURE_DIR "/") + fixture + QStringLiteral(".dxf"),
                             program.programFile(QStringLiteral("out.dxf"))};
    QTest::mouseClick(conversionButton(form, button), Qt::LeftButton);
    QVERIFY(form.conversionRunning());
    QVERIFY(!form.VorschauBtn->isEnabled());
    QVERIFY(conversionEnded(form));
    QVERIFY2(program.boxes.shown.isEmpty(), qPrintable(program.boxes.shown.value(0).text));
    QCOMPARE(form.VorschauBtn->isEnabled(), !caption.isEmpty());
    // Where there is no picture, the button says why.
    QCOMPARE(form.VorschauBtn->toolTip().isEmpty(), !caption.isEmpty());
    if (caption.isEmpty())
        return;
    QVERIFY(form.findChild<PreviewDialog*>() == nullptr);
    QTest::mouseClick(form.VorschauBtn, Qt::LeftButton);
    auto* preview = form.findChild<PreviewDialog*>();
    QVERIFY(preview != nullptr);
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->isModal());
    QCOMPARE(preview->windowTitle(), caption);
    QVERIFY(preview->Picture->renderer()->isValid());
    QCOMPARE(preview->Picture->renderer()->viewBoxF(), QRectF(0, 0, 1200, 900));
    // The status line is message 9, the output's name and the same summary.
    QCOMPARE(form.ProgressLabel->text(),
             messageText(message::ConversionFinished) + QStringLiteral(" out.dxf \u2013 ") +
                 preview->SummaryLabel->text());
    // The legend and the vertices before and after, as the summary counts them.
    for (QLabel* legend : {preview->BeforeLegend, preview->RunLegend, preview->KeptLegend})
        QVERIFY(!legend->text().isEmpty());
    QVERIFY(preview->CountsLabel->text().contains(exact ? QStringLiteral("35") : QStringLiteral("5")));
    QVERIFY(preview->CountsLabel->text().contains(QStringLiteral("2")));
    // Something was drawn: the picture is not all white.
    preview->resize(600, 480);
    const QImage shown = preview->Picture->grab().toImage();
    bool coloured = false;
    for (int y = 0; y < shown.height() && !coloured; ++y)
        for (int x = 0; x < shown.width() && !coloured; ++x)
            coloured = shown.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(coloured);
    // The next conversion takes the picture away until it has drawn its own.
    program.chooser.names = {QStringLiteral(OSTRELO_FIXTURE_DIR "/lines_two_joined_lwpolyline.dxf"),
                             program.programFile(QStringLiteral("lines.dxf"))};
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QVERIFY(!preview->isVisible());
    QVERIFY(conversionEnded(form));
    QVERIFY(!form.VorschauBtn->isEnabled());
}

namespace {
// The most memory the process has held at once (VmHWM), in MB; 0 where the system does not say.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The points of a picture's grey paths (straight segments only) within `area` of its pixels.
qsizetype greyPointsIn(const QByteArray& svg, const QRectF& area) {
    const qsizetype from = svg.indexOf("id=\"before\"");
    const QByteArray grey = svg.mid(from, svg.indexOf("</g>", from) - from);
    static const QRegularExpression pair(QStringLiteral("(-?[0-9.]+) (-?[0-9.]+)"));
    qsizetype points = 0;
    for (auto found = pair.globalMatch(QString::fromLatin1(grey)); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        points += area.contains(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()));
    }
    return points;
}
} // namespace

// A drawing of tens of MB converts with its picture: the button is on, the picture is that of the
// pixels it has (a strip of 2600 circles, each a quarter of a pixel wide when fitted), and zooming in
// draws the part in view again from the files, the circles there with their shape, in a picture about
// as small. The process's peak memory is printed beside the drawing's size.
void TestMainUnit::previewOfALargeDrawingIsThinnedToThePixelsShown() {
    TestProgram program(true, 0);
    TMainForm& form = program.start().main;
    form.show();
    const QString input = program.programFile(QStringLiteral("strip.dxf"));
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // OSTRELO_PREVIEW_CIRCLES measures a larger drawing (9000: 59 MB).
        const int circles = std::max(2600, qEnvironmentVariableIntValue("OSTRELO_PREVIEW_CIRCLES"));
        file.write(circlesDrawing(circles, true, true));
    }
    const double inputMegabytes = static_cast<double>(QFileInfo(input).size()) / (1 << 20);
    QVERIFY(inputMegabytes > 16);
    program.chooser.names = {input, program.programFile(QStringLiteral("out.dxf"))};
    const double peakBefore = peakMegabytes();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(conversionEnded(form));
    QVERIFY2(program.boxes.shown.isEmpty(), qPrintable(program.boxes.shown.value(0).text));
    QVERIFY(form.VorschauBtn->isEnabled());
    QVERIFY(form.VorschauBtn->toolTip().isEmpty());
    QTest::mouseClick(form.VorschauBtn, Qt::LeftButton);
    auto* preview = form.findChild<PreviewDialog*>();
    QVERIFY(preview != nullptr);
    PictureView& view = *preview->Picture;
    QVERIFY(view.renderer()->isValid());
    // Fitted, the circles are thinned away: the picture holds far less than the drawing.
    QVERIFY(view.pictureBytes() < (1 << 20));
    QVERIFY(view.detailFrame() == std::nullopt);

    preview->resize(900, 700);
    QSignalSpy drawn(&view, &PictureView::detailDrawn);
    for (int k = 0; k < 19; ++k) // 1.25^19: about 69, kept at 64
        view.zoomIn();
    QCOMPARE(view.zoom(), PictureView::largestZoom);
    QVERIFY(drawn.wait(120000));
    QVERIFY(view.detailRenderer()->isValid());
    QCOMPARE(view.detailRenderer()->viewBoxF(), QRectF(0, 0, 1200, 900));
    const ostrelo::PictureFrame asked = view.frameInView();
    QCOMPARE(view.detailFrame()->zoom, asked.zoom);
    QVERIFY(asked.zoom > 16);
    // The circles in view are drawn with their shape: many grey numbers, in a picture still small.
    QVERIFY(view.detailBytes() < 2 * (1 << 20));
    // The same frame from the files: what the view shows; the circles in it are drawn with many more
    // points than the fitted picture has for the same part, and all of them lie in the frame.
    ostrelo::RedrawStop stop;
    const std::string output = program.programFile(QStringLiteral("out.dxf")).toStdString();
    const ostrelo::ConversionSettings settings; // the window's settings at their defaults
    const QByteArray fitted = QByteArray::fromStdString(
        ostrelo::redrawPicture(input.toStdString(), output, {}, settings, {}, stop));
    const QByteArray zoomed = QByteArray::fromStdString(
        ostrelo::redrawPicture(input.toStdString(), output, {}, settings, asked, stop));
    // (Its title is the summary line, which the window has and this drawing does not.)
    static const QRegularExpression title(QStringLiteral("<title>.*</title>"));
    QCOMPARE(QString::fromUtf8(view.detailSvg()).remove(title), QString::fromUtf8(zoomed).remove(title));
    const QSizeF frameSize(1200 / asked.zoom, 900 / asked.zoom);
    const QRectF frameArea(
        QPointF(asked.centreX - frameSize.width() / 2, asked.centreY - frameSize.height() / 2), frameSize);
    const qsizetype inZoomed = greyPointsIn(zoomed, QRectF(-30, -30, 1260, 960));
    QVERIFY(inZoomed > 10 * std::max<qsizetype>(greyPointsIn(fitted, frameArea), 1));
    QCOMPARE(greyPointsIn(zoomed, QRectF(-1e9, -1e9, 2e9, 2e9)) - inZoomed, 0);
    // Shown: grey where the detail lies over the middle of the widget.
    const QImage shown = view.grab().toImage();
    int grey = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            grey += shown.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(grey > 200);
    qInfo("input %.1f MB; picture %lld bytes fitted, %lld at zoom %.1f (%lld grey points there, %lld in "
          "that part fitted); peak %.1f MB before the conversion, %.1f MB after it and its zoomed picture",
          inputMegabytes,
          static_cast<long long>(view.pictureBytes()),
          static_cast<long long>(view.detailBytes()),
          asked.zoom,
          static_cast<long long>(inZoomed),
          static_cast<long long>(greyPointsIn(fitted, frameArea)),
          peakBefore,
          peakMegabytes());
}

#include "TestMainUnit.moc"
