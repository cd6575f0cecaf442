/*
 * Builds the main window and ties its buttons, timers and task rows to the objects that run,
 * preview, edit, compare and save tasks. The constructor loads the settings and starts Timer2,
 * whose tick applies them and names the list file; Timer3 then loads that file and emits
 * startupFinished. Timer1 is both the run clock and the flag that a run is in progress. The attach
 * methods must be called before the event loop gets going, because the timer and click handlers
 * use what they set without a check.
 */
#include "app/main_window.h"

#include "app/about_box.h"
#include "app/data_folder.h"
#include "app/help_address.h"
#include "app/list_auto_save.h"
#include "app/main_window_run_view.h"
#include "app/noticing_prompter.h"
#include "app/own_files.h"
#include "app/settings_window.h"
#include "app/task_editor.h"
#include "app/task_list_view.h"
#include "app/window_monitoring.h"
#include "app/window_run_options.h"
#include "compare/compare_window.h"
#include "engine/elapsed_time_text.h"
#include "engine/preview_run.h"
#include "platform/app_data_folder.h"
#include "platform/desktop_services.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace tf {

TForm1::TForm1(const std::string &programFolder, Prompter &prompter, FileChooser &chooser,
               QWidget *parent)
    : QMainWindow(parent), openPath(OpenWithAssociatedProgram), prompter_(prompter),
      settings_(ChooseDataFolder(programFolder, AppDataFolder()), prompter), dialogs_(chooser) {
    setObjectName("TForm1");
    setWindowTitle("Tandemfold");

    buildToolbar();
    buildMenus();
    buildPopupMenu();
    buildPanels();

    // Timer1 is only made here, not started: runInProgress would otherwise report a run from the
    // start.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(100);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    AmountTimer = new QTimer(this);
    AmountTimer->setObjectName("AmountTimer");
    // Figures that change faster could not be read.
    AmountTimer->setInterval(250);
    connect(AmountTimer, &QTimer::timeout, this, &TForm1::AmountTimerTimer);

    // taskModel_ is null until the build calls above have made it, so this cannot move before
    // them.
    listAutoSave_ = new ListAutoSave(
        *taskModel_, [this] { return runInProgress(); }, [this] { saveListUnasked(); }, this);

    settings_.load();
    placeWindow();
    // The tick needs a running event loop, which leaves the caller time to attach the other
    // windows.
    Timer2->start();
}

TForm1::~TForm1() {
    // The list's model shows images of ImageList1, which goes before the
    // child widgets do; the list must not ask for them while it is hidden.
    ListView1->setModel(nullptr);
}

void TForm1::attachWindows(TAboutBox &about, TForm5 &settingsWindow) {
    aboutBox_ = &about;
    settingsWindow_ = &settingsWindow;
    // The view, the options and the prompter come first because the controller and the preview are
    // built on them. Runs ask their questions through the NoticingPrompter, the preview directly
    // through prompter_.
    runView_ = std::make_unique<MainWindowRunView>(*this);
    runOptions_ = std::make_unique<WindowRunOptions>(settingsWindow);
    const std::string logPath = settings_.logPath();
    runPrompter_ = std::make_unique<NoticingPrompter>(prompter_);
    runController_ =
        std::make_unique<RunController>(*runView_, *runPrompter_, *runOptions_, logPath);
    preview_ = std::make_unique<PreviewRun>(*runView_, prompter_, *runOptions_, logPath);
    // A preview keeps its task states apart from the rows, so the model signals no change; the
    // commands for a selected row are worked out again here instead.
    preview_->taskStateChanged = [this](int row) {
        if (isTaskSelected(row))
            applySelectionRules();
    };
    connect(settingsWindow_, &TForm5::settingsStored, this,
            [this] { ShowInformationPanel(settingsWindow_->CheckBox4->isChecked()); });
    startMonitoring();
}

void TForm1::attachWizard(TForm3 &wizard) {
    taskEditor_ = std::make_unique<TaskEditor>(*this, wizard);
}

void TForm1::attachCompareWindow(TForm6 &compareWindow) {
    compareWindow_ = &compareWindow;
}

// ---- the window's parts ----------------------------------------------------

int TForm1::taskCount() const {
    return taskModel_->rowCount();
}

TaskRow TForm1::taskAt(int index) const {
    // An index outside the list, such as the -1 of firstSelectedTask, gives an empty task instead
    // of reaching the model.
    if (index < 0 || index >= taskCount())
        return {};
    return taskModel_->task(index);
}

void TForm1::setTask(int index, const TaskRow &row) {
    taskModel_->setTask(index, row);
}

void TForm1::appendTask(const TaskRow &row) {
    taskModel_->appendTasks({row});
}

void TForm1::appendTasks(const TaskList &rows) {
    taskModel_->appendTasks(rows);
}

// Builds a new list on each call; changing the result does not change the window's rows.
TaskList TForm1::tasks() const {
    TaskList rows;
    rows.reserve(std::size_t(taskCount()));
    for (int i = 0; i < taskCount(); ++i)
        rows.push_back(taskModel_->task(i));
    return rows;
}

std::vector<int> TForm1::selectedTasks() const {
    std::vector<int> rows;
    for (const QModelIndex &index : ListView1->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection lists rows in no promised order. Rows picked as 5, then 2 come out as 2, 5,
    // and firstSelectedTask relies on that to return 2.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TForm1::firstSelectedTask() const {
    const std::vector<int> rows = selectedTasks();
    return rows.empty() ? -1 : rows.front();
}

bool TForm1::isTaskSelected(int index) const {
    return ListView1->selectionModel()->isRowSelected(index, {});
}

bool TForm1::runInProgress() const {
    return Timer1->isActive();
}

void TForm1::setCurrentListPath(const std::string &path) {
    currentListPath_ = path;
    // The file at the new path counts as unseen from here on. Code that has just loaded or saved
    // it must therefore record its identity after this call, not before.
    listAsKnown_.reset();
    // The window writes its list after each run.
    if (monitoring_)
        monitoring_->monitor().setOwnFiles(ProgramOwnFiles(settings_, path));
    setWindowTitle(QString::fromUtf8("Tandemfold - ") + QString::fromStdString(BaseName(path)));
}

void TForm1::showTaskNumber() {
    StatusPanel0->setText(QString("Task Number %1").arg(taskCount()));
}

void TForm1::ShowInformationPanel(bool visible) {
    // Hiding the panel hides the splitter bar above it as well.
    Panel2->setVisible(visible);
}

// The button must be set before the last call, since updatePreviewEnabled reads its state.
void TForm1::setRunGroupEnabled(bool enabled) {
    SpeedButton1->setEnabled(enabled);
    Run1->setEnabled(enabled);
    Backup2->setEnabled(enabled);
    updatePreviewEnabled();
}

// Works from the Run button and Timer1, so it has to be called again whenever either changes.
// setRunGroupEnabled sees to the button; code that starts or stops Timer1 must make the call
// itself.
void TForm1::updatePreviewEnabled() {
    const bool enabled = SpeedButton1->isEnabled() && !runInProgress();
    Preview1->setEnabled(enabled);
    Preview2->setEnabled(enabled);
}

void TForm1::setRunAllGroupEnabled(bool enabled) {
    SpeedButton8->setEnabled(enabled);
    BackupAll1->setEnabled(enabled);
}

void TForm1::setStopAllGroupEnabled(bool enabled) {
    SpeedButton7->setEnabled(enabled);
    StopAll1->setEnabled(enabled);
}

void TForm1::setListLoadingEnabled(bool enabled) {
    for (QAction *item : {LoadList1, RecoverList1, Importtasklist1, Loaddefaulttasklist1})
        item->setEnabled(enabled);
}

// Preview is switched off too, by way of setRunGroupEnabled. The commands for all tasks stay as
// they are.
void TForm1::disableSelectionCommands() {
    for (QToolButton *button : {SpeedButton4, SpeedButton6, SpeedButton11, SpeedButton5})
        button->setEnabled(false);
    for (QAction *item : {Pause1, CopyaTask1, Remove2, Compare1, Property2})
        item->setEnabled(false);
    setRunGroupEnabled(false);
}

// ---- the task list file ---------------------------------------------------------

void TForm1::Timer2Timer() {
    // A QTimer repeats until it is stopped; without this the start-up step would run every 100 ms.
    Timer2->stop();
    keepOnScreen();
    settingsWindow_->ApplySettings();
    setCurrentListPath(StartupTaskListPath(settings_));
    ShowInformationPanel(settingsWindow_->CheckBox4->isChecked());
    // Loading on a later tick gives the event loop a turn between applying the settings and
    // reading the list.
    Timer3->start();
}

void TForm1::Timer3Timer() {
    Timer3->stop();
    // With false the file's rows replace the present ones instead of being added to them.
    LoadTaskList(CurrentListPath(), false);
    // Only now: a list that is about to load must not flash the hint.
    ListView1->setEmptyListHint(
        "A task copies or synchronizes a source folder or file into a target folder.\n"
        "Click New to make your first task.");
    emit startupFinished();
}

void TForm1::SpeedButton30Click() {
    // The dialog's result is not needed here: stored settings reach this window through the
    // settingsStored signal.
    settingsWindow_->exec();
}
void TForm1::SpeedButton10Click() {
    aboutBox_->exec();
}
void TForm1::SpeedButton2Click() {
    // Goes through closeEvent like the window's own close button, so the same close sequence
    // applies.
    close();
}
void TForm1::Help2Click() {
    OpenWebAddressOrTell(prompter_, HelpAddress(), "help.html");
}
void TForm1::Website1Click() {
    OpenWebAddressOrTell(prompter_, HomeAddress(), "index.html");
}

// ---- runs ----------------------------------------------------------------------------

void TForm1::SpeedButton1Click() {
    runController_->Run();
    // What had to wait for the run comes now, the close first and then the watched tasks that are
    // due.
    closeIfAskedDuringRun();
    monitoring_->runDue();
}
void TForm1::SpeedButton8Click() {
    runController_->RunAll();
    closeIfAskedDuringRun();
    monitoring_->runDue();
}
// A close accepted during a preview happens once it has wound down, as after a run.
void TForm1::Preview1Click() {
    preview_->Run();
    closeIfAskedDuringRun();
    monitoring_->runDue();
}
void TForm1::SpeedButton6Click() {
    // Previews and runs share the Pause and Stop All commands. With no preview in progress the
    // command goes to the run controller, even when no run is going either.
    if (preview_->inProgress())
        preview_->Pause();
    else
        runController_->Pause();
}
void TForm1::SpeedButton7Click() {
    if (preview_->inProgress())
        preview_->StopAll();
    else
        runController_->StopAll();
}

RunState &TForm1::activeRunState() {
    return preview_->inProgress() ? preview_->state() : runController_->state();
}

// The clock counts the timer's ticks; a run that blocks the message loop for
// a while shows less time than has passed, never a jump.
void TForm1::Timer1Timer() {
    // The seconds are kept in the state of whichever is in progress, so a preview's clock does not
    // add to that of the last run. From 59, this tick stores 60 and shows the text for 60.
    const std::int32_t seconds = ++activeRunState().ElapsedSeconds;
    StatusPanel1->setText(QString::fromStdString(ElapsedTimeText(seconds)));
    // Paints at once instead of waiting for the event loop, which a run may keep busy.
    StatusBar1->repaint();
}

// The panel's minimum width only rises here: at 180, a text that needs 150 leaves it at 180, and
// one that needs 210 raises it to 210.
void TForm1::AmountTimerTimer() {
    const RunAmount amount = preview_->inProgress() ? preview_->amount() : runController_->amount();
    StatusPanel2->setText(QString::fromStdString(AmountText(amount)));
    // Panel 0's long paths must not squeeze the figures; a panel that only
    // grows during a run does not jitter as they change.
    StatusPanel2->setMinimumWidth(
        std::max(StatusPanel2->minimumWidth(), StatusPanel2->sizeHint().width()));
}

// ---- making and changing tasks -----------------------------------------------------

void TForm1::SpeedButton3Click() {
    taskEditor_->SpeedButton3Click();
}
// The task the wizard was opened on is described anew, as it is now.
void TForm1::SpeedButton11Click() {
    taskEditor_->SpeedButton11Click();
    // The selection is read after the editor returns, since its work may have changed which row is
    // selected, or left none.
    if (const int row = firstSelectedTask(); row >= 0)
        describeTask(row);
}
void TForm1::Duplicatetask1Click() {
    taskEditor_->Duplicatetask1Click();
    if (const int row = firstSelectedTask(); row >= 0)
        describeTask(row);
}

// "Comp." and "Compare": the first selected task, in list order.
void TForm1::SpeedButton5Click() {
    const int index = firstSelectedTask();
    // Without the check, -1 would open the compare window on the empty task that taskAt returns.
    if (index >= 0)
        compareWindow_->CompareTask(taskAt(index));
}

} // namespace tf
