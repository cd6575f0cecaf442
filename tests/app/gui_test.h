#pragma once
// Helpers for window tests under the offscreen platform.

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tf::test {

// Lets the event loop run until done() holds; false after timeoutMs.
inline bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs steps once dialog is open, from the modal loop of the command the test
// gives next. A dialog the steps leave open is cancelled, so a failing test
// ends instead of waiting for a click.
inline void WhenShown(QDialog &dialog, std::function<void()> steps) {
    QTimer::singleShot(0, &dialog, [&dialog, steps] {
        if (!RunEventsUntil([&] { return dialog.isVisible(); })) {
            ADD_FAILURE() << "window not shown: " << dialog.objectName().toStdString();
            return;
        }
        steps();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "window left open: " << dialog.objectName().toStdString();
            dialog.reject();
        }
    });
}

// The control of that type and name inside window itself (not inside another
// window it owns). Fails the test when there is none.
template <typename T> T *Control(QWidget *window, const char *name) {
    for (T *candidate : window->findChildren<T *>(QString::fromLatin1(name))) {
        const auto *widget = qobject_cast<const QWidget *>(candidate);
        if (!widget || widget->window() == window)
            return candidate;
    }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

// A row of a one-column list as its view shows it.
struct ListRow {
    std::string text;
    QIcon icon;
};

// The rows of a list view, first column, in the order shown.
inline std::vector<ListRow> ListRows(const QAbstractItemView *view) {
    std::vector<ListRow> rows;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex cell = model->index(row, 0);
        rows.push_back({cell.data(Qt::DisplayRole).toString().toStdString(),
                        cell.data(Qt::DecorationRole).value<QIcon>()});
    }
    return rows;
}

// The text a tooltip shows on a cell of a view, "" for none.
inline std::string ToolTipOf(QAbstractItemView *view, const QModelIndex &index) {
    QToolTip::hideText();
    EXPECT_TRUE(RunEventsUntil([] { return !QToolTip::isVisible(); }));
    const QPoint at = view->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : "";
}

// Selects these rows of a list view, and only these, as clicks would.
inline void SelectRows(QAbstractItemView *view, std::initializer_list<int> rows) {
    QItemSelection selection;
    const QAbstractItemModel *model = view->model();
    for (int row : rows)
        selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace tf::test
