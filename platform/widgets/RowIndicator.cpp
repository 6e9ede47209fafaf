#include "platform/widgets/RowIndicator.h"

#include <QPainter>
#include <QPolygon>

namespace platform {

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : GridHeader(Qt::Vertical, parent) {}

void RowIndicatorHeader::setSelectionModel(QItemSelectionModel* model) {
    QHeaderView::setSelectionModel(model);
    if (model)
        connect(model, &QItemSelectionModel::currentRowChanged, viewport(),
                qOverload<>(&QWidget::update));
}

QSize RowIndicatorHeader::sizeHint() const {
    // The cells draw no label, so every row's cell has the same size: one stands for all.
    // QHeaderView measures up to 200 rows each time the grid lays itself out; through the
    // skin's style sheet that was about 5% of the start-up's instructions.
    for (int i = 0; i < count(); ++i)
        if (!isSectionHidden(i)) return sectionSizeFromContents(i);
    return QHeaderView::sizeHint();
}

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    // A fixed cell in the colour of the grid's fixed cells, with a darker edge.
    painter->fillRect(rect, QColor(0xd4, 0xd0, 0xc8));
    painter->setPen(QColor(0xa9, 0xa5, 0x9c));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || selection->currentIndex().row() != logicalIndex) return;
    // The current row's marker: a small black triangle pointing at the row.
    const QPoint c = rect.center();
    const QPolygon marker(
        {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    painter->drawPolygon(marker);
}

} // namespace platform
