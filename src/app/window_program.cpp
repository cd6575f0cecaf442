/*
 * Builds the window program's objects on the stack, joins them by signals and runs the message
 * loop. The data folder is claimed before any window is made, so a second start on the same folder
 * ends early. Exceptions from all of this end here in an error box.
 */
#include "app/window_program.h"

#include "app/application.h"
#include "app/data_folder.h"
#include "app/dialog_file_chooser.h"
#include "app/message_box_prompter.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "app/termination_watcher.h"
#include "platform/app_data_folder.h"

#include <exception>

namespace tf {
namespace {

void BringToFront(QWidget &window) {
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int RunWindowProgram(Application &app, const std::string &programFolder, bool minimized) {
    try {
        const std::string candidate = DataCandidateFolder(programFolder);
        // The same folder the main window chooses for its task list.
        SingleInstance instance(ChooseDataFolder(candidate, AppDataFolder()));
        // Status 0, since finding the folder already claimed is no failure.
        if (!instance.claim())
            return 0;
        MessageBoxPrompter prompter;
        DialogFileChooser chooser;
        // Declared after prompter and chooser, and so destroyed before them: it works with both to
        // its end.
        Program program(candidate, prompter, chooser);
        // The chooser has to exist before the program, but its owner is one of the program's
        // windows, so it is set afterwards.
        chooser.setOwner(&program.Form1);
        QObject::connect(&instance, &SingleInstance::activationRequested,
                         [&program] { BringToFront(program.Form1); });
        TerminationWatcher watcher;
        QObject::connect(&watcher, &TerminationWatcher::received, &program.Form1,
                         &TForm1::closeWithoutQuestions);
        if (minimized)
            program.Form1.showMinimized();
        else
            program.Form1.show();
        const int status = app.exec();
        // A non-zero status of the message loop wins; otherwise the main window's own status
        // decides.
        return status != 0 ? status : program.Form1.exitStatus();
    } catch (const std::exception &error) {
        ShowUnexpectedError(error.what());
    } catch (...) {
        ShowUnexpectedError("");
    }
    return 0;
}

} // namespace tf
