#pragma once
// The application object: an error that escapes a window's event handler is
// shown in an error box and the program goes on. All windows show the
// program's icon.

#include <QApplication>
#include <QIcon>

namespace tf {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The program's icon at every size it is drawn in. The pictures are built
// into the program file, so the windows show the icon wherever the program
// runs from, installed or not.
QIcon ApplicationIcon();

// The error box for an error that reached the top of the program.
void ShowUnexpectedError(const char *message);

} // namespace tf
