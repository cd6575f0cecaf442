/*
 * Carries a task from the list through the modal wizard and back into the list. Edit and Duplicate
 * first load the selected row, New has the wizard prepare itself, and all three end in showWizard,
 * where a row index means replace and its absence means append.
 */
#include "app/task_editor.h"

#include "app/main_window.h"
#include "dialogs/task_wizard.h"
#include "dialogs/wizard_rows.h"

#include "app/task_list_view.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

namespace tf {

void TaskEditor::SpeedButton3Click() {
    wizard_.prepareNewTask();
    showWizard("Add new task", std::nullopt);
}

void TaskEditor::SpeedButton11Click() {
    if (const std::optional<int> row = FillWizardFromRow())
        showWizard("Edit task", row);
}

void TaskEditor::Duplicatetask1Click() {
    if (FillWizardFromRow())
        showWizard("Add a duplicated task", std::nullopt);
}

std::optional<int> TaskEditor::FillWizardFromRow() {
    const int first = window_.firstSelectedTask();
    // The empty result keeps Edit and Duplicate from opening the wizard when no task is selected.
    if (first < 0)
        return std::nullopt;
    wizard_.showRow(ReadRowForWizard(window_.taskAt(first)));
    return first;
}

void TaskEditor::showWizard(const char *caption, std::optional<int> replaced) {
    wizard_.EditingTask = replaced.has_value();
    wizard_.setWindowTitle(QString::fromLatin1(caption));
    wizard_.Button1->setText("Next");
    if (wizard_.exec() != QDialog::Accepted)
        return;

    TaskList rows = WizardRows(wizard_.choice());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An edit that yields three rows puts the first in the old place and appends the other
        // two. The old last ran time has to be read before setTask overwrites that row.
        if (i == 0 && replaced) {
            rows[i].lastRan = window_.taskAt(*replaced).lastRan;
            window_.setTask(*replaced, rows[i]);
            continue;
        }
        window_.appendTask(rows[i]);
        window_.ListView1->scrollToBottom();
    }
    for (QToolButton *button : {window_.SpeedButton1, window_.SpeedButton8})
        button->setEnabled(true);
    for (QAction *item : {window_.Run1, window_.Backup2, window_.BackupAll1})
        item->setEnabled(true);
    window_.showTaskNumber();
}

} // namespace tf
