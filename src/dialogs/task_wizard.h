#pragma once
// The task wizard: copy type, then name, sources and targets.

#include <QDialog>

namespace tf {

class TForm3 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm3(QWidget *parent = nullptr);
};

} // namespace tf
