// The main window's frame as it is built: the toolbar, the menus and the
// pop-up menu, the panels, and the placement on the screen.

#include "app/main_window.h"

#include "app/integer_text.h"
#include "app/main_window_run_view.h"
#include "app/path_icons.h"
#include "app/task_list_view.h"
#include "app/toolbar_icons.h"
#include "app/window_fit.h"
#include "widgets/grid_line_delegate.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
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

// Creates the widgets and actions of TForm1, wires their signals to the form's handlers and gives
// the window its first size and position. toolButton and action make one command each and return
// it for a member, so the other methods can enable or disable it later. buildPanels creates the
// models before the views that show them, and the splitter that placeWindow then divides, so it
// has to run before placeWindow. Placement tries the stored numbers first, testing them for range
// and visibility, and otherwise centres the designed size on the primary screen.
constexpr int kDesignedClientWidth = 788;
constexpr int kDesignedClientHeight = 546;
constexpr int kMinimumListHeight = 20;

// A stored placement whose far edges lie beyond what a window can have is
// none; the sums are taken wide, so that no stored number can overflow them.
bool EdgesFit(int left, int top, int width, int height) {
    // With left 2147483000 and width 800 the right edge is 2147483800, above the int maximum of
    // 2147483647, so the placement is refused. Added as int, the same sum would be undefined
    // behaviour.
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    constexpr std::int64_t kMin = std::numeric_limits<int>::min();
    const std::int64_t right = std::int64_t(left) + width;
    const std::int64_t bottom = std::int64_t(top) + height;
    return right <= kMax && bottom <= kMax && right >= kMin && bottom >= kMin;
}

// A restored window must show at least this much of its top edge on some
// screen, so that it can be grabbed and moved.
bool TopEdgeOnAScreen(const QRect &frame) {
    // Only a strip 30 pixels high along the top counts, since that is where a window is grabbed; a
    // window whose lower part alone is visible does not pass.
    const QRect topEdge(frame.left(), frame.top(), frame.width(), 30);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(topEdge);
        // An 800 wide window at left 1850 on a screen ending at 1920 shows 70 pixels and fails; at
        // left 1800 it shows 120 and passes. A window narrower than 100 must show its whole width.
        // Screens are tested one at a time, so parts on two screens are not added together.
        if (shown.width() >= std::min(100, frame.width()) && shown.height() >= 10)
            return true;
    }
    // Also the result when there is no screen at all, which sends placeWindow on to its default
    // placement.
    return false;
}

} // namespace

// Appends to Panel1, so the toolbar must exist already and the order of the calls is the order on
// screen. The button is made without a parent; adding it hands it to the toolbar, which deletes
// it. A null hint sets no tool tip.
QToolButton *TForm1::toolButton(const char *name, const char *caption, const char *hint,
                                const QIcon &icon, bool enabled, void (TForm1::*handler)()) {
    auto *button = new QToolButton;
    // The texts are read as Latin-1, so a caption with characters outside that set would show
    // wrongly.
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(caption));
    if (hint)
        button->setToolTip(QString::fromLatin1(hint));
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // Keeps buttons with short captions such as "Run" from becoming narrower than 52 pixels.
    button->setMinimumWidth(52);
    button->setEnabled(enabled);
    // The clicked signal carries a bool that the handlers do not take; Qt drops it, so the same
    // handlers can serve buttons, menu entries and key signals.
    connect(button, &QToolButton::clicked, this, handler);
    Panel1->addWidget(button);
    return button;
}

void TForm1::buildToolbar() {
    Panel1 = new QToolBar;
    Panel1->setObjectName("Panel1");
    Panel1->setMovable(false);
    Panel1->setFloatable(false);
    // The main window's own context menu offers this action to hide a toolbar. Disabled, it cannot
    // remove the buttons from view.
    Panel1->toggleViewAction()->setEnabled(false);
    Panel1->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, Panel1);

    // The style's standard icons accompany the theme names, except for New and Options, which
    // bring drawings of their own.
    const QStyle *s = style();
    SpeedButton3 =
        toolButton("SpeedButton3", "New", "Add a new task",
                   ThemeIcon({"document-new"}, NewTaskIcon()), true, &TForm1::SpeedButton3Click);
    // Commands that need a task, a selection or a run start disabled, because the list is still
    // empty here. ListView1Click and the other enabling rules turn them on later.
    SpeedButton1 =
        toolButton("SpeedButton1", "Run", "Run the tasks",
                   ThemeIcon({"media-playback-start"}, s->standardIcon(QStyle::SP_MediaPlay)),
                   false, &TForm1::SpeedButton1Click);
    SpeedButton8 =
        toolButton("SpeedButton8", "Run All", "Run all unfinished tasks",
                   ThemeIcon({"media-seek-forward"}, s->standardIcon(QStyle::SP_MediaSeekForward)),
                   false, &TForm1::SpeedButton8Click);
    // The button reads "Stop" but shares its handler with the menu entry "Pause"; Stop All goes to
    // a different handler, SpeedButton7Click.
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

// The menu owns the action it returns. A command can exist as a button, a menu entry and a pop-up
// entry with one handler but separate enabled states, so a change to an enabling rule must reach
// each copy: Delete is SpeedButton4, Remove2 and Remove1.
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
    // The entries of this menu start disabled like their toolbar counterparts. Preview has no
    // button, so its menu and pop-up entries are the ways to reach Preview1Click that are built
    // here.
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

// The enabled flags given here are starting values. PopupMenu1Popup sets most of them afresh each
// time the menu opens, but leaves Run1, Preview1 and the two load entries alone, so those keep
// whatever state they were last given.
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
    // This entry and "Select None" set or clear the check marks of the rows; they do not change
    // which rows are highlighted.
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
    // aboutToShow is emitted before the menu appears, so the entries already match the current
    // selection when the user sees them.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
}

// Widgets are created without a parent here and get one when a layout, splitter, tab widget or
// status bar takes them in; the last step hands the whole tree to the window. A widget left out of
// that chain would have no owner.
void TForm1::buildPanels() {
    // Must come before the task model, which is given a reference to this object.
    pathIcons_ = new PathIcons(ImageList1.icon(kImageFolder), this);
    taskModel_ = new TaskListModel(ImageList1, *pathIcons_, this);
    ListView1 = new TaskListView;
    ListView1->setObjectName("ListView1");
    // Setting a model gives the view a new selection model. The selectionChanged connection
    // further down therefore has to follow this line, and replacing the model later would lose
    // that connection.
    ListView1->setModel(taskModel_);
    ListView1->setRootIsDecorated(false);
    // Lets the view measure one row and use its height for the rest, which keeps long lists quick.
    // It holds only while the rows really are equally high.
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegate, and views should not share one, so ListView3
    // gets a separate instance.
    ListView1->setItemDelegate(new GridLineDelegate(ListView1));
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setMinimumHeight(kMinimumListHeight);
    QHeaderView *header = ListView1->header();
    connect(header, &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    // The position in the signal is relative to the viewport, below the header. Mapping it through
    // the view itself would open the menu too high by the header's height.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    CutTextToolTips::install(ListView1);
    connect(ListView1, &TaskListView::listClicked, this, &TForm1::ListView1Click);
    // The key signals bypass the enabled state of the buttons, so the handlers must cope with an
    // empty selection themselves; SpeedButton4Click returns at once in that case.
    connect(ListView1, &TaskListView::deletePressed, this, &TForm1::SpeedButton4Click);
    connect(ListView1, &TaskListView::enterPressed, this, &TForm1::SpeedButton11Click);
    // One selection change may select or deselect many rows (Ctrl+A, a
    // shift-click); the description follows the last of them.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Moving from row 2 to row 5 reports 5 as selected and 2 as deselected, and row 5
                // is described. Ctrl-clicking row 5 off reports only a deselection, so the row
                // just left is described instead.
                const QItemSelection &changed = selected.isEmpty() ? deselected : selected;
                // Taking the last range of an empty selection would be undefined. For ranges 0 to
                // 2 and 5 to 7, in that order, the row passed on is 7.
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
    // With this policy the view builds its context menu from its own actions, so the one action
    // added above is the whole menu.
    ListView3->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(openVersions, &QAction::triggered, this, [this] {
        // The row is looked up at the click, because the described task may have moved or been
        // deleted since it was shown; a negative row does nothing. The pop-up entry of the same
        // caption uses the first selected task instead.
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
    // Extra height goes to the task list: a window made 100 pixels taller leaves the lower panel
    // as it was and gives the list the 100.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setFixedWidth(140);
    ProgressBar1->setTextVisible(false);
    // A hidden widget takes no room in the layout, so the status bar fills the whole row until the
    // progress bar is shown.
    ProgressBar1->hide();

    // A plain widget placed in Panel3 beside the progress bar, not the window's built-in status
    // bar. Calling statusBar() on the window would create a second one.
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
    // Permanent widgets sit at the right in the order added, so panel 2 stands left of panel 1,
    // and a temporary status message does not cover them.
    StatusBar1->addPermanentWidget(StatusPanel2);
    StatusBar1->addPermanentWidget(StatusPanel1);

    Panel3 = new QWidget;
    Panel3->setObjectName("Panel3");
    auto *bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    bottom->addWidget(ProgressBar1);
    bottom->addWidget(StatusBar1, 1);
    // A status bar asking for 22 pixels gets 24, one asking for 30 gets 30. The hint is read after
    // the panels are added, so that their height counts.
    Panel3->setFixedHeight(std::max(24, StatusBar1->sizeHint().height()));

    auto *client = new QWidget;
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Splitter1, 1);
    column->addWidget(Panel3);
    setCentralWidget(client);
}

// Needs the menu bar and the splitter to be built. The designed size is set first, so it remains
// in force when no stored placement is taken and there is no screen to centre on.
void TForm1::placeWindow() {
    // The designed client area holds the toolbar but not the menu bar.
    resize(kDesignedClientWidth, kDesignedClientHeight + menuBar()->sizeHint().height());
    // The sizes follow the order in which the panes were added: task list, then lower panel.
    // Together they ask for more than the splitter has, and Qt fits them into the space available.
    Splitter1->setSizes({height(), fitTaskSettingsPage()});
    if (!settings_.SettingsList().empty() && restorePlacement()) {
        // The stored placement was accepted on a strip of its top edge alone, so the rest may
        // still hang off the screen.
        keepOnScreen();
        return;
    }
    // A small screen, or a large scale, takes the designed size down to what it shows.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Width and height are limited separately: on an available area of 1366 by 500 the window
        // keeps its width of 788 and is cut to 500 high.
        QRect frame(QPoint(), size().boundedTo(available.size()));
        frame.moveCenter(available.center());
        resize(frame.size());
        move(frame.topLeft());
    }
}

// Before the window is first shown the desktop's frame around it is not
// known; the start-up chain runs this again once it is.
void TForm1::keepOnScreen() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = frameGeometry();
    // The fit is made against the frame, title bar and borders included, and against the area left
    // free by panels and task bars.
    const QRect fitted = FittedFrame(frame, ScreenShowing(frame)->availableGeometry());
    if (fitted == frame)
        return;
    // resize takes the size without the frame, so the borders come off first. A frame of 808 by
    // 600 around a window of 800 by 568 has 8 by 32 of border; fitted to 700 by 500, the window
    // becomes 692 by 468. move takes the frame's corner and needs no such correction.
    resize(fitted.size() - (frame.size() - size()));
    move(fitted.topLeft());
}

// True when the stored placement was taken; a maximised window keeps the
// designed, centred normal placement.
bool TForm1::restorePlacement() {
    // FormClose writes only this setting when the window closes maximised, so the four numbers may
    // date from an earlier close; they are not read in that case.
    if (settings_.ReadSetting("Maximize") == "1") {
        setWindowState(windowState() | Qt::WindowMaximized);
        return false;
    }
    // FormClose stores the frame's corner but the size without the frame, which are the values
    // that move and resize expect. The two sides must stay matched, or the window would shift or
    // grow with each restart.
    const std::optional<int> left = ParseInteger(settings_.ReadSetting("Left"));
    const std::optional<int> top = ParseInteger(settings_.ReadSetting("Top"));
    const std::optional<int> width = ParseInteger(settings_.ReadSetting("Width"));
    const std::optional<int> height = ParseInteger(settings_.ReadSetting("Height"));
    // The four numbers count only as a set: one that is missing or does not parse, or a size of
    // zero or less, rejects them all.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return false;
    // Has to come before the QRect below, which computes its far edges in int and could overflow
    // on extreme stored numbers.
    if (!EdgesFit(*left, *top, *width, *height))
        return false;
    if (!TopEdgeOnAScreen(QRect(*left, *top, *width, *height)))
        return false;
    move(*left, *top);
    resize(*width, *height);
    return true;
}

// ---- the task rows ------------------------------------------------------------

} // namespace tf
