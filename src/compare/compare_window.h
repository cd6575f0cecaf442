#pragma once
// The compare window: how a task's source and target differ.

#include <QDialog>

namespace tf {

class TForm6 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm6(QWidget *parent = nullptr);
};

} // namespace tf
