#include "platform/widgets/Accessibility.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/widgets/DBGrid.h"
#include "platform/widgets/WebBrowser.h"

namespace platform {

namespace {

// The readable text of a document, and for each of its characters the document position
// it stands for.
struct Readable {
    QString text;
    std::vector<int> positions;
};

Readable readable(const QTextDocument& document) {
    Readable out;
    QString line;
    std::vector<int> linePositions;
    int lastEnd = 0; // where the last line written ended: its line break stands there
    const auto endLine = [&](int position) {
        qsizetype from = 0;
        qsizetype to = line.size();
        while (from < to && line.at(from).isSpace())
            ++from;
        while (to > from && line.at(to - 1).isSpace())
            --to;
        if (from < to) {
            if (!out.text.isEmpty()) {
                out.text += QLatin1Char('\n');
                out.positions.push_back(lastEnd);
            }
            out.text += line.mid(from, to - from);
            out.positions.insert(out.positions.end(), linePositions.begin() + from,
                                 linePositions.begin() + to);
            lastEnd = position;
        }
        line.clear();
        linePositions.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const int start = block.position();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const int position = start + static_cast<int>(i);
            switch (c.unicode()) {
            case 0x2028: // a line break inside the block
            case 0x2029:
                endLine(position);
                break;
            case 0xfdd0: // where a table or frame begins and ends
            case 0xfdd1:
            case 0xfffc: // an embedded object (a picture)
                break;
            case 0x00a0:
                line += QLatin1Char(' ');
                linePositions.push_back(position);
                break;
            default:
                line += c;
                linePositions.push_back(position);
            }
        }
        endLine(start + static_cast<int>(text.size()));
    }
    return out;
}

// ---- The article view: a read-only document ----

class ArticleViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ArticleViewAccessible(WebBrowser* view)
        : QAccessibleWidget(view, QAccessible::Document) {
        QObject::connect(view, &QTextEdit::textChanged, view, [this] { stale_ = true; });
        // A new article: the reader hears that the text changed, not only that the view
        // took the focus (which happens before the page has loaded).
        QObject::connect(view, &WebBrowser::DocumentComplete, view, [this, view] {
            const QString before = std::exchange(announced_, current().text);
            if (!QAccessible::isActive()) return;
            QAccessibleTextUpdateEvent event(view, 0, before, announced_);
            QAccessible::updateAccessibility(&event);
        });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Its scroll bars are no part of the text.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return current().text;
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = view()->textCursor();
        if (index != 0 || !cursor.hasSelection()) return;
        *startOffset = offsetOf(cursor.selectionStart());
        *endOffset = offsetOf(cursor.selectionEnd());
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(positionOf(startOffset));
        cursor.setPosition(positionOf(endOffset), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return offsetOf(view()->textCursor().position()); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(positionOf(position));
        view()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override {
        const QString& all = current().text;
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = endOffset < 0
                        ? static_cast<int>(all.size())
                        : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(current().text.size()); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        QTextCursor cursor(view()->document());
        cursor.setPosition(positionOf(offset));
        QRect r = view()->cursorRect(cursor);
        r.setWidth(view()->fontMetrics().horizontalAdvance(current().text.at(offset)));
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local)) return -1;
        return offsetOf(view()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int) override {
        QTextCursor cursor(view()->document());
        cursor.setPosition(positionOf(startIndex));
        const QTextCursor kept = view()->textCursor();
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
        view()->setTextCursor(kept);
    }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

  private:
    WebBrowser* view() const { return static_cast<WebBrowser*>(object()); }

    const Readable& current() const {
        if (stale_) {
            cache_ = readable(*view()->document());
            stale_ = false;
        }
        return cache_;
    }
    int offsetOf(int position) const {
        const auto& p = current().positions;
        return static_cast<int>(std::lower_bound(p.begin(), p.end(), position) - p.begin());
    }
    int positionOf(int offset) const {
        const auto& p = current().positions;
        if (p.empty() || offset < 0) return 0;
        if (offset >= static_cast<int>(p.size())) return p.back() + 1;
        return p[static_cast<std::size_t>(offset)];
    }

    mutable Readable cache_;
    mutable bool stale_ = true;
    QString announced_;
};

// ---- The grid: a table of the shown columns ----

class GridAccessible;

// A cell of a shown column, or its title cell (row -1).
class GridCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
  public:
    GridCellAccessible(DBGrid* grid, int row, int column)
        : grid_(grid), row_(row), column_(column),
          index_(row >= 0 && grid->model() ? grid->model()->index(row, column) : QModelIndex()) {}

    bool isValid() const override {
        return grid_ && grid_->model() && column_ < grid_->model()->columnCount() &&
               !grid_->isColumnHidden(column_) && (row_ < 0 || index_.isValid());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(grid_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text type) const override {
        if (!isValid() || (type != QAccessible::Name && type != QAccessible::Value)) return {};
        if (row_ < 0) return grid_->model()->headerData(column_, Qt::Horizontal).toString();
        return index_.data().toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        if (row_ < 0) {
            const QHeaderView* header = grid_->horizontalHeader();
            const QRect r(header->sectionViewportPosition(column_), 0, header->sectionSize(column_),
                          header->height());
            return QRect(header->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = grid_->visualRect(index_);
        return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (row_ < 0) return s;
        const QRect visible = grid_->viewport()->rect();
        if (!visible.intersects(grid_->visualRect(index_))) {
            s.invisible = true;
            s.offscreen = true;
        }
        s.readOnly = true;
        s.selectable = true;
        s.focusable = true;
        if (grid_->selectionModel() && grid_->selectionModel()->isSelected(index_))
            s.selected = true;
        if (grid_->hasFocus() && grid_->currentIndex() == QModelIndex(index_)) s.focused = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && row_ >= 0)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override {
        return grid_ ? static_cast<int>(grid_->ShownColumns().indexOf(column_)) : -1;
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a click on the cell, as the mouse gives it.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid()) return;
        grid_->setCurrentIndex(index_);
        emit grid_->clicked(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int row() const { return row_; }
    int column() const { return column_; }

  private:
    QPointer<DBGrid> grid_;
    int row_;
    int column_;
    QPersistentModelIndex index_;
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit GridAccessible(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridAccessible() override { forgetCells(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override {
        const int columns = columnCount();
        return headerCells(columns) + rowCount() * columns;
    }
    QAccessibleInterface* child(int index) const override {
        const QList<int> shown = grid()->ShownColumns();
        const int columns = static_cast<int>(shown.size());
        const int header = headerCells(columns);
        if (index < 0 || columns == 0 || index >= header + rowCount() * columns) return nullptr;
        if (index < header) return cell(-1, shown.at(index));
        index -= header;
        return cell(index / columns, shown.at(index % columns));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this) return -1;
        const auto* c = dynamic_cast<const GridCellAccessible*>(child);
        if (!c) return -1;
        if (c->row() >= 0)
            return grid()->AccessibleChild(grid()->model()->index(c->row(), c->column()));
        return static_cast<int>(grid()->ShownColumns().indexOf(c->column()));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint inView = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = grid()->indexAt(inView);
        if (grid()->viewport()->rect().contains(inView) && index.isValid())
            return cell(index.row(), index.column());
        const QHeaderView* header = grid()->horizontalHeader();
        const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader);
            if (column >= 0) return cell(-1, column);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = grid()->currentIndex();
        if (grid()->AccessibleChild(current) < 0) return nullptr;
        return cell(current.row(), current.column());
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QList<int> shown = grid()->ShownColumns();
        if (row < 0 || row >= rowCount() || column < 0 || column >= shown.size()) return nullptr;
        return cell(row, shown.at(column));
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (!grid()->selectionModel()) return cells;
        for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
            if (grid()->AccessibleChild(index) >= 0) cells << cell(index.row(), index.column());
        return cells;
    }
    QString columnDescription(int column) const override {
        const QList<int> shown = grid()->ShownColumns();
        if (column < 0 || column >= shown.size()) return {};
        return grid()->model()->headerData(shown.at(column), Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return static_cast<int>(grid()->ShownColumns().size()); }
    int rowCount() const override { return grid()->model() ? grid()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (QAccessibleInterface* c : selectedCells()) {
            const int row = static_cast<GridCellAccessible*>(c)->row();
            if (!rows.contains(row)) rows << row;
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount() || columnCount() == 0) return false;
        grid()->setCurrentIndex(grid()->model()->index(row, grid()->ShownColumns().first()));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetCells(); }

  private:
    DBGrid* grid() const { return static_cast<DBGrid*>(object()); }
    int headerCells(int columns) const {
        return grid()->horizontalHeader()->isHidden() ? 0 : columns;
    }
    QAccessibleInterface* cell(int row, int column) const {
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        // A cell made before the model was reset has no index left: it is made anew.
        if (const auto found = cells_.constFind(key); found != cells_.cend()) {
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found);
                known && known->isValid())
                return known;
            QAccessible::deleteAccessibleInterface(*found);
            cells_.erase(found);
        }
        auto* made = new GridCellAccessible(grid(), row, column);
        cells_.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    void forgetCells() {
        for (const QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    mutable QHash<quint64, QAccessible::Id> cells_;
};

QWindow* GridCellAccessible::window() const {
    QAccessibleInterface* table = parent();
    return table ? table->window() : nullptr;
}

QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const {
    if (row_ < 0 || !grid_ || grid_->horizontalHeader()->isHidden()) return {};
    QAccessibleInterface* table = parent();
    auto* t = table ? table->tableInterface() : nullptr;
    if (!t) return {};
    const int column = columnIndex();
    QAccessibleInterface* header = column >= 0 ? table->child(column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("platform::DBGrid"))
        return new GridAccessible(static_cast<DBGrid*>(object));
    if (className == QLatin1String("platform::WebBrowser"))
        return new ArticleViewAccessible(static_cast<WebBrowser*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString ReadableText(const QTextDocument& document) {
    return readable(document).text;
}

} // namespace platform
