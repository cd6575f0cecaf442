#include "compare/compare_window.h"

namespace tf {

TForm6::TForm6(QWidget *parent) : QDialog(parent) {
    setObjectName("TForm6");
    setWindowTitle("Compare source with target");
}

} // namespace tf
