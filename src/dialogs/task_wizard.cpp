/*
 * Runs a two-page dialog that gathers a task: how and when to copy on the first page, then the
 * name, sources, targets and versions folders on the second. prepareNewTask or showRow fills the
 * widgets and choice reads them back. The widgets hold the state, apart from PendingCopyCodes,
 * which Next computes from the first page and Previous clears. A path from the user passes
 * refusedPath and Contains before addSource or addTarget inserts it and refreshes what depends on
 * the rows. The check boxes react to the program as well as to clicks, so the order in which they
 * are set matters.
 */
#include "dialogs/task_wizard.h"

#include "dialogs/folder_options_window.h"
#include "dialogs/path_icon.h"
#include "dialogs/remote_folder_dialog.h"
#include "dialogs/versions_panel.h"
#include "platform/file_chooser.h"
#include "platform/prompter.h"
#include "remote/sftp_address.h"
#include "tasks/task_description.h"
#include "widgets/named_control.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tf {
namespace {

// Each list cell keeps its text exactly as stored; the shown text is for people.
constexpr int kStoredRole = Qt::UserRole;

// For showing only: fromUtf8 replaces bytes that are not valid UTF-8, so a path read back from the
// shown text could differ from the one on disk. Stored gives the exact bytes.
QString Q(const std::string &text) {
    return QString::fromUtf8(text);
}

// A cell that Store has not filled gives an empty string, since missing data converts to an empty
// byte array.
std::string Stored(const QTreeWidgetItem *item, int column) {
    return item->data(column, kStoredRole).toByteArray().toStdString();
}

// A cell too narrow for its text shows it whole as a tooltip.
void Store(QTreeWidgetItem *item, int column, const std::string &text) {
    // The three calls belong together: the code reads the role, people read the text and the
    // tooltip. A cell changed by other means would show one path and act on another.
    item->setData(column, kStoredRole, QByteArray::fromStdString(text));
    item->setText(column, Q(text));
    item->setToolTip(column, Q(text));
}

// The attribute column widens for long filter lists, up to half the list, so
// that the paths stay readable.
void FitAttributeColumn(QTreeWidget *list) {
    const int least = 24 + list->fontMetrics().horizontalAdvance("[FD][Liw]doc;txt[Eh]");
    // std::clamp needs a lower bound that is not above the upper one, so in a narrow list the
    // limit rises to the least width. With a least of 174 and a viewport of 600, a wanted width of
    // 424 is cut to 300; with a viewport of 300 the column gets 174.
    const int most = std::max(least, list->viewport()->width() / 2);
    int wanted = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        wanted =
            std::max(wanted, list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(1)));
    list->header()->resizeSection(1, std::clamp(wanted + 24, least, most));
}

std::string PathOf(const QTreeWidgetItem *item) {
    return Stored(item, 0);
}

std::string AttributeOf(const QTreeWidgetItem *item) {
    return Stored(item, 1);
}

// Compares the stored bytes exactly, so paths that differ in case or by a trailing slash count as
// two.
bool Contains(const QTreeWidget *list, const std::string &path) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (PathOf(list->topLevelItem(i)) == path)
            return true;
    return false;
}

// Rows stay sorted by their path text, compared as plain text.
void InsertSorted(QTreeWidget *list, QTreeWidgetItem *item) {
    // The item must have its path stored before it comes here. Paths compare by byte value, so
    // "/Z" stands before "/a", and an equal path goes after the one already there. The list owns
    // the item afterwards.
    const std::string path = PathOf(item);
    int at = 0;
    while (at < list->topLevelItemCount() && PathOf(list->topLevelItem(at)) <= path)
        ++at;
    list->insertTopLevelItem(at, item);
}

void RemoveSelected(QTreeWidget *list) {
    // selectedItems returns a list of its own, so deleting rows does not disturb the loop; a
    // deleted item takes itself out of its tree.
    for (QTreeWidgetItem *item : list->selectedItems())
        delete item;
}

QTreeWidget *PathList(const char *name, int columns) {
    auto *list = Named(new QTreeWidget, name);
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing a cell in place would change the shown text and not the stored one. It also leaves
    // the double click to editRemoteRow.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    return list;
}

// An option box sits under its choice, indented, and keeps its place when
// another choice hides it, so the choices below do not move.
QLayout *Indented(QWidget *widget) {
    // sizePolicy returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    auto *row = new QHBoxLayout;
    row->addSpacing(24);
    row->addWidget(widget);
    return row;
}

// initial is an index, not a value. It is set before the caller connects the list, so
// ComboBox3Change does not run for it.
QComboBox *IntervalList(const char *name, const QStringList &values, int initial) {
    auto *list = Named(new QComboBox, name);
    list->addItems(values);
    list->setCurrentIndex(initial);
    return list;
}

// 0 to 24, 36, 48, 72.
QStringList Hours() {
    // monitorChoice reads the entries back as numbers and showMonitor looks them up as text, so
    // they have to stay plain decimal numbers.
    QStringList values;
    for (int i = 0; i <= 24; ++i)
        values << QString::number(i);
    return values << "36"
                  << "48"
                  << "72";
}

// 0 to 10, then 15 to 55 in steps of 5.
QStringList MinutesOrSeconds() {
    // Up to 10 the index equals the value; after that it does not: index 11 is "15" and index 19
    // is "55".
    QStringList values;
    for (int i = 0; i <= 10; ++i)
        values << QString::number(i);
    for (int i = 15; i <= 55; i += 5)
        values << QString::number(i);
    return values;
}

} // namespace

// Both pages are built before the stack that holds them, then the button bar. The tab order comes
// after these, because Qt links two widgets only when they share a window, and they join this one
// as the pages and the bar are laid out.
TForm3::TForm3(Prompter &prompter, FileChooser &chooser, QWidget *parent)
    : QDialog(parent), prompter_(prompter), chooser_(chooser) {
    setObjectName("TForm3");
    setWindowTitle("Add new task");
    setModal(true);

    buildCopyTypePage();
    buildTaskPage();
    Pages = Named(new QStackedWidget, "Pages");
    Pages->addWidget(Panel3);
    Pages->addWidget(Panel1);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Pages, 1);
    column->addLayout(buildBottomBar());
    setTabOrders();
    resize(680, 600);
}

void TForm3::buildCopyTypePage() {
    RadioButton1 = Named(new QRadioButton("Synchronize target with source"), "RadioButton1");
    RadioButton1->setToolTip("Only copy new and changed file");
    CheckBox5 =
        Named(new QCheckBox("Remove target  files or folder if no same filename in source folder"),
              "CheckBox5");
    RadioButton3 = Named(new QRadioButton(" Mutual synchronize"), "RadioButton3");
    RadioButton3->setToolTip("let target and source have the same latest file");
    RememberBox = Named(new QCheckBox(kRememberLastSyncText), "RememberBox");
    RadioButton2 =
        Named(new QRadioButton(" Copy source file or folder to target  folder"), "RadioButton2");
    RadioButton2->setToolTip("Copy all source to target");
    const char *renameCaption = " Rename automatically if a filename is existing";
    const char *renameHint = "Uncheck means replace target with source";
    CheckBox2 = Named(new QCheckBox(renameCaption), "CheckBox2");
    CheckBox2->setToolTip(renameHint);
    CheckBox2->setChecked(true);
    RadioButton4 =
        Named(new QRadioButton("Move source file or folder to target folder"), "RadioButton4");
    RadioButton4->setToolTip("Move all source to target");
    CheckBox1 = Named(new QCheckBox(renameCaption), "CheckBox1");
    CheckBox1->setToolTip(renameHint);
    CheckBox1->setChecked(true);

    GroupBox1 = Named(new QGroupBox("Choose a kind of copy type "), "GroupBox1");
    auto *choices = new QVBoxLayout(GroupBox1);
    choices->setSpacing(10);
    choices->addWidget(RadioButton1);
    choices->addLayout(Indented(CheckBox5));
    choices->addWidget(RadioButton3);
    choices->addLayout(Indented(RememberBox));
    choices->addWidget(RadioButton2);
    choices->addLayout(Indented(CheckBox2));
    choices->addWidget(RadioButton4);
    choices->addLayout(Indented(CheckBox1));
    choices->addStretch();
    // Creates GroupBox3, which the page layout below takes in.
    buildRealtimeGroup();

    Panel3 = Named(new QWidget, "Panel3");
    auto *page = new QVBoxLayout(Panel3);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(GroupBox1, 1);
    page->addWidget(GroupBox3);

    const std::pair<QRadioButton *, QCheckBox *> optionBoxes[] = {{RadioButton1, CheckBox5},
                                                                  {RadioButton3, RememberBox},
                                                                  {RadioButton2, CheckBox2},
                                                                  {RadioButton4, CheckBox1}};
    // toggled fires for the button switched off as well as for the one switched on. Acting on the
    // latter alone gives the same result in whichever order the two signals come.
    for (auto [button, optionBox] : optionBoxes)
        connect(button, &QRadioButton::toggled, this, [this, button, optionBox](bool on) {
            if (on)
                showCopyType(button, optionBox);
        });
    // Checked after the connections, so that showCopyType runs now and hides the three option
    // boxes that belong to the other choices.
    RadioButton1->setChecked(true);
}

// When the task runs by itself. Each time has a box of its own that enables
// its picker.
void TForm3::buildRealtimeGroup() {
    CheckBox9 = Named(new QCheckBox("Monitor in realtime"), "CheckBox9");
    CheckBox10 = Named(new QCheckBox("Check intervally"), "CheckBox10");
    ComboBox1 = IntervalList("ComboBox1", Hours(), 0);
    // Index 10 is the value 10, so the interval starts at ten minutes and not at zero.
    ComboBox2 = IntervalList("ComboBox2", MinutesOrSeconds(), 10);
    ComboBox3 = IntervalList("ComboBox3", MinutesOrSeconds(), 0);
    CheckBox11 = Named(new QCheckBox("Check at time"), "CheckBox11");
    CheckBox12 = Named(new QCheckBox, "CheckBox12");
    CheckBox13 = Named(new QCheckBox, "CheckBox13");
    DateTimePicker1 = Named(new QTimeEdit(QTime(9, 0)), "DateTimePicker1");
    DateTimePicker1->setDisplayFormat("H:mm");
    // CheckBox12 starts unchecked and toggled reports changes only, so the picker has to be
    // disabled here by hand.
    DateTimePicker1->setEnabled(false);
    DateTimePicker2 = Named(new QTimeEdit(QTime(16, 0)), "DateTimePicker2");
    DateTimePicker2->setDisplayFormat("H:mm");
    DateTimePicker2->setEnabled(false);

    GroupBox3 = Named(new QGroupBox("Realtime"), "GroupBox3");
    auto *rows = new QVBoxLayout(GroupBox3);
    rows->addWidget(CheckBox9);
    auto *interval = new QHBoxLayout;
    interval->addWidget(CheckBox10);
    interval->addWidget(ComboBox1);
    interval->addWidget(new QLabel("hr +"));
    interval->addWidget(ComboBox2);
    interval->addWidget(new QLabel("Min +"));
    interval->addWidget(ComboBox3);
    interval->addWidget(new QLabel("Sec"));
    interval->addStretch();
    rows->addLayout(interval);
    auto *atTime = new QHBoxLayout;
    atTime->addWidget(CheckBox11);
    atTime->addWidget(CheckBox12);
    atTime->addWidget(DateTimePicker1);
    atTime->addWidget(CheckBox13);
    atTime->addWidget(DateTimePicker2);
    atTime->addStretch();
    rows->addLayout(atTime);

    // Unlike clicked, toggled also fires when the program changes a box. showMonitor and the
    // handlers themselves rely on it: checking CheckBox10 from code checks CheckBox9 too.
    connect(CheckBox9, &QCheckBox::toggled, this, &TForm3::CheckBox9Click);
    connect(CheckBox10, &QCheckBox::toggled, this, &TForm3::CheckBox10Click);
    connect(CheckBox11, &QCheckBox::toggled, this, &TForm3::CheckBox11Click);
    connect(CheckBox12, &QCheckBox::toggled, this, &TForm3::CheckBox12Click);
    connect(CheckBox13, &QCheckBox::toggled, this, &TForm3::CheckBox13Click);
    // One handler serves the three lists, because what it looks at is their sum.
    for (QComboBox *list : {ComboBox1, ComboBox2, ComboBox3})
        connect(list, &QComboBox::currentIndexChanged, this, &TForm3::ComboBox3Change);
}

void TForm3::buildTaskPage() {
    // The text is given before Edit1Change is connected, so it does not uncheck the
    // name-from-source box, which starts checked.
    Edit1 = Named(new QLineEdit("task"), "Edit1");
    CheckBox3 = Named(new QCheckBox("Use folder or file name as task name"), "CheckBox3");
    CheckBox3->setChecked(true);
    Button6 = Named(new QPushButton("Add folder"), "Button6");
    Button4 = Named(new QPushButton("Add files"), "Button4");
    Button9 = Named(new QPushButton("Options"), "Button9");
    Button9->setToolTip("Options for copying a folder");
    Button9->setEnabled(false);
    Button7 = Named(new QPushButton("Delete"), "Button7");
    Button7->setEnabled(false);
    const char *remoteHint = "A folder on a server that you reach with ssh (sftp://server/folder); "
                             "an address can also be pasted into the list";
    RemoteSourceButton = Named(new QPushButton("Remote folder..."), "RemoteSourceButton");
    RemoteSourceButton->setToolTip(remoteHint);
    ListView2 = PathList("ListView2", 2);
    ListView2->setHeaderLabels({"File or Folder", "Attribute"});
    QHeaderView *header = ListView2->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1,
                          24 + ListView2->fontMetrics().horizontalAdvance("[FD][Liw]doc;txt[Eh]"));
    CheckBox6 = Named(new QCheckBox("Add disk volume name "), "CheckBox6");
    CheckBox6->setToolTip("to identify disk of the folders ");
    Button8 = Named(new QPushButton("Add a folder"), "Button8");
    Button5 = Named(new QPushButton("Delete"), "Button5");
    Button5->setEnabled(false);
    RemoteTargetButton = Named(new QPushButton("Remote folder..."), "RemoteTargetButton");
    RemoteTargetButton->setToolTip(remoteHint);
    // One dialog, owned by the wizard, serves sources and targets alike; askRemoteFolder gives it
    // the title for the use at hand.
    RemoteFolder = new RemoteFolderDialog(prompter_, this);
    ListView1 = PathList("ListView1", 1);
    ListView1->setHeaderHidden(true);
    // Screen readers still read the hidden header's caption.
    ListView1->setHeaderLabels({"Target Folder"});
    // Has no parent yet; adding it to the page's layout below gives it one, which then deletes it.
    Versions = new VersionsPanel(chooser_);

    auto *name = new QHBoxLayout;
    auto *nameLabel = new QLabel("Task Name: ");
    nameLabel->setBuddy(Edit1);
    name->addWidget(nameLabel);
    name->addWidget(Edit1, 1);
    auto *sourceBar = new QHBoxLayout;
    sourceBar->addWidget(new QLabel("Source: "));
    sourceBar->addStretch();
    for (QPushButton *button : {Button6, Button4, RemoteSourceButton, Button9, Button7})
        sourceBar->addWidget(button);
    auto *targetBar = new QHBoxLayout;
    targetBar->addWidget(new QLabel("Target Folder: "));
    targetBar->addStretch();
    targetBar->addWidget(Button8);
    targetBar->addWidget(RemoteTargetButton);
    targetBar->addWidget(Button5);

    Panel1 = Named(new QWidget, "Panel1");
    auto *page = new QVBoxLayout(Panel1);
    page->setContentsMargins(0, 0, 0, 0);
    page->addLayout(name);
    page->addWidget(CheckBox3);
    page->addSpacing(6);
    page->addLayout(sourceBar);
    page->addWidget(ListView2, 3);
    page->addWidget(CheckBox6);
    page->addSpacing(6);
    page->addLayout(targetBar);
    page->addWidget(ListView1, 2);
    page->addWidget(Versions);

    // textChanged fires for setText and clear as well as for typing, which showRow and
    // nameFromAddedPath have to reckon with.
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::Edit1Change);
    connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    connect(Button9, &QPushButton::clicked, this, &TForm3::Button9Click);
    connect(Button7, &QPushButton::clicked, this, &TForm3::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm3::Button8Click);
    connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    connect(ListView2, &QTreeWidget::itemSelectionChanged, this, &TForm3::ListView2SelectItem);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TForm3::ListView1SelectItem);
    connect(RemoteSourceButton, &QPushButton::clicked, this, &TForm3::RemoteSourceButtonClick);
    connect(RemoteTargetButton, &QPushButton::clicked, this, &TForm3::RemoteTargetButtonClick);
    for (QTreeWidget *list : {ListView2, ListView1}) {
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [this, list](QTreeWidgetItem *row) { editRemoteRow(list, row); });
        auto *paste = new QShortcut(QKeySequence::Paste, list);
        // The shortcut works while this very list has the focus. With a wider context both lists
        // would claim the same key, and Qt would report it as ambiguous instead of pasting.
        paste->setContext(Qt::WidgetShortcut);
        connect(paste, &QShortcut::activated, this, [this, list] { pasteAddress(list); });
    }
}

QLayout *TForm3::buildBottomBar() {
    Button3 = Named(new QPushButton("Previous"), "Button3");
    // The first page has nothing before it; Button1Click shows the button on the way to the
    // second.
    Button3->hide();
    Button1 = Named(new QPushButton("Next"), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton("Cancel"), "Button2");
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(Button3);
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    return bar;
}

void TForm3::setTabOrders() {
    const QList<QWidget *> order = {
        RadioButton1, CheckBox5,  RadioButton3, RememberBox,     RadioButton2, CheckBox2,
        RadioButton4, CheckBox1,  CheckBox9,    CheckBox10,      ComboBox1,    ComboBox2,
        ComboBox3,    CheckBox11, CheckBox12,   DateTimePicker1, CheckBox13,   DateTimePicker2,
        Edit1,        CheckBox3,  Button6,      Button4,         RemoteSourceButton, Button9,
        Button7,      ListView2,  CheckBox6,    Button8,         RemoteTargetButton, Button5,
        ListView1,    Button3,
        Versions->VersionsWhere, Versions->VersionsFolder, Versions->VersionsBrowse,
        Versions->SourceVersionsFolder, Versions->SourceVersionsBrowse, Versions->VersionsNaming,
        Versions->VersionsDays, Versions->VersionsAtLeast, Versions->VersionsAtMost,
        Button1,      Button2};
    // The chain is made of neighbouring pairs and has to be linked from its start, so a new widget
    // needs its place in the list above and nothing else.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- opening ---------------------------------------------------------------

void TForm3::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm3::FormShow() {
    Button3->hide();
    Pages->setCurrentWidget(Panel3);
    // The focus goes to the button of the chosen type, so prepareNewTask or showRow has to run
    // before the dialog is shown for the two to match.
    copyTypeButton(copyChoice().type)->setFocus();
}

void TForm3::prepareNewTask() {
    chooseCopyType(CopyType::Synchronize);
    RememberBox->setChecked(false);
    Edit1->clear();
    // Edit1Change checks the box when clear changes the text. A name that was empty already gives
    // no signal, hence the call here.
    CheckBox3->setChecked(true);
    ListView1->clear();
    ListView2->clear();
    // Comes after both lists are emptied, as the offer depends on their rows.
    offerVolumeName();
    // A new task runs by itself only when the user asks for it here.
    showMonitor({});
    Versions->showKeeping(std::nullopt);
    offerVersionsFolder();
}

// Fills the wizard from one row, which has one source and one target. Where the row has no copy
// type or no rename choice, the widgets for it stay as they were.
void TForm3::showRow(const RowInWizard &row) {
    if (!row.name.empty()) {
        Edit1->setText(Q(row.name));
        // Edit1Change has done this when the text changed; when the field held the same name
        // before, no signal came.
        CheckBox3->setChecked(false);
    } else {
        // A task without a name leaves the name-from-source box as it was.
        const bool fromSource = CheckBox3->isChecked();
        // clear can run Edit1Change, which checks the box, so the saved state is put back after
        // it.
        Edit1->clear();
        CheckBox3->setChecked(fromSource);
    }
    if (row.copyType)
        chooseCopyType(*row.copyType);
    CheckBox5->setChecked(row.removeUnmatched);
    RememberBox->setChecked(row.remember);
    if (row.copyRename)
        CheckBox2->setChecked(*row.copyRename);
    if (row.moveRename)
        CheckBox1->setChecked(*row.moveRename);
    // With the lists emptied first, the row replaces what was shown and needs no check for
    // duplicates.
    ListView2->clear();
    addSource(row.sourcePath, row.sourceAttribute);
    CheckBox6->setChecked(row.volumePrefix);
    ListView1->clear();
    addTarget(row.targetPath);
    // Comes after addTarget, whose offer of a folder beside the target would otherwise reach the
    // panel after the row's own settings.
    Versions->showKeeping(row.versions);
    showMonitor(row.monitor);
}

// The interval lists are set without their reaction: a value on the way may
// add up to zero for a moment.
void TForm3::showMonitor(const MonitorOptions &monitor) {
    // Unchecking this box unchecks CheckBox10 and CheckBox11 through CheckBox9Click. It cannot be
    // off while one of them is on, so this one call resets the three boxes whatever their state.
    CheckBox9->setChecked(false);
    if (monitor.intervalSeconds > 0) {
        const QSignalBlocker hours(ComboBox1), minutes(ComboBox2), seconds(ComboBox3);
        const int s = monitor.intervalSeconds;
        // For example, 5430 seconds are 1 hour (5430 / 3600), 30 minutes (1830 / 60) and 30
        // seconds (5430 % 60). findText matches whole entries, so "1" does not find "10".
        for (auto [list, value] :
             {std::pair{ComboBox1, s / 3600}, std::pair{ComboBox2, s % 3600 / 60},
              std::pair{ComboBox3, s % 60}})
            if (const int index = list->findText(QString::number(value)); index >= 0)
                list->setCurrentIndex(index);
        // Checks CheckBox9 too, through CheckBox10Click.
        CheckBox10->setChecked(true);
    }
    const std::pair<QCheckBox *, QTimeEdit *> pickers[] = {{CheckBox12, DateTimePicker1},
                                                           {CheckBox13, DateTimePicker2}};
    // There are two pickers, so at most two times are shown. A box without a time is unchecked and
    // its picker keeps the time it had. 570 minutes after midnight show as 9:30.
    for (std::size_t i = 0; i < 2; ++i) {
        const bool set = i < monitor.timesOfDay.size();
        if (set)
            pickers[i].second->setTime(
                QTime(monitor.timesOfDay[i] / 60, monitor.timesOfDay[i] % 60));
        pickers[i].first->setChecked(set);
    }
    // Without times the box is off already and no signal fires, so a CheckBox9 that the interval
    // has checked stays on.
    CheckBox11->setChecked(!monitor.timesOfDay.empty());
    // A task that runs on change alone has had nothing above to check this box.
    if (monitor.onChange)
        CheckBox9->setChecked(true);
}

// The reverse of showMonitor. With CheckBox10 off the interval lists are not read, and with
// CheckBox11 off the pickers are not. A picker at 16:00 gives 960 minutes.
MonitorOptions TForm3::monitorChoice() const {
    MonitorOptions monitor;
    if (CheckBox10->isChecked())
        monitor.intervalSeconds = ComboBox1->currentText().toInt() * 3600 +
                                  ComboBox2->currentText().toInt() * 60 +
                                  ComboBox3->currentText().toInt();
    if (CheckBox11->isChecked()) {
        for (auto [box, picker] :
             {std::pair{CheckBox12, DateTimePicker1}, std::pair{CheckBox13, DateTimePicker2}})
            if (box->isChecked()) {
                const QTime time = picker->time();
                monitor.timesOfDay.push_back(time.hour() * 60 + time.minute());
            }
    }
    // The group checks "Monitor in realtime" whenever an interval or a time
    // is checked: it asks for runs on change only when it stands alone, or a
    // nightly task would also run after every change.
    monitor.onChange =
        CheckBox9->isChecked() && monitor.intervalSeconds == 0 && monitor.timesOfDay.empty();
    return monitor;
}

// Copies what the widgets hold and checks nothing. The copy codes are those that the last Next
// computed, so the result is complete once the second page has been reached. Sources and targets
// come in the sorted order of the lists.
WizardChoice TForm3::choice() const {
    WizardChoice c;
    c.pendingCopyCodes = PendingCopyCodes;
    c.name = Edit1->text().toStdString();
    c.nameFromSource = CheckBox3->isChecked();
    c.volumePrefix = CheckBox6->isChecked();
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView2->topLevelItem(i);
        c.sources.push_back({PathOf(item), AttributeOf(item)});
    }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        c.targets.push_back(PathOf(ListView1->topLevelItem(i)));
    c.monitor = monitorChoice();
    c.versions = Versions->keeping();
    return c;
}

// ---- the copy type ------------------------------------------------------------

QRadioButton *TForm3::copyTypeButton(CopyType type) const {
    // Without a default branch, a compiler that warns about unhandled enumerators points here when
    // a copy type is added. Synchronize, and a value outside the enum, give RadioButton1.
    switch (type) {
    case CopyType::Mutual:
        return RadioButton3;
    case CopyType::Copy:
        return RadioButton2;
    case CopyType::Move:
        return RadioButton4;
    case CopyType::Synchronize:
        break;
    }
    return RadioButton1;
}

CopyChoice TForm3::copyChoice() const {
    CopyChoice c;
    // Asking copyTypeButton keeps the pairing of types and buttons in one place. The four buttons
    // share a parent and so exclude each other, which leaves one match.
    for (CopyType type : {CopyType::Synchronize, CopyType::Mutual, CopyType::Copy, CopyType::Move})
        if (copyTypeButton(type)->isChecked())
            c.type = type;
    // The option boxes of the types not chosen are read as well, although they are hidden.
    c.removeUnmatched = CheckBox5->isChecked();
    c.remember = RememberBox->isChecked();
    c.copyRename = CheckBox2->isChecked();
    c.moveRename = CheckBox1->isChecked();
    return c;
}

void TForm3::chooseCopyType(CopyType type) {
    // Checking the button unchecks the others and runs showCopyType. If it is checked already no
    // signal fires, and the page is right as it stands.
    copyTypeButton(type)->setChecked(true);
}

// The chosen copy type shows its own option box, and its caption is bold.
void TForm3::showCopyType(QRadioButton *chosen, QCheckBox *optionBox) {
    for (QRadioButton *button : {RadioButton1, RadioButton3, RadioButton2, RadioButton4}) {
        QFont font = button->font();
        // Also takes the bold off the button chosen before.
        font.setBold(button == chosen);
        button->setFont(font);
    }
    for (QCheckBox *box : {CheckBox5, RememberBox, CheckBox2, CheckBox1})
        box->setVisible(box == optionBox);
}

// ---- pages ---------------------------------------------------------------------

void TForm3::Button1Click() {
    // One button serves both pages. As Next it fixes the copy codes, which choice and
    // refusedVersionsFolder read later, and tells the versions panel whether the task is mutual.
    // As Done it closes the dialog once there is a source, a target and no refused versions
    // folder.
    if (Pages->currentWidget() == Panel3) {
        PendingCopyCodes = PendingCopyCodesFor(copyChoice());
        Versions->setMutual(copyChoice().type == CopyType::Mutual);
        Pages->setCurrentWidget(Panel1);
        Button1->setText("Done");
        Button9->setEnabled(false);
        Button3->show();
        Edit1->setFocus();
        return;
    }
    if (!CheckBox3->isChecked() && Edit1->text().isEmpty())
        prompter_.warning("The task name is empty.", "Warning");
    if (ListView2->topLevelItemCount() == 0) {
        prompter_.warning("The source folder or file is empty.", "Warning");
        return;
    }
    if (ListView1->topLevelItemCount() == 0) {
        prompter_.warning("The target folder is empty.", "Warning");
        return;
    }
    // Comes last because it goes through pairs of a source and a target, and would find none to
    // check while either list is empty.
    if (refusedVersionsFolder())
        return;
    accept();
}

void TForm3::Button3Click() {
    Pages->setCurrentWidget(Panel3);
    Button1->setText("Next");
    // The copy type may change now, so the old codes are dropped and Next computes them anew. The
    // name and the rows of the second page stay.
    PendingCopyCodes.clear();
    Button3->hide();
    copyTypeButton(copyChoice().type)->setFocus();
}

// ---- sources and targets ---------------------------------------------------------

// A path that a task list could not hold is refused with a warning.
bool TForm3::refusedPath(const std::string &path) {
    // The warning doubles as the answer: an empty one means that the path can be stored. The user
    // is told here, so callers just drop the path.
    const std::string warning = UnstorablePathWarning(path);
    if (warning.empty())
        return false;
    prompter_.warning(warning, "Warning");
    return true;
}

// Does not look for duplicates or unstorable paths; callers that take a path from the user do that
// first. Both cells are stored before the insert, since InsertSorted reads the path and the column
// width follows the attribute.
void TForm3::addSource(const std::string &path, const std::string &attribute) {
    auto *item = new QTreeWidgetItem;
    Store(item, 0, path);
    Store(item, 1, attribute);
    item->setIcon(0, PathIcon(path, HasOption(attribute, code::FD)));
    InsertSorted(ListView2, item);
    FitAttributeColumn(ListView2);
    offerVolumeName();
}

// A target is taken to be a folder, so its icon needs no attribute. The two offers come after the
// insert because they look at the rows.
void TForm3::addTarget(const std::string &path) {
    auto *item = new QTreeWidgetItem;
    Store(item, 0, path);
    item->setIcon(0, PathIcon(path, true));
    InsertSorted(ListView1, item);
    offerVersionsFolder();
    offerVolumeName();
}

// With one target, the versions folder offered is the one beside it.
void TForm3::offerVersionsFolder() {
    // With no target, or with several, there is no single folder to stand beside, and the offer is
    // an empty path.
    Versions->offerBeside(ListView1->topLevelItemCount() == 1 ? PathOf(ListView1->topLevelItem(0))
                                                              : "");
}

// Each row's versions folders must lie outside its source and target.
bool TForm3::refusedVersionsFolder() {
    // Tests each source with each target. Two sources and three targets of a mutual task make 6
    // pairs and 12 folders; the first refusal ends the search, so the user sees one warning.
    const WizardChoice chosen = choice();
    if (!chosen.versions)
        return false;
    const VersionKeeping &keeping = *chosen.versions;
    const bool mutual = HasOption(chosen.pendingCopyCodes, code::Mut);
    for (const WizardSource &source : chosen.sources)
        for (const std::string &target : chosen.targets) {
            // An empty setting stands for the folder beside the target, which differs from target
            // to target and so is worked out inside the loop.
            std::vector<std::string> folders{keeping.folder.empty() ? VersionsFolderBeside(target)
                                                                    : keeping.folder};
            // A mutual task has a second versions folder, on the source side, with the same rule
            // for an empty setting.
            if (mutual)
                folders.push_back(keeping.sourceFolder.empty() ? VersionsFolderBeside(source.path)
                                                               : keeping.sourceFolder);
            for (const std::string &folder : folders) {
                // A folder made by VersionsFolderBeside has not passed this check before, so it is
                // tested like a chosen one.
                if (refusedPath(folder))
                    return true;
                if (const std::string refusal = VersionsFolderRefusal(folder, source.path, target);
                    !refusal.empty()) {
                    prompter_.warning(refusal, "Warning");
                    return true;
                }
            }
        }
    return false;
}

// The first path added names the task. setText runs Edit1Change, which unchecks CheckBox3, so a
// second path changes nothing. A name that the user typed is kept as well.
void TForm3::nameFromAddedPath(const std::string &name) {
    if (CheckBox3->isChecked() && Edit1->text().isEmpty())
        Edit1->setText(Q(name));
}

// Goes by row from the top, so the answer does not depend on the order in which the rows were
// selected.
QTreeWidgetItem *TForm3::firstSelectedSource() const {
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        if (ListView2->topLevelItem(i)->isSelected())
            return ListView2->topLevelItem(i);
    return nullptr;
}

void TForm3::Button6Click() {
    const std::string path = chooser_.chooseFolder("Select a SOURCE folder:");
    // An empty path means that no folder was chosen, and the click ends quietly.
    if (path.empty() || refusedPath(path) || Contains(ListView2, path))
        return;
    // The attribute marks the row as a folder; its icon and the Options button go by it.
    addSource(path, code::FD);
    nameFromAddedPath(LastPathComponent(path));
}

// A refused or repeated file is passed over and the others are still added. Of several files, the
// first one added can name the task.
void TForm3::Button4Click() {
    for (const std::string &file : chooser_.openFiles("Open", "All Files (*)")) {
        if (refusedPath(file) || Contains(ListView2, file))
            continue;
        addSource(file, code::FL);
        nameFromAddedPath(LastPathComponent(file));
    }
}

// Works like Button6Click, but a target has no attribute and does not name the task.
void TForm3::Button8Click() {
    const std::string path = chooser_.chooseFolder("Select a TARGET folder:");
    if (path.empty() || refusedPath(path) || Contains(ListView1, path))
        return;
    addTarget(path);
}

void TForm3::Button9Click() {
    QTreeWidgetItem *row = firstSelectedSource();
    // Without a selected row, without an options window, or on a row that is not a folder, the
    // click does nothing.
    if (!row || !options_ || !HasOption(AttributeOf(row), code::FD))
        return;
    options_->loadSource(PathOf(row), AttributeOf(row));
    if (options_->exec() != QDialog::Accepted)
        return;
    // The path is unchanged, so the row keeps its sorted place; just the column width has to
    // follow the new attribute.
    Store(row, 1, options_->newAttribute());
    FitAttributeColumn(ListView2);
}

void TForm3::Button7Click() {
    RemoveSelected(ListView2);
    Button7->setEnabled(false);
    // The last local path may have gone with these rows.
    offerVolumeName();
}

void TForm3::Button5Click() {
    RemoveSelected(ListView1);
    Button5->setEnabled(false);
    // Removing one of two targets leaves a single one, beside which a versions folder can be
    // offered again.
    offerVersionsFolder();
    offerVolumeName();
}

// ---- remote folders ----------------------------------------------------------------

bool TForm3::askRemoteFolder(const char *title, const std::string &shown) {
    RemoteFolder->setWindowTitle(title);
    // An empty shown leaves the dialog's fields alone, so a new row starts from whatever the
    // dialog holds.
    if (!shown.empty())
        RemoteFolder->setAddress(shown);
    return RemoteFolder->exec() == QDialog::Accepted;
}

// The common way in for the buttons and the clipboard. A remote source is stored as a folder and
// takes its name from TaskNameFromPath, where a local one uses LastPathComponent.
void TForm3::addRemote(QTreeWidget *list, const std::string &address) {
    if (refusedPath(address) || Contains(list, address))
        return;
    if (list == ListView2) {
        addSource(address, code::FD);
        nameFromAddedPath(TaskNameFromPath(address));
    } else {
        addTarget(address);
    }
}

void TForm3::RemoteSourceButtonClick() {
    if (askRemoteFolder("Remote source folder", ""))
        addRemote(ListView2, RemoteFolder->address());
}

void TForm3::RemoteTargetButtonClick() {
    if (askRemoteFolder("Remote target folder", ""))
        addRemote(ListView1, RemoteFolder->address());
}

// A remote row opens in the dialog it came from; OK puts the changed
// address in its place, with the row's filters.
void TForm3::editRemoteRow(QTreeWidget *list, QTreeWidgetItem *row) {
    // A double click on a local row ends here without effect.
    const std::string old = PathOf(row);
    if (!IsSftpAddress(old))
        return;
    const bool source = list == ListView2;
    if (!askRemoteFolder(source ? "Remote source folder" : "Remote target folder", old))
        return;
    const std::string address = RemoteFolder->address();
    // These checks come before the old row is deleted, so a refused or repeated address leaves the
    // list as it was.
    if (address == old || refusedPath(address) || Contains(list, address))
        return;
    // Read before the delete, which frees the row. The row is made anew and not changed in place
    // because the new address may sort elsewhere.
    const std::string attribute = source ? AttributeOf(row) : "";
    delete row;
    if (source)
        addSource(address, attribute);
    else
        addTarget(address);
}

// An address pasted into a list is added as the dialog would add it; other
// text is no path of this list's.
void TForm3::pasteAddress(QTreeWidget *list) {
    const std::string text = QGuiApplication::clipboard()->text().trimmed().toStdString();
    if (!IsSftpAddress(text))
        return;
    SftpAddress address;
    std::string why;
    // Text that looks like an SFTP address but cannot be read gets a warning with the reason,
    // while other text has been passed over in silence above.
    if (!ParseSftpAddress(text, address, &why)) {
        prompter_.warning("The remote folder's address is not valid: " + why, "Warning");
        return;
    }
    // The address is written out anew, so the list holds the form that FormatSftpAddress gives,
    // and Contains compares like with like.
    addRemote(list, FormatSftpAddress(address));
}

// A server's folder has no disk of this machine to name: the volume name is
// offered while a local path is among the rows.
void TForm3::offerVolumeName() {
    // Two flags are needed to tell an empty list from one with server rows alone: the first
    // enables the box, the second disables it. A server source with a local target enables it. The
    // check mark itself is not touched.
    bool any = false, local = false;
    for (const QTreeWidget *list : {ListView2, ListView1})
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            any = true;
            local = local || !IsSftpAddress(PathOf(list->topLevelItem(i)));
        }
    CheckBox6->setEnabled(!any || local);
}

// "Options" opens the first selected row, so it is offered only when that row
// is a folder.
void TForm3::ListView2SelectItem() {
    const QTreeWidgetItem *first = firstSelectedSource();
    Button7->setEnabled(first != nullptr);
    Button9->setEnabled(first && HasOption(AttributeOf(first), code::FD));
}

void TForm3::ListView1SelectItem() {
    Button5->setEnabled(!ListView1->selectedItems().isEmpty());
}

void TForm3::Edit1Change() {
    // The box follows the name: typing one unchecks it, emptying the field checks it again.
    CheckBox3->setChecked(Edit1->text().isEmpty());
}

// ---- the realtime group ---------------------------------------------------------

void TForm3::CheckBox9Click() {
    // Turning this off also ends the interval and the times. Those calls come back through
    // CheckBox11Click, which finds CheckBox10 off and unchecks this box; it is off already, so no
    // signal follows and the chain ends.
    if (!CheckBox9->isChecked()) {
        CheckBox10->setChecked(false);
        CheckBox11->setChecked(false);
    }
}

void TForm3::CheckBox10Click() {
    // Keeps CheckBox9 on while the interval or the times are on. With both on, unchecking the
    // interval leaves it checked; unchecking the times after that clears it.
    if (CheckBox10->isChecked())
        CheckBox9->setChecked(true);
    else if (!CheckBox11->isChecked())
        CheckBox9->setChecked(false);
}

void TForm3::CheckBox11Click() {
    // Mirrors CheckBox10Click, so a change to the rule has to be made in both.
    if (CheckBox11->isChecked())
        CheckBox9->setChecked(true);
    else if (!CheckBox10->isChecked())
        CheckBox9->setChecked(false);
}

void TForm3::CheckBox12Click() {
    // The picker keeps its time while disabled, but monitorChoice leaves that time out.
    DateTimePicker1->setEnabled(CheckBox12->isChecked());
}

void TForm3::CheckBox13Click() {
    DateTimePicker2->setEnabled(CheckBox13->isChecked());
}

void TForm3::ComboBox3Change() {
    // Without a visible parent window there is no message, and CheckBox10 is left alone.
    if (!parentWidget() || !parentWidget()->isVisible())
        return;
    // The sum decides: 0 hr, 10 Min and 0 Sec pass, and setting the minutes to 0 as well brings
    // the message.
    const int seconds = ComboBox1->currentText().toInt() * 3600 +
                        ComboBox2->currentText().toInt() * 60 + ComboBox3->currentText().toInt();
    if (seconds != 0)
        return;
    prompter_.information("Total interval time is zero!\nIt will not change by interval.",
                          "Information");
    // Clears CheckBox9 too, through CheckBox10Click, unless CheckBox11 is checked.
    CheckBox10->setChecked(false);
}

} // namespace tf
