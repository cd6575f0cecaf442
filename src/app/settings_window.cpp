/*
 * Builds the settings dialog and moves the general options between its controls and the settings
 * file. The controls are the working copy: the accessors read them directly, ApplySettings fills
 * them from the stored values and Button1Click writes them back. The window is reused, so
 * SettingsSaved, cleared at each showing, tells FormClose whether to keep the controls or to
 * reload them. The settingsStored signal comes last, when the values are stored and the dialog is
 * closed. The two log buttons act on the log file at once, without waiting for "Ok".
 */
#include "app/settings_window.h"

#include "app/days_spin_box.h"
#include "app/integer_text.h"
#include "widgets/named_control.h"
#include "app/settings_file.h"
#include "app/stored_options.h"
#include "app/task_list_dialogs.h"
#include "platform/desktop_services.h"
#include "platform/directory.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tf {
namespace {

// Leading and trailing blanks and control characters go.
QString TrimmedPath(const QString &text) {
    // The range first..last shrinks from both ends; blanks inside the path stay. Text of nothing
    // but blanks ends with first == last and gives "", which Button1Click replaces by the default
    // list.
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

const char *Flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

TForm5::TForm5(SettingsFile &settings, TaskListDialogs &dialogs, Prompter &prompter,
               QWidget *parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs), prompter_(prompter) {
    setObjectName("TForm5");
    setWindowTitle("Settings");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // The controls start without a parent. They get one when their layouts are installed on a
    // widget further down, and are deleted with the dialog from then on.
    CheckBox4 = Named(new QCheckBox("Display information panel"), "CheckBox4");
    CheckBox2 = Named(new QCheckBox("Delete to Recycle Bin when delete file"), "CheckBox2");
    CheckBox3 = Named(new QCheckBox("Save task list automatically when exit program"), "CheckBox3");
    CheckBox5 =
        Named(new QCheckBox("Show result information window after finish all tasks"), "CheckBox5");
    // The values set here and below are the designed defaults; ApplySettings takes them as its
    // starting point.
    for (QCheckBox *box : {CheckBox4, CheckBox2, CheckBox3, CheckBox5})
        box->setChecked(true);

    Label1 = Named(new QLabel("Default task list: "), "Label1");
    Edit1 = Named(new QLineEdit, "Edit1");
    Edit1->setMinimumWidth(260);
    Label1->setBuddy(Edit1);
    Button3 = Named(new QPushButton("File"), "Button3");

    GroupBox1 = Named(new QGroupBox("Log"), "GroupBox1");
    CheckBox1 = Named(new QCheckBox("Save Log of days:"), "CheckBox1");
    CheckBox1->setChecked(true);
    UpDown3 = Named(new DaysSpinBox, "UpDown3");
    // The same limits as in Edit8Change, which checks the typed text itself; change both together.
    UpDown3->setRange(0, 100);
    UpDown3->setSingleStep(1);
    UpDown3->setValue(30);
    Edit8 = Named(UpDown3->edit(), "Edit8");
    // Read after setValue, so that Edit8Change has a valid text to go back to before it has stored
    // one of its own.
    daysBeforeEdit_ = Edit8->text();
    RadioButton1 = Named(new QRadioButton("Save summary info"), "RadioButton1");
    RadioButton3 = Named(new QRadioButton("Only save errors"), "RadioButton3");
    // Both radio buttons end up in GroupBox1, where Qt lets only one be checked. Checking one is
    // therefore enough, and RadioButton3 alone tells the choice.
    RadioButton1->setChecked(true);
    SpeedButton5 = Named(new QToolButton, "SpeedButton5");
    SpeedButton5->setToolTip("Open the log");
    // The style's own icon is the fallback for desktops whose icon theme lacks this name.
    SpeedButton5->setIcon(
        QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DialogOpenButton)));
    SpeedButton4 = Named(new QToolButton, "SpeedButton4");
    SpeedButton4->setToolTip("Delete the log");
    SpeedButton4->setIcon(
        QIcon::fromTheme("edit-delete", style()->standardIcon(QStyle::SP_TrashIcon)));
    for (QToolButton *button : {SpeedButton5, SpeedButton4})
        button->setAutoRaise(true);

    RemovalShareLabel = Named(new QLabel("Ask before removing more than"), "RemovalShareLabel");
    RemovalShareBox = Named(new QSpinBox, "RemovalShareBox");
    RemovalShareBox->setRange(0, 100);
    RemovalShareBox->setSuffix(" %");
    RemovalShareBox->setValue(kDefaultRemovalShare);
    RemovalShareBox->setToolTip("0: never ask");
    RemovalShareLabel->setBuddy(RemovalShareBox);
    RemovalShareRest = Named(new QLabel("of a target's files"), "RemovalShareRest");

    FatHourShiftBox =
        Named(new QCheckBox("On FAT disks, times exactly one or two hours apart are the same time"),
              "FatHourShiftBox");
    FatHourShiftBox->setToolTip("FAT keeps local time: after a change to or from summer time, "
                                "or on a computer in another time zone, every time on it reads "
                                "an hour or two off, and each file would be copied again.");
    FatHourShiftBox->setChecked(true);

    Button1 = Named(new QPushButton("Ok"), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton("Cancel"), "Button2");

    auto *logDays = new QHBoxLayout;
    logDays->addWidget(CheckBox1);
    logDays->addWidget(UpDown3);
    logDays->addStretch();
    logDays->addWidget(SpeedButton5);
    logDays->addWidget(SpeedButton4);
    auto *logType = new QHBoxLayout;
    logType->addWidget(RadioButton1);
    logType->addWidget(RadioButton3);
    logType->addStretch();
    auto *log = new QVBoxLayout(GroupBox1);
    log->addLayout(logDays);
    log->addLayout(logType);

    auto *defaultList = new QHBoxLayout;
    defaultList->addWidget(Label1);
    defaultList->addWidget(Edit1, 1);
    defaultList->addWidget(Button3);

    auto *removalShare = new QHBoxLayout;
    removalShare->addWidget(RemovalShareLabel);
    removalShare->addWidget(RemovalShareBox);
    removalShare->addWidget(RemovalShareRest);
    removalShare->addStretch();

    auto *general = new QWidget;
    auto *page = new QVBoxLayout(general);
    for (QCheckBox *box : {CheckBox4, CheckBox2, CheckBox3, CheckBox5})
        page->addWidget(box);
    page->addLayout(removalShare);
    page->addWidget(FatHourShiftBox);
    page->addLayout(buildMonitoringRows());
    page->addLayout(defaultList);
    page->addWidget(GroupBox1);
    page->addStretch();
    auto *pages = new QTabWidget;
    pages->addTab(general, "General");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *window = new QVBoxLayout(this);
    window->addWidget(pages);
    window->addLayout(buttons);
    // The user can not resize the window; it follows the size its contents ask for.
    window->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm5::Button3Click);
    connect(Edit8, &QLineEdit::textChanged, this, &TForm5::Edit8Change);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm5::SpeedButton5Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm5::SpeedButton4Click);
    // finished is emitted for accept and reject alike, so FormClose runs after both and needs
    // SettingsSaved to tell them apart.
    connect(this, &QDialog::finished, this, &TForm5::FormClose);
}

void TForm5::ApplySettings() {
    // Filled from the controls first, because all of it is written back to them below: a field
    // that ApplyStoredSettings leaves alone keeps its present value.
    GeneralOptions options;
    options.log = saveLog();
    options.days = logDays();
    options.onlyErrors = onlySaveErrors();
    options.infoPanel = showInfoPanel();
    options.toTrash = deleteToTrash();
    options.saveList = saveListOnExit();
    options.showResult = showResults();
    options.listBox = defaultList();
    options.removalShare = removalShareToAsk();
    options.fatHourShift = fatHourShiftIsSameTime();
    ApplyStoredSettings(settings_, options);

    Edit1->setText(QString::fromUtf8(options.listBox));
    CheckBox1->setChecked(options.log);
    UpDown3->setValue(options.days);
    (options.onlyErrors ? RadioButton3 : RadioButton1)->setChecked(true);
    CheckBox4->setChecked(options.infoPanel);
    CheckBox2->setChecked(options.toTrash);
    CheckBox3->setChecked(options.saveList);
    CheckBox5->setChecked(options.showResult);
    RemovalShareBox->setValue(options.removalShare);
    FatHourShiftBox->setChecked(options.fatHourShift);
    applyMonitoringSettings();
}

// While the window is open, this and the accessors below give the edits as they stand, stored or
// not.
bool TForm5::saveLog() const {
    return CheckBox1->isChecked();
}
int TForm5::logDays() const {
    return UpDown3->value();
}
bool TForm5::onlySaveErrors() const {
    return RadioButton3->isChecked();
}
bool TForm5::showInfoPanel() const {
    return CheckBox4->isChecked();
}
bool TForm5::deleteToTrash() const {
    return CheckBox2->isChecked();
}
bool TForm5::saveListOnExit() const {
    return CheckBox3->isChecked();
}
bool TForm5::showResults() const {
    return CheckBox5->isChecked();
}
std::string TForm5::defaultList() const {
    return Edit1->text().toStdString();
}
int TForm5::removalShareToAsk() const {
    return RemovalShareBox->value();
}
bool TForm5::fatHourShiftIsSameTime() const {
    return FatHourShiftBox->isChecked();
}

void TForm5::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm5::FormShow() {
    // Without this reset, a "Cancel" after an earlier "Ok" would find the flag still set, and the
    // dropped edits would stay in the controls and be taken as settings.
    SettingsSaved = false;
}

void TForm5::FormClose() {
    // Closed without "Ok": the edits are dropped.
    if (!SettingsSaved)
        ApplySettings();
}

void TForm5::Button1Click() {
    // Put back into the field, so that the window shows the same path that is stored.
    Edit1->setText(TrimmedPath(Edit1->text()));
    const std::string list = defaultList();
    // One call for all values, so that the file is rewritten once. "logtype" is the reverse of its
    // accessor: "1" for summary info, "0" for only errors. An empty list path is stored as the
    // default path, never as a blank line.
    settings_.WriteSettings({
        {"Defaultlist", list.empty() ? settings_.defaultTaskListPath() : list},
        {"log", Flag(saveLog())},
        {"logdays", std::to_string(logDays())},
        {"logtype", Flag(!onlySaveErrors())},
        {"infopanel", Flag(showInfoPanel())},
        {"deletetobin", Flag(deleteToTrash())},
        {"savelist", Flag(saveListOnExit())},
        {"showresult", Flag(showResults())},
        {kRemovalShareKey, std::to_string(removalShareToAsk())},
        {kFatHourShiftKey, Flag(fatHourShiftIsSameTime())},
    });
    // A refusal leaves the window open and SettingsSaved false, so that the user can go on
    // editing.
    if (!storeMonitoringSettings())
        return;
    // Must come before accept(), which emits finished and so runs FormClose before it returns.
    SettingsSaved = true;
    accept();
    // The dialog is gone before the main window lays out its panels again.
    QApplication::processEvents();
    emit settingsStored();
}

void TForm5::Button2Click() {
    // Escape and the title bar's close button also end in reject(), so FormClose restores the
    // controls for them as well.
    reject();
}

void TForm5::Button3Click() {
    dialogs_.openFolder = settings_.DataFolder();
    const std::string chosen = dialogs_.OpenDialog1();
    // An empty answer means nothing was chosen, and the field keeps its text. A chosen path is
    // stored only with "Ok".
    if (!chosen.empty())
        Edit1->setText(QString::fromUtf8(chosen));
}

void TForm5::Edit8Change() {
    // Runs at each change of the text, also at those made by the setText calls below. Such a call
    // enters this method again with a valid number, which passes the checks and is remembered at
    // the end.
    const std::optional<int> value = ParseInteger(Edit8->text().toStdString());
    if (!value) {
        prompter_.warning("Please input a number!", "Error");
        // Back to the text before the wrong keystroke; setting it also
        // clears the undo history, so undo cannot bring the wrong text back.
        Edit8->setText(daysBeforeEdit_);
        Edit8->setFocus();
        return;
    }
    if (*value > 100) {
        // Corrected before the box appears, so that the field already holds a valid value while
        // the warning is open: typing 300 shows 100 behind it.
        Edit8->setText("100");
        prompter_.warning("The maximum is 100!", "Error");
        return;
    }
    // Raised to 0 without a box, unlike the upper limit.
    if (*value < 0) {
        Edit8->setText("0");
        return;
    }
    // Reached only by numbers from 0 to 100, so the remembered text can always be put back.
    daysBeforeEdit_ = Edit8->text();
}

std::string TForm5::logPath() const {
    return settings_.logPath();
}

void TForm5::SpeedButton5Click() {
    // Looked for first, so that a log not yet written is told as such and not as a failure to open
    // it.
    if (!FileExists(logPath()))
        prompter_.information("No log file found.", "Information");
    else if (!OpenWithAssociatedProgram(logPath()))
        TellCanNotOpen(prompter_, logPath());
}

void TForm5::SpeedButton4Click() {
    if (!prompter_.question("Do you want to delete the log?", "Delete Confirmation"))
        return;
    // Checked after the answer, since the file may have gone while the question was open.
    if (!FileExists(logPath()))
        prompter_.information("No log file found.", "Information");
    else if (RemoveFile(logPath()))
        prompter_.information("Log file was deleted.", "Information");
}

} // namespace tf
