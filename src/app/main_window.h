#pragma once
// The main window: toolbar, menus, the task list, the information panel and
// the status bar; the start-up chain, the task list file commands and the
// close sequence. The task rows live in ListView1's model and nowhere else.
// The list commands, the "Task Settings" description and the row order have
// files of their own (main_window_list_commands.cpp,
// main_window_task_settings.cpp, main_window_row_order.cpp).

#include "app/image_list.h"
#include "app/settings_file.h"
#include "app/task_list_dialogs.h"
#include "app/task_list_model.h"
#include "platform/file_identity.h"
#include "tasks/row_order.h"
#include "tasks/task_row.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace tf {

class FileChooser;
class ListAutoSave;
class MainWindowRunView;
class NoticingPrompter;
class PathIcons;
class PreviewRun;
class Prompter;
class RunController;
class StatusListModel;
struct RunState;
class TaskEditor;
class TAboutBox;
class TForm3;
class TForm5;
class TaskListView;
class TForm6;
class WindowMonitoring;
class WindowRunOptions;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // programFolder is where the program file lies; the data folder is chosen from it.
    TForm1(const std::string &programFolder, Prompter &prompter, FileChooser &chooser,
           QWidget *parent = nullptr);
    ~TForm1() override;

    // The windows this one opens, created after it. The Settings window's
    // controls are the options the runs work with.
    void attachWindows(TAboutBox &about, TForm5 &settingsWindow);
    // The task wizard that New, Edit and Duplicate open.
    void attachWizard(TForm3 &wizard);
    // The compare window that "Comp." opens for the selected task.
    void attachCompareWindow(TForm6 &compareWindow);

    const std::string &DataFolder() const { return settings_.DataFolder(); }
    SettingsFile &settings() { return settings_; }
    TaskListDialogs &taskListDialogs() { return dialogs_; }

    // The task list file in use; the automatic save at close writes it. The
    // window's title names it.
    const std::string &CurrentListPath() const { return currentListPath_; }
    void setCurrentListPath(const std::string &path);

    // The task rows, in list order.
    int taskCount() const;
    TaskRow taskAt(int index) const;
    void setTask(int index, const TaskRow &row);
    void appendTask(const TaskRow &row);
    void appendTasks(const TaskList &rows);
    TaskList tasks() const;
    TaskListModel &taskModel() { return *taskModel_; }
    StatusListModel &statusModel() { return *statusModel_; }
    // The selected rows in list order; the first of them, -1 when none is.
    std::vector<int> selectedTasks() const;
    int firstSelectedTask() const;
    bool isTaskSelected(int index) const;

    // A run is in progress exactly while its clock Timer1 goes.
    bool runInProgress() const;
    // The checked tasks that run by themselves.
    WindowMonitoring &monitoring() { return *monitoring_; }

    // Closes as an accepted close does, without asking anything (a
    // termination signal): a run in progress is stopped and the window closes
    // once it has wound down; the list is saved only where that needs no
    // question.
    void closeWithoutQuestions(int signalNumber);
    // The program's exit status once the window has closed: non-zero when a
    // termination signal cut a run short.
    int exitStatus() const { return exitStatus_; }

    // Opens a path with the program the desktop associates with it; tests
    // put their own here.
    std::function<bool(const std::string &)> openPath;

    // Writes the rows to path; on success path becomes CurrentListPath.
    bool SaveTaskList(const std::string &path);
    // Loads a task list file, replacing the rows or adding to them.
    void LoadTaskList(const std::string &path, bool append);

    // Status panel 0: "Task Number " and the row count.
    void showTaskNumber();
    void ShowInformationPanel(bool visible);

    ImageList ImageList1;

    QToolBar *Panel1;
    QToolButton *SpeedButton3, *SpeedButton1, *SpeedButton8, *SpeedButton6, *SpeedButton7,
        *SpeedButton5, *SpeedButton11, *SpeedButton4, *SpeedButton30, *SpeedButton10, *SpeedButton9,
        *SpeedButton2;

    QAction *New1, *CopyaTask1, *LoadList1, *RecoverList1, *SaveListAs1, *Exit1;
    QAction *Backup2, *Preview2, *BackupAll1, *Pause1, *StopAll1, *Remove2, *Compare1;
    QAction *Property2, *Options1;
    QAction *Help2, *Website1, *About1;

    QMenu *PopupMenu1;
    QAction *Run1, *Preview1, *Remove1, *Edit1, *Duplicatetask1, *SelectAll1, *InverseSelect1,
        *OpenSource1, *OpenTarget1, *OpenVersions1, *Importtasklist1, *Loaddefaulttasklist1,
        *Savetasklistas1, *MoveUp1, *Movedown1, *Movetotop1, *Movetobottom1;

    QSplitter *Splitter1;
    TaskListView *ListView1;
    QWidget *Panel2;
    QTabWidget *PageControl1;
    QTreeView *ListView2;   // "Task Status"
    QTreeWidget *ListView3; // "Task Settings"
    QWidget *Panel3;
    QProgressBar *ProgressBar1;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0;
    QLabel *StatusPanel1;
    // During a run: how many files and bytes are done and left, and the time left.
    QLabel *StatusPanel2;

    QTimer *Timer1;      // the run clock; running while tasks run
    QTimer *Timer2;      // start-up: apply the settings
    QTimer *Timer3;      // start-up: load the task list
    QTimer *AmountTimer; // during a run: brings StatusPanel2 up to date

  signals:
    // The start-up chain has loaded the task list.
    void startupFinished();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    friend class MainWindowRunView;

    void buildToolbar();
    void buildMenus();
    void buildPopupMenu();
    void buildPanels();
    QToolButton *toolButton(const char *name, const char *caption, const char *hint,
                            const QIcon &icon, bool enabled, void (TForm1::*handler)());
    QAction *action(QMenu *menu, const char *name, const char *caption, bool enabled,
                    void (TForm1::*handler)());
    void setRunGroupEnabled(bool enabled);
    // "Preview" goes with Run, but never while a run or a preview is in progress.
    void updatePreviewEnabled();
    void setRunAllGroupEnabled(bool enabled);
    void setStopAllGroupEnabled(bool enabled);
    void disableSelectionCommands();
    // "Load task list" and "Restore default list", off while a run goes.
    void setListLoadingEnabled(bool enabled);
    void openStoredPath(const std::string &stored, const std::string &missingText);
    // Opens the versions folder of a task that keeps versions.
    void openVersionsFolder(const TaskRow &task);
    void moveSelectedRows(MoveCommand command);
    // The commands that need a selected task, worked out over every selected row.
    void applySelectionRules();
    // A row's state as the run or preview in progress sees it: a preview
    // keeps its tasks' states apart from the rows.
    int taskStateInRun(int row) const;
    // Fills the "Task Settings" page with the task at row.
    void describeTask(int row);
    // Makes the page's label column as wide as its longest label; the height
    // of the information panel that shows the longest description whole.
    int fitTaskSettingsPage();
    // Keeps the commands and the "Task Settings" page in step with changes
    // of the rows that are selected or described.
    void followTaskChanges();

    void placeWindow();
    bool restorePlacement();
    // Moves the window, and shrinks it where it must, to lie within the
    // screen that shows it.
    void keepOnScreen();
    // CurrentListPath becomes path, and identity what the window knows of its file.
    void adoptListFile(const std::string &path, const FileIdentity &identity);
    void loadTaskList(const std::string &path, bool append);
    bool listFileAsKnown() const;
    // The file at CurrentListPath may be written over or removed without a
    // question: it could be read, and no other program changed it since.
    bool listFileIsOurs() const;
    bool mayWriteOverListFile();
    void saveListAtClose();
    // The automatic save between changes: only where the close would save
    // without asking; a failure is told once in the status list, until a
    // save succeeds again.
    void saveListUnasked();
    void stopRunForClose();
    void closeIfAskedDuringRun();
    void closeFromOutermostLoop();
    // Watches the checked tasks that run by themselves (main_window_monitoring.cpp).
    void startMonitoring();
    // The flags and counters of the run or preview in progress (of the last
    // run when none is).
    RunState &activeRunState();

    void Timer1Timer();
    void AmountTimerTimer();
    void Timer2Timer();
    void Timer3Timer();
    void FormCloseQuery(bool &CanClose);
    void FormClose();

    void SpeedButton3Click();
    void SpeedButton1Click();
    void Preview1Click();
    void SpeedButton8Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton5Click();
    void SpeedButton11Click();
    void SpeedButton4Click();
    void SpeedButton30Click();
    void SpeedButton10Click();
    void SpeedButton2Click();
    void Help2Click();
    void Website1Click();
    void Duplicatetask1Click();
    void Importtasklist1Click();
    void Loaddefaulttasklist1Click();
    void Savetasklistas1Click();
    void SelectAll1Click();
    void InverseSelect1Click();
    void OpenSource1Click();
    void OpenVersions1Click();
    void OpenTarget1Click();
    void MoveUp1Click();
    void Movedown1Click();
    void Movetotop1Click();
    void Movetobottom1Click();
    void PopupMenu1Popup();
    void ListView1Click();
    void ListView1SelectItem(int item);
    void ListView1ColumnClick(int column);

    Prompter &prompter_;
    SettingsFile settings_;
    TaskListDialogs dialogs_;
    TAboutBox *aboutBox_ = nullptr;
    TForm5 *settingsWindow_ = nullptr;
    TForm6 *compareWindow_ = nullptr;
    std::unique_ptr<MainWindowRunView> runView_;
    // The run's questions; a run that started by itself tells of them on the desktop.
    std::unique_ptr<NoticingPrompter> runPrompter_;
    std::unique_ptr<RunController> runController_;
    std::unique_ptr<PreviewRun> preview_;
    PathIcons *pathIcons_ = nullptr;
    TaskListModel *taskModel_ = nullptr;
    StatusListModel *statusModel_ = nullptr;
    ColumnSort columnSort_;
    std::string currentListPath_;
    std::unique_ptr<TaskEditor> taskEditor_;
    // A list file that failed to read: the close never deletes or overwrites it.
    std::string unreadListPath_;
    // The file at CurrentListPath as this window last loaded or saved it;
    // none while the window has not seen it.
    std::optional<FileIdentity> listAsKnown_;
    std::unique_ptr<WindowRunOptions> runOptions_;
    std::unique_ptr<WindowMonitoring> monitoring_;
    ListAutoSave *listAutoSave_ = nullptr;
    bool autoSaveFailed_ = false;
    // A close accepted while a run goes waits until the run has wound down.
    bool closeAfterRun_ = false;
    // Closing for a termination signal: nobody is there to answer.
    bool closingWithoutQuestions_ = false;
    int exitStatus_ = 0;
    // The task the "Task Settings" page describes; 0 for none.
    TaskId describedTask_ = 0;
};

} // namespace tf
