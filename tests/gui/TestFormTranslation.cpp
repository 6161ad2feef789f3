// SPDX-License-Identifier: Apache-2.0
// TranslateComponents: the walk's order, the rules per kind of control, and the shipped translations.
#include "GuiTestSupport.h"

#include "gui/app/SettingSpinBox.h"
#include "gui/localisation/FormTranslation.h"
#include "gui/localisation/QtText.h"
#include "localisation/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

// What a start with English and an empty table adds, in this order: the messages, the walk over the
// three windows, the application title.
QStringList rowsOfAFirstStart() {
    QStringList rows;
    for (int number : {1, 2, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})
        rows.append(toQString(Messages[static_cast<std::size_t>(number)]));
    // The later messages each have a text of their own.
    for (int number = 26; number <= messageCount; ++number)
        rows.append(toQString(Messages[static_cast<std::size_t>(number)]));
    // Round 1: the windows, last created first (the editor's caption is message 2's row).
    rows << "Info"
         << "Ostrelo 1.0";
    // Round 2: what each window owns, last first: the information dialog's OK button, the main
    // window's file dialogs.
    rows << "OK"
         << "DXF-Dateien (*.dxf)";
    // Round 3: the editor's panels' controls ("Suchen" is message 22's row), the main window's menu
    // bar (the scroll areas of both windows hold no text).
    rows << "Erste Spalte fixieren"
         << "Zeile löchen"
         << "Rückgängig"
         << "Zurück..."
         << "Hilfe"
         << "Einstellungen"
         << "Sprache"
         << "Stapel";
    // Round 4: the menus' items, last first.
    rows << "Über..."
         << "Auf Standardwerte zurücksetzen"
         << "Übersetzen..."
         << "Portuguese"
         << "Spanish"
         << "Italian"
         << "Nederlands"
         << "Français"
         << "English"
         << "Deutsch"
         << "Mehrere Zeichnungen konvertieren...";
    // Round 5, inside the main window's scroll area and its client area: the help text, line by
    // line; empty lines add nothing, outer blanks are not part of a row.
    for (const QString& line : TMainForm::helpLines())
        if (!line.trimmed().isEmpty())
            rows << line.trimmed();
    // Round 6, inside the scroll areas: the information dialog's panel, then the main window's top
    // panel, each control last first.
    rows << "ostrelo.example.org"
         << "Freie Software unter der Apache-Lizenz 2.0."
         << "Neuigkeiten zu Ostrelo finden Sie auf unserer Webseite.\n\nDort stellen wir auch unsere anderen "
            "Programme vor."
         << "Aus der Arbeit mit echten Zeichnungen entstanden."
         << "Sorgfältig geprüfte Werkzeuge für CAD-Anwender."
         << "Hergestellt von Halvern, info@ostrelo.example.org"
         << "Garantiert ein Original Halvern Programm";
    rows << "Vorschau"
         << "glatt (ohne Knicke)"
         << "Kurven in Bögen umwandeln"
         << "Runde geschlossene Polylinien als CIRCLE schreiben"
         << "Bögen als LINE und ARC schreiben"
         << "Exakte Bogenerkennung"
         << "Akzeptiere eine Abweichung von X DXF Einheiten, beim Zusammenfügen von Linienstückchen:"
         << "Linie an sovielen Stellen testen:"
         << "Kreisbogen an sovielen Stellen testen:"
         << "Limitiere Dezimalstellen auf:"
         << "Maximale Abweichung von Line und Kreisbogen in DXF Einheiten:"
         << "Umrisse vorbereiten..."
         << "Polylinien verbinden..."
         << "Linien in Polylinien konvertieren..."
         << "DXF Datei konvertieren...";
    // After the walk: the application's title and what the preview button says while it has no picture.
    rows << "Ostrelo"
         << "Die Vorschau zeigt, was die letzte Bogenkonvertierung geändert hat.";
    return rows;
}

} // namespace

class TestFormTranslation : public QObject {
    Q_OBJECT

  private slots:
    void firstStartWithoutATableAddsRowsInWalkOrderAndWritesNone();
    void rulesTakeTheirTextsInOrder();
    void translatedTextsReplaceTheDesignedOnes();
    void shippedTableHoldsEveryText_data();
    void shippedTableHoldsEveryText();
    void firstStartShowsEnglish();
};

void TestFormTranslation::firstStartWithoutATableAddsRowsInWalkOrderAndWritesNone() {
    TestProgram program;
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    QCOMPARE(germanTexts(), rowsOfAFirstStart());
    // The new rows have no English yet: the windows keep their German.
    QCOMPARE(withoutMnemonics(forms.main.BitBtn1->text()), QStringLiteral("DXF Datei konvertieren..."));
    QCOMPARE(forms.translate.windowTitle(), QStringLiteral("Übersetzen"));
    // A program without any table writes none: a table of German texts alone beside the program (or
    // in the user's copy) would hide the shipped one from then on.
    QVERIFY(!QFile::exists(program.programFile(QStringLiteral("translate.dat"))));
}

void TestFormTranslation::rulesTakeTheirTextsInOrder() {
    TestProgram program;
    SilentReporter reporter;
    InitTranslation(program.programFolder.path().toStdString(), reporter);
    language = 1;
    QDialog form;
    form.setWindowTitle(QStringLiteral("Fenster"));
    auto* grid = new QTableWidget(1, 2, &form);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Kopf A")));
    grid->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Kopf B")));
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Zelle")));
    auto* memo = new QPlainTextEdit(QStringLiteral("Zeile eins \n\nZeile zwei"), &form);
    auto* edit = new QLineEdit(QStringLiteral("Eingabe"), &form);
    auto* spin = new SettingSpinBox(settingrules::TestEd, 1, &form);
    spin->setValue(100);
    spin->setToolTip(QStringLiteral("Zahl"));
    auto* dialog =
        new FileDialogSettings(FileDialogSettings::Kind::Open, QStringLiteral("Filter"), {}, &form);
    auto* group = new QGroupBox(QStringLiteral("Gruppe"), &form);
    auto* button = new QPushButton(QStringLiteral("Knopf"), group);
    button->setToolTip(QStringLiteral("Knopfhinweis"));
    auto* check = new QCheckBox(QStringLiteral("Kästchen"), &form);
    check->setToolTip(QStringLiteral("Kästchenhinweis"));
    auto* label = new QLabel(QStringLiteral("Beschriftung"), &form);
    auto* keep = new QLabel(QStringLiteral("© XXXX"), &form);
    keep->setProperty(keepTextsProperty, true);
    auto* menu = new QMenu(QStringLiteral("Menü"), &form);
    menu->addAction(QStringLiteral("Eintrag..."));
    Q_UNUSED(grid);
    Q_UNUSED(memo);
    Q_UNUSED(edit);
    Q_UNUSED(dialog);
    Q_UNUSED(label);

    TranslateComponents(&form);
    // The window's caption, then its children last first, then the group box's and the menu's own.
    const QStringList expected{"Fenster",
                               "Menü",
                               "Beschriftung",
                               "Kästchenhinweis",
                               "Kästchen",
                               "Gruppe",
                               "Filter",
                               "Zahl",
                               "Eingabe",
                               "Zeile eins",
                               "Zeile zwei",
                               "Kopf A",
                               "Kopf B",
                               "Eintrag...",
                               "Knopf",
                               "Knopfhinweis"};
    QCOMPARE(germanTexts(), expected);
    QCOMPARE(spin->text(), QStringLiteral("100"));
}

void TestFormTranslation::translatedTextsReplaceTheDesignedOnes() {
    TestProgram program(true);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    QCOMPARE(forms.main.windowTitle(), QStringLiteral("Ostrelo 1.0"));
    QCOMPARE(withoutMnemonics(forms.main.BitBtn1->text()), QStringLiteral("Convert DXF file..."));
    QCOMPARE(withoutMnemonics(forms.main.Sprache1->title()), QStringLiteral("Language"));
    QCOMPARE(withoutMnemonics(forms.main.Italian1->text()), QStringLiteral("Italiano"));
    QCOMPARE(forms.main.OpenDialog1->filter, QStringLiteral("DXF files (*.dxf)"));
    QCOMPARE(forms.main.AbweichEd->text(), QStringLiteral("0.10000"));
    const QStringList lines = forms.main.Memo1->toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 23);
    QCOMPARE(lines[4], QString());
    // A line that ends with a blank keeps it in its translation.
    QCOMPARE(lines[16], QStringLiteral("arcs. With too small a value, not all arcs are "));
    QCOMPARE(lines[21], QStringLiteral("and the test places on the line. "));
    QCOMPARE(forms.about.windowTitle(), QStringLiteral("About"));
    QVERIFY(forms.about.Copyright->text().startsWith(QStringLiteral("© ")));
    QCOMPARE(forms.translate.windowTitle(), QStringLiteral("Translate"));
    QCOMPARE(forms.translate.DeleteRowBtn->text(), QStringLiteral("Delete row"));
    // The grid's header row is written when the editor opens and is never translated.
    forms.translate.FillStringGrid();
    QCOMPARE(forms.translate.gridCell(0, 0), QStringLiteral("Deutsch"));
}

void TestFormTranslation::shippedTableHoldsEveryText_data() {
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QString>("caption");
    QTest::newRow("German") << 0 << "DXF Datei konvertieren...";
    QTest::newRow("English") << 1 << "Convert DXF file...";
    QTest::newRow("French") << 2 << "Convertir un fichier DXF...";
    QTest::newRow("Dutch") << 3 << "DXF-bestand converteren...";
    QTest::newRow("Italian") << 4 << "Converti file DXF...";
    QTest::newRow("Spanish") << 5 << "Convertir archivo DXF...";
    QTest::newRow("Portuguese") << 6 << "Converter arquivo DXF...";
}

void TestFormTranslation::shippedTableHoldsEveryText() {
    QFETCH(qint32, stored);
    QFETCH(QString, caption);
    TestProgram program(true, stored);
    TestProgram::Forms& forms = program.start();
    const std::uint32_t shippedRows = translationRowCount();
    QVERIFY(shippedRows > 0);
    forms.main.show();
    QCOMPARE(withoutMnemonics(forms.main.BitBtn1->text()), caption);
    // No text the program looks up is missing from the table, and every row speaks every language.
    QCOMPARE(translationRowCount(), shippedRows);
    for (std::uint32_t row = 0; row < shippedRows; ++row)
        for (int column = 0; column <= 6; ++column)
            QVERIFY2(!translationCell(row, column).empty(),
                     qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
    for (int number = 1; number <= messageCount; ++number) {
        if (Messages[static_cast<std::size_t>(number)].empty())
            continue;
        QVERIFY(!messageText(number).isEmpty());
        QCOMPARE(translationRowCount(), shippedRows);
    }
}

void TestFormTranslation::firstStartShowsEnglish() {
    TestProgram program(true);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    QCOMPARE(language, 1);
    QVERIFY(forms.main.English1->isChecked());
    QCOMPARE(withoutMnemonics(forms.main.Label3->text()),
             QStringLiteral("Maximum deviation between line and arc in DXF units:"));
    QCOMPARE(messageText(1), QStringLiteral("Please close the program and start it again."));
}

QTEST_MAIN(TestFormTranslation)
#include "TestFormTranslation.moc"
