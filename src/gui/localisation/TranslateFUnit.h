// SPDX-License-Identifier: Apache-2.0
// TTranslateForm: the translation editor, a grid over the translation table with search and row deletion.
#pragma once

#include <QDialog>
#include <QPoint>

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
    // The grid's header texts, never looked up: German, English, ... Portuguese, then language7 to 19.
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
    QWidget* Panel2;
    QLineEdit* FilterEdit;
    QPushButton* FilterBtn;
    QPushButton* DeleteRowBtn;
    QCheckBox* FixedColCheck;
    TranslationGrid* StringGrid1;

  public slots:
    void BackBtnClick();
    void FilterBtnClick();
    void DeleteRowBtnClick();
    void FixedColCheckClick();
    void StringGrid1KeyDown(int key);
    void StringGrid1SetEditText(int column, int row, const QString& value);

  protected:
    // Esc presses the delete button, the form's cancel button, instead of closing the editor.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void cellEdited(int tableWidgetRow, int column);
    void saved(bool success);
    void selectGridCell(int row, int column);

    MessageBoxes* m_boxes;
    bool m_filling = false;
    // Edits that cannot be saved are told once per run, when the first one fails.
    bool m_saveFailureShown = false;
    QPoint m_foundCell{-1, -1};
};

} // namespace ostrelo
