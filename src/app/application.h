#pragma once
// The application object: an error that escapes a window's event handler is
// shown in an error box and the program goes on. All windows show the
// program's icon.

#include <QApplication>
#include <QIcon>

namespace tf {

inline constexpr char kProgramName[] = "Tandemfold";
// The installed menu entry's name, without ".desktop": it ties the windows,
// the desktop notices and the taskbar entry to that entry's name and icon.
inline constexpr char kDesktopEntryName[] = "com.brackwater.Tandemfold";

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
