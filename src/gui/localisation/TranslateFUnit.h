// SPDX-License-Identifier: Apache-2.0
// TTranslateForm: the translation editor, a grid over the translation table with search and row deletion.
#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace ostrelo {

class MessageBoxes;
class TranslationGrid;

class TTranslateForm : public QDialog {
    Q_OBJECT

  public:
    explicit TTranslateForm(MessageBoxes* boxes = nullptr, QWidget* parent = nullptr);

    // Copies the table into the grid: grid row 0 is the header row, grid row r shows table row r - 1.
    void FillStringGrid();
    // The grid's header texts, never looked up: each language's own name (Deutsch, English, ...
    // Português), as the language menu has them in every language, then the numbers 7 to 19.
    static QString headerText(int column);

    // The grid's rows counted as the window design counts them, header row included.
    int gridRowCount() const;
    // The text of a grid cell (row 0: the header).
    QString gridCell(int row, int column) const;
    // The current grid row; 0 when no cell of the body is current.
    int gridCurrentRow() const;
    // The cell the last search stopped at (column, row in grid rows), or (-1, -1).
    QPoint foundCell() const { return m_foundCell; }

    QStatusBar* StatusBar1;
    QWidget* Panel1;
    QPushButton* BackBtn;
    // Puts the row deleted last back where it was; the deletions of one opening can be undone until the
    // editor closes (a row the program uses would otherwise come back in German only).
    QPushButton* UndoBtn;
    QWidget* Panel2;
    QLineEdit* FilterEdit;
    QPushButton* FilterBtn;
    QPushButton* DeleteRowBtn;
    QCheckBox* FixedColCheck;
    TranslationGrid* StringGrid1;

  public slots:
    void BackBtnClick();
    void UndoBtnClick();
    void FilterBtnClick();
    void DeleteRowBtnClick();
    void FixedColCheckClick();
    void StringGrid1KeyDown(int key);
    void StringGrid1SetEditText(int column, int row, const QString& value);

  protected:
    // Esc presses the delete button, the form's cancel button, instead of closing the editor.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void cellEdited(int tableWidgetRow, int column);
    void saved(bool success);
    void selectGridCell(int row, int column);

    MessageBoxes* m_boxes;
    bool m_filling = false;
    // Edits that cannot be saved are told once per run, when the first one fails.
    bool m_saveFailureShown = false;
    QPoint m_foundCell{-1, -1};
    // The rows deleted since the editor opened, last one last: where each stood and its cells.
    struct DeletedRow {
        std::uint32_t row;
        std::vector<std::u16string> cells;
    };
    std::vector<DeletedRow> m_deleted;
};

} // namespace ostrelo
