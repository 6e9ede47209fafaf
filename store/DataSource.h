// DataSource1: presents the list query's open result to the grid, one column per field
// in field order, headed by the field names.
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

  private:
    Query* dataSet_;
};

} // namespace store
