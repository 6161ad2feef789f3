// SPDX-License-Identifier: Apache-2.0
// TTranslateForm: the grid over the table, editing, the search, deleting rows and the fixed columns.
#include "GuiTestSupport.h"

#include "gui/localisation/QtText.h"
#include "gui/localisation/TranslationGrid.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace ostrelo;
using namespace ostrelo::test;

namespace {

// A program whose table holds the given rows (German text first) after the messages of a start.
struct EditorFixture {
    // The order matters: load the table, register the messages, note where the given rows begin,
    // add them, and only then fill the grid, which shows what the table holds at that moment.
    explicit EditorFixture(const QList<QStringList>& rows, bool withMessages = true) {
        // The table is shared by the whole test process, so each fixture begins by loading it from
        // its own program folder.
        InitTranslation(program.programFolder.path().toStdString(), reporter);
        language = 0;
        if (withMessages)
            RegisterMessages();
        firstRow = static_cast<int>(translationRowCount());
        for (const QStringList& cells : rows) {
            // Rows count from 0, so the count before Translate is the index of the row it appends.
            // This needs German texts that are not in the table yet.
            const std::uint32_t row = translationRowCount();
            Translate(toU16(cells[0]));
            // Cell 0 went in through Translate. Rows may be shorter than the table, and their
            // remaining cells stay empty.
            for (int column = 1; column < cells.size(); ++column)
                setTranslationCell(row, column, toU16(cells[column]));
        }
        language = 1;
        // A fixed size keeps the scrolling tests independent of the form's own default size.
        editor.resize(705, 453);
        editor.FillStringGrid();
        editor.show();
    }

    // The grid row of the i-th row given to the fixture.
    int gridRow(int given) const { return firstRow + given + 1; }
    // Drops the table in memory and reads the file again, so the texts returned are those that
    // were saved. Later translationCell calls read the reloaded table too.
    QStringList reloadedGermanTexts() {
        resetTranslation();
        InitTranslation(program.programFolder.path().toStdString(), reporter);
        return germanTexts();
    }

    // The editor holds a pointer to this program's boxes. Members are destroyed in reverse order,
    // so the program has to be declared before the editor to outlive it.
    TestProgram program;
    SilentReporter reporter;
    TTranslateForm editor{&program.boxes};
    // Three counts meet here. With firstRow 100, given row 2 is table row 102 and grid row 103,
    // because grid row 0 is the header. StringGrid1 itself counts without the header, so its
    // item() and setCurrentCell() take 102, hence the "row - 1" in the tests.
    int firstRow = 0;
};

// The delete question as a table without translations shows it.
QString deleteQuestion(const QString& german) {
    return toQString(fillPlaceholders(Messages[message::DeleteRowQuestion], {toU16(german)}));
}

// The rows serve the search tests: one has its word in columns 0 and 2 but not between, and the
// last differs from the first by its umlaut and has no third cell.
const QList<QStringList> fruitRows{
    {"Apfel", "apple", "pomme"},
    {"Birne", "pear", "poire"},
    {"Kirsche", "cherry", "cerise"},
    {"Zwetschge Zwetschge", "plum", "Zwetschge"},
    {"Äpfel", "apples"},
};

} // namespace

class TestTranslateFUnit : public QObject {
    Q_OBJECT

  private slots:
    void gridShowsHeaderRowAndTable();
    void emptyTableShowsTheHeaderRowOnly();
    void deletedRowsCanBeUndoneUntilTheEditorCloses();
    void editedCellIsStoredAndSaved();
    void typingIntoACellStoresIt();
    void editsThatCannotBeSavedAreToldOnce();
    void searchFindsCells_data();
    void searchFindsCells();
    void searchSelectsAndScrollsToTheCell();
    void deleteButtonAsksWithTheGermanText_data();
    void deleteButtonAsksWithTheGermanText();
    void escapeAndDeleteKeyAskToDelete();
    void escapeThenEnterKeepsTheRow();
    void deleteQuestionSpeaksTheChosenLanguage();
    void deleteKeyWhileEditingStaysInTheCell();
    void emptyTableAsksNothing();
    void deletingTheLastRowShortensTheGrid();
    void fixedColumnsStayAndCannotBeEdited();
};

void TestTranslateFUnit::gridShowsHeaderRowAndTable() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    QCOMPARE(editor.windowTitle(), QStringLiteral("Übersetzen"));
    QCOMPARE(editor.StringGrid1->columnCount(), 20);
    QCOMPARE(editor.StringGrid1->columnWidth(7), 250);
    QCOMPARE(editor.gridRowCount(), static_cast<int>(translationRowCount()) + 1);
    // Each language's own name, as the language menu shows it in every language, then numbers.
    const QStringList headers{
        "Deutsch", "English", "Français", "Nederlands", "Italiano", "Español", "Português", "7",  "8",  "9",
        "10",      "11",      "12",       "13",         "14",       "15",      "16",        "17", "18", "19"};
    for (int column = 0; column < 20; ++column)
        QCOMPARE(editor.gridCell(0, column), headers[column]);
    QCOMPARE(editor.gridCell(fixture.gridRow(1), 0), QStringLiteral("Birne"));
    QCOMPARE(editor.gridCell(fixture.gridRow(1), 2), QStringLiteral("poire"));
    QCOMPARE(editor.gridCell(fixture.gridRow(1), 3), QString());
    QCOMPARE(editor.gridCell(1, 0), toQString(Messages[1]));
    QCOMPARE(editor.StringGrid1->fixedColumns(), 0);
}

void TestTranslateFUnit::emptyTableShowsTheHeaderRowOnly() {
    EditorFixture fixture({}, false);
    QCOMPARE(fixture.editor.gridRowCount(), 1);
    QCOMPARE(fixture.editor.gridCell(0, 19), QStringLiteral("19"));
}

void TestTranslateFUnit::editedCellIsStoredAndSaved() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    const int row = fixture.gridRow(2);
    editor.StringGrid1->item(row - 1, 1)->setText(QStringLiteral("sour cherry"));
    QCOMPARE(translationCell(static_cast<std::uint32_t>(row - 1), 1), u"sour cherry");
    // Column 0 is the German text by which a row is known. Changing it must keep the row's place
    // and its other cells, which the checks after the reload show.
    editor.StringGrid1->item(row - 1, 0)->setText(QStringLiteral("Sauerkirsche"));
    QStringList reloaded = fixture.reloadedGermanTexts();
    QCOMPARE(reloaded.at(row - 1), QStringLiteral("Sauerkirsche"));
    QCOMPARE(translationCell(static_cast<std::uint32_t>(row - 1), 1), u"sour cherry");
    QVERIFY(fixture.program.boxes.shown.isEmpty());
}

void TestTranslateFUnit::typingIntoACellStoresIt() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    editor.StringGrid1->setCurrentCell(4, 1);
    QTest::keyClick(editor.StringGrid1, Qt::Key_F2);
    QVERIFY(editor.StringGrid1->isEditing());
    // The line edit exists only while a cell is being edited, so it is looked up after F2.
    auto* cellEditor = editor.StringGrid1->viewport()->findChild<QLineEdit*>();
    QVERIFY(cellEditor != nullptr);
    cellEditor->selectAll();
    QTest::keyClicks(cellEditor, QStringLiteral("Done"));
    QTest::keyClick(cellEditor, Qt::Key_Return);
    // The grid takes the text over once the key's work is done.
    QTRY_VERIFY(!editor.StringGrid1->isEditing());
    // Grid row 5, column 1: table row 4's English text.
    QCOMPARE(translationCell(4, 1), u"Done");
    // The returned texts are not needed; the call makes the next comparison read what was saved.
    fixture.reloadedGermanTexts();
    QCOMPARE(translationCell(4, 1), u"Done");
}

void TestTranslateFUnit::editsThatCannotBeSavedAreToldOnce() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    const QString file = fixture.program.programFile(QStringLiteral("translate.dat"));
    // With the folder gone, both edits below fail to save, yet only the first may open a box.
    QVERIFY(fixture.program.programFolder.remove());
    editor.StringGrid1->item(fixture.gridRow(0) - 1, 3)->setText(QStringLiteral("appel"));
    editor.StringGrid1->item(fixture.gridRow(1) - 1, 3)->setText(QStringLiteral("peer"));
    QCOMPARE(fixture.program.boxes.shown.size(), 1);
    const ShownBox& box = fixture.program.boxes.shown[0];
    QCOMPARE(box.kind, ShownBox::Kind::Error);
    QCOMPARE(box.text, messageText(message::TranslationsNotSaved) + u' ' + file);
    // The edit stays in memory for this run.
    QCOMPARE(translationCell(static_cast<std::uint32_t>(fixture.gridRow(1) - 1), 3), u"peer");
}

void TestTranslateFUnit::searchFindsCells_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QList<QPoint>>("asked"); // (column, given row); row -1: the header row
    using P = QList<QPoint>;
    using A = QList<int>;
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    // clang-format off
    QTest::newRow("header row first")       << "espa"      << A{no}       << P{{5, -1}};
    QTest::newRow("ASCII capitals only")    << "APFEL"     << A{yes, no}  << P{{0, 0}};
    QTest::newRow("left cell, then right")  << "zwetschge" << A{yes, yes, yes} << P{{0, 3}, {2, 3}};
    QTest::newRow("No stops")               << "poire"     << A{no}       << P{{2, 1}};
    QTest::newRow("umlaut keeps its case")  << "äpfel"     << A{}         << P{};
    QTest::newRow("capital umlaut found")   << "Äpfel"     << A{no}       << P{{0, 4}};
    QTest::newRow("nothing to find")        << "banana"    << A{}         << P{};
    QTest::newRow("empty search")           << ""          << A{}         << P{};
    // clang-format on
}

void TestTranslateFUnit::searchFindsCells() {
    QFETCH(QString, wanted);
    QFETCH(QList<int>, answers);
    QFETCH(QList<QPoint>, asked);
    EditorFixture fixture(fruitRows);
    for (int answer : answers)
        fixture.program.boxes.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
    QList<QPoint> found;
    // Each question is asked with the found cell selected; the boxes note where the search stands.
    struct NotingBoxes : RecordingBoxes {
        TTranslateForm* editor = nullptr;
        QList<QPoint>* found = nullptr;
        QMessageBox::StandardButton question(QWidget* parent,
                                             const QString& caption,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) override {
            // The place is noted before the answer is given, because the search moves on after
            // Yes. Looking at foundCell after the click would show just the last state.
            found->append(editor->foundCell());
            return RecordingBoxes::question(parent, caption, text, buttons, defaultButton);
        }
    };
    NotingBoxes boxes;
    boxes.editor = &fixture.editor;
    boxes.found = &found;
    boxes.answers = fixture.program.boxes.answers;
    // The fixture's own editor is tied to other boxes since its construction, so a second editor
    // is built on these. Both work on the same table.
    TTranslateForm editor(&boxes);
    editor.FillStringGrid();
    editor.show();
    editor.FilterEdit->setText(wanted);
    // The boxes must ask the editor that searches; it did not exist yet when they were first set
    // up.
    boxes.editor = &editor;
    // The click returns when the whole search is over, as these boxes answer at once.
    QTest::mouseClick(editor.FilterBtn, Qt::LeftButton);

    QList<QPoint> expected;
    // Turns given rows into grid rows: (2, 1) becomes column 2, row firstRow + 2, and (5, -1)
    // becomes the header cell (5, 0).
    for (QPoint cell : asked)
        expected.append(QPoint(cell.x(), cell.y() < 0 ? 0 : fixture.gridRow(cell.y())));
    QCOMPARE(found, expected);
    for (const ShownBox& box : boxes.shown) {
        QCOMPARE(box.kind, ShownBox::Kind::Question);
        QCOMPARE(box.caption, messageText(message::SearchCaption));
        QCOMPARE(box.text, messageText(message::SearchAgain));
    }
    // The loop above checks nothing when no box appeared, so this catches a search that should
    // have asked.
    QVERIFY(!boxes.shown.isEmpty() || asked.isEmpty());
}

void TestTranslateFUnit::searchSelectsAndScrollsToTheCell() {
    QList<QStringList> many;
    // Eighty filler rows put the target far below the visible part of the grid.
    for (int i = 0; i < 80; ++i)
        many.append({QStringLiteral("Zeile %1").arg(i), QStringLiteral("row %1").arg(i)});
    // Given row 80. Ten empty cells follow "target", so the text to find stands in column 12, out
    // of view to the right as well.
    many.append(QStringList{"Ziel", "target", "", "", "", "", "", "", "", "", "", "", "der Zielort"});
    many.append(QStringList{"Ende", "end"});
    EditorFixture fixture(many);
    TTranslateForm& editor = fixture.editor;
    editor.FilterEdit->setText(QStringLiteral("zielort"));
    QTest::mouseClick(editor.FilterBtn, Qt::LeftButton);
    const int row = fixture.gridRow(80);
    QCOMPARE(editor.foundCell(), QPoint(12, row));
    QCOMPARE(editor.gridCurrentRow(), row);
    QCOMPARE(editor.StringGrid1->currentColumn(), 12);
    QCOMPARE(editor.StringGrid1->selectedItems().size(), 1);
    // The found cell is the top left one in view (the last rows cannot scroll further up).
    TranslationGrid* grid = editor.StringGrid1;
    QCOMPARE(grid->columnAt(0), 12);
    QVERIFY(grid->rowAt(0) == row - 1 ||
            grid->verticalScrollBar()->value() == grid->verticalScrollBar()->maximum());
    // The scroll bar's maximum would also be met if the grid could not scroll at all, so this
    // makes sure that it moved.
    QVERIFY(grid->rowAt(0) > 0);
}

void TestTranslateFUnit::deleteButtonAsksWithTheGermanText_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Yes deletes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No keeps") << int(QMessageBox::No) << false;
    QTest::newRow("Cancel keeps") << int(QMessageBox::Cancel) << false;
}

void TestTranslateFUnit::deleteButtonAsksWithTheGermanText() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    const int row = fixture.gridRow(1);
    const int rowsBefore = editor.gridRowCount();
    // The current cell is "poire" in column 2; the question must still name the German text from
    // column 0.
    editor.StringGrid1->setCurrentCell(row - 1, 2);
    // Every answer saves: a missing file comes back.
    QVERIFY(QFile::remove(fixture.program.programFile(QStringLiteral("translate.dat"))));
    fixture.program.boxes.answers = {static_cast<QMessageBox::StandardButton>(answer)};
    QTest::mouseClick(editor.DeleteRowBtn, Qt::LeftButton);

    QCOMPARE(fixture.program.boxes.shown.size(), 1);
    QCOMPARE(fixture.program.boxes.shown[0].kind, ShownBox::Kind::Question);
    QCOMPARE(fixture.program.boxes.shown[0].text, deleteQuestion(QStringLiteral("Birne")));
    // Language 1 is chosen, but this table has no English for the message, so the German text
    // appears.
    QCOMPARE(fixture.program.boxes.shown[0].caption, QStringLiteral("Zeile löschen"));
    QCOMPARE(fixture.program.boxes.shown[0].defaultButton, QMessageBox::No);
    QVERIFY(QFile::exists(fixture.program.programFile(QStringLiteral("translate.dat"))));
    QCOMPARE(editor.gridRowCount(), rowsBefore - (deleted ? 1 : 0));
    // After a deletion the next row moves up into the same grid row, and the selection stays at
    // that place.
    QCOMPARE(editor.gridCell(row, 0), deleted ? QStringLiteral("Kirsche") : QStringLiteral("Birne"));
    QCOMPARE(editor.gridCurrentRow(), row);
    // Comes last because it replaces the table in memory.
    QCOMPARE(fixture.reloadedGermanTexts().contains(QStringLiteral("Birne")), !deleted);
}

// A deleted row, also one the program uses, can be put back until the editor closes: the button and
// Ctrl+Z bring the rows back in the reverse order of their deletion, where they stood, with every cell.
void TestTranslateFUnit::deletedRowsCanBeUndoneUntilTheEditorCloses() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    const QStringList before = germanTexts();
    QVERIFY(!editor.UndoBtn->isEnabled());
    fixture.program.boxes.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
    // A message of the program first, then two of the fruits.
    editor.StringGrid1->setCurrentCell(0, 1);
    editor.DeleteRowBtnClick();
    editor.StringGrid1->setCurrentCell(fixture.gridRow(1) - 2, 0);
    editor.DeleteRowBtnClick();
    editor.StringGrid1->setCurrentCell(fixture.gridRow(1) - 2, 0);
    editor.DeleteRowBtnClick();
    QCOMPARE(translationRowCount(), static_cast<std::uint32_t>(before.size() - 3));
    QVERIFY(editor.UndoBtn->isEnabled());

    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTest::keyClick(editor.StringGrid1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(translationRowCount(), static_cast<std::uint32_t>(before.size() - 2));
    QTest::mouseClick(editor.UndoBtn, Qt::LeftButton);
    editor.UndoBtnClick();
    QVERIFY(!editor.UndoBtn->isEnabled());
    QCOMPARE(germanTexts(), before);
    QCOMPARE(translationCell(static_cast<std::uint32_t>(fixture.gridRow(1) - 1), 2), u"poire");
    QCOMPARE(messageText(1), toQString(Messages[1]));
    // Saved: the file holds them again.
    QCOMPARE(fixture.reloadedGermanTexts(), before);

    // Closing ends what can be undone.
    resetTranslation();
    InitTranslation(fixture.program.programFolder.path().toStdString(), fixture.reporter);
    editor.FillStringGrid();
    editor.StringGrid1->setCurrentCell(0, 0);
    fixture.program.boxes.answers = {QMessageBox::Yes};
    editor.DeleteRowBtnClick();
    QVERIFY(editor.UndoBtn->isEnabled());
    editor.BackBtnClick();
    QVERIFY(!editor.UndoBtn->isEnabled());
    editor.UndoBtnClick();
    QCOMPARE(translationRowCount(), static_cast<std::uint32_t>(before.size() - 1));
}

void TestTranslateFUnit::escapeAndDeleteKeyAskToDelete() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    editor.StringGrid1->setCurrentCell(fixture.gridRow(2) - 1, 0);
    // Used up in order: No for Escape, which keeps the row for the second question, then Yes for
    // Delete.
    fixture.program.boxes.answers = {QMessageBox::No, QMessageBox::Yes};
    QTest::keyClick(&editor, Qt::Key_Escape);
    // Escape closes a plain QDialog; here it asks about the row and the form stays open.
    QVERIFY(editor.isVisible());
    QCOMPARE(fixture.program.boxes.shown.size(), 1);
    QCOMPARE(fixture.program.boxes.shown[0].text, deleteQuestion(QStringLiteral("Kirsche")));
    QCOMPARE(fixture.program.boxes.shown[0].defaultButton, QMessageBox::No);

    QTest::keyClick(editor.StringGrid1, Qt::Key_Delete);
    QCOMPARE(fixture.program.boxes.shown.size(), 2);
    QCOMPARE(fixture.program.boxes.shown[1].text, deleteQuestion(QStringLiteral("Kirsche")));
    // Given row 3 has moved up into the place of the deleted "Kirsche".
    QCOMPARE(editor.gridCell(fixture.gridRow(2), 0), QStringLiteral("Zwetschge Zwetschge"));
}

// The real question box: Esc asks, Enter answers with its default button, which keeps the row.
void TestTranslateFUnit::escapeThenEnterKeepsTheRow() {
    EditorFixture fixture(fruitRows);
    TTranslateForm editor(&standardMessageBoxes());
    editor.FillStringGrid();
    editor.show();
    const int row = fixture.gridRow(1);
    editor.StringGrid1->setCurrentCell(row - 1, 0);
    QString asked;
    // Queued before Escape is pressed, because the real box runs its own event loop inside that
    // keyClick. The timer fires in that loop and closes the box; pressed afterwards, Enter would
    // come too late and the test would hang.
    QTimer::singleShot(0, &editor, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::keyClick(&editor, Qt::Key_Escape);
    // The text is set only inside the timer's function, so this also proves that a box appeared. A
    // QVERIFY failing in there leaves just the lambda.
    QCOMPARE(asked, deleteQuestion(QStringLiteral("Birne")));
    QCOMPARE(editor.gridCell(row, 0), QStringLiteral("Birne"));
    QVERIFY(germanTexts().contains(QStringLiteral("Birne")));
}

void TestTranslateFUnit::deleteQuestionSpeaksTheChosenLanguage() {
    TestProgram program(true, 2);
    TestProgram::Forms& forms = program.start();
    forms.main.show();
    forms.translate.FillStringGrid();
    forms.translate.show();
    // Row 1 of the widget is grid row 2, whose column 0 gives the German text expected in the
    // question.
    forms.translate.StringGrid1->setCurrentCell(1, 3);
    QTest::mouseClick(forms.translate.DeleteRowBtn, Qt::LeftButton);
    QCOMPARE(program.boxes.shown.size(), 1);
    QCOMPARE(program.boxes.shown[0].caption, QStringLiteral("Supprimer la ligne"));
    QCOMPARE(program.boxes.shown[0].text,
             QStringLiteral("Supprimer la ligne «\u00a0%1\u00a0» de la table des traductions\u00a0?")
                 .arg(forms.translate.gridCell(2, 0)));
}

void TestTranslateFUnit::deleteKeyWhileEditingStaysInTheCell() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    const int row = fixture.gridRow(0);
    editor.StringGrid1->setCurrentCell(row - 1, 1);
    QTest::keyClick(editor.StringGrid1, Qt::Key_F2);
    auto* cellEditor = editor.StringGrid1->viewport()->findChild<QLineEdit*>();
    QVERIFY(cellEditor != nullptr);
    cellEditor->setCursorPosition(0);
    // With the cursor at the start, Delete takes the "a" from "apple". The key belongs to the
    // cell's editor here, so no question about the row may come up.
    QTest::keyClick(cellEditor, Qt::Key_Delete);
    QTest::keyClick(cellEditor, Qt::Key_Return);
    QTRY_VERIFY(!editor.StringGrid1->isEditing());
    QVERIFY(fixture.program.boxes.shown.isEmpty());
    QCOMPARE(editor.gridCell(row, 1), QStringLiteral("pple"));
}

void TestTranslateFUnit::emptyTableAsksNothing() {
    EditorFixture fixture({}, false);
    TTranslateForm& editor = fixture.editor;
    // All three ways to delete are tried; with no row to delete, none may ask.
    QTest::mouseClick(editor.DeleteRowBtn, Qt::LeftButton);
    QTest::keyClick(editor.StringGrid1, Qt::Key_Delete);
    QTest::keyClick(&editor, Qt::Key_Escape);
    QVERIFY(fixture.program.boxes.shown.isEmpty());
    QCOMPARE(editor.gridRowCount(), 1);
}

void TestTranslateFUnit::deletingTheLastRowShortensTheGrid() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    // Index of the last grid row. After the deletion it equals the new row count, so last - 1 is
    // then the last row, and the selection must not point at last any more.
    const int last = editor.gridRowCount() - 1;
    editor.StringGrid1->setCurrentCell(last - 1, 0);
    fixture.program.boxes.answers = {QMessageBox::Yes};
    QTest::mouseClick(editor.DeleteRowBtn, Qt::LeftButton);
    QCOMPARE(editor.gridRowCount(), last);
    QCOMPARE(editor.gridCell(last - 1, 0), QStringLiteral("Zwetschge Zwetschge"));
    QVERIFY(editor.gridCurrentRow() != last);
}

void TestTranslateFUnit::fixedColumnsStayAndCannotBeEdited() {
    EditorFixture fixture(fruitRows);
    TTranslateForm& editor = fixture.editor;
    TranslationGrid* grid = editor.StringGrid1;
    // Clicks near the left edge, where the check mark's box is; the middle of the widget can lie
    // beyond a short label and miss.
    QTest::mouseClick(
        editor.FixedColCheck, Qt::LeftButton, {}, QPoint(5, editor.FixedColCheck->height() / 2));
    QVERIFY(editor.FixedColCheck->isChecked());
    QCOMPARE(grid->fixedColumns(), 2);
    QTableView* fixed = grid->fixedColumnsView();
    QVERIFY(fixed != nullptr && fixed->isVisible());
    // The fixed columns are a second view laid over the grid, which hides the columns that are not
    // fixed.
    QVERIFY(!fixed->isColumnHidden(0) && !fixed->isColumnHidden(1) && fixed->isColumnHidden(2));
    // Two columns of 250 pixels each.
    QCOMPARE(fixed->width(), 500);

    // A fixed cell takes no editor; the cell beside it does.
    grid->editItem(grid->item(0, 1));
    QVERIFY(!grid->isEditing());
    grid->editItem(grid->item(0, 2));
    QVERIFY(grid->isEditing());

    // Scrolled sideways, the fixed columns stay in view over the grid.
    grid->scrollToTopLeft(0, 10);
    // The fixed view covers x from 0 to 499, so 500 is the first pixel beside it. Column 10 has to
    // begin there and not underneath the fixed columns.
    QCOMPARE(grid->columnAt(500), 10);
    QCOMPARE(fixed->columnAt(0), 0);

    editor.FixedColCheck->setChecked(false);
    QCOMPARE(grid->fixedColumns(), 0);
    // The extra view exists only while columns are fixed, so callers have to expect a null
    // pointer.
    QVERIFY(grid->fixedColumnsView() == nullptr);
}

QTEST_MAIN(TestTranslateFUnit)
#include "TestTranslateFUnit.moc"
