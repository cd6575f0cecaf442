/*
 * Shows the filters of one folder source as editable fields and turns them back into an attribute
 * string when OK is pressed. The caller runs loadSource first, then the dialog, and reads
 * newAttribute only after acceptance. loadSource keeps the original attribute because the kind
 * marker is not shown in a field and has to be taken from it again on OK. Cancel goes straight to
 * reject and leaves the new attribute empty. showOptions and shownOptions are mirror images, so a
 * new option needs a line in both.
 */
#include "dialogs/folder_options_window.h"

#include "dialogs/folder_options.h"
#include "platform/prompter.h"
#include "widgets/named_control.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tf {
namespace {

// Option text is held as UTF-8 bytes, and S converts back to UTF-8, so names outside ASCII survive
// the trip through an edit box.
QString Q(const std::string &text) {
    return QString::fromUtf8(text);
}

std::string S(const QLineEdit *box) {
    return box->text().toStdString();
}

QLineEdit *FilterBox(const char *name, const char *hint) {
    auto *box = Named(new QLineEdit, name);
    box->setToolTip(QString::fromLatin1(hint));
    return box;
}

} // namespace

// The controls are created without a parent and get one when their layout is attached. The dialog
// then owns them through GroupBox1 or directly, which is why nothing here is deleted by hand.
TForm4::TForm4(Prompter &prompter, QWidget *parent) : QDialog(parent), prompter_(prompter) {
    setObjectName("TForm4");
    setWindowTitle("Source Folder Options ");
    setModal(true);

    const char *nameHint = "Use ';' to seperate each filename";
    const char *typeHint = "Use ';' to seperate each file extension part";
    const char *folderHint = "Use ';' to seperate each name";
    Edit5 = FilterBox("Edit5", nameHint);
    CheckBox2 = Named(new QCheckBox("whole name only"), "CheckBox2");
    Edit7 = FilterBox("Edit7", nameHint);
    CheckBox6 = Named(new QCheckBox("whole name only"), "CheckBox6");
    Edit1 = FilterBox("Edit1", typeHint);
    Edit2 = FilterBox("Edit2", typeHint);
    Label10 = Named(new QLabel("(such as: mp3;wma;doc;txt)"), "Label10");
    Edit4 = FilterBox("Edit4", folderHint);
    CheckBox5 = Named(new QCheckBox("whole name only"), "CheckBox5");
    Edit6 = FilterBox("Edit6", folderHint);
    CheckBox7 = Named(new QCheckBox("whole name only"), "CheckBox7");
    CheckBox1 = Named(new QCheckBox("System"), "CheckBox1");
    CheckBox1->setToolTip("Exclude system file or folder");
    CheckBox3 = Named(new QCheckBox("Hidden"), "CheckBox3");
    CheckBox3->setToolTip("Exclude hidden file or folder");
    CheckBox4 = Named(new QCheckBox("Readonly"), "CheckBox4");
    CheckBox4->setToolTip("Exclude readonly file or folder");
    CheckBox8 = Named(new QCheckBox("Copy symbolic links as links"), "CheckBox8");
    CheckBox8->setToolTip("A link arrives as a link, and a link to a folder is not entered");

    // Rows of label, then "include:" and "exclude:" columns, each box with
    // what belongs under it.
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    // Column 0 holds the row label, 1 and 3 the "include:" and "exclude:" captions, 2 and 4 the
    // edit boxes. Only the edit box columns stretch when the window is widened.
    auto *grid = new QGridLayout(GroupBox1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    int row = 0;
    // Each box and check box is named after its row and column for screen
    // readers; without a name they would all take the group's title, the path.
    auto addFilterRow = [&](const char *label, QLineEdit *include, QWidget *underInclude,
                            QLineEdit *exclude, QWidget *underExclude) {
        // simplified() folds the double blank of the visible caption, so "File name  filter:"
        // gives the accessible name "File name filter: include".
        const QString filter = QString::fromLatin1(label).simplified();
        include->setAccessibleName(filter + " include");
        exclude->setAccessibleName(filter + " exclude");
        // The cast yields null for a label and for nullptr, so Label10 and the empty place under
        // Edit2 are skipped and just the check boxes are renamed. The edit boxes must have their
        // names first, because these names are built from them.
        for (auto [under, box] : {std::pair{underInclude, include}, {underExclude, exclude}})
            if (auto *whole = qobject_cast<QCheckBox *>(under))
                whole->setAccessibleName(box->accessibleName() + ", whole name only");
        grid->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        grid->addWidget(new QLabel("include:"), row, 1);
        grid->addWidget(include, row, 2);
        grid->addWidget(new QLabel("exclude:"), row, 3);
        grid->addWidget(exclude, row, 4);
        // A filter takes two grid rows, the boxes and what sits under them. The second row is
        // counted even when a side is empty, so the three filters start at rows 0, 2 and 4 and the
        // exclusions land in row 6.
        ++row;
        if (underInclude)
            grid->addWidget(underInclude, row, 2);
        if (underExclude)
            grid->addWidget(underExclude, row, 4);
        ++row;
    };
    addFilterRow("File name  filter:", Edit5, CheckBox2, Edit7, CheckBox6);
    addFilterRow("File type  filter:", Edit1, Label10, Edit2, nullptr);
    addFilterRow("Subfolder name filter:", Edit4, CheckBox5, Edit6, CheckBox7);
    auto *exclusions = new QHBoxLayout;
    exclusions->addWidget(CheckBox1);
    exclusions->addWidget(CheckBox3);
    exclusions->addWidget(CheckBox4);
    exclusions->addStretch();
    grid->addWidget(new QLabel("Exclude file or folder:"), row, 0);
    // Spans columns 1 to 4, so the width of the check boxes does not push the edit box columns
    // apart.
    grid->addLayout(exclusions, row, 1, 1, 4);
    ++row;
    grid->addWidget(CheckBox8, row, 1, 1, 4);

    Button1 = Named(new QPushButton("OK"), "Button1");
    // Enter in an edit box therefore acts as OK.
    Button1->setDefault(true);
    Button2 = Named(new QPushButton("Cancel"), "Button2");
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *column = new QVBoxLayout(this);
    column->addWidget(GroupBox1);
    column->addLayout(buttons);

    // Each pair continues from the end of the one before, which makes a single chain through the
    // window: include before exclude, with each check box right after its edit box. It has to come
    // after the layouts are attached, since setTabOrder needs both widgets in the same window. A
    // control added later must be spliced into two pairs.
    for (auto [from, to] : {std::pair<QWidget *, QWidget *>{Edit5, CheckBox2},
                            {CheckBox2, Edit7},
                            {Edit7, CheckBox6},
                            {CheckBox6, Edit1},
                            {Edit1, Edit2},
                            {Edit2, Edit4},
                            {Edit4, CheckBox5},
                            {CheckBox5, Edit6},
                            {Edit6, CheckBox7},
                            {CheckBox7, CheckBox1},
                            {CheckBox1, CheckBox3},
                            {CheckBox3, CheckBox4},
                            {CheckBox4, CheckBox8},
                            {CheckBox8, Button1},
                            {Button1, Button2}})
        setTabOrder(from, to);
}

void TForm4::loadSource(const std::string &path, const std::string &attribute) {
    attribute_ = attribute;
    // Clears the result of the previous source, so after a cancel newAttribute() is empty rather
    // than another row's attribute.
    newAttribute_.clear();
    GroupBox1->setTitle(Q(path));
    showOptions(FolderOptionsFromAttribute(attribute));
    Edit5->setFocus();
}

void TForm4::showOptions(const FolderOptions &o) {
    Edit5->setText(Q(o.nameInclude));
    CheckBox2->setChecked(o.nameIncludeWhole);
    Edit7->setText(Q(o.nameExclude));
    CheckBox6->setChecked(o.nameExcludeWhole);
    Edit1->setText(Q(o.typeInclude));
    Edit2->setText(Q(o.typeExclude));
    Edit4->setText(Q(o.folderInclude));
    CheckBox5->setChecked(o.folderIncludeWhole);
    Edit6->setText(Q(o.folderExclude));
    CheckBox7->setChecked(o.folderExcludeWhole);
    CheckBox1->setChecked(o.excludeSystem);
    CheckBox3->setChecked(o.excludeHidden);
    CheckBox4->setChecked(o.excludeReadOnly);
    CheckBox8->setChecked(o.linksAsLinks);
}

// Returns the text exactly as typed; brackets and untidy separators are still in it until
// Button1Click has dealt with them.
FolderOptions TForm4::shownOptions() const {
    FolderOptions o;
    o.nameInclude = S(Edit5);
    o.nameIncludeWhole = CheckBox2->isChecked();
    o.nameExclude = S(Edit7);
    o.nameExcludeWhole = CheckBox6->isChecked();
    o.typeInclude = S(Edit1);
    o.typeExclude = S(Edit2);
    o.folderInclude = S(Edit4);
    o.folderIncludeWhole = CheckBox5->isChecked();
    o.folderExclude = S(Edit6);
    o.folderExcludeWhole = CheckBox7->isChecked();
    o.excludeSystem = CheckBox1->isChecked();
    o.excludeHidden = CheckBox3->isChecked();
    o.excludeReadOnly = CheckBox4->isChecked();
    o.linksAsLinks = CheckBox8->isChecked();
    return o;
}

void TForm4::Button1Click() {
    FolderOptions o = shownOptions();
    // Checked on the raw text and before anything is changed, so after the warning the window
    // stays open with the user's input as it was typed.
    if (FolderOptionsHaveBracket(o)) {
        prompter_.warning("Filter lists can not contain [ or ].", "Warning");
        return;
    }
    NormalizeFolderOptions(o);
    // Puts the tidied lists back into the boxes, so the fields agree with the attribute built from
    // the same options.
    showOptions(o);
    // Must be set before accept(), because the caller reads it as soon as exec() returns.
    newAttribute_ = SourceAttributeFor(attribute_, o);
    accept();
}

} // namespace tf
