#pragma once
// The compare window: for one task, how its source and its target differ, and
// on request the files that differ on either side, which the user can open or
// show in the file manager. Not modal; closing it only hides it, and a
// comparison in progress runs on.

#include "compare/compare_host.h"
#include "compare/folder_comparison.h"

#include <QDialog>
#include <QElapsedTimer>

#include <string>

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace tf {

class DifferenceListModel;
class Options;
class Prompter;
struct TaskRow;

class TForm6 : public QDialog, private CompareHost {
    Q_OBJECT
  public:
    // options: the live general options, which the comparison of times
    // follows as a run does.
    TForm6(Prompter &prompter, const Options &options, QWidget *parent = nullptr);

    // "Comp." on the main window: shows the task's name, source and target as
    // the task holds them, schedules its comparison and brings the window up.
    void CompareTask(const TaskRow &row);

    // The comparison behind the window, with its counters and lists.
    const FolderComparison &comparison() const { return comparison_; }
    // True while a comparison is walking (its messages run in between).
    bool comparing() const { return comparing_; }

    QWidget *Panel2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QTreeWidget *ListView1;
    QPushButton *Button1, *Button2;
    // The line below the summary table, shown while folders of the last
    // comparison could not be read, and the "View" that lists them.
    QWidget *UnreadableFoldersLine;
    QLabel *UnreadableFoldersLabel;
    QPushButton *UnreadableFoldersButton;
    QTreeView *ListView2;
    QWidget *Panel1;
    QToolButton *SpeedButton2, *SpeedButton6, *SpeedButton1;
    QProgressBar *ProgressBar1;
    QTimer *Timer1;
    QMenu *PopupMenu1;
    QAction *Openfile1, *OpenFolder1;

  signals:
    // A comparison has filled the table (or was stopped), and no other is due.
    void comparisonFinished();

  protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    // CompareHost
    void stepProgress() override;
    void processEvents() override;
    void sourceSideReady(const SideSummary &source) override;

    void buildSummaryTable();
    void buildUnreadableFoldersLine();
    void buildFileList();
    void buildButtonStrip();
    QToolButton *stripButton(const char *name, const char *caption, const char *hint,
                             void (TForm6::*handler)());
    // Writes a side's texts into its column (1 source, 2 target) and shows its
    // "View" button when its list may be viewed.
    void showSide(int column, const SideSummary &side, QPushButton *viewButton);
    // Puts the "View" buttons inside the "Different Files" row, each in its
    // column, clear of the column's text.
    void placeViewButtons();
    void showUnreadableFolders();
    void listDifferences(const DifferenceList &files);
    // The path of the first selected row of the file list; false when none.
    bool firstSelectedPath(std::string &path) const;

    void Timer1Timer();
    void SpeedButton2Click();
    void SpeedButton6Click();
    void SpeedButton1Click();
    void FormShow();
    void FormResize();
    void Button1Click();
    void Button2Click();
    void UnreadableFoldersButtonClick();
    void PopupMenu1Popup();
    void Openfile1Click();
    void OpenFolder1Click();

    Prompter &prompter_;
    const Options &options_;
    FolderComparison comparison_;
    DifferenceListModel *files_;
    // The task's source and target as the task holds them: the labels show
    // them, but a label's text cannot carry a name that is not UTF-8.
    std::string sourceText_, targetText_;
    int progress_ = 0;
    QElapsedTimer barShown_; // when the bar last took progress_
    bool comparing_ = false;
    // Refresh or Comp. arrived while a comparison was walking: it was stopped,
    // and the new one starts once it has unwound.
    bool restartPending_ = false;
    bool placed_ = false;
};

} // namespace tf
