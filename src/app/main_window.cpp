#include "app/main_window.h"

#include "app/about_box.h"
#include "app/cut_text_tooltips.h"
#include "app/data_folder.h"
#include "app/help_address.h"
#include "app/integer_text.h"
#include "app/main_window_run_view.h"
#include "app/path_icons.h"
#include "app/settings_window.h"
#include "app/status_list_model.h"
#include "app/task_editor.h"
#include "app/task_list_view.h"
#include "app/toolbar_icons.h"
#include "app/window_run_options.h"
#include "compare/compare_window.h"
#include "engine/elapsed_time_text.h"
#include "engine/preview_run.h"
#include "engine/run_amount.h"
#include "engine/run_controller.h"
#include "platform/app_data_folder.h"
#include "platform/desktop_services.h"
#include "platform/directory.h"
#include "platform/prompter.h"
#include "tasks/task_list_file.h"
#include "widgets/grid_line_delegate.h"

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
#include <cstdio>
#include <limits>

namespace tf {
namespace {

constexpr int kDesignedClientWidth = 788;
constexpr int kDesignedClientHeight = 546;
constexpr int kMinimumListHeight = 20;

// A stored placement whose far edges lie beyond what a window can have is
// none; the sums are taken wide, so that no stored number can overflow them.
bool EdgesFit(int left, int top, int width, int height) {
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    constexpr std::int64_t kMin = std::numeric_limits<int>::min();
    const std::int64_t right = std::int64_t(left) + width;
    const std::int64_t bottom = std::int64_t(top) + height;
    return right <= kMax && bottom <= kMax && right >= kMin && bottom >= kMin;
}

// A restored window must show at least this much of its top edge on some
// screen, so that it can be grabbed and moved.
bool TopEdgeOnAScreen(const QRect &frame) {
    const QRect topEdge(frame.left(), frame.top(), frame.width(), 30);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(topEdge);
        if (shown.width() >= std::min(100, frame.width()) && shown.height() >= 10)
            return true;
    }
    return false;
}

} // namespace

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

    settings_.load();
    placeWindow();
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
    runView_ = std::make_unique<MainWindowRunView>(*this);
    runOptions_ = std::make_unique<WindowRunOptions>(settingsWindow);
    const std::string logPath = DataFolder() + "logs.log";
    runController_ = std::make_unique<RunController>(*runView_, prompter_, *runOptions_, logPath);
    preview_ = std::make_unique<PreviewRun>(*runView_, prompter_, *runOptions_, logPath);
    preview_->taskStateChanged = [this](int row) {
        if (isTaskSelected(row))
            applySelectionRules();
    };
    connect(settingsWindow_, &TForm5::settingsStored, this,
            [this] { ShowInformationPanel(settingsWindow_->CheckBox4->isChecked()); });
}

void TForm1::attachWizard(TForm3 &wizard) {
    taskEditor_ = std::make_unique<TaskEditor>(*this, wizard);
}

void TForm1::attachCompareWindow(TForm6 &compareWindow) {
    compareWindow_ = &compareWindow;
}

// ---- the window's parts ----------------------------------------------------

QToolButton *TForm1::toolButton(const char *name, const char *caption, const char *hint,
                                const QIcon &icon, bool enabled, void (TForm1::*handler)()) {
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(caption));
    if (hint)
        button->setToolTip(QString::fromLatin1(hint));
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(52);
    button->setEnabled(enabled);
    connect(button, &QToolButton::clicked, this, handler);
    Panel1->addWidget(button);
    return button;
}

void TForm1::buildToolbar() {
    Panel1 = new QToolBar;
    Panel1->setObjectName("Panel1");
    Panel1->setMovable(false);
    Panel1->setFloatable(false);
    Panel1->toggleViewAction()->setEnabled(false);
    Panel1->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, Panel1);

    const QStyle *s = style();
    SpeedButton3 =
        toolButton("SpeedButton3", "New", "Add a new task",
                   ThemeIcon({"document-new"}, NewTaskIcon()), true, &TForm1::SpeedButton3Click);
    SpeedButton1 =
        toolButton("SpeedButton1", "Run", "Run the tasks",
                   ThemeIcon({"media-playback-start"}, s->standardIcon(QStyle::SP_MediaPlay)),
                   false, &TForm1::SpeedButton1Click);
    SpeedButton8 =
        toolButton("SpeedButton8", "Run All", "Run all unfinished tasks",
                   ThemeIcon({"media-seek-forward"}, s->standardIcon(QStyle::SP_MediaSeekForward)),
                   false, &TForm1::SpeedButton8Click);
    SpeedButton6 =
        toolButton("SpeedButton6", "Stop", "Pause the tasks",
                   ThemeIcon({"media-playback-pause"}, s->standardIcon(QStyle::SP_MediaPause)),
                   false, &TForm1::SpeedButton6Click);
    SpeedButton7 =
        toolButton("SpeedButton7", "Stop All", "Stop all running tasks",
                   ThemeIcon({"media-playback-stop"}, s->standardIcon(QStyle::SP_MediaStop)), false,
                   &TForm1::SpeedButton7Click);
    Panel1->addSeparator();
    SpeedButton5 = toolButton("SpeedButton5", "Comp.", "Compare source with target",
                              ThemeIcon({"view-split-left-right", "edit-find"},
                                        s->standardIcon(QStyle::SP_FileDialogContentsView)),
                              false, &TForm1::SpeedButton5Click);
    SpeedButton11 = toolButton(
        "SpeedButton11", "Edit", "Edit the task settings",
        ThemeIcon({"document-properties"}, s->standardIcon(QStyle::SP_FileDialogDetailedView)),
        false, &TForm1::SpeedButton11Click);
    SpeedButton4 = toolButton("SpeedButton4", "Delete", "Delete the tasks",
                              ThemeIcon({"edit-delete"}, s->standardIcon(QStyle::SP_TrashIcon)),
                              false, &TForm1::SpeedButton4Click);
    Panel1->addSeparator();
    SpeedButton30 = toolButton("SpeedButton30", "Options", "Change options",
                               ThemeIcon({"preferences-system"}, GearIcon()), true,
                               &TForm1::SpeedButton30Click);
    SpeedButton10 =
        toolButton("SpeedButton10", "About", "About Tandemfold",
                   ThemeIcon({"help-about"}, s->standardIcon(QStyle::SP_MessageBoxInformation)),
                   true, &TForm1::SpeedButton10Click);
    SpeedButton9 =
        toolButton("SpeedButton9", "Help", nullptr,
                   ThemeIcon({"help-contents"}, s->standardIcon(QStyle::SP_DialogHelpButton)), true,
                   &TForm1::Help2Click);
    SpeedButton2 =
        toolButton("SpeedButton2", "Exit", nullptr,
                   ThemeIcon({"application-exit"}, s->standardIcon(QStyle::SP_DialogCloseButton)),
                   true, &TForm1::SpeedButton2Click);
}

QAction *TForm1::action(QMenu *menu, const char *name, const char *caption, bool enabled,
                        void (TForm1::*handler)()) {
    QAction *item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    item->setEnabled(enabled);
    connect(item, &QAction::triggered, this, handler);
    return item;
}

void TForm1::buildMenus() {
    QMenu *task = menuBar()->addMenu("&Task");
    New1 = action(task, "New1", "New Task", true, &TForm1::SpeedButton3Click);
    CopyaTask1 = action(task, "CopyaTask1", "Copy a Task", false, &TForm1::Duplicatetask1Click);
    task->addSeparator();
    LoadList1 = action(task, "LoadList1", "Load Task List", true, &TForm1::Importtasklist1Click);
    RecoverList1 = action(task, "RecoverList1", "Load Default Task List", true,
                          &TForm1::Loaddefaulttasklist1Click);
    SaveListAs1 =
        action(task, "SaveListAs1", "Save Task List As ...", false, &TForm1::Savetasklistas1Click);
    task->addSeparator();
    Exit1 = action(task, "Exit1", "Exit", true, &TForm1::SpeedButton2Click);

    QMenu *operation = menuBar()->addMenu("&Operation");
    Backup2 = action(operation, "Backup2", "Run", false, &TForm1::SpeedButton1Click);
    Preview2 = action(operation, "Preview2", "Preview", false, &TForm1::Preview1Click);
    BackupAll1 = action(operation, "BackupAll1", "Run All", false, &TForm1::SpeedButton8Click);
    Pause1 = action(operation, "Pause1", "Pause", false, &TForm1::SpeedButton6Click);
    StopAll1 = action(operation, "StopAll1", "Stop All", false, &TForm1::SpeedButton7Click);
    operation->addSeparator();
    Remove2 = action(operation, "Remove2", "Remove", false, &TForm1::SpeedButton4Click);
    Compare1 = action(operation, "Compare1", "Compare", false, &TForm1::SpeedButton5Click);

    QMenu *settings = menuBar()->addMenu("&Settings");
    Property2 = action(settings, "Property2", "Edit", false, &TForm1::SpeedButton11Click);
    Options1 = action(settings, "Options1", "Options", true, &TForm1::SpeedButton30Click);

    QMenu *help = menuBar()->addMenu("&Help");
    Help2 = action(help, "Help2", "Help", true, &TForm1::Help2Click);
    Website1 = action(help, "Website1", "Website", true, &TForm1::Website1Click);
    About1 = action(help, "About1", "About...", true, &TForm1::SpeedButton10Click);
}

void TForm1::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Run1 = action(PopupMenu1, "Run1", "Run", false, &TForm1::SpeedButton1Click);
    Preview1 = action(PopupMenu1, "Preview1", "Preview", false, &TForm1::Preview1Click);
    Remove1 = action(PopupMenu1, "Remove1", "Remove", false, &TForm1::SpeedButton4Click);
    Edit1 = action(PopupMenu1, "Edit1", "Property", false, &TForm1::SpeedButton11Click);
    Duplicatetask1 =
        action(PopupMenu1, "Duplicatetask1", "Duplicate task", false, &TForm1::Duplicatetask1Click);
    PopupMenu1->addSeparator();
    SelectAll1 = action(PopupMenu1, "SelectAll1", "Select All", true, &TForm1::SelectAll1Click);
    InverseSelect1 =
        action(PopupMenu1, "InverseSelect1", "Select None", true, &TForm1::InverseSelect1Click);
    OpenSource1 = action(PopupMenu1, "OpenSource1", "Open Source", true, &TForm1::OpenSource1Click);
    OpenTarget1 = action(PopupMenu1, "OpenTarget1", "Open Target", true, &TForm1::OpenTarget1Click);
    OpenVersions1 = action(PopupMenu1, "OpenVersions1", "Open versions folder", false,
                           &TForm1::OpenVersions1Click);
    PopupMenu1->addSeparator();
    Importtasklist1 = action(PopupMenu1, "Importtasklist1", "Load task list", true,
                             &TForm1::Importtasklist1Click);
    Loaddefaulttasklist1 = action(PopupMenu1, "Loaddefaulttasklist1", "Restore default list", true,
                                  &TForm1::Loaddefaulttasklist1Click);
    Savetasklistas1 = action(PopupMenu1, "Savetasklistas1", "Save list as...", true,
                             &TForm1::Savetasklistas1Click);
    PopupMenu1->addSeparator();
    MoveUp1 = action(PopupMenu1, "MoveUp1", "Move up", true, &TForm1::MoveUp1Click);
    Movedown1 = action(PopupMenu1, "Movedown1", "Move down", true, &TForm1::Movedown1Click);
    Movetotop1 = action(PopupMenu1, "Movetotop1", "Move to top", true, &TForm1::Movetotop1Click);
    Movetobottom1 =
        action(PopupMenu1, "Movetobottom1", "Move to bottom", true, &TForm1::Movetobottom1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
}

void TForm1::buildPanels() {
    pathIcons_ = new PathIcons(ImageList1.icon(kImageFolder), this);
    taskModel_ = new TaskListModel(ImageList1, *pathIcons_, this);
    ListView1 = new TaskListView;
    ListView1->setObjectName("ListView1");
    ListView1->setModel(taskModel_);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setItemDelegate(new GridLineDelegate(ListView1));
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setMinimumHeight(kMinimumListHeight);
    QHeaderView *header = ListView1->header();
    connect(header, &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    CutTextToolTips::install(ListView1);
    connect(ListView1, &TaskListView::listClicked, this, &TForm1::ListView1Click);
    connect(ListView1, &TaskListView::deletePressed, this, &TForm1::SpeedButton4Click);
    connect(ListView1, &TaskListView::enterPressed, this, &TForm1::SpeedButton11Click);
    // One selection change may select or deselect many rows (Ctrl+A, a
    // shift-click); the description follows the last of them.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                const QItemSelection &changed = selected.isEmpty() ? deselected : selected;
                if (!changed.isEmpty())
                    ListView1SelectItem(changed.last().bottom());
            });
    followTaskChanges();

    // A model of its own rather than list items: a dry run over many files
    // writes a line per file, and items cost more to make and insert than
    // the walk that writes them.
    statusModel_ = new StatusListModel(ImageList1, this);
    ListView2 = new QTreeView;
    ListView2->setObjectName("ListView2");
    ListView2->setModel(statusModel_);
    ListView2->setHeaderHidden(true);
    ListView2->setRootIsDecorated(false);
    ListView2->setUniformRowHeights(true);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView2->setIconSize(QSize(16, 16));
    ListView2->setMinimumHeight(kMinimumListHeight);

    ListView3 = new QTreeWidget;
    ListView3->setObjectName("ListView3");
    ListView3->setColumnCount(2);
    ListView3->setHeaderHidden(true);
    ListView3->setRootIsDecorated(false);
    ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView3->setItemDelegate(new GridLineDelegate(ListView3));
    ListView3->header()->setStretchLastSection(true);
    CutTextToolTips::install(ListView2);
    CutTextToolTips::install(ListView3);
    // The described task's versions folder, from the page that describes it.
    auto *openVersions = new QAction("Open versions folder", ListView3);
    openVersions->setObjectName("OpenVersions2");
    openVersions->setEnabled(false);
    ListView3->addAction(openVersions);
    ListView3->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(openVersions, &QAction::triggered, this, [this] {
        if (const int row = taskModel_->rowOf(describedTask_); row >= 0)
            openVersionsFolder(taskAt(row));
    });

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    PageControl1->addTab(ListView2, "Task Status");
    PageControl1->addTab(ListView3, "Task Settings");
    PageControl1->setCurrentIndex(0);
    PageControl1->setDocumentMode(true);

    Panel2 = new QWidget;
    Panel2->setObjectName("Panel2");
    auto *information = new QVBoxLayout(Panel2);
    information->setContentsMargins(0, 0, 0, 0);
    information->addWidget(PageControl1);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName("Splitter1");
    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(Panel2);
    Splitter1->setHandleWidth(2);
    // The lists keep their minimum heights however far the bar is dragged.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedWidth(140);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName("StatusBar1");
    StatusPanel0 = new QLabel;
    StatusPanel0->setObjectName("StatusPanel0");
    // A long path in panel 0 is cut at the bar's end; it must not widen the
    // window past the screen during a run.
    StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusPanel1 = new QLabel;
    StatusPanel1->setObjectName("StatusPanel1");
    StatusPanel1->setFixedWidth(100);
    StatusPanel2 = new QLabel;
    StatusPanel2->setObjectName("StatusPanel2");
    StatusPanel2->hide();
    // Panel 1 keeps its 100 px and panel 2 the width of its text; panel 0
    // takes the rest of the bar.
    StatusBar1->addWidget(StatusPanel0, 1);
    StatusBar1->addPermanentWidget(StatusPanel2);
    StatusBar1->addPermanentWidget(StatusPanel1);

    Panel3 = new QWidget;
    Panel3->setObjectName("Panel3");
    auto *bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    bottom->addWidget(ProgressBar1);
    bottom->addWidget(StatusBar1, 1);
    Panel3->setFixedHeight(std::max(24, StatusBar1->sizeHint().height()));

    auto *client = new QWidget;
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Splitter1, 1);
    column->addWidget(Panel3);
    setCentralWidget(client);
}

void TForm1::placeWindow() {
    // The designed client area holds the toolbar but not the menu bar.
    resize(kDesignedClientWidth, kDesignedClientHeight + menuBar()->sizeHint().height());
    Splitter1->setSizes({height(), fitTaskSettingsPage()});
    if (!settings_.SettingsList().empty() && restorePlacement())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// True when the stored placement was taken; a maximised window keeps the
// designed, centred normal placement.
bool TForm1::restorePlacement() {
    if (settings_.ReadSetting("Maximize") == "1") {
        setWindowState(windowState() | Qt::WindowMaximized);
        return false;
    }
    const std::optional<int> left = ParseInteger(settings_.ReadSetting("Left"));
    const std::optional<int> top = ParseInteger(settings_.ReadSetting("Top"));
    const std::optional<int> width = ParseInteger(settings_.ReadSetting("Width"));
    const std::optional<int> height = ParseInteger(settings_.ReadSetting("Height"));
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return false;
    if (!EdgesFit(*left, *top, *width, *height))
        return false;
    if (!TopEdgeOnAScreen(QRect(*left, *top, *width, *height)))
        return false;
    move(*left, *top);
    resize(*width, *height);
    return true;
}

// ---- the task rows ------------------------------------------------------------

int TForm1::taskCount() const {
    return taskModel_->rowCount();
}

TaskRow TForm1::taskAt(int index) const {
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
    listAsKnown_.reset();
    setWindowTitle(QString::fromUtf8("Tandemfold - ") + QString::fromStdString(BaseName(path)));
}

void TForm1::showTaskNumber() {
    StatusPanel0->setText(QString("Task Number %1").arg(taskCount()));
}

void TForm1::ShowInformationPanel(bool visible) {
    // Hiding the panel hides the splitter bar above it as well.
    Panel2->setVisible(visible);
}

void TForm1::setRunGroupEnabled(bool enabled) {
    SpeedButton1->setEnabled(enabled);
    Run1->setEnabled(enabled);
    Backup2->setEnabled(enabled);
    updatePreviewEnabled();
}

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

void TForm1::disableSelectionCommands() {
    for (QToolButton *button : {SpeedButton4, SpeedButton6, SpeedButton11, SpeedButton5})
        button->setEnabled(false);
    for (QAction *item : {Pause1, CopyaTask1, Remove2, Compare1, Property2})
        item->setEnabled(false);
    setRunGroupEnabled(false);
}

// ---- the task list file ---------------------------------------------------------

bool TForm1::SaveTaskList(const std::string &path) {
    if (!WriteTaskListFile(path, tasks()))
        return false;
    adoptListFile(path, IdentityOf(path));
    // What is there now is this list, which the close may save again.
    if (unreadListPath_ == path)
        unreadListPath_.clear();
    return true;
}

void TForm1::LoadTaskList(const std::string &path, bool append) {
    // Taken before reading, so that a save that races the read counts as a change.
    const FileIdentity asRead = IdentityOf(path);
    TaskList rows;
    switch (ReadTaskListFile(path, rows)) {
    case TaskListRead::Missing:
        // A list that does not exist yet is where the tasks will be saved.
        adoptListFile(path, asRead);
        showTaskNumber();
        return;
    case TaskListRead::NoTask:
        // The list in use, found without tasks while the window shows none,
        // is what the window shows.
        if (path == CurrentListPath() && taskCount() == 0)
            listAsKnown_ = asRead;
        prompter_.warning("There is no task in: " + path, "Warning");
        return;
    case TaskListRead::Unreadable:
    case TaskListRead::TooLarge:
        prompter_.error("Can not read the task list file: " + path, "Error");
        unreadListPath_ = path;
        return;
    case TaskListRead::TooMany:
        prompter_.error(TooManyTasksText(path), "Error");
        unreadListPath_ = path;
        return;
    case TaskListRead::Loaded:
        break;
    }
    if (append && std::size_t(taskCount()) + rows.size() > kMaxTasks) {
        prompter_.error(TooManyTasksText(path), "Error");
        return;
    }

    if (!append && taskCount() > 0) {
        taskModel_->clear();
        disableSelectionCommands();
    }
    appendTasks(rows);
    for (const TaskRow &row : rows) {
        if (row.state == kTaskNew) {
            setRunGroupEnabled(true);
            setStopAllGroupEnabled(true);
        }
        if (row.checked)
            setRunGroupEnabled(true);
    }
    SaveListAs1->setEnabled(true);
    setRunAllGroupEnabled(true);
    adoptListFile(path, asRead);
    if (unreadListPath_ == path)
        unreadListPath_.clear();
    showTaskNumber();
}

void TForm1::adoptListFile(const std::string &path, const FileIdentity &identity) {
    setCurrentListPath(path);
    listAsKnown_ = identity;
}

// Still the file this window loaded or saved last: no other program has
// written, replaced, created or removed it since.
bool TForm1::listFileAsKnown() const {
    return listAsKnown_ && IdentityOf(CurrentListPath()) == *listAsKnown_;
}

void TForm1::Importtasklist1Click() {
    // A run works through the rows it found; a new list is loaded after it.
    if (runInProgress())
        return;
    bool append = true;
    if (taskCount() > 0)
        append = !prompter_.question("Do you want to clear the existing list?", "Confirmation");
    const std::string chosen = dialogs_.OpenDialog1();
    if (!chosen.empty())
        LoadTaskList(chosen, append);
}

void TForm1::Savetasklistas1Click() {
    const std::string chosen = dialogs_.SaveDialog1();
    if (chosen.empty())
        return;
    if (!SaveTaskList(chosen))
        prompter_.warning("Failed to save task list: " + chosen, "Warning");
}

void TForm1::Loaddefaulttasklist1Click() {
    if (runInProgress())
        return;
    std::string list = settingsWindow_->defaultList();
    if (list.empty())
        list = settings_.defaultTaskListPath();
    if (FileExists(list))
        LoadTaskList(list, false);
    else
        prompter_.warning("Can not find the default task list file: " + list, "Warning");
}

// ---- start-up and close ---------------------------------------------------------

void TForm1::Timer2Timer() {
    Timer2->stop();
    settingsWindow_->ApplySettings();
    setCurrentListPath(StartupTaskListPath(settings_));
    ShowInformationPanel(settingsWindow_->CheckBox4->isChecked());
    Timer3->start();
}

void TForm1::Timer3Timer() {
    Timer3->stop();
    LoadTaskList(CurrentListPath(), false);
    emit startupFinished();
}

void TForm1::closeEvent(QCloseEvent *event) {
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// The run lets messages run, so a close during a run comes from inside it:
// the window stays until the run has wound down (its last task closed as
// stopped, the log written), then closes and saves a list in which no task is
// left "running".
void TForm1::FormCloseQuery(bool &CanClose) {
    if (Timer1->isActive()) {
        CanClose = false;
        if (!closeAfterRun_ &&
            prompter_.question("There are tasks are running, exit now ?", "Confirmation")) {
            SpeedButton7Click();
            // The user chose to exit: the run stops whatever the answer to Stop All.
            stopRunForClose();
        }
        return;
    }
    // Until the start-up chain has loaded the list, the empty list on screen
    // says nothing about the file, which must not be saved over or deleted.
    if (Timer2->isActive() || Timer3->isActive())
        return;
    if (!settingsWindow_->CheckBox3->isChecked())
        return;
    if (taskCount() > 0) {
        saveListAtClose();
        return;
    }
    // A file that another program has written there since is not this
    // window's to remove.
    if (CurrentListPath() != unreadListPath_ && FileExists(CurrentListPath()) && listFileAsKnown())
        RemoveFile(CurrentListPath());
}

// Keeps asking for another place while saving fails and the user wants to
// try one; the close goes on in every case.
void TForm1::saveListAtClose() {
    std::string path = CurrentListPath();
    // A list file that could not be read is not replaced behind the user's back.
    if (path != unreadListPath_) {
        if (!mayWriteOverListFile() || SaveTaskList(path))
            return;
    }
    while (true) {
        if (closingWithoutQuestions_) {
            std::fprintf(stderr, "tandemfold: Can not save task list to: %s\n", path.c_str());
            return;
        }
        if (!prompter_.question("Can not save task list to:" + path + "\n Save to other location?",
                                "Save Error"))
            return;
        path = dialogs_.SaveDialog1();
        if (path.empty() || SaveTaskList(path))
            return;
    }
}

// A list file that another program saved since this window loaded or saved
// it (a scheduled run's states and times, an edit) is only replaced when the
// user says so.
bool TForm1::mayWriteOverListFile() {
    if (listFileAsKnown())
        return true;
    const std::string &path = CurrentListPath();
    if (closingWithoutQuestions_) {
        std::fprintf(stderr,
                     "tandemfold: The task list %s was changed by another program since it was "
                     "loaded; it is left as it is.\n",
                     path.c_str());
        return false;
    }
    return prompter_.confirm("The task list " + path +
                                 " was changed by another program since it was loaded. Save over "
                                 "it?",
                             "Confirmation");
}

void TForm1::closeWithoutQuestions(int signalNumber) {
    closingWithoutQuestions_ = true;
    if (runInProgress()) {
        exitStatus_ = 128 + signalNumber;
        stopRunForClose();
        return;
    }
    closeFromOutermostLoop();
}

// A dialog dismissed for the same reason returns first, so that no code after
// it runs on a window that has closed under it.
void TForm1::closeFromOutermostLoop() {
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &TForm1::closeFromOutermostLoop);
        return;
    }
    close();
}

// Stop All without its question; the walk in progress ends at its next entry.
void TForm1::stopRunForClose() {
    closeAfterRun_ = true;
    runOptions_->windowClosing();
    RunState &state = activeRunState();
    state.StopAllRequested = true;
    state.StopTaskRequested = true;
}

void TForm1::closeIfAskedDuringRun() {
    if (closeAfterRun_ && !runInProgress())
        close();
}

void TForm1::FormClose() {
    if (windowState() & Qt::WindowMaximized) {
        settings_.WriteSetting("Maximize", "1");
        return;
    }
    const QRect frame = frameGeometry();
    settings_.WriteSettings({
        {"Maximize", "0"},
        {"Top", std::to_string(frame.top())},
        {"Left", std::to_string(frame.left())},
        {"Height", std::to_string(height())},
        {"Width", std::to_string(width())},
    });
}

// ---- commands ----------------------------------------------------------------------

void TForm1::SpeedButton30Click() {
    settingsWindow_->exec();
}
void TForm1::SpeedButton10Click() {
    aboutBox_->exec();
}
void TForm1::SpeedButton2Click() {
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
    closeIfAskedDuringRun();
}
void TForm1::SpeedButton8Click() {
    runController_->RunAll();
    closeIfAskedDuringRun();
}
// A close accepted during a preview happens once it has wound down, as after a run.
void TForm1::Preview1Click() {
    preview_->Run();
    closeIfAskedDuringRun();
}
void TForm1::SpeedButton6Click() {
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
    const std::int32_t seconds = ++activeRunState().ElapsedSeconds;
    StatusPanel1->setText(QString::fromStdString(ElapsedTimeText(seconds)));
    StatusBar1->repaint();
}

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
    if (index >= 0)
        compareWindow_->CompareTask(taskAt(index));
}

} // namespace tf
