#pragma once
// Draws the grid lines of a report-style list: a light line under every row
// and between the columns.

#include <QStyledItemDelegate>

namespace tf {

class GridLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace tf
