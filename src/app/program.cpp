#include "app/program.h"

namespace tf {

// The other windows are owned by the main window's window, so that they open
// centred over it and stay above it.
Program::Program(const std::string &programFolder, Prompter &prompter, FileChooser &chooser)
    : Form1(programFolder, prompter, chooser), AboutBox(prompter, &Form1), Form3(prompter, chooser, &Form1),
      Form4(prompter, &Form1), Form5(Form1.settings(), Form1.taskListDialogs(), prompter, &Form1),
      Form6(prompter, Form5, &Form1) {
    Form1.attachWindows(AboutBox, Form5);
    Form1.attachWizard(Form3);
    Form3.attachOptionsWindow(Form4);
    Form1.attachCompareWindow(Form6);
}

} // namespace tf
