// SIGTERM, SIGINT and SIGHUP to the window program itself: a run in progress
// is stopped and winds down (its log block written), no message box keeps the
// program alive, the list is saved only where that needs no question, the
// settings are written, and the exit status tells that a run was cut short.

#include "platform/directory.h"
#include "platform/signal_name.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace tf {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(WindowSignal, ClosesTheWindowAsAnAcceptedCloseWouldWithoutAQuestion) {
    const struct {
        int signalNumber;
        const char *mode; // what the driver does before the signal
        bool listChangedMeanwhile;
    } cases[] = {
        {SIGTERM, "run", false},     {SIGINT, "asking", false}, // a message box is open
        {SIGHUP, "run", true},       {SIGTERM, "idle", false},
        {SIGTERM, "options", false}, // the Settings window is open
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signalNumber) +
                     (c.listChangedMeanwhile ? " changed" : ""));
        TempDir program; // the program's folder, and so its data folder
        TempDir work;
        TempDir runtime;
        ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
        for (int i = 0; i < 50; ++i)
            WriteFile(work / "A/f" + std::to_string(i), "a");
        WriteFile(work / "B/f", "b");
        const std::string list = program / "Tasks.tsk";
        ASSERT_TRUE(WriteTaskListFile(
            list, {{"A", work / "A", work / "A.out", "", "[Cop]", true, kTaskNew},
                   {"B", work / "B", work / "B.out", "", "[Cop]", true, kTaskNew}}));
        const TaskList theirs = {
            {"A", work / "A", work / "A.out", "12/15/26 03:00:00", "[Cop]", true, kTaskRanOver}};

        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
        environment.insert("LC_ALL", "C.UTF-8");
        driver.setProcessEnvironment(environment);
        driver.start(WINDOW_PROGRAM_DRIVER, {QString::fromStdString(program.path()), c.mode});
        ASSERT_TRUE(driver.waitForStarted());
        while (!driver.canReadLine() && driver.waitForReadyRead(30000)) {
        }
        ASSERT_EQ(driver.readLine().toStdString(), "ready\n")
            << driver.readAllStandardError().toStdString();
        if (c.listChangedMeanwhile) {
            ASSERT_TRUE(WriteTaskListFile(list, theirs));
        }

        ASSERT_EQ(kill(pid_t(driver.processId()), c.signalNumber), 0);
        const bool ended = driver.waitForFinished(30000);
        if (!ended)
            driver.kill();
        ASSERT_TRUE(ended) << "a signalled program must end";
        const std::string errors = driver.readAllStandardError().toStdString();

        const bool ran = std::string(c.mode) == "run" || std::string(c.mode) == "asking";
        EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(driver.exitCode(), ran ? 128 + c.signalNumber : 0) << errors;
        EXPECT_NE(ReadFile(program / "Settings.sts").find("[Maximize]"), std::string::npos);
        TaskList saved;
        ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
        if (c.listChangedMeanwhile) {
            EXPECT_EQ(saved, theirs);
            EXPECT_NE(errors.find("The task list " + list +
                                  " was changed by another program since it was loaded; it is "
                                  "left as it is."),
                      std::string::npos)
                << errors;
        } else if (ran) {
            ASSERT_EQ(saved.size(), 2u);
            EXPECT_EQ(saved[0].state, kTaskStopped);
            EXPECT_EQ(saved[1].state, kTaskNew) << "the run never reached it";
        } else {
            EXPECT_EQ(saved.size(), 2u);
        }
        if (ran) {
            EXPECT_NE(ReadFile(program / "logs.log")
                          .find("All tasks were stopped by " + SignalName(c.signalNumber)),
                      std::string::npos);
            EXPECT_FALSE(DirectoryExists(work / "B.out"));
        }
    }
}

} // namespace
} // namespace tf
