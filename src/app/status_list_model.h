#pragma once
// The lines of the main window's status list ListView2: one column, each
// line a caption and an image of the window's image list. Lines come in
// batches and go all at once when a run starts; none changes in between.

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace tf {

class ImageList;

class StatusListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    struct Line {
        QString caption;
        int imageIndex;
    };

    explicit StatusListModel(const ImageList &images, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Adds the lines after the last one, as one insertion, and leaves
    // `lines` empty.
    void append(std::vector<Line> &lines);
    void clear();

  private:
    const ImageList &images_;
    std::vector<Line> lines_;
};

} // namespace tf
