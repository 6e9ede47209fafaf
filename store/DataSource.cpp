/*
 * Adapts a query to Qt's table model without copying its rows: counts and cells are asked of the
 * query on each call. The query's two change signals bracket a model reset, on closing as well as
 * opening. A failed cell read sets a flag that stops further reads until the result changes.
 */
#include "store/DataSource.h"

#include <exception>

#include "store/Engine.h"

namespace store {

DataSource::DataSource(Query* dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet) {
    connect(dataSet_, &Query::ResultAboutToChange, this, [this] { beginResetModel(); });
    connect(dataSet_, &Query::ResultChanged, this, [this] {
        // Cleared before the reset ends, because views may ask for cells again from then on.
        failed_ = false;
        endResetModel();
    });
}

int DataSource::rowCount(const QModelIndex& parent) const {
    // Active is tested first because RecordCount raises on a closed query.
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->RecordCount();
}

int DataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataSet_->Active() ? 0 : dataSet_->FieldCount();
}

QVariant DataSource::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || failed_ || !index.isValid() || !dataSet_->Active()) return {};
    try {
        return dataSet_->FieldAt(index.row(), index.column()).text();
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    } catch (...) {
        failed(QStringLiteral("未知错误"));
    }
    return {};
}

void DataSource::failed(const QString& text) const {
    failed_ = true;
    // The view asks while it paints; a message box opened there would paint the grid again
    // inside its own paint.
    auto* self = const_cast<DataSource*>(this);
    // With self as context, the queued call is dropped if the model is destroyed first.
    QMetaObject::invokeMethod(
        self, [self, text] { emit self->ReadFailed(text); }, Qt::QueuedConnection);
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return dataSet_->FieldName(section);
    return {};
}

} // namespace store
