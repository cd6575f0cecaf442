#include "compare/difference_list_model.h"

#include "compare/file_type_icon.h"
#include "compare/size_and_time_text.h"

#include <QFile>

namespace tf {

namespace {

enum Column { kFilename, kLastWriteTime, kSize, kColumnCount };

} // namespace

void DifferenceListModel::setFiles(const DifferenceList &files) {
    beginResetModel();
    files_.assign(files.begin(), files.end());
    endResetModel();
}

void DifferenceListModel::clear() {
    beginResetModel();
    files_.clear();
    endResetModel();
}

int DifferenceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

int DifferenceListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DifferenceListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DifferentFile &file = fileAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kFilename:
            return QFile::decodeName(QByteArray::fromStdString(file.path));
        case kLastWriteTime:
            return QString::fromStdString(FileTimeText(file.lastWrite));
        case kSize:
            return QString::fromStdString(SizeText(file.size));
        }
    }
    if (role == Qt::DecorationRole && index.column() == kFilename)
        return FileTypeIcon(QFile::decodeName(QByteArray::fromStdString(file.path)));
    return {};
}

QVariant DifferenceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kFilename:
        return QStringLiteral("Filename");
    case kLastWriteTime:
        return QStringLiteral("Last Write Time");
    case kSize:
        return QStringLiteral("Size");
    }
    return {};
}

} // namespace tf
