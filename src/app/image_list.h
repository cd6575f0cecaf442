#pragma once
// The main window's 16 x 16 image list, shared by the task list (task states)
// and the status list. The first seven images are drawn here; icons of
// sources and targets are appended while the program runs and never removed.

#include "engine/run_host.h"

#include <QIcon>
#include <QVector>

namespace tf {

enum BuiltInImage : int {
    kImageRunning = 0,
    kImageStopped = 1,
    // 2 and 3 are the status lines' images, kImageInformation and kImageError,
    // named where the engine that writes the lines can see them.
    kImageNew = 4,
    kImageRanOver = 5,
    kImageFolder = 6,
};

class ImageList {
  public:
    ImageList(); // holds the seven built-in images

    int count() const { return static_cast<int>(images_.size()); }
    // A null icon for an index outside the list.
    QIcon icon(int index) const;
    // Appends an image; returns its index.
    int add(const QIcon &icon);

  private:
    QVector<QIcon> images_;
};

} // namespace tf
