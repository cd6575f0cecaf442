/*
 * Builds the group box in which a task's versions folder, its naming and its limits are chosen,
 * and converts between those controls and an optional VersionKeeping. showKeeping fills the
 * controls from a task, and keeping reads them back; on both ways nullopt is the first entry of
 * VersionsWhere. Which controls are enabled and which are visible is derived in followChoice, from
 * that combo box and mutual_, so whatever changes either has to run it.
 */
#include "dialogs/versions_panel.h"

#include "platform/file_chooser.h"
#include "widgets/named_control.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tf {
namespace {

// The range starts at 0, and Qt shows the special text in place of the minimum, so noneText is
// what a 0 reads as. With nullptr a 0 stays a plain number.
QSpinBox *CountBox(const char *name, int maximum, int value, const char *noneText) {
    auto *box = Named(new QSpinBox, name);
    box->setRange(0, maximum);
    box->setValue(value);
    if (noneText)
        box->setSpecialValueText(noneText);
    return box;
}

} // namespace

VersionsPanel::VersionsPanel(FileChooser &chooser, QWidget *parent)
    : QGroupBox("Replaced and removed files", parent) {
    setObjectName("VersionsPanel");
    VersionsWhere = Named(new QComboBox, "VersionsWhere");
    VersionsWhere->addItems({"as the Settings say", "into a versions folder"});
    VersionsFolder = Named(new QLineEdit, "VersionsFolder");
    VersionsBrowse = Named(new QPushButton("Choose..."), "VersionsBrowse");
    SourceVersionsLabel = new QLabel("Source's versions folder: ");
    SourceVersionsFolder = Named(new QLineEdit, "SourceVersionsFolder");
    SourceVersionsFolder->setPlaceholderText("beside the source");
    SourceVersionsBrowse = Named(new QPushButton("Choose..."), "SourceVersionsBrowse");
    VersionsNaming = Named(new QComboBox, "VersionsNaming");
    VersionsNaming->addItems({"a folder per run", "a time stamp per file"});
    VersionsDays = CountBox("VersionsDays", 36500, 30, "for ever");
    VersionsDays->setSuffix(" days");
    VersionsAtLeast = CountBox("VersionsAtLeast", 9999, 1, nullptr);
    VersionsAtMost = CountBox("VersionsAtMost", 9999, 0, "no limit");

    // The controls were made without a parent; adding them to the panel's own layout makes the
    // panel their parent, which then deletes them.
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Old versions go: "), 0, 0);
    grid->addWidget(VersionsWhere, 0, 1, 1, 2);
    auto *folderLabel = new QLabel("Versions folder: ");
    folderLabel->setBuddy(VersionsFolder);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(VersionsFolder, 1, 1);
    grid->addWidget(VersionsBrowse, 1, 2);
    SourceVersionsLabel->setBuddy(SourceVersionsFolder);
    grid->addWidget(SourceVersionsLabel, 2, 0);
    grid->addWidget(SourceVersionsFolder, 2, 1);
    grid->addWidget(SourceVersionsBrowse, 2, 2);
    auto *namingLabel = new QLabel("Named: ");
    namingLabel->setBuddy(VersionsNaming);
    grid->addWidget(namingLabel, 3, 0);
    grid->addWidget(VersionsNaming, 3, 1, 1, 2);
    auto *limits = new QHBoxLayout;
    for (auto [text, box] : {std::pair{"Kept: ", VersionsDays},
                             {"  always keep the newest: ", VersionsAtLeast},
                             {"  at most: ", VersionsAtMost}}) {
        auto *label = new QLabel(text);
        label->setBuddy(box);
        limits->addWidget(label);
        limits->addWidget(box);
    }
    limits->addStretch();
    grid->addLayout(limits, 4, 0, 1, 3);

    // Connected after every control exists: followChoice uses them, and addItems above already
    // moves the index from -1 to 0.
    connect(VersionsWhere, &QComboBox::currentIndexChanged, this, &VersionsPanel::followChoice);
    for (auto [edit, button, title] :
         {std::tuple{VersionsFolder, VersionsBrowse, "Select a VERSIONS folder:"},
          {SourceVersionsFolder, SourceVersionsBrowse, "Select a VERSIONS folder of the source:"}})
        connect(button, &QPushButton::clicked, this, [&chooser, edit, title] {
            // The chooser is held by reference until the panel goes, so it must outlive it. An
            // empty answer leaves the text as it was.
            const std::string path = chooser.chooseFolder(title);
            if (!path.empty())
                edit->setText(QString::fromStdString(path));
        });
    followChoice();
}

void VersionsPanel::showKeeping(const std::optional<VersionKeeping> &keeping) {
    const VersionKeeping shown = keeping.value_or(VersionKeeping{});
    VersionsWhere->setCurrentIndex(keeping ? 1 : 0);
    VersionsFolder->setText(QString::fromStdString(shown.folder));
    SourceVersionsFolder->setText(QString::fromStdString(shown.sourceFolder));
    VersionsNaming->setCurrentIndex(shown.naming == VersionNaming::StampPerFile ? 1 : 0);
    // For nullopt the days go back to the constructor's 30, not to the struct's default. A spin
    // box clamps to its range: 40000 days would show, and be read back, as 36500.
    VersionsDays->setValue(keeping ? shown.days : 30);
    VersionsAtLeast->setValue(shown.keepAtLeast);
    VersionsAtMost->setValue(shown.keepAtMost);
    followChoice();
}

std::optional<VersionKeeping> VersionsPanel::keeping() const {
    if (VersionsWhere->currentIndex() != 1)
        return std::nullopt;
    VersionKeeping keeping;
    // Trimmed, so a box holding only blanks counts as empty.
    keeping.folder = VersionsFolder->text().trimmed().toStdString();
    // The hidden source box may still hold text from when the task was mutual; it counts only
    // while mutual_ is set.
    if (mutual_)
        keeping.sourceFolder = SourceVersionsFolder->text().trimmed().toStdString();
    keeping.naming = VersionsNaming->currentIndex() == 1 ? VersionNaming::StampPerFile
                                                         : VersionNaming::FolderPerRun;
    keeping.days = VersionsDays->value();
    keeping.keepAtLeast = VersionsAtLeast->value();
    keeping.keepAtMost = VersionsAtMost->value();
    return keeping;
}

void VersionsPanel::setMutual(bool mutual) {
    mutual_ = mutual;
    followChoice();
}

// Only the placeholder changes. The box stays empty, so keeping() still returns an empty folder
// and WizardRows can work out one for each target.
void VersionsPanel::offerBeside(const std::string &target) {
    VersionsFolder->setPlaceholderText(target.empty()
                                           ? "beside each target"
                                           : QString::fromStdString(VersionsFolderBeside(target)));
}

void VersionsPanel::followChoice() {
    const bool on = VersionsWhere->currentIndex() == 1;
    // Disabled controls keep their values, so switching to the Settings and back loses nothing
    // typed.
    for (QWidget *control : std::initializer_list<QWidget *>{
             VersionsFolder, VersionsBrowse, VersionsNaming, VersionsDays, VersionsAtLeast,
             VersionsAtMost, SourceVersionsFolder, SourceVersionsBrowse})
        control->setEnabled(on);
    for (QWidget *control : std::initializer_list<QWidget *>{
             SourceVersionsLabel, SourceVersionsFolder, SourceVersionsBrowse})
        control->setVisible(mutual_);
}

} // namespace tf
