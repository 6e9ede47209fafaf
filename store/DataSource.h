// DataSource1: presents the list query's open result to the grid, one column per field
// in field order, headed by the field names. A value that cannot be read (the file changed
// underneath) is never raised into the view that asked for it: the result's cells are
// empty from then on, and ReadFailed reports the error once, from the event loop.
#pragma once

#include <QAbstractTableModel>

namespace store {

class Query;

class DataSource : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit DataSource(Query* dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // The text of the first error in reading the current result; the next result may
    // report again.
    void ReadFailed(const QString& text);

  private:
    void failed(const QString& text) const;

    Query* dataSet_;
    mutable bool failed_ = false;
};

} // namespace store
