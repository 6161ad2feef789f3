// SPDX-License-Identifier: Apache-2.0
// TranslationGrid: the editor's string grid; the header row is the table's horizontal header, and the
// first columns can be fixed so that they stay in view when the grid scrolls sideways.
#pragma once

#include <QTableWidget>

class QTableView;

namespace ostrelo {

// Qt's item views have no fixed columns. A second view over the same model lies on top of the first
// columns, shows only those and scrolls only up and down, in step with the grid; the grid itself never
// lets the current cell or an editor into a fixed column.
class TranslationGrid : public QTableWidget {
    Q_OBJECT

  public:
    TranslationGrid(int columns, int columnWidth, QWidget* parent = nullptr);

    void setFixedColumns(int count);
    int fixedColumns() const { return m_fixedColumns; }
    // The view that shows the fixed columns, or nullptr while there are none.
    QTableView* fixedColumnsView() const { return m_fixedView; }
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // Scrolls so that the cell's row is the top row and its column the first one beside the fixed
    // columns, as far as the scroll range lets it. Row -1 scrolls sideways only (the header row).
    void scrollToTopLeft(int row, int column);

  signals:
    // Every key pressed while no cell is being edited, before the grid acts on it; the grid itself
    // ignores the Delete key, which belongs to the form.
    void keyDown(int key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  private:
    void placeFixedView();
    int fixedWidth() const;

    int m_fixedColumns = 0;
    QTableView* m_fixedView = nullptr;
};

} // namespace ostrelo
