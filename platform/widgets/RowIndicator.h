// The grid's indicator column: an empty fixed cell before each row, with a marker at the
// current row.
#pragma once

#include "platform/widgets/GridHeader.h"

namespace platform {

class RowIndicatorHeader : public GridHeader {
    Q_OBJECT
  public:
    explicit RowIndicatorHeader(QWidget* parent = nullptr);
    void setSelectionModel(QItemSelectionModel* model) override;
    QSize sizeHint() const override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace platform
