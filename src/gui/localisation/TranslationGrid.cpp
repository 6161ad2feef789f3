// SPDX-License-Identifier: Apache-2.0
// TranslationGrid: the string grid of the translation editor, with fixed columns made of a second view.
#include "TranslationGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace ostrelo {

// The overlay for the fixed columns shares the grid's model and selection model, so cell contents
// need no copying; section sizes and the vertical scroll position are mirrored through signals.
// setFixedColumns builds or removes the overlay, and placeFixedView fits it again when the grid or
// a fixed column changes size. The overrides for cursor, editing and scrolling keep the user out
// of columns below m_fixedColumns. They rely on m_fixedView being null whenever that count is 0.
TranslationGrid::TranslationGrid(int columns, int columnWidth, QWidget* parent)
    : QTableWidget(0, columns, parent) {
    horizontalHeader()->setDefaultSectionSize(columnWidth);
    horizontalHeader()->setHighlightSections(true);
    // No fixed columns by default: no row numbers in front. Rows as high as one line of text needs.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);

    // The overlay has section sizes of its own. A wider fixed column must be copied there, and the
    // overlay itself widened, or it would cover too little of the grid.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_fixedView != nullptr && column < m_fixedColumns) {
            m_fixedView->setColumnWidth(column, width);
            placeFixedView();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int height) {
        if (m_fixedView != nullptr)
            m_fixedView->setRowHeight(row, height);
    });
}

void TranslationGrid::setFixedColumns(int count) {
    count = std::clamp(count, 0, columnCount());
    if (count == m_fixedColumns)
        return;
    m_fixedColumns = count;
    // Deleting the view also ends its connections, including the rowsInserted one that has it as
    // context, so repeated calls do not pile up handlers. The pointer must be cleared before the
    // return below, because the constructor's lambdas test it.
    delete m_fixedView;
    m_fixedView = nullptr;
    if (count == 0)
        return;

    m_fixedView = new QTableView(this);
    m_fixedView->setObjectName(QStringLiteral("FixedColumns"));
    m_fixedView->setModel(model());
    // This has to follow setModel, which gives the view a new selection model of its own.
    m_fixedView->setSelectionModel(selectionModel());
    // Fixed cells are shown, not chosen or edited: clicks and keys stay with the grid.
    m_fixedView->setFocusPolicy(Qt::NoFocus);
    m_fixedView->setSelectionMode(QAbstractItemView::NoSelection);
    m_fixedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fixedView->verticalHeader()->hide();
    m_fixedView->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    m_fixedView->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_fixedView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fixedView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixedView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixedView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_fixedView->setFrameShape(QFrame::NoFrame);
    m_fixedView->setWordWrap(false);
    QPalette fixedColours = m_fixedView->palette();
    fixedColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_fixedView->setPalette(fixedColours);
    for (int column = 0; column < columnCount(); ++column) {
        m_fixedView->setColumnHidden(column, column >= count);
        if (column < count)
            m_fixedView->setColumnWidth(column, columnWidth(column));
    }
    for (int row = 0; row < rowCount(); ++row)
        m_fixedView->setRowHeight(row, rowHeight(row));
    // The two scroll bars drive each other without looping, since setValue emits valueChanged only
    // when the value really changes.
    connect(m_fixedView->verticalScrollBar(),
            &QScrollBar::valueChanged,
            verticalScrollBar(),
            &QScrollBar::setValue);
    connect(verticalScrollBar(),
            &QScrollBar::valueChanged,
            m_fixedView->verticalScrollBar(),
            &QScrollBar::setValue);
    // Rows added by a refill get the grid's height in both views.
    connect(model(),
            &QAbstractItemModel::rowsInserted,
            m_fixedView,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_fixedView->setRowHeight(row, rowHeight(row));
            });
    viewport()->stackUnder(m_fixedView);
    placeFixedView();
    // The connections report later changes only, so the present scroll position is copied once by
    // hand.
    m_fixedView->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_fixedView->show();
    // With two columns fixed, a current cell in column 1 moves to column 2 of the same row;
    // NoUpdate leaves the selection as it was.
    if (currentColumn() >= 0 && currentColumn() < count)
        setCurrentCell(currentRow(), count, QItemSelectionModel::NoUpdate);
}

int TranslationGrid::fixedWidth() const {
    int width = 0;
    for (int column = 0; column < m_fixedColumns; ++column)
        width += columnWidth(column);
    return width;
}

void TranslationGrid::placeFixedView() {
    if (m_fixedView == nullptr)
        return;
    // The overlay shows its own header, so its height is the viewport's plus the header's,
    // starting just inside the frame.
    m_fixedView->setGeometry(
        frameWidth(), frameWidth(), fixedWidth(), viewport()->height() + horizontalHeader()->height());
}

void TranslationGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    placeFixedView();
}

void TranslationGrid::keyPressEvent(QKeyEvent* event) {
    if (!isEditing()) {
        emit keyDown(event->key());
        if (event->key() == Qt::Key_Delete) {
            event->accept();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

QModelIndex TranslationGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = QTableWidget::moveCursor(cursorAction, modifiers);
    if (m_fixedView == nullptr || !current.isValid())
        return current;
    // Home would lead to column 0; with two fixed columns it ends in column 2 of the same row.
    if (current.column() < m_fixedColumns)
        current = model()->index(current.row(), m_fixedColumns);
    return current;
}

bool TranslationGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && index.column() < m_fixedColumns)
        return false;
    return QTableWidget::edit(index, trigger, event);
}

void TranslationGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (m_fixedView == nullptr || !index.isValid()) {
        QTableWidget::scrollTo(index, hint);
        return;
    }
    const int sideways = horizontalScrollBar()->value();
    QTableWidget::scrollTo(index, hint);
    if (index.column() < m_fixedColumns) {
        // A fixed cell is always in view sideways.
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    // The base class counts a cell as visible although the overlay may cover it. With 200 pixels
    // fixed and the cell's left edge at 150, hidden is 50, and scrolling back by 50 puts the edge
    // at 200.
    const int hidden = fixedWidth() - visualRect(index).left();
    if (hidden > 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void TranslationGrid::scrollToTopLeft(int row, int column) {
    // Pending layout and scroll ranges are brought up to date first; otherwise setValue would be
    // clamped to the range from before a refill.
    executeDelayedItemsLayout();
    updateGeometries();
    // The viewport position is relative to the current scrolling, so adding the offset gives the
    // absolute one: a row at 60 after scrolling by 300 lies at 360.
    if (row >= 0 && row < rowCount())
        verticalScrollBar()->setValue(rowViewportPosition(row) + verticalOffset());
    if (column >= m_fixedColumns && column < columnCount())
        horizontalScrollBar()->setValue(columnViewportPosition(column) + horizontalOffset() - fixedWidth());
}

} // namespace ostrelo
