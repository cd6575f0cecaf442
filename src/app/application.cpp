#include "app/application.h"

#include <QMessageBox>

#include <exception>

namespace tf {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName("Tandemfold");
    setApplicationVersion("2.6");
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowUnexpectedError(error.what());
    } catch (...) {
        ShowUnexpectedError("");
    }
    return false;
}

void ShowUnexpectedError(const char *message) {
    QMessageBox box(QMessageBox::Critical, "Error", QString::fromUtf8(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace tf
