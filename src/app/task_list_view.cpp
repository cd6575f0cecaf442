#include "app/task_list_view.h"

#include <QKeyEvent>

namespace tf {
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

} // namespace tf
