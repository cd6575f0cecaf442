#pragma once
// The task wizard: the copy type on the first page, then the task name, the
// sources and the target folders on the second. Done writes nothing itself:
// it accepts the window, and the opener turns choice() into task rows.

#include "dialogs/copy_codes.h"
#include "dialogs/wizard_rows.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tf {

class FileChooser;
class Prompter;
class RemoteFolderDialog;
class TForm4;
class VersionsPanel;

class TForm3 : public QDialog {
    Q_OBJECT
  public:
    TForm3(Prompter &prompter, FileChooser &chooser, QWidget *parent = nullptr);
    // The folder options window that "Options" opens.
    void attachOptionsWindow(TForm4 &options) { options_ = &options; }

    // Set by the openers: Done then replaces the selected row with the first
    // source and target pair instead of adding it.
    bool EditingTask = false;
    // The copy part of the option string; set by Next, emptied by Previous.
    std::string PendingCopyCodes;

    // The New opener's preparation: the first copy type, an empty name taken
    // from the source, both lists empty. Everything else stays as it was.
    void prepareNewTask();
    // Shows a task row read for editing or duplicating.
    void showRow(const RowInWizard &row);
    // What Done turns into rows.
    WizardChoice choice() const;

    QStackedWidget *Pages;
    // Page 1.
    QWidget *Panel3;
    QGroupBox *GroupBox1;
    QRadioButton *RadioButton1, *RadioButton3, *RadioButton2, *RadioButton4;
    QCheckBox *CheckBox5; // remove unmatched target entries
    QCheckBox *CheckBox2; // Copy: rename on a clash
    QCheckBox *CheckBox1; // Move: rename on a clash
    QGroupBox *GroupBox3; // "Realtime": when the task runs by itself
    QCheckBox *CheckBox9, *CheckBox10, *CheckBox11, *CheckBox12, *CheckBox13;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3; // hours, minutes, seconds
    QTimeEdit *DateTimePicker1, *DateTimePicker2;
    // Mutual: remember the last synchronization ("[Mem]").
    QCheckBox *RememberBox;
    // Page 2.
    QWidget *Panel1;
    QLineEdit *Edit1;
    QCheckBox *CheckBox3; // "Use folder or file name as task name"
    QPushButton *Button6, *Button4, *Button9, *Button7;
    QPushButton *RemoteSourceButton; // "Remote folder..."
    QTreeWidget *ListView2;          // sources: path, attribute
    QCheckBox *CheckBox6;            // "Add disk volume name ", for local paths only
    QPushButton *Button8, *Button5;
    QPushButton *RemoteTargetButton;
    QTreeWidget *ListView1; // targets
    // Where a remote folder's address is written; its rows open it again.
    RemoteFolderDialog *RemoteFolder;
    // Where the files the task replaces or removes go.
    VersionsPanel *Versions;
    // Bottom bar.
    QPushButton *Button3, *Button1, *Button2;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void buildCopyTypePage();
    void buildRealtimeGroup();
    void buildTaskPage();
    QLayout *buildBottomBar();
    void setTabOrders();

    QRadioButton *copyTypeButton(CopyType type) const;
    CopyChoice copyChoice() const;
    void chooseCopyType(CopyType type);
    void showCopyType(QRadioButton *chosen, QCheckBox *optionBox);

    bool refusedPath(const std::string &path);
    void addSource(const std::string &path, const std::string &attribute);
    void addTarget(const std::string &path);
    void nameFromAddedPath(const std::string &name);
    // A remote folder from the dialog, added to list or put in place of row.
    bool askRemoteFolder(const char *title, const std::string &shown);
    void addRemote(QTreeWidget *list, const std::string &address);
    void editRemoteRow(QTreeWidget *list, QTreeWidgetItem *row);
    void pasteAddress(QTreeWidget *list);
    void offerVolumeName();
    QTreeWidgetItem *firstSelectedSource() const;
    void showMonitor(const MonitorOptions &monitor);
    MonitorOptions monitorChoice() const;
    void offerVersionsFolder();
    bool refusedVersionsFolder();

    void FormShow();
    void Button1Click();
    void Button3Click();
    void Button6Click();
    void Button4Click();
    void Button9Click();
    void Button7Click();
    void Button8Click();
    void Button5Click();
    void RemoteSourceButtonClick();
    void RemoteTargetButtonClick();
    void ListView2SelectItem();
    void ListView1SelectItem();
    void Edit1Change();
    void CheckBox9Click();
    void CheckBox10Click();
    void CheckBox11Click();
    void CheckBox12Click();
    void CheckBox13Click();
    void ComboBox3Change();

    Prompter &prompter_;
    FileChooser &chooser_;
    TForm4 *options_ = nullptr;
};

} // namespace tf
