/*
 * Serves a Qt item view from one of two vectors, differing files or unreadable folders. Each
 * setter fills its own vector and empties the other inside a model reset, so rowCount can add the
 * two sizes, and listsFolders alone tells data and pathAt which vector a row number indexes. Cell
 * texts and icons are built on request in data.
 */
#include "compare/difference_list_model.h"

#include "compare/file_type_icon.h"
#include "platform/size_and_time_text.h"
#include "engine/status_lines.h"

#include <QFile>
#include <QFileIconProvider>

namespace tf {

namespace {

// kColumnCount stays last, so that its value, 4, is the number of columns before it.
enum Column { kFilename, kLastWriteTime, kSize, kReason, kColumnCount };

QString ShownPath(const std::string &path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

void DifferenceListModel::setFiles(const DifferenceList &files) {
    beginResetModel();
    folders_.clear();
    // Copied in the deque's order, so the file found last is in row 0.
    files_.assign(files.begin(), files.end());
    endResetModel();
}

// An empty vector leaves both lists empty: listsFolders is then false and the model has no rows.
void DifferenceListModel::setUnreadableFolders(const std::vector<UnreadableFolder> &folders) {
    beginResetModel();
    files_.clear();
    folders_ = folders;
    endResetModel();
}

void DifferenceListModel::clear() {
    beginResetModel();
    files_.clear();
    folders_.clear();
    endResetModel();
}

// The caller passes a row from 0 to rowCount() - 1. The reference points into the vector, so it
// lasts only until the next setter or clear.
const std::string &DifferenceListModel::pathAt(int row) const {
    const auto at = static_cast<std::size_t>(row);
    return listsFolders() ? folders_[at].path : files_[at].path;
}

int DifferenceListModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(files_.size() + folders_.size());
}

int DifferenceListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DifferenceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (listsFolders()) {
        if (index.column() != kFilename)
            return {};
        const UnreadableFolder &folder = folders_[static_cast<std::size_t>(index.row())];
        // The reason follows the path, as in a status line: a folder has no
        // time or size here to show.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return ShownPath(folder.path) + " (" +
                   QString::fromStdString(ErrorReason(folder.error)) + ")";
        if (role == Qt::DecorationRole) {
            // Made when the first folder icon is asked for, then shared by all rows.
            static const QFileIconProvider provider;
            return provider.icon(QAbstractFileIconProvider::Folder);
        }
        return {};
    }
    const DifferentFile &file = files_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kFilename:
            return ShownPath(file.path);
        case kLastWriteTime:
            return QString::fromStdString(FileTimeText(file.lastWrite));
        case kSize:
            return QString::fromStdString(SizeText(file.size));
        case kReason:
            return QString::fromStdString(DifferenceReasonText(file.reason));
        }
    }
    if (role == Qt::DecorationRole && index.column() == kFilename)
        return FileTypeIcon(ShownPath(file.path));
    return {};
}

QVariant DifferenceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and other roles get an empty value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kFilename:
        return QStringLiteral("Filename");
    case kLastWriteTime:
        return QStringLiteral("Last Write Time");
    case kSize:
        return QStringLiteral("Size");
    case kReason:
        return QStringLiteral("Why listed");
    }
    return {};
}

} // namespace tf
