// DBGrid1's kind: a table view that shows the focus as a Windows data grid does (the
// selection colour and a dotted focus rectangle on the current cell while it has the
// focus), and tells accessibility only about the columns that are shown.
#pragma once

#include <QAccessible>
#include <QList>
#include <QTableView>

namespace platform {

class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The logical columns that are shown, left to right: what a screen reader meets.
    QList<int> ShownColumns() const;
    // The accessible child number of a cell of a shown column; -1 for any other.
    int AccessibleChild(const QModelIndex& index) const;

  protected:
    // QTableView numbers the cells of every column, hidden ones included, in what it
    // tells accessibility: these tell it in the numbering of the shown columns.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void columnShownOrHidden(int column, int oldSize, int newSize);
    void notify(QAccessible::Event type, const QModelIndex& index);
};

} // namespace platform
