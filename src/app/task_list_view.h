#pragma once
// The task list's view: a report list with check boxes and whole-row,
// multiple selection. Its keys: Ctrl+A (with any other modifier) selects
// every row, Space toggles the current row's check box, Delete asks to delete
// the selected tasks and Enter opens the first selected one for editing.
// Its columns take the widths their texts need, within the list's width,
// until the user sizes one by hand. An empty list shows a hint in its
// middle, so that a first start does not greet the user with a blank space.

#include <QTreeView>

namespace tf {

class TaskListView : public QTreeView {
    Q_OBJECT
  public:
    explicit TaskListView(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // What the list says while it holds no row; "" for nothing.
    void setEmptyListHint(const QString &hint);
    const QString &emptyListHint() const { return emptyListHint_; }

  signals:
    // A mouse click anywhere in the list, on a check box too, once the click
    // has had its effect.
    void listClicked();
    void deletePressed();
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    // Fits the columns once the events that asked for it have all arrived.
    void fitColumnsSoon();
    void fitColumns();
    void describeEmptiness();

    QString emptyListHint_;
    bool fitPending_ = false;
    bool fitting_ = false;
    bool sizedByUser_ = false;
};

} // namespace tf
