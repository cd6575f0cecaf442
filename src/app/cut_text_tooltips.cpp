/*
 * Answers the tooltip events of a list's viewport. Each watched view gets one filter object, which
 * asks the view for the cell under the mouse and shows the cell's whole text if it is cut, else
 * the cell's own tooltip, else none.
 */
#include "app/cut_text_tooltips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace tf {
namespace {

// A tooltip of megabytes would stall the window as a cell would.
constexpr qsizetype kMaxTooltipLength = 4096;

} // namespace

CutTextToolTips::CutTextToolTips(QAbstractItemView *view) : QObject(view), view_(view) {}

void CutTextToolTips::install(QAbstractItemView *view) {
    // Tooltip events reach the viewport, not the view, and their positions are in the coordinates
    // that indexAt expects.
    view->viewport()->installEventFilter(new CutTextToolTips(view));
}

bool CutTextToolTips::eventFilter(QObject *watched, QEvent *event) {
    if (watched != view_->viewport() || event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    if (index.isValid()) {
        const QString shown = index.data(Qt::DisplayRole).toString();
        const QVariant whole = index.data(kWholeTextRole);
        QString text = whole.isValid() ? whole.toString() : shown;
        const QRect cell = view_->visualRect(index);
        // A cell that wants 300 pixels in a column of 120 is cut; one that wants exactly 120 is
        // not.
        const bool cut = text != shown || view_->sizeHintForIndex(index).width() > cell.width();
        if (cut && !text.isEmpty()) {
            if (text.size() > kMaxTooltipLength)
                text = text.left(kMaxTooltipLength) + QChar(0x2026);
            QToolTip::showText(help->globalPos(), text, view_->viewport(), cell);
            return true;
        }
        // A cell whole on screen may still have something to tell.
        if (const QString tip = index.data(Qt::ToolTipRole).toString(); !tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, view_->viewport(), cell);
            return true;
        }
    }
    // Takes away a neighbouring cell's tooltip that is still showing.
    QToolTip::hideText();
    return true;
}

} // namespace tf
