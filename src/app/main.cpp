// Tandemfold: keeps a list of copy tasks and runs them on request. Reads one
// command-line argument only: "--minimized", which the autostart entry gives
// so that a window started with the session keeps out of the way. Started
// by ssh as its askpass, it only asks ssh's question.

#include "app/application.h"
#include "app/askpass_program.h"
#include "app/autostart_entry.h"
#include "app/data_folder.h"
#include "app/window_program.h"
#include "platform/termination_signal.h"
#include "remote/ssh_login.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char **argv) {
    if (tf::StartedAsAskpass(argc, argv))
        return tf::RunAskpass(argv[0], argv[1]);
    // Time stamps use the C library's date and time formats of the user's locale.
    std::setlocale(LC_ALL, "");
    // Before anything else, so that a signal at start-up is not lost.
    tf::CatchTerminationSignals();
    tf::Application app(argc, argv);
    // A remote folder's password, passphrase or unknown host key is asked
    // in a dialog of this program, which ssh starts for it.
    tf::AskThroughProgram(QCoreApplication::applicationFilePath().toStdString());
    const bool minimized = app.arguments().contains(tf::kStartMinimizedArgument);
    return tf::RunWindowProgram(app, tf::ProgramFolder(), minimized);
}
