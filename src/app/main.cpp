// Tandemfold: keeps a list of copy tasks and runs them on request. Reads no
// command-line arguments.

#include "app/application.h"
#include "app/data_folder.h"
#include "app/dialog_file_chooser.h"
#include "app/message_box_prompter.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "platform/app_data_folder.h"

#include <clocale>
#include <exception>

namespace {

void BringToFront(QWidget &window) {
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char **argv) {
    // Time stamps use the C library's date and time formats of the user's locale.
    std::setlocale(LC_ALL, "");
    tf::Application app(argc, argv);
    try {
        const std::string candidate = tf::DataCandidateFolder(tf::ProgramFolder());
        // The same folder the main window chooses for its task list.
        tf::SingleInstance instance(tf::ChooseDataFolder(candidate, tf::AppDataFolder()));
        if (!instance.claim())
            return 0;
        tf::MessageBoxPrompter prompter;
        tf::DialogFileChooser chooser;
        tf::Program program(candidate, prompter, chooser);
        chooser.setOwner(&program.Form1);
        QObject::connect(&instance, &tf::SingleInstance::activationRequested,
                         [&program] { BringToFront(program.Form1); });
        program.Form1.show();
        return app.exec();
    } catch (const std::exception &error) {
        tf::ShowUnexpectedError(error.what());
    } catch (...) {
        tf::ShowUnexpectedError("");
    }
    return 0;
}
