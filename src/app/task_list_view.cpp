#include "app/task_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <array>
#include <numeric>

namespace tf {
namespace {

constexpr int kColumns = 5;
enum Column { Name, Source, Target, LastRan, Options };

// Each column gets the width its texts want when all fit, and the two path
// columns share what is left over. When they do not fit, the paths narrow
// first, down to a sixth of the list each (their cells show the whole path
// as a tooltip), then the name and the options in proportion to their wants,
// down to their captions' widths. The time stamps keep their width.
std::array<int, kColumns> FittedWidths(const std::array<int, kColumns> &wanted,
                                       const std::array<int, kColumns> &least, int available) {
    std::array<int, kColumns> width = wanted;
    int excess = std::accumulate(width.begin(), width.end(), 0) - available;
    if (excess <= 0) {
        width[Source] -= excess / 2;
        width[Target] -= excess - excess / 2;
        return width;
    }
    const auto narrow = [&](std::initializer_list<Column> columns, auto floorOf) {
        int room = 0;
        for (Column c : columns)
            room += std::max(0, width[c] - floorOf(c));
        if (room <= 0)
            return;
        const int taken = std::min(excess, room);
        int given = 0;
        for (Column c : columns) {
            const int share = int(std::int64_t(taken) * std::max(0, width[c] - floorOf(c)) / room);
            width[c] -= share;
            given += share;
        }
        // What rounding left goes to the last column that still has room.
        for (auto c = std::rbegin(columns); c != std::rend(columns) && given < taken; ++c) {
            const int more = std::min(taken - given, std::max(0, width[*c] - floorOf(*c)));
            width[*c] -= more;
            given += more;
        }
        excess -= given;
    };
    narrow({Source, Target}, [&](Column c) { return std::max(least[c], available / 6); });
    narrow({Name, Options}, [&](Column c) { return least[c]; });
    return width;
}

} // namespace

TaskListView::TaskListView(QWidget *parent) : QTreeView(parent) {
    QHeaderView *columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    connect(columns, &QHeaderView::sectionResized, this, [this] {
        if (!fitting_)
            sizedByUser_ = true;
    });
}

void TaskListView::setModel(QAbstractItemModel *model) {
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QTreeView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &TaskListView::fitColumnsSoon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskListView::fitColumnsSoon);
    connect(model, &QAbstractItemModel::modelReset, this, &TaskListView::fitColumnsSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TaskListView::fitColumnsSoon);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    fitColumnsSoon();
            });
    fitColumnsSoon();
}

void TaskListView::fitColumnsSoon() {
    if (sizedByUser_ || fitPending_)
        return;
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitColumns();
    });
}

void TaskListView::fitColumns() {
    if (sizedByUser_ || !model() || model()->columnCount() != kColumns)
        return;
    std::array<int, kColumns> wanted{}, least{};
    for (int c = 0; c < kColumns; ++c) {
        least[c] = header()->sectionSizeHint(c);
        wanted[c] = std::max(least[c], sizeHintForColumn(c));
    }
    const std::array<int, kColumns> width = FittedWidths(wanted, least, viewport()->width());
    fitting_ = true;
    for (int c = 0; c < kColumns; ++c)
        header()->resizeSection(c, width[c]);
    fitting_ = false;
}

void TaskListView::resizeEvent(QResizeEvent *event) {
    QTreeView::resizeEvent(event);
    fitColumnsSoon();
}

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
