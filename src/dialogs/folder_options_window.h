#pragma once
// The source folder options window: filters and attribute exclusions of one
// folder source of the task wizard.

#include <QDialog>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tf {

class Prompter;
struct FolderOptions;

class TForm4 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm4(Prompter &prompter, QWidget *parent = nullptr);

    // Fills every field from a source row; nothing carries over from the last one.
    void loadSource(const std::string &path, const std::string &attribute);
    // The attribute OK built; valid after the window was accepted.
    const std::string &newAttribute() const { return newAttribute_; }

    QGroupBox *GroupBox1;
    QLineEdit *Edit5, *Edit7; // file name include, exclude
    QCheckBox *CheckBox2, *CheckBox6;
    QLineEdit *Edit1, *Edit2; // file type include, exclude
    QLabel *Label10;
    QLineEdit *Edit4, *Edit6; // subfolder include, exclude
    QCheckBox *CheckBox5, *CheckBox7;
    QCheckBox *CheckBox1, *CheckBox3, *CheckBox4; // system, hidden, read-only
    QCheckBox *CheckBox8;                         // symbolic links as links
    QPushButton *Button1, *Button2;

  private:
    void showOptions(const FolderOptions &options);
    FolderOptions shownOptions() const;
    void Button1Click();

    Prompter &prompter_;
    std::string attribute_;
    std::string newAttribute_;
};

} // namespace tf
