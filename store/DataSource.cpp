#include "DataSource.h"

#include "Engine.h"

namespace store {

DataSource::DataSource(Query* dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet) {
    connect(dataSet_, &Query::ResultAboutToChange, this, [this] { beginResetModel(); });
    connect(dataSet_, &Query::ResultChanged, this, [this] { endResetModel(); });
}

int DataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->RecordCount();
}

int DataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->FieldCount();
}

QVariant DataSource::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !dataSet_->Active()) return {};
    return dataSet_->FieldAt(index.row(), index.column()).text();
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return dataSet_->FieldName(section);
    return {};
}

} // namespace store
