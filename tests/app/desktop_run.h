#pragma once
// A run from the main window while a desktop of the test's own listens on
// the session bus (desktop_bus_test_main.cpp starts that bus).

#include "app/program.h"

#include "fake_desktop.h"
#include "gui_test.h"
#include "private_session_bus.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "started_window.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QCheckBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tf::test {

struct DesktopRunTest : ::testing::Test {
    TempDir program; // the data folder
    TempDir work;    // sources and targets
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;
    std::unique_ptr<FakeDesktop> desktop;

    void SetUp() override { TF_SKIP_UNLESS_SESSION_BUS(TestSessionBus()); }

    // A synchronization of work/<name> (files f1 to f<files>) into
    // work/<name>.out; with an error, the target holds a folder where the
    // source has the file f1, which the copy then fails on.
    TaskRow syncTask(const std::string &name, int files, bool withError = false) {
        for (int i = 1; i <= files; ++i)
            WriteFile(work / name + "/f" + std::to_string(i), "content");
        MakeFolders(work / name + ".out");
        if (withError)
            MakeFolders(work / name + ".out/f1");
        return {name, work / name, work / name + ".out", "", "[Syn]", true, kTaskNew};
    }

    // Starts the program on these rows, with the desktop listening; no
    // results box and no log.
    TForm1 &start(const TaskList &rows, bool serveNotices = true) {
        desktop = std::make_unique<FakeDesktop>(TestSessionBus().address(), serveNotices);
        EXPECT_TRUE(desktop->ok());
        EXPECT_TRUE(WriteTaskListFile(program / "Tasks.tsk", rows));
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        ShowAndWaitForStartup(windows->Form1);
        windows->Form5.CheckBox5->setChecked(false);
        windows->Form5.CheckBox1->setChecked(false);
        return windows->Form1;
    }

    // Runs the checked tasks to their end, and lets what the program said on
    // the bus arrive.
    void run() {
        Control<QToolButton>(&windows->Form1, "SpeedButton1")->click();
        EXPECT_FALSE(windows->Form1.runInProgress());
        EXPECT_TRUE(desktop->caughtUp());
    }
};

} // namespace tf::test
