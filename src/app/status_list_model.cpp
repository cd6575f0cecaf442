/*
 * Answers a view's queries from one vector of lines, looking up each icon only when it is asked
 * for. The contents change only through append and clear, which wrap their edits in Qt's begin and
 * end calls so that attached views stay in step.
 */
#include "app/status_list_model.h"

#include "app/image_list.h"

#include <iterator>

namespace tf {

StatusListModel::StatusListModel(const ImageList &images, QObject *parent)
    : QAbstractListModel(parent), images_(images) {}

int StatusListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant StatusListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Line &line = lines_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return line.caption;
    case Qt::DecorationRole:
        return images_.icon(line.imageIndex);
    default:
        return {};
    }
}

Qt::ItemFlags StatusListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Telling the view that no line has children spares it the question per line.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void StatusListModel::append(std::vector<Line> &lines) {
    if (lines.empty())
        return;
    const int first = rowCount();
    // Both ends are inclusive: three lines added to ten become rows 10 to 12. An empty batch would
    // put the end before the start, hence the return above.
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
    endInsertRows();
    lines.clear();
}

void StatusListModel::clear() {
    if (lines_.empty())
        return;
    beginResetModel();
    lines_.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    lines_.shrink_to_fit();
    endResetModel();
}

} // namespace tf
