#pragma once
// Tooltips for the cells of a list whose text does not fit: hovering such a
// cell shows its whole text. A cell shown whole has no tooltip.

#include <QObject>
#include <Qt>

class QAbstractItemView;

namespace tf {

// The role under which a model may give a cell's whole text when it shows a
// shortened one; without it the shown text is the whole text.
inline constexpr int kWholeTextRole = Qt::UserRole + 1;

class CutTextToolTips : public QObject {
    Q_OBJECT
  public:
    // Watches the view's cells; owned by the view.
    static void install(QAbstractItemView *view);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    explicit CutTextToolTips(QAbstractItemView *view);
    QAbstractItemView *view_;
};

} // namespace tf
