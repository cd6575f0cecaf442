#include "dialogs/task_wizard.h"

namespace tf {

TForm3::TForm3(QWidget *parent) : QDialog(parent) {
    setObjectName("TForm3");
    setWindowTitle("Add new task");
    setModal(true);
}

} // namespace tf
