/*
 * Keeps the task rows in memory and answers a view's questions about them, working out texts,
 * check states and icons when asked. Editing one row's task goes through setTask, while bulk
 * changes work on the row vector directly; both send the model signals that let views redraw and
 * keep their selection. Row numbers shift as rows are removed or reordered, so code that outlives
 * such a change should hold a task's id and turn it back into a row with rowOf just before use.
 */
#include "app/task_list_model.h"

#include "app/image_list.h"
#include "app/path_icons.h"
#include "tasks/row_order.h"
#include "tasks/volume_prefix.h"

#include <algorithm>

namespace tf {
namespace {

constexpr int kColumns = 5;
// Laying out megabytes of text in a list cell stalls the window for seconds;
// nobody reads that much in a cell anyway.
constexpr std::size_t kMaxShownBytes = 1024;

const char *const kCaptions[kColumns] = {"Task name", "Source folder or file", "Target folder",
                                         "Last ran time", "Options"};

// The limit counts bytes, not characters: a field of 1024 bytes is shown whole, one of 1025 as its
// first 1024 and an ellipsis.
QString ShownText(const std::string &field) {
    if (field.size() <= kMaxShownBytes)
        return QString::fromUtf8(field.data(), qsizetype(field.size()));
    return QString::fromUtf8(field.data(), kMaxShownBytes) + QChar(0x2026);
}

} // namespace

TaskListModel::TaskListModel(const ImageList &images, PathIcons &icons, QObject *parent)
    : QAbstractTableModel(parent), images_(images), icons_(icons) {
    // An icon that arrives changes the two path columns wherever it is shown.
    connect(&icons_, &PathIcons::iconsFound, this, [this] {
        // Without rows the last index would be built from row -1 and be invalid.
        if (!rows_.empty())
            emit dataChanged(index(0, 1), index(rowCount() - 1, 2), {Qt::DecorationRole});
    });
}

// A valid parent is a row, and rows have no children; a tree view asks this for each row it lays
// out.
int TaskListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TaskListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry &entry = rows_[std::size_t(index.row())];
    const TaskRow &task = entry.task;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return ShownText(ColumnText(task, column));
    // The uncut field, for callers that need the whole text rather than the shortened one of
    // DisplayRole.
    case FieldRole: {
        const std::string &field = ColumnText(task, column);
        return QString::fromUtf8(field.data(), qsizetype(field.size()));
    }
    case Qt::CheckStateRole:
        if (column == 0)
            return task.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (column == 0 && toolTipOf)
            if (const QString tip = toolTipOf(entry.id); !tip.isEmpty())
                return tip;
        return {};
    case Qt::DecorationRole:
        // The error mark wins over the state's own image but leaves the stored state untouched.
        if (column == 0)
            return images_.icon(entry.errorMark ? kImageError : task.state);
        if (column == 1 || column == 2)
            return icons_.icon(StripVolumePrefix(column == 1 ? task.source : task.target));
        return {};
    default:
        return {};
    }
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns)
        return QString::fromLatin1(kCaptions[section]);
    return {};
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TaskListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0)
        return false;
    // Works on a copy so that setTask makes the change and sends the signal. The state is the same
    // in both, so ticking a box keeps an error mark.
    TaskRow task = this->task(index.row());
    task.checked = value.toInt() == Qt::Checked;
    setTask(index.row(), task);
    return true;
}

// Searches from the top, and the row found holds only until rows are next removed or reordered.
int TaskListModel::rowOf(TaskId id) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [id](const Entry &entry) { return entry.id == id; });
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

void TaskListModel::setTask(int row, const TaskRow &task) {
    if (row < 0 || row >= rowCount())
        return;
    Entry &entry = rows_[std::size_t(row)];
    // Compared before the new task overwrites the old one, as afterwards the two states would be
    // equal and the mark would never go.
    if (task.state != entry.task.state)
        entry.errorMark = false;
    entry.task = task;
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

void TaskListModel::markErrors(int row) {
    if (row < 0 || row >= rowCount() || rows_[std::size_t(row)].errorMark)
        return;
    rows_[std::size_t(row)].errorMark = true;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

// The last row given to the insertion is inclusive: two tasks added to three rows announce rows 3
// to 4. Ids go on counting and are not reused after a removal or clear, so an old id cannot find a
// newer task.
void TaskListModel::appendTasks(const TaskList &tasks) {
    if (tasks.empty())
        return;
    // One insertion for the lot: the view lays out once, however many rows.
    beginInsertRows({}, rowCount(), rowCount() + int(tasks.size()) - 1);
    rows_.reserve(rows_.size() + tasks.size());
    for (const TaskRow &task : tasks)
        rows_.push_back({nextId_++, task});
    endInsertRows();
}

void TaskListModel::checkAll(bool checked) {
    if (rows_.empty())
        return;
    for (Entry &entry : rows_)
        entry.task.checked = checked;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// Takes duplicates as well: 5, 2, 3, 3 becomes 2, 3, 5, and row 5 goes first, then 2 to 3
// together. Working upwards from the bottom keeps the smaller row numbers right while larger ones
// disappear.
void TaskListModel::removeTasks(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom, joining neighbouring rows into one removal each.
    for (auto last = rows.rbegin(); last != rows.rend();) {
        // The iterators run backwards, so last stands on the highest row of a run and first moves
        // down to its lowest.
        auto first = last;
        while (std::next(first) != rows.rend() && *std::next(first) == *first - 1)
            ++first;
        // A run that reaches outside the list is skipped as a whole.
        if (*first >= 0 && *last < rowCount()) {
            beginRemoveRows({}, *first, *last);
            rows_.erase(rows_.begin() + *first, rows_.begin() + *last + 1);
            endRemoveRows();
        }
        last = std::next(first);
    }
}

void TaskListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// The order must name each old place exactly once, since entries are moved out of the old vector;
// only its length is checked. With order 2, 0, 1 the old row 2 comes first, and placeOf, the
// inverse, becomes 1, 2, 0.
void TaskListModel::reorder(const std::vector<std::size_t> &order) {
    if (order.size() != rows_.size())
        return;
    // Sent before anything moves, so that views can save their selection as persistent indexes,
    // which are then translated below.
    emit layoutAboutToBeChanged();
    std::vector<Entry> reordered;
    reordered.reserve(rows_.size());
    std::vector<int> placeOf(order.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
        reordered.push_back(std::move(rows_[order[at]]));
        placeOf[order[at]] = int(at);
    }
    // The selection and the current row follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.push_back(index(placeOf[std::size_t(old.row())], old.column()));
    // The old vector kept its size until here, so index() above still accepted every row.
    rows_ = std::move(reordered);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

} // namespace tf
