// The compare window, offscreen: opened from the main window's "Comp." for
// the selected task, its table and "View" lists, Stop, Refresh, Close, the
// file list's commands and the placement of its controls.
#include "app/program.h"

#include "app/gui_test.h"
#include "app/scripted_file_chooser.h"
#include "app/scripted_prompter.h"
#include "app/task_list_view.h"
#include "compare/too_deep_folder.h"
#include "platform/directory.h"
#include "support/desktop_launcher.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tf {

// Takes the desktop's "open" hand-offs, so that no program starts.
class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    QStringList paths;
  public slots:
    void open(const QUrl &url) { paths << url.toLocalFile(); }
};

namespace {

using test::Control;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WriteFile;

using Column = std::vector<std::string>;

struct CompareWindowTest : ::testing::Test {
    TempDir program;
    TempDir work;
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    CompareWindowTest() {
        // The file manager is asked over the session bus; there is none here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-test-bus");
    }
    ~CompareWindowTest() override {
        if (windows)
            windows->Form6.hide();
    }

    std::string path(const std::string &rel) const { return work / rel; }
    TForm6 &form6() { return windows->Form6; }

    // Source and target of `name`: `same` identical files, `sourceOnly` and
    // `targetOnly` files on one side alone.
    TaskRow pairTask(const std::string &name, int same, int sourceOnly, int targetOnly) {
        const std::string source = path(name + "/src"), target = path(name + "/dst");
        test::MakeFolders(source);
        test::MakeFolders(target);
        for (int i = 0; i < same; ++i) {
            for (const std::string &side : {source, target}) {
                WriteFile(side + "/same" + std::to_string(i), "same");
                test::SetWriteTime(side + "/same" + std::to_string(i), 1700000000);
            }
        }
        for (int i = 0; i < sourceOnly; ++i)
            WriteFile(source + "/s" + std::to_string(i), "s");
        for (int i = 0; i < targetOnly; ++i)
            WriteFile(target + "/sub/t" + std::to_string(i), "tt");
        return {name, source, target, "", "[Syn]", true, kTaskNew};
    }

    void start(const TaskList &rows) {
        ASSERT_TRUE(WriteTaskListFile(program / "Tasks.tsk", rows));
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        bool finished = false;
        QObject::connect(&windows->Form1, &TForm1::startupFinished, [&] { finished = true; });
        windows->Form1.show();
        ASSERT_TRUE(test::RunEventsUntil([&] { return finished; }));
    }

    // "Comp." with row `index` selected; the selection enables it.
    void compareRow(int index) {
        TForm1 &form1 = windows->Form1;
        test::SelectRows(form1.ListView1, {index});
        ASSERT_TRUE(form1.SpeedButton5->isEnabled());
        form1.SpeedButton5->click();
    }

    bool idle() { return !form6().Timer1->isActive() && !form6().comparing(); }
    void waitUntilIdle() {
        ASSERT_TRUE(test::RunEventsUntil([&] { return idle(); }));
    }

    Column column(int c) {
        Column texts;
        for (int row = 0; row < 6; ++row)
            texts.push_back(form6().ListView1->topLevelItem(row)->text(c).toStdString());
        return texts;
    }

    // Runs action once while a comparison walks, then stops asking.
    void whileComparing(const std::function<void()> &action) {
        auto *poll = new QTimer(&form6());
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, action] {
            if (!form6().comparing())
                return;
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start();
    }
};

TEST_F(CompareWindowTest, CompOpensTheSelectedTaskAndViewListsADifferingSide) {
    start({pairTask("first", 1, 0, 0), pairTask("photos", 3, 2, 4)});
    compareRow(1);
    TForm6 &w = form6();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.Label4->text().toStdString(), "photos");
    EXPECT_EQ(w.Label5->text().toStdString(), path("photos/src"));
    EXPECT_EQ(w.Label6->text().toStdString(), path("photos/dst"));
    EXPECT_EQ(w.Label5->width(), w.width());
    EXPECT_TRUE(w.Timer1->isActive()) << "the comparison starts 100 ms later";
    waitUntilIdle();

    EXPECT_EQ(column(0), (Column{"Type", "Total Size", "Total Subfolders", "Total Files",
                                 "Identical Files", "Different Files"}));
    EXPECT_EQ(column(1), (Column{"Folder", "14Bytes", "0", "5", "3", "2"}));
    EXPECT_EQ(column(2), (Column{"Folder", "20Bytes", "1", "7", "3", "4"}));
    EXPECT_TRUE(w.Button1->isVisible());
    EXPECT_TRUE(w.Button2->isVisible());
    EXPECT_EQ(w.ProgressBar1->value(), 0);

    w.Button2->click();
    QAbstractItemModel *files = w.ListView2->model();
    ASSERT_EQ(files->rowCount(), 4);
    const DifferentFile &last = w.comparison().TargetDifferences.front();
    EXPECT_EQ(files->index(0, 0).data().toString().toStdString(), last.path);
    EXPECT_EQ(files->index(0, 2).data().toString().toStdString(), "2Bytes");
    EXPECT_EQ(files->index(0, 3).data().toString().toStdString(),
              DifferenceReasonText(last.reason));
    EXPECT_EQ(files->headerData(3, Qt::Horizontal).toString().toStdString(), "Why listed");
    EXPECT_FALSE(files->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(files->headerData(1, Qt::Horizontal).toString().toStdString(), "Last Write Time");

    // The menu command compares again, and the file list starts empty.
    ASSERT_TRUE(windows->Form1.Compare1->isEnabled());
    windows->Form1.Compare1->trigger();
    waitUntilIdle();
    EXPECT_EQ(w.ListView2->model()->rowCount(), 0);
    EXPECT_EQ(column(2)[5], "4");
}

TEST_F(CompareWindowTest, ControlsAndTheirPlaces) {
    start({pairTask("t", 1, 1, 1)});
    compareRow(0);
    TForm6 &w = form6();
    waitUntilIdle();
    EXPECT_EQ(w.windowTitle().toStdString(), "Compare source with target");
    EXPECT_EQ(w.Panel2->height(), 66);
    EXPECT_EQ(w.ListView1->height(), 160);
    EXPECT_EQ(w.Panel1->height(), 46);
    EXPECT_EQ(w.ProgressBar1->height(), 17);
    EXPECT_EQ(w.ProgressBar1->maximum(), 5000);
    // The sides share the table's width: no empty strip after the last column.
    EXPECT_EQ(w.ListView1->header()->length(), w.ListView1->viewport()->width());
    EXPECT_GE(w.ListView1->header()->sectionSize(1), 266);
    EXPECT_GE(w.ListView1->header()->sectionSize(2), 265);
    EXPECT_GE(w.ListView2->header()->sectionSize(1), 116);
    EXPECT_GE(w.ListView2->header()->sectionSize(2), 75);
    EXPECT_EQ(w.SpeedButton2->toolTip().toStdString(), "refresh information of folders");
    EXPECT_EQ(w.SpeedButton6->toolTip().toStdString(), "Pause");
    EXPECT_TRUE(w.SpeedButton1->font().bold());
    EXPECT_EQ(w.Button1->size(), QSize(46, 20));
    ASSERT_TRUE(w.Button1->isVisible() && w.Button2->isVisible());

    // Each "View" lies inside its cell of the "Different Files" row, above
    // the row's grid line and clear of the count, however long the count.
    const auto viewButtonsInTheirCells = [&] {
        for (const int column : {1, 2}) {
            QPushButton *view = column == 1 ? w.Button1 : w.Button2;
            const QRect cell = w.ListView1->visualRect(w.ListView1->model()->index(5, column));
            const QRect inWindow(w.ListView1->viewport()->mapTo(&w, cell.topLeft()), cell.size());
            EXPECT_TRUE(inWindow.contains(view->geometry())) << column;
            EXPECT_LT(view->geometry().bottom(), inWindow.bottom()) << column;
            const int count = w.ListView1->fontMetrics().horizontalAdvance(
                w.ListView1->topLevelItem(5)->text(column));
            EXPECT_GT(view->x(), inWindow.left() + count) << column;
        }
    };
    viewButtonsInTheirCells();
    w.ListView1->topLevelItem(5)->setText(1, "1234567890123");

    w.resize(901, 600);
    // The table shares out its new width, then the buttons follow.
    ASSERT_TRUE(test::RunEventsUntil([&] {
        return w.Button2->x() > w.ListView1->x() + w.ListView1->header()->sectionPosition(2);
    }));
    viewButtonsInTheirCells();
    EXPECT_EQ(w.ListView1->header()->length(), w.ListView1->viewport()->width());
    EXPECT_EQ(w.SpeedButton6->x(), 901 / 2 - 25);
    EXPECT_EQ(w.SpeedButton1->x(), 901 - 210);
    EXPECT_EQ(w.SpeedButton2->x(), 130);
}

// What a folder holds that cannot be read is in no count: the line below the
// table says how many there are, and its "View" lists them with the reason.
TEST_F(CompareWindowTest, FoldersThatCannotBeReadAreCountedBelowTheTable) {
    const TaskRow task = pairTask("t", 2, 0, 0);
    auto sourceChain = std::make_unique<test::TooDeepFolder>(task.source + "/deep");
    auto targetChain = std::make_unique<test::TooDeepFolder>(task.target + "/deep");
    start({task});
    compareRow(0);
    TForm6 &w = form6();
    waitUntilIdle();
    EXPECT_EQ(column(1)[4], "2");
    EXPECT_TRUE(w.UnreadableFoldersLine->isVisible());
    EXPECT_EQ(w.UnreadableFoldersLabel->text().toStdString(), "2 folders could not be read");
    // Below the table, above the file list.
    EXPECT_GE(w.UnreadableFoldersLine->y(), w.ListView1->geometry().bottom());
    EXPECT_LE(w.UnreadableFoldersLine->geometry().bottom(), w.ListView2->y());

    w.UnreadableFoldersButton->click();
    QAbstractItemModel *files = w.ListView2->model();
    ASSERT_EQ(files->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const UnreadableFolder &noted = w.comparison().UnreadableFolders[std::size_t(row)];
        EXPECT_EQ(files->index(row, 0).data().toString().toStdString(),
                  noted.path + " (File name too long)");
        EXPECT_EQ(files->index(row, 1).data().toString(), "");
    }
    // "Open Folder" shows the folder itself, which exists.
    w.ListView2->selectionModel()->select(files->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    w.OpenFolder1->trigger(); // without a file manager: the folder that holds it
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(opened.paths.size(), 1);
    EXPECT_EQ(opened.paths[0].toStdString(),
              ParentFolder(w.comparison().UnreadableFolders[0].path));
    EXPECT_TRUE(prompter.shown.empty());

    // Readable again: the line goes with the next comparison.
    sourceChain.reset();
    targetChain.reset();
    w.SpeedButton2->click();
    waitUntilIdle();
    EXPECT_FALSE(w.UnreadableFoldersLine->isVisible());
    EXPECT_EQ(files->rowCount(), 0);
}

TEST_F(CompareWindowTest, StopCutsTheComparisonShortAndRefreshComparesAgain) {
    start({pairTask("t", 300, 0, 0)});
    compareRow(0);
    TForm6 &w = form6();
    bool hourglass = false;
    whileComparing([&] {
        const QCursor *cursor = QApplication::overrideCursor();
        hourglass = cursor && cursor->shape() == Qt::WaitCursor;
        w.SpeedButton6->click();
    });
    waitUntilIdle();
    EXPECT_TRUE(hourglass);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(column(1)[0], "Folder");
    EXPECT_LT(std::stoi(column(1)[3]), 300);
    EXPECT_EQ(column(2), (Column{"Folder", "0Bytes", "0", "0", "0", "0"}));

    w.SpeedButton2->click();
    waitUntilIdle();
    EXPECT_EQ(column(1), (Column{"Folder", "1.17KB", "0", "300", "300", "0"}));
    EXPECT_EQ(column(2), column(1));
    EXPECT_FALSE(w.Button1->isVisible() || w.Button2->isVisible());
}

// Comp. for another task while one is compared: the first is stopped and the
// second runs after it, never inside it (the two would share the counters).
TEST_F(CompareWindowTest, CompDuringAComparisonComparesTheNewTaskAfterIt) {
    const TaskRow small = pairTask("small", 2, 1, 0);
    start({pairTask("large", 300, 0, 0), small});
    compareRow(0);
    TForm6 &w = form6();
    // The new comparison is due at once, while the first still walks: the
    // window's 100 ms wait would usually outlast this small comparison.
    w.Timer1->setInterval(0);
    whileComparing([&] {
        compareRow(1);
        EXPECT_TRUE(test::RunEventsUntil([&] { return !w.Timer1->isActive(); }));
    });
    waitUntilIdle();
    EXPECT_EQ(w.Label4->text().toStdString(), "small");
    EXPECT_EQ(column(1), (Column{"Folder", "9Bytes", "0", "3", "2", "1"}));
    EXPECT_EQ(column(2), (Column{"Folder", "8Bytes", "0", "2", "2", "0"}));
}

TEST_F(CompareWindowTest, CloseHidesTheWindowAndTheComparisonRunsOn) {
    start({pairTask("t", 300, 0, 0)});
    compareRow(0);
    TForm6 &w = form6();
    whileComparing([&] { w.SpeedButton1->click(); });
    waitUntilIdle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(column(2), (Column{"Folder", "1.17KB", "0", "300", "300", "0"}));
}

// Closing the program ends a comparison at once: nobody could see or stop it.
TEST_F(CompareWindowTest, ClosingTheMainWindowStopsTheComparison) {
    start({pairTask("t", 300, 0, 0)});
    // The program's last window closes from inside its main loop.
    QTimer::singleShot(0, [&] {
        compareRow(0);
        whileComparing([&] { windows->Form1.close(); });
    });
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(windows->Form1.isVisible());
    EXPECT_LT(std::stoi(column(1)[3]), 300);
}

TEST_F(CompareWindowTest, OpenFileAndOpenFolderOfTheFirstSelectedRow) {
    start({pairTask("t", 0, 2, 0)});
    compareRow(0);
    TForm6 &w = form6();
    waitUntilIdle();
    w.Button1->click();
    ASSERT_EQ(w.ListView2->model()->rowCount(), 2);

    emit w.PopupMenu1->aboutToShow();
    EXPECT_FALSE(w.Openfile1->isEnabled());
    EXPECT_FALSE(w.OpenFolder1->isEnabled());
    w.ListView2->selectionModel()->select(w.ListView2->model()->index(1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit w.PopupMenu1->aboutToShow();
    ASSERT_TRUE(w.Openfile1->isEnabled());
    ASSERT_TRUE(w.OpenFolder1->isEnabled());

    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    const std::string file = w.comparison().SourceDifferences[1].path;
    w.Openfile1->trigger();
    w.OpenFolder1->trigger(); // without a file manager: the folder that holds it
    ASSERT_EQ(opened.paths.size(), 2);
    EXPECT_EQ(opened.paths[0].toStdString(), file);
    EXPECT_EQ(opened.paths[1].toStdString(), path("t/src"));

    std::remove(file.c_str());
    w.Openfile1->trigger();
    w.OpenFolder1->trigger();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opened.paths.size(), 2);
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"information", "The file does not exist.", "Information"},
                                  {"information", "The folder does not exist.", "Information"}}));

    // The offscreen platform has no desktop to hand a file to: that is told.
    if (QGuiApplication::platformName() != "offscreen")
        return;
    prompter.shown.clear();
    w.ListView2->selectionModel()->clearSelection();
    w.ListView2->selectionModel()->select(w.ListView2->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::string other = w.comparison().SourceDifferences[0].path;
    test::DesktopLauncher launcher(true);
    w.Openfile1->trigger();
    w.OpenFolder1->trigger();
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text.rfind(
                  "Can not open " + other + "\nNo program is set to open files of this kind (", 0),
              0u)
        << prompter.shown[0].text;
    // The folder is what the file manager was last asked to open.
    EXPECT_EQ(prompter.shown[1],
              (Shown{"error",
                     "Can not open " + ParentFolder(other) +
                         "\nNo file manager is set to open folders.",
                     "Error"}));
}

} // namespace
} // namespace tf

#include "compare_window_test.moc"
