#include "app/task_editor.h"

#include "app/main_window.h"
#include "dialogs/task_wizard.h"
#include "dialogs/wizard_rows.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace tf {
namespace {

std::optional<int> FirstSelectedRow(const QTreeWidget *list) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            return i;
    return std::nullopt;
}

} // namespace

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
    const std::optional<int> row = FirstSelectedRow(window_.ListView1);
    if (row)
        wizard_.showRow(ReadRowForWizard(window_.taskAt(*row)));
    return row;
}

void TaskEditor::showWizard(const char *caption, std::optional<int> replaced) {
    wizard_.EditingTask = replaced.has_value();
    wizard_.setWindowTitle(QString::fromLatin1(caption));
    wizard_.Button1->setText("Next");
    if (wizard_.exec() != QDialog::Accepted)
        return;

    TaskList rows = WizardRows(wizard_.choice());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 && replaced) {
            rows[i].lastRan = window_.taskAt(*replaced).lastRan;
            window_.setTask(*replaced, rows[i]);
            continue;
        }
        window_.appendTask(rows[i]);
        QTreeWidget *list = window_.ListView1;
        list->scrollToItem(list->topLevelItem(list->topLevelItemCount() - 1));
    }
    for (QToolButton *button : {window_.SpeedButton1, window_.SpeedButton8})
        button->setEnabled(true);
    for (QAction *item : {window_.Run1, window_.Backup2, window_.BackupAll1})
        item->setEnabled(true);
    window_.showTaskNumber();
}

} // namespace tf
