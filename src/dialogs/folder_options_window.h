#pragma once
// The source folder options window: filters and attribute exclusions of a folder source.

#include <QDialog>

namespace tf {

class TForm4 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm4(QWidget *parent = nullptr);
};

} // namespace tf
