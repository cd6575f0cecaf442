#pragma once
// The rows of the compare window's file list: one differing file each, with
// its path, "Last Write Time", "Size" and why it is listed; or one folder each that could not
// be read, with its path and the reason. The texts and icons are made when a
// row is shown, so a list of many thousand files fills at once.

#include "compare/folder_comparison.h"

#include <QAbstractTableModel>

#include <vector>

namespace tf {

class DifferenceListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFiles(const DifferenceList &files);
    void setUnreadableFolders(const std::vector<UnreadableFolder> &folders);
    void clear();
    // The file's path, or the folder's.
    const std::string &pathAt(int row) const;
    // The rows are folders that could not be read.
    bool listsFolders() const { return !folders_.empty(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // One of the two is empty.
    std::vector<DifferentFile> files_;
    std::vector<UnreadableFolder> folders_;
};

} // namespace tf
