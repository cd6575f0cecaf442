#include "app/task_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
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
// first, down to an eighth of the list each (their cells show the whole path
// as a tooltip), then the name and the options, down to their captions'
// widths. Within each pair the wider one narrows first, so that a short
// text stays whole while a long one gives way. The time stamps keep their
// width.
std::array<int, kColumns> FittedWidths(const std::array<int, kColumns> &wanted,
                                       const std::array<int, kColumns> &least, int available) {
    std::array<int, kColumns> width = wanted;
    int excess = std::accumulate(width.begin(), width.end(), 0) - available;
    if (excess <= 0) {
        width[Source] -= excess / 2;
        width[Target] -= excess - excess / 2;
        return width;
    }
    // Caps the pair at the highest width that takes away no more than the
    // excess, never below each column's floor.
    const auto narrow = [&](Column a, Column b, int floorA, int floorB) {
        const auto capped = [&](int cap) {
            return std::min(width[a], std::max(floorA, cap)) +
                   std::min(width[b], std::max(floorB, cap));
        };
        const int before = width[a] + width[b];
        int low = 0, high = std::max(width[a], width[b]);
        while (low < high) {
            const int cap = (low + high) / 2;
            if (before - capped(cap) > excess)
                low = cap + 1;
            else
                high = cap;
        }
        width[a] = std::min(width[a], std::max(floorA, low));
        width[b] = std::min(width[b], std::max(floorB, low));
        excess -= before - width[a] - width[b];
        // Two columns at the cap narrow two pixels a step: the last one.
        const bool aWider = width[a] - floorA >= width[b] - floorB;
        const int more = std::min(excess, aWider ? width[a] - floorA : width[b] - floorB);
        if (more > 0) {
            (aWider ? width[a] : width[b]) -= more;
            excess -= more;
        }
    };
    const int pathFloor = available / 8;
    narrow(Source, Target, std::max(least[Source], pathFloor), std::max(least[Target], pathFloor));
    if (excess > 0)
        narrow(Name, Options, least[Name], least[Options]);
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
    for (const auto rowsChanged :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, rowsChanged, this, [this] {
            fitColumnsSoon();
            describeEmptiness();
        });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        fitColumnsSoon();
        describeEmptiness();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, &TaskListView::fitColumnsSoon);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // A path's icon, found after its text, widens its cell too.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                    roles.contains(Qt::DecorationRole))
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

void TaskListView::setEmptyListHint(const QString &hint) {
    emptyListHint_ = hint;
    describeEmptiness();
    viewport()->update();
}

// A screen reader hears the hint where a sighted user sees it.
void TaskListView::describeEmptiness() {
    const bool empty = !model() || model()->rowCount() == 0;
    setAccessibleDescription(empty ? emptyListHint_ : QString());
}

// Drawn over the empty viewport rather than put in as a row, so that no
// command, count or save ever meets it.
void TaskListView::paintEvent(QPaintEvent *event) {
    QTreeView::paintEvent(event);
    if (emptyListHint_.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().height();
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyListHint_);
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
