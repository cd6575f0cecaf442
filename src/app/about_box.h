#pragma once
// The About window: the program's name and version and a link to its home page.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tf {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QGroupBox *GroupBox1; // "Version Info"
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Label5;       // the home page link
    QPushButton *Button3; // "Close"

  private:
    void Label5Click();
};

} // namespace tf
