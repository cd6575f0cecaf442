#include "app/task_list_view.h"

#include "app/task_list_model.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

namespace tf {
namespace {

constexpr qsizetype kMaxTooltipLength = 4096;

} // namespace

void TaskListView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            const QModelIndex box = current.siblingAtColumn(0);
            const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model()->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            // A check box changed from the keyboard sets the commands as a click does.
            emit listClicked();
        }
        return;
    case Qt::Key_Delete:
        emit deletePressed();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit enterPressed();
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

void TaskListView::mouseReleaseEvent(QMouseEvent *event) {
    QTreeView::mouseReleaseEvent(event);
    emit listClicked();
}

bool TaskListView::viewportEvent(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid()) {
        QString whole = index.data(TaskListModel::FieldRole).toString();
        const bool cut = whole != index.data(Qt::DisplayRole).toString() ||
                         sizeHintForIndex(index).width() > visualRect(index).width();
        if (cut && !whole.isEmpty()) {
            // A tooltip of megabytes would stall the window as a cell would.
            if (whole.size() > kMaxTooltipLength)
                whole = whole.left(kMaxTooltipLength) + QChar(0x2026);
            QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(index));
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace tf
