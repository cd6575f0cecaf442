#pragma once
// The rows of the compare window's file list: one differing file each, with
// its path, "Last Write Time" and "Size". The texts and icons are made when
// a row is shown, so a list of many thousand files fills at once.

#include "compare/folder_comparison.h"

#include <QAbstractTableModel>

#include <vector>

namespace tf {

class DifferenceListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFiles(const DifferenceList &files);
    void clear();
    const DifferentFile &fileAt(int row) const { return files_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<DifferentFile> files_;
};

} // namespace tf
