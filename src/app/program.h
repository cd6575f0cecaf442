#pragma once
// The six windows of the program, created once in this order and kept until
// the program ends. Only the main window is shown at start.

#include "app/about_box.h"
#include "app/main_window.h"
#include "app/settings_window.h"
#include "compare/compare_window.h"
#include "dialogs/folder_options_window.h"
#include "dialogs/task_wizard.h"

#include <string>

namespace tf {

class FileChooser;
class Prompter;

struct Program {
    Program(const std::string &programFolder, Prompter &prompter, FileChooser &chooser);

    TForm1 Form1;
    TAboutBox AboutBox;
    TForm3 Form3;
    TForm4 Form4;
    TForm5 Form5;
    TForm6 Form6;
};

} // namespace tf
