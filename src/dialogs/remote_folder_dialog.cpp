/*
 * Lets the user name a server folder by separate fields or as one sftp address, and browse the
 * server to pick it. Typing in one form rewrites the other once it makes a valid address, and
 * addressEditedLast_ tells which form counts for OK and Browse. browse lists on a detached thread
 * and posts the result to the application's thread, where showList displays it. logOut, run by
 * done and by the destructor, makes a pending result stale through generation_ and a fresh
 * browser_.
 */
#include "dialogs/remote_folder_dialog.h"

#include "dialogs/remote_folder_browser.h"
#include "platform/prompter.h"
#include "remote/server_path.h"
#include "widgets/named_control.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <thread>

namespace tf {

namespace {

QString Q(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string Text(const QLineEdit *edit) {
    return edit->text().toStdString();
}

// Blanks around a name or number are never part of it; a folder keeps its own.
std::string Trimmed(const QLineEdit *edit) {
    return edit->text().trimmed().toStdString();
}

constexpr int kFolderRole = Qt::UserRole; // the item's absolute folder, as bytes

} // namespace

// The browser is shared with the listing thread, so it outlives the dialog while that thread still
// waits for a server.
RemoteFolderDialog::RemoteFolderDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), prompter_(prompter), browser_(std::make_shared<RemoteFolderBrowser>()) {
    setObjectName("RemoteFolderDialog");
    setWindowTitle("Remote folder");
    setModal(true);

    ServerEdit = Named(new QLineEdit, "ServerEdit");
    ServerEdit->setPlaceholderText("server name or address");
    UserEdit = Named(new QLineEdit, "UserEdit");
    UserEdit->setPlaceholderText("as ssh's configuration says");
    PortEdit = Named(new QLineEdit, "PortEdit");
    PortEdit->setPlaceholderText("22");
    PortEdit->setMaxLength(5);
    FolderEdit = Named(new QLineEdit, "FolderEdit");
    FolderEdit->setPlaceholderText("~ (the login folder)");
    FolderEdit->setToolTip("/srv/backup from the server's root; ~/backup or backup in the "
                           "login folder");
    BrowseButton = Named(new QPushButton("Browse..."), "BrowseButton");
    BrowseButton->setToolTip("Log in and list the server's folders");
    AddressEdit = Named(new QLineEdit, "AddressEdit");
    AddressEdit->setPlaceholderText("sftp://user@server:port/folder");
    AddressProblem = Named(new QLabel, "AddressProblem");
    AddressProblem->setWordWrap(true);
    AddressProblem->setStyleSheet("color: #b00020");
    BrowseStatus = Named(new QLabel, "BrowseStatus");
    BrowseStatus->setWordWrap(true);
    FolderList = Named(new QListWidget, "FolderList");
    FolderList->setToolTip("Double-click a folder to open it");
    OkButton = Named(new QPushButton("OK"), "OkButton");
    OkButton->setDefault(true);
    CancelButton = Named(new QPushButton("Cancel"), "CancelButton");

    auto *server = new QHBoxLayout;
    server->addWidget(ServerEdit, 1);
    auto *portLabel = new QLabel("Port: ");
    portLabel->setBuddy(PortEdit);
    server->addWidget(portLabel);
    server->addWidget(PortEdit);
    PortEdit->setFixedWidth(PortEdit->fontMetrics().horizontalAdvance("655350") + 16);
    auto *folder = new QHBoxLayout;
    folder->addWidget(FolderEdit, 1);
    folder->addWidget(BrowseButton);
    auto *form = new QFormLayout;
    form->addRow("Server: ", server);
    form->addRow("User: ", UserEdit);
    form->addRow("Folder: ", folder);
    form->addRow("Address: ", AddressEdit);
    form->addRow("", AddressProblem);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OkButton);
    bar->addWidget(CancelButton);
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(BrowseStatus);
    column->addWidget(FolderList, 1);
    column->addLayout(bar);
    resize(520, 420);

    // textEdited fires for the user's typing but not for setText, so the two forms can fill each
    // other without looping. Code that sets a text has to call the handler itself.
    for (QLineEdit *edit : {ServerEdit, UserEdit, PortEdit, FolderEdit})
        connect(edit, &QLineEdit::textEdited, this, &RemoteFolderDialog::fieldsEdited);
    connect(AddressEdit, &QLineEdit::textEdited, this, &RemoteFolderDialog::addressEdited);
    connect(BrowseButton, &QPushButton::clicked, this, &RemoteFolderDialog::BrowseButtonClick);
    connect(OkButton, &QPushButton::clicked, this, &RemoteFolderDialog::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FolderList, &QListWidget::itemClicked, this, &RemoteFolderDialog::folderChosen);
    connect(FolderList, &QListWidget::itemActivated, this, &RemoteFolderDialog::folderOpened);
}

RemoteFolderDialog::~RemoteFolderDialog() {
    logOut();
}

RemoteFolderFields RemoteFolderDialog::fields() const {
    return {Trimmed(ServerEdit), Trimmed(UserEdit), Trimmed(PortEdit), Text(FolderEdit)};
}

void RemoteFolderDialog::showFields(const RemoteFolderFields &shown) {
    showing_ = true;
    ServerEdit->setText(Q(shown.server));
    UserEdit->setText(Q(shown.user));
    PortEdit->setText(Q(shown.port));
    FolderEdit->setText(Q(shown.folder));
    showing_ = false;
}

void RemoteFolderDialog::setAddress(const std::string &text) {
    AddressEdit->setText(Q(text));
    addressEdited();
}

// The address follows the fields while they make one; while they do not, it
// stays as it was, and why shows under it.
void RemoteFolderDialog::fieldsEdited() {
    if (showing_)
        return;
    addressEditedLast_ = false;
    SftpAddress address;
    std::string why;
    if (AddressOfFields(fields(), address, why)) {
        AddressEdit->setText(Q(FormatSftpAddress(address)));
        why.clear();
    }
    AddressProblem->setText(Q(why));
}

void RemoteFolderDialog::addressEdited() {
    addressEditedLast_ = true;
    SftpAddress address;
    std::string why;
    // A half-typed address leaves the fields as they were; only one that parses reaches them.
    if (ParseSftpAddress(Text(AddressEdit), address, &why)) {
        showFields(FieldsOfAddress(address));
        why.clear();
    }
    AddressProblem->setText(Q(why));
}

// Reads the form edited last, because the other is out of date while that one does not parse:
// after a broken address is typed, the fields still hold the previous server.
bool RemoteFolderDialog::shownAddress(SftpAddress &address, std::string &why) const {
    if (addressEditedLast_)
        return ParseSftpAddress(Text(AddressEdit), address, &why);
    return AddressOfFields(fields(), address, why);
}

void RemoteFolderDialog::OkButtonClick() {
    SftpAddress address;
    std::string why;
    if (!shownAddress(address, why)) {
        prompter_.warning("The remote folder's address is not valid: " + why, "Warning");
        return;
    }
    address_ = FormatSftpAddress(address);
    accept();
}

void RemoteFolderDialog::BrowseButtonClick() {
    SftpAddress address;
    std::string why;
    if (!shownAddress(address, why)) {
        prompter_.warning("The remote folder's address is not valid: " + why, "Warning");
        return;
    }
    browse(address.serverPath());
}

// The server comes from the form as it stands now, the path from the caller, be it the folder
// field or a list item. A call while a listing runs does nothing, which keeps the browser to one
// call at a time.
void RemoteFolderDialog::browse(const std::string &path) {
    SftpAddress address;
    std::string why;
    if (browsing_ || !shownAddress(address, why))
        return;
    browsing_ = true;
    BrowseButton->setEnabled(false);
    FolderList->setEnabled(false);
    BrowseStatus->setText("Logging in to " + Q(ServerName(address)) +
                          " and listing its folders...");
    // Marks this request: if it gets 4 and the dialog is closed meanwhile, logOut moves
    // generation_ to 5 and the result for 4 is not shown.
    const unsigned generation = ++generation_;
    QPointer<RemoteFolderDialog> dialog(this);
    // The thread gets copies and a share of the browser instead of this, since the dialog may be
    // gone before the server answers.
    std::thread([browser = browser_, address, path, generation, dialog] {
        RemoteFolderList list = browser->list(address, path);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Posted to the application object so that it runs on the thread that owns the widgets.
        // The dialog is tested there too, where it cannot be destroyed between the test and
        // showList.
        QMetaObject::invokeMethod(app, [browser, list = std::move(list), generation, dialog] {
            // Once the dialog is gone or has logged out, nothing else uses this browser, so its
            // login ends here.
            if (dialog && dialog->browser_ == browser && dialog->generation_ == generation)
                dialog->showList(list);
            else
                browser->close();
        });
    }).detach();
}

void RemoteFolderDialog::showList(const RemoteFolderList &list) {
    browsing_ = false;
    BrowseButton->setEnabled(true);
    FolderList->setEnabled(true);
    // A failure leaves the previous list, listed_ and home_ in place, so the user can go on from
    // the last folder shown.
    if (!list.error.ok()) {
        BrowseStatus->setText("The folders could not be listed: " + Q(list.error.message));
        return;
    }
    listed_ = list.folder;
    home_ = list.home;
    FolderList->clear();
    // The item carries its folder as bytes beside the text, since a name that is not valid UTF-8
    // would not survive the conversion to QString and back.
    auto add = [this](const QString &text, const std::string &folder) {
        auto *item =
            new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), text, FolderList);
        item->setData(kFolderRole, QByteArray::fromStdString(folder));
    };
    if (listed_ != "/")
        add("..", ServerParentFolder(listed_));
    for (const std::string &name : list.subfolders)
        add(Q(name), ServerPathIn(listed_, name));
    BrowseStatus->setText(list.subfolders.empty() ? "No folders in " + Q(listed_)
                                                  : "Folders in " + Q(listed_));
    // Setting the field by code does not trigger the handler, so fieldsEdited is called to bring
    // the address in line. It also makes the fields the form that counts.
    FolderEdit->setText(Q(FolderFieldFor(listed_, home_)));
    fieldsEdited();
}

void RemoteFolderDialog::folderChosen(QListWidgetItem *item) {
    if (!item || item->text() == "..")
        return;
    FolderEdit->setText(
        Q(FolderFieldFor(item->data(kFolderRole).toByteArray().toStdString(), home_)));
    fieldsEdited();
}

void RemoteFolderDialog::folderOpened(QListWidgetItem *item) {
    if (item)
        browse(item->data(kFolderRole).toByteArray().toStdString());
}

// A list shown belongs to the login it came from: closing the dialog ends
// both. A Browse still waiting ends its own login when it is done.
void RemoteFolderDialog::logOut() {
    // A running listing is still using the browser on its thread, so it must not be closed from
    // here. The dialog takes a new browser instead, and the posted call closes the old one.
    if (browsing_)
        browser_ = std::make_shared<RemoteFolderBrowser>();
    else
        browser_->close();
    browsing_ = false;
    ++generation_;
    BrowseButton->setEnabled(true);
    FolderList->setEnabled(true);
    FolderList->clear();
    BrowseStatus->clear();
    listed_.clear();
    home_.clear();
}

// accept and reject both end in done, so OK, Cancel and Escape all log out, and a dialog shown
// again starts with an empty list.
void RemoteFolderDialog::done(int result) {
    logOut();
    QDialog::done(result);
}

} // namespace tf
