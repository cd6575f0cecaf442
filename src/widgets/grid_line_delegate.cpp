/*
 * Paints a cell the standard way, then adds a line along its bottom and right edges.
 */
#include "widgets/grid_line_delegate.h"

#include <QPainter>

namespace tf {

void GridLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // The pen changes below, so the painter's state is kept for the next cell.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

} // namespace tf
