#pragma once
// The dialog in which the user answers ssh: ssh's own question, a field
// that never shows what is typed for a secret, Yes and No for a host key or
// a confirmation, and a Close for a note. Nothing typed is kept beyond
// reply(): the program prints it for ssh and ends.

#include "app/askpass_question.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace tf {

class AskpassDialog : public QDialog {
    Q_OBJECT
  public:
    AskpassDialog(const std::string &question, AskpassKind kind, QWidget *parent = nullptr);

    // What to print and the exit status, once the dialog was answered.
    AskpassReply reply();

    QLabel *Question;
    QLineEdit *Answer; // for a secret only; hidden otherwise
    QDialogButtonBox *Buttons;

  private:
    AskpassKind kind_;
    bool yes_ = false;
};

} // namespace tf
