/*
 * Sizes a section from the model's header data and the current style: a valid size hint wins
 * outright, otherwise font, text, icon and sort arrow go into one style option that the style
 * measures.
 */
#include "platform/widgets/GridHeader.h"

#include <QIcon>
#include <QPixmap>
#include <QStyleOptionHeader>

namespace platform {

GridHeader::GridHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
    const QAbstractItemModel* source = model();
    if (!source) return {};
    // Polishing can change the font through a style sheet, so it has to come before the font is
    // read.
    ensurePolished();
    if (const QVariant hint = source->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
        hint.isValid())
        return hint.toSize();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    const QVariant font = source->headerData(logicalIndex, orientation(), Qt::FontRole);
    option.fontMetrics =
        QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    option.text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = source->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull()) option.icon = decoration.value<QPixmap>();
    // While the indicator is shown, each section gets room for the arrow, so moving the sort
    // changes no size.
    if (isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

} // namespace platform
