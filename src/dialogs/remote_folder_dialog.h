#pragma once
// The remote folder dialog of the task wizard: server, user, port and folder
// of an SFTP address, and the address itself, typed or pasted, each kept in
// step with the other. Browse logs in and lists the server's folders; the
// login stays open while the dialog does.

#include "dialogs/remote_folder_fields.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tf {

class Prompter;
class RemoteFolderBrowser;
struct RemoteFolderList;

class RemoteFolderDialog : public QDialog {
    Q_OBJECT
  public:
    explicit RemoteFolderDialog(Prompter &prompter, QWidget *parent = nullptr);
    ~RemoteFolderDialog() override;

    // Shows an address in the fields (one that is not valid stays as text,
    // with why).
    void setAddress(const std::string &text);
    // The address OK accepted, as the task list keeps it.
    const std::string &address() const { return address_; }
    // Whether a Browse is waiting for the server.
    bool browsing() const { return browsing_; }

    void done(int result) override;

    QLineEdit *ServerEdit, *UserEdit, *PortEdit, *FolderEdit;
    QLineEdit *AddressEdit;
    QLabel *AddressProblem; // why the address is not valid; empty when it is
    QPushButton *BrowseButton;
    QLabel *BrowseStatus;
    QListWidget *FolderList; // ".." and the folders in the folder browsed
    QPushButton *OkButton, *CancelButton;

  private:
    RemoteFolderFields fields() const;
    void showFields(const RemoteFolderFields &fields);
    void fieldsEdited();
    void addressEdited();
    // The address the dialog shows now; false with why when there is none.
    bool shownAddress(SftpAddress &address, std::string &why) const;
    void browse(const std::string &path);
    void showList(const RemoteFolderList &list);
    void folderChosen(QListWidgetItem *item);
    void folderOpened(QListWidgetItem *item);
    void logOut();
    void OkButtonClick();
    void BrowseButtonClick();

    Prompter &prompter_;
    std::string address_;
    bool addressEditedLast_ = false;
    bool showing_ = false; // the program fills the fields: no reaction
    bool browsing_ = false;
    // Shared with the thread that waits for the server; a closed dialog
    // leaves it to that thread, which logs out when it is done.
    std::shared_ptr<RemoteFolderBrowser> browser_;
    unsigned generation_ = 0;   // a list of an earlier Browse is not shown
    std::string listed_, home_; // the folder listed and the login folder, absolute
};

} // namespace tf
