// SPDX-License-Identifier: Apache-2.0
// TTranslateForm: every edit and deletion goes straight into the translation table and its file.
#include "TranslateFUnit.h"

#include "QtText.h"
#include "TranslationGrid.h"

#include "gui/app/CaptionFitting.h"
#include "gui/app/MessageBoxes.h"
#include "gui/app/WindowPlacement.h"
#include "localisation/MessageNumbers.h"
#include "localisation/Messages.h"
#include "localisation/translateunit.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace ostrelo {

namespace {

// Shows the translation table in a grid and passes each edited cell, search and row deletion on to
// it. FillStringGrid() copies the table into the grid; after that, edits run from cellEdited()
// through StringGrid1SetEditText() to the table, and the outcome of each write ends in saved().
// Two row counts are in use: grid rows, where 0 is the header and 1 the first text, and the rows
// of the table and the widget, which start at 0. The constructor leaves the grid without rows, so
// FillStringGrid() has to run before there is anything to edit.
constexpr int gridColumnWidth = 250;

// Capitals in the ASCII range only: an umlaut stays as it is, so "ä" does not find "Ä".
QString asciiCapitals(QString text) {
    // Works on the by-value copy, so the caller's text keeps its case. "c" is 0x63, less 0x61 plus
    // 0x41 gives 0x43, "C".
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return text;
}

} // namespace

TTranslateForm::TTranslateForm(MessageBoxes* boxes, QWidget* parent)
    : QDialog(parent), m_boxes(boxes != nullptr ? boxes : &standardMessageBoxes()) {
    setObjectName(QStringLiteral("TranslateForm"));
    setWindowTitle(QStringLiteral("Übersetzen"));
    QFont formFont;
    formFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    formFont.setPointSize(8);
    setFont(formFont);
    resize(705, 453);
    // At a scale of 2 the editor (1410 x 906 pixels) hid its close button and scroll bars.
    ScreenFitter::watch(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(35);
    BackBtn =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Zurück..."), Panel1);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    BackBtn->setGeometry(8, 10, 105, 25);
    UndoBtn = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("&Rückgängig"), Panel1);
    UndoBtn->setObjectName(QStringLiteral("UndoBtn"));
    UndoBtn->setGeometry(119, 10, 145, 25);
    UndoBtn->setEnabled(false);
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, &TTranslateForm::UndoBtnClick);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(40);
    FilterEdit = new QLineEdit(Panel2);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setGeometry(8, 8, 153, 21);
    FilterBtn = new QPushButton(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Suchen"), Panel2);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setGeometry(167, 6, 145, 25);
    DeleteRowBtn =
        new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Zeile löchen"), Panel2);
    DeleteRowBtn->setObjectName(QStringLiteral("DeleteRowBtn"));
    DeleteRowBtn->setGeometry(318, 6, 131, 25);
    FixedColCheck = new QCheckBox(QStringLiteral("Erste Spalte fixieren"), Panel2);
    FixedColCheck->setObjectName(QStringLiteral("FixedColCheck"));
    FixedColCheck->setGeometry(455, 6, 194, 17);
    // Enter belongs to the search field and the grid's editor, not to a default button.
    for (QPushButton* button : {BackBtn, UndoBtn, FilterBtn, DeleteRowBtn})
        button->setAutoDefault(false);

    StringGrid1 = new TranslationGrid(translationColumns, gridColumnWidth, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(StatusBar1);

    connect(BackBtn, &QPushButton::clicked, this, &TTranslateForm::BackBtnClick);
    connect(UndoBtn, &QPushButton::clicked, this, &TTranslateForm::UndoBtnClick);
    connect(FilterBtn, &QPushButton::clicked, this, &TTranslateForm::FilterBtnClick);
    connect(FilterEdit, &QLineEdit::returnPressed, this, &TTranslateForm::FilterBtnClick);
    connect(DeleteRowBtn, &QPushButton::clicked, this, &TTranslateForm::DeleteRowBtnClick);
    connect(FixedColCheck, &QCheckBox::toggled, this, &TTranslateForm::FixedColCheckClick);
    connect(StringGrid1, &TranslationGrid::keyDown, this, &TTranslateForm::StringGrid1KeyDown);
    connect(StringGrid1, &QTableWidget::cellChanged, this, &TTranslateForm::cellEdited);
}

QString TTranslateForm::headerText(int column) {
    static const QStringList languages{QStringLiteral("Deutsch"),
                                       QStringLiteral("English"),
                                       QStringLiteral("Français"),
                                       QStringLiteral("Nederlands"),
                                       QStringLiteral("Italiano"),
                                       QStringLiteral("Español"),
                                       QStringLiteral("Português")};
    if (column >= 0 && column < languages.size())
        return languages[column];
    return QString::number(column);
}

void TTranslateForm::FillStringGrid() {
    // setItem() makes the grid report cellChanged just as typing does. While this flag is up
    // cellEdited() ignores those reports; without it, filling would write every cell back to the
    // table.
    m_filling = true;
    const int rows = static_cast<int>(translationRowCount());
    StringGrid1->setRowCount(rows);
    for (int column = 0; column < translationColumns; ++column)
        StringGrid1->setHorizontalHeaderItem(column, new QTableWidgetItem(headerText(column)));
    // The grid owns the items and deletes the old one when a cell gets a new one, so refilling
    // leaks nothing.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < translationColumns; ++column)
            StringGrid1->setItem(
                row,
                column,
                new QTableWidgetItem(toQString(translationCell(static_cast<std::uint32_t>(row), column))));
    m_filling = false;
}

int TTranslateForm::gridRowCount() const {
    // Counts the header as row 0: five texts make six grid rows, the last of them row 5.
    return StringGrid1->rowCount() + 1;
}

QString TTranslateForm::gridCell(int row, int column) const {
    if (row == 0) {
        const QTableWidgetItem* header = StringGrid1->horizontalHeaderItem(column);
        return header != nullptr ? header->text() : QString();
    }
    const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
    return item != nullptr ? item->text() : QString();
}

int TTranslateForm::gridCurrentRow() const {
    // 0 means that no text row is current, since the widget then reports -1. Its row 0 becomes 1.
    return StringGrid1->currentRow() >= 0 ? StringGrid1->currentRow() + 1 : 0;
}

void TTranslateForm::BackBtnClick() {
    accept();
}

void TTranslateForm::cellEdited(int tableWidgetRow, int column) {
    if (m_filling)
        return;
    const QTableWidgetItem* item = StringGrid1->item(tableWidgetRow, column);
    // The widget's row 0 is grid row 1; a cell whose item is missing counts as an empty text.
    StringGrid1SetEditText(column, tableWidgetRow + 1, item != nullptr ? item->text() : QString());
}

void TTranslateForm::StringGrid1SetEditText(int column, int row, const QString& value) {
    // The row is checked against the table, not the grid, because the table is what gets indexed.
    // Outside it no cell changes, but the table is still saved and a failure still reported.
    if (row >= 1 && row <= static_cast<int>(translationRowCount()) && column >= 0 &&
        column < translationColumns)
        saved(setTranslationCell(static_cast<std::uint32_t>(row - 1), column, toU16(value)));
    else
        saved(SaveTranslation());
}

void TTranslateForm::saved(bool success) {
    // One message per form is enough: where the file cannot be written, each further edit would
    // fail too and bring up the box again.
    if (success || m_saveFailureShown)
        return;
    m_saveFailureShown = true;
    const QString file = QFile::decodeName(QByteArray::fromStdString(translationFilePath().string()));
    m_boxes->error(this, windowTitle(), messageText(message::TranslationsNotSaved) + u' ' + file);
}

void TTranslateForm::selectGridCell(int row, int column) {
    if (row == 0) {
        // The header row holds no selection; its column is brought into view.
        StringGrid1->clearSelection();
        // Clearing the selection alone would leave the old cell current. With no current cell
        // gridCurrentRow() gives 0, so a deletion after a hit in the header removes no row.
        StringGrid1->setCurrentIndex(QModelIndex());
        StringGrid1->scrollToTopLeft(-1, column);
        return;
    }
    StringGrid1->setCurrentCell(row - 1, column, QItemSelectionModel::ClearAndSelect);
    StringGrid1->scrollToTopLeft(row - 1, column);
}

// Searches row by row, left to right, from the header on, and stops at each hit to ask whether to
// go on. The search starts at the top on every call and does not wrap; after the last hit the
// loops simply run out and that cell stays selected.
void TTranslateForm::FilterBtnClick() {
    const QString wanted = asciiCapitals(FilterEdit->text());
    if (wanted.isEmpty())
        return;
    // Stays at -1, -1 when nothing matches. A hit is stored as x = column, y = grid row.
    m_foundCell = QPoint(-1, -1);
    for (int row = 0; row < gridRowCount(); ++row) {
        for (int column = 0; column < StringGrid1->columnCount(); ++column) {
            if (!asciiCapitals(gridCell(row, column)).contains(wanted))
                continue;
            m_foundCell = QPoint(column, row);
            selectGridCell(row, column);
            // The catalogue had no question for this box; "Weitersuchen?" and "Suchen" were added.
            if (m_boxes->question(this,
                                  messageText(message::SearchCaption),
                                  messageText(message::SearchAgain),
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::Yes) != QMessageBox::Yes)
                return;
        }
    }
}

void TTranslateForm::DeleteRowBtnClick() {
    const int row = gridCurrentRow();
    const int column = std::max(StringGrid1->currentColumn(), 0);
    if (row >= 1 && row <= static_cast<int>(translationRowCount())) {
        const auto tableRow = static_cast<std::uint32_t>(row - 1);
        // Esc reaches this button too, so Enter after an Esc must not delete: No is the default. The
        // question names the row by its German text, the key the table knows it by.
        const QString question = toQString(
            fillPlaceholders(toU16(messageText(message::DeleteRowQuestion)), {translationCell(tableRow, 0)}));
        if (m_boxes->question(this,
                              messageText(message::DeleteRowCaption),
                              question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::No) == QMessageBox::Yes) {
            DeletedRow deleted{tableRow, {}};
            for (int cell = 0; cell < translationColumns; ++cell)
                deleted.cells.push_back(translationCell(tableRow, cell));
            m_deleted.push_back(std::move(deleted));
            UndoBtn->setEnabled(true);
            saved(deleteTranslationRow(tableRow));
        } else
            saved(SaveTranslation());
    } else {
        saved(SaveTranslation());
    }
    FillStringGrid();
    if (row >= 1 && row <= gridRowCount() - 1)
        StringGrid1->setCurrentCell(row - 1, column);
}

void TTranslateForm::UndoBtnClick() {
    if (m_deleted.empty())
        return;
    const DeletedRow last = std::move(m_deleted.back());
    m_deleted.pop_back();
    UndoBtn->setEnabled(!m_deleted.empty());
    saved(insertTranslationRow(last.row, last.cells));
    FillStringGrid();
    StringGrid1->setCurrentCell(static_cast<int>(std::min(last.row, translationRowCount() - 1)),
                                std::max(StringGrid1->currentColumn(), 0));
}

void TTranslateForm::hideEvent(QHideEvent* event) {
    // Deletions can be undone while the editor is open, not after.
    m_deleted.clear();
    UndoBtn->setEnabled(false);
    QDialog::hideEvent(event);
}

void TTranslateForm::FixedColCheckClick() {
    StringGrid1->setFixedColumns(FixedColCheck->isChecked() ? 2 : 0);
}

void TTranslateForm::StringGrid1KeyDown(int key) {
    if (key == Qt::Key_Delete)
        DeleteRowBtnClick();
}

void TTranslateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done on showing rather than in the constructor, so that captions replaced in between are met
    // as they stand.
    fitCaptions(this);
}

void TTranslateForm::keyPressEvent(QKeyEvent* event) {
    // QDialog would close the form on Esc, so the key is taken here and not passed on. Esc with a
    // modifier and all other keys go to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        DeleteRowBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ostrelo
