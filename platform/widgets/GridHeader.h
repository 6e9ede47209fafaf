// A header of the grid: its row of column titles, or its indicator column.
#pragma once

#include <QHeaderView>

namespace platform {

class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    // Measured in the font the header draws in. QHeaderView measures every section in
    // bold, for headers that draw the current section bold; the grid's never do, and
    // measuring in bold loaded a bold face at start that nothing draws. (Size hints from
    // the model would be taken as is, but they would still be measured in this header's
    // style sheet and font, for the indicator column's rows too, and renewed on every
    // change of result, font or screen: the measure belongs here.)
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace platform
