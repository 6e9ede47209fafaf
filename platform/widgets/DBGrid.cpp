/*
 * Keeps two views of the grid in step with its shown columns: the accessible numbering and the
 * painted focus. Changes of current cell or selection go through notify, which asks
 * AccessibleChild for a number and sends nothing when there is none. That number rests on
 * ShownColumns, rebuilt from the header at each call, so no cached list can go stale. Painting
 * runs after the base class has drawn the cells, and focus changes request a repaint of the
 * viewport.
 */
#include "platform/widgets/DBGrid.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace platform {

namespace {

// The cells are drawn without the style's own focus frame: the grid draws its own.
class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new CellDelegate(this));
}

void DBGrid::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // Unique, so that setting another model doesn't connect the same header twice and send each
    // reset twice.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DBGrid::columnShownOrHidden,
            Qt::UniqueConnection);
}

QList<int> DBGrid::ShownColumns() const {
    QList<int> shown;
    const QHeaderView* header = horizontalHeader();
    if (!model()) return shown;
    // Walks visual positions, so that columns moved by the user come out in the order seen, while
    // the list holds logical numbers.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical)) shown << logical;
    }
    return shown;
}

// Numbers run row by row, with a visible header as the first row. With columns 0, 2 and 3 shown
// unmoved under a visible header, row 1, column 2 gives 3 + 1 * 3 + 1 = 7.
int DBGrid::AccessibleChild(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model()) return -1;
    const QList<int> shown = ShownColumns();
    const int column = static_cast<int>(shown.indexOf(index.column()));
    if (column < 0) return -1;
    const int headerCells = horizontalHeader()->isHidden() ? 0 : static_cast<int>(shown.size());
    return headerCells + index.row() * static_cast<int>(shown.size()) + column;
}

void DBGrid::notify(QAccessible::Event type, const QModelIndex& index) {
    if (!QAccessible::isActive()) return;
    const int child = AccessibleChild(index);
    if (child < 0) return;
    QAccessibleEvent event(this, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    notify(QAccessible::Focus, current);
    // Past QTableView, which would tell accessibility again in its own numbering.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::currentChanged(current, previous);
}

void DBGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // An empty selection yields an invalid index here, which notify drops; otherwise only the
    // first cell stands for the change.
    notify(QAccessible::SelectionAdd, selected.indexes().value(0));
    notify(QAccessible::SelectionRemove, deselected.indexes().value(0));
    // Past QTableView, which would tell accessibility again in its own numbering.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::selectionChanged(selected, deselected);
}

// The header reports hiding as a resize to 0 and showing as one from 0. A change from 80 to 120
// leaves the numbering alone and sends nothing; 80 to 0 sends a reset.
void DBGrid::columnShownOrHidden(int, int oldSize, int newSize) {
    // Hiding or showing a column renumbers the cells after it.
    if ((oldSize == 0) == (newSize == 0) || !QAccessible::isActive()) return;
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || isColumnHidden(current.column())) return;
    // A Windows focus rectangle: every other pixel of the cell's edge inverted.
    const QRect cell = visualRect(current);
    if (!cell.isValid() || !event->rect().intersects(cell)) return;
    QPainter painter(viewport());
    // XOR with white inverts a pixel, and a second pass would restore it, so each dot must be
    // drawn once.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor ink(Qt::white);
    const auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) painter.fillRect(x, y, 1, 1, ink);
    };
    for (int x = cell.left(); x <= cell.right(); ++x) {
        dot(x, cell.top());
        dot(x, cell.bottom());
    }
    // Leaves out the top and bottom rows, whose corners are already inverted.
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
        dot(cell.left(), y);
        dot(cell.right(), y);
    }
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

} // namespace platform
