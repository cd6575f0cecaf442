// The program as ssh starts it for a question, with a hand that answers the
// dialog as its environment says, once the dialog is open:
//   TF_TEST_ASKPASS_SECRET  typed into the field, then OK
//   TF_TEST_ASKPASS_YES     "1" clicks Yes, "0" clicks No
//   TF_TEST_ASKPASS_CANCEL  "1" clicks Cancel (or closes the window)
//   TF_TEST_ASKPASS_LOG     a file: each question is added to it as a line
//                           "secret: QUESTION" or "yes/no: QUESTION"
// Not started as askpass, it says nothing and ends with 3.

#include "app/askpass_dialog.h"
#include "app/askpass_program.h"
#include "remote/ssh_login.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

void Answer(tf::AskpassDialog &dialog) {
    const bool secret = dialog.Answer->isVisible();
    if (const std::string log = Variable("TF_TEST_ASKPASS_LOG"); !log.empty())
        std::ofstream(log, std::ios::app)
            << (secret ? "secret: " : "yes/no: ") << dialog.Question->text().toStdString() << "\n";
    auto click = [&](QDialogButtonBox::StandardButton which) {
        if (QAbstractButton *button = dialog.Buttons->button(which))
            button->click();
        else
            dialog.reject();
    };
    if (Variable("TF_TEST_ASKPASS_CANCEL") == "1")
        return click(QDialogButtonBox::Cancel);
    if (secret) {
        dialog.Answer->setText(QString::fromStdString(Variable("TF_TEST_ASKPASS_SECRET")));
        return click(QDialogButtonBox::Ok);
    }
    click(Variable("TF_TEST_ASKPASS_YES") == "1" ? QDialogButtonBox::Yes : QDialogButtonBox::No);
}

} // namespace

int main(int argc, char **argv) {
    if (!tf::StartedAsAskpass(argc, argv))
        return 3;
    return tf::RunAskpass(argv[0], argv[1], Answer);
}
