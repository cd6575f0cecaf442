#include "app/application.h"

#include <QIcon>
#include <QMessageBox>

#include <exception>

// The pictures live in the window library, which the linker would otherwise
// leave out; the macro cannot be used inside a namespace.
static void LoadIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace tf {

QIcon ApplicationIcon() {
    LoadIconResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/com.brackwater.Tandemfold-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(kProgramName);
    setApplicationVersion("2.6");
    setDesktopFileName(kDesktopEntryName);
    setWindowIcon(ApplicationIcon());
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
