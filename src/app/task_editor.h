#pragma once
// New, Edit and Duplicate of the main window: each prepares the task wizard,
// shows it, and writes the rows of its Done into the task list.

#include <optional>

namespace tf {

class TForm1;
class TForm3;

class TaskEditor {
  public:
    TaskEditor(TForm1 &window, TForm3 &wizard) : window_(window), wizard_(wizard) {}

    void SpeedButton3Click();   // New
    void SpeedButton11Click();  // Edit the first selected task
    void Duplicatetask1Click(); // a new task from a copy of the first selected one

  private:
    // Loads the first selected row into the wizard; its index, if there is one.
    std::optional<int> FillWizardFromRow();
    // Shows the wizard; Done writes its rows, replacing the row at `replaced`
    // with the first of them when there is one.
    void showWizard(const char *caption, std::optional<int> replaced);

    TForm1 &window_;
    TForm3 &wizard_;
};

} // namespace tf
