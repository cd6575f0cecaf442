#include "dialogs/folder_options_window.h"

namespace tf {

TForm4::TForm4(QWidget *parent) : QDialog(parent) {
    setObjectName("TForm4");
    setWindowTitle("Source Folder Options ");
    setModal(true);
}

} // namespace tf
