#pragma once
// The About window: the program's name and version and a link to its home page.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tf {

class Prompter;

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(Prompter &prompter, QWidget *parent = nullptr);

    QGroupBox *GroupBox1; // "Version Info"
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Label5;       // the home page link
    QPushButton *Button3; // "Close"

  private:
    void Label5Click();

    Prompter &prompter_;
};

} // namespace tf
