/*
 * Records what the engine tells its window and answers its questions from queues the test has
 * filled, so that a test can run a walk and then compare plain strings. A call the script does not
 * foresee becomes a test failure with a refusing answer, and the test goes on instead of waiting
 * for a user. Two environment variables are read during static initialisation and change how the
 * whole program copies or reaches folders; a third is read for each harness made. Walk runs one
 * row of kWalks on given folders, and InChild brings a forked process's report back as a string.
 */
#include "engine_harness.h"

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "platform/side_copy.h"
#include "remote/remote_sides.h"
#include "support/ssh_server.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace tf::test {

std::string WithoutTimeStamp(const std::string &caption) {
    // Tests run in the C.UTF-8 locale, whose date and time hold no blank.
    const auto first = caption.find(' ');
    // The text begins after the second blank: "<date> <time> Failed copy /a" gives "Failed copy
    // /a". With fewer than two blanks the caption is kept whole behind a marker, so a bare
    // "Summary" can be told from a stamped one.
    const auto second = first == std::string::npos ? first : caption.find(' ', first + 1);
    return second == std::string::npos ? "<no time stamp> " + caption : caption.substr(second + 1);
}

void ScriptedHost::onWindowThread(const char *call) const {
    // ADD_FAILURE does not return or throw, so the call is still recorded after the failure.
    if (std::this_thread::get_id() != windowThread_)
        ADD_FAILURE() << call << " called from a thread other than the window's";
}

void ScriptedHost::addStatusItem(const std::string &caption, int imageIndex) {
    onWindowThread("addStatusItem");
    items.push_back({caption, imageIndex});
}

void ScriptedHost::setStatusText(const std::string &text) {
    onWindowThread("setStatusText");
    // Stored before the callback runs, so a callback that looks at statusTexts finds this text
    // last.
    statusTexts.push_back(text);
    if (onStatusText)
        onStatusText(text);
}

void ScriptedHost::processEvents() {
    onWindowThread("processEvents");
    ++eventTurns;
    if (onProcessEvents)
        onProcessEvents();
}

bool ScriptedPrompter::question(const std::string &text, const std::string &caption) {
    ADD_FAILURE() << "unexpected question " << caption << ": " << text;
    return false;
}

bool ScriptedPrompter::confirm(const std::string &text, const std::string &caption) {
    asked.push_back(caption + "|" + text);
    // The callback runs before the queue is looked at, so it may still push the answer to this
    // very question.
    if (beforeAnswer)
        beforeAnswer();
    if (confirmAnswers.empty()) {
        ADD_FAILURE() << "unscripted question " << caption << ": " << text;
        return false;
    }
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void ScriptedPrompter::warning(const std::string &text, const std::string &caption) {
    ADD_FAILURE() << "unexpected warning " << caption << ": " << text;
}

void ScriptedPrompter::information(const std::string &text, const std::string &caption) {
    ADD_FAILURE() << "unexpected notice " << caption << ": " << text;
}

void ScriptedPrompter::error(const std::string &text, const std::string &caption) {
    ADD_FAILURE() << "unexpected error box " << caption << ": " << text;
}

AbortRetryIgnore ScriptedPrompter::abortRetryIgnore(const std::string &text,
                                                    const std::string &caption) {
    asked.push_back(caption + "|" + text);
    if (beforeAnswer)
        beforeAnswer();
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted prompt " << caption << ": " << text;
        return AbortRetryIgnore::Abort;
    }
    const AbortRetryIgnore answer = answers.front();
    answers.pop_front();
    return answer;
}

namespace {

// A run of the tests with TANDEMFOLD_TEST_STREAMED_COPIES=1 streams every
// copy, as between a folder of this machine and one of another side.
const bool kStreamedCopies = [] {
    // getenv gives null for an unset variable, which std::string may not be built from, hence the
    // test before the comparison. Just the exact value "1" switches this on.
    const char *streamed = std::getenv("TANDEMFOLD_TEST_STREAMED_COPIES");
    const bool on = streamed && std::string(streamed) == "1";
    SetStreamedCopiesForTest(on);
    return on;
}();

// A run of the tests with TANDEMFOLD_TEST_REMOTE_SIDES=1 reaches every
// test folder over SFTP, through an sshd of the program's own on this
// machine, at the same paths: what the tests look at directly is what the
// server made. The server starts before the first test, not when the tests
// are only listed.
class RemoteSidesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<SshServer>();
        // GTEST_SKIP returns from SetUp, so without a running server the SFTP settings below are
        // never made.
        if (!server_->ok())
            GTEST_SKIP() << "the remote run needs an sshd of the test's own: " << server_->whyNot();
        SshOptions options;
        options.batchMode = true;
        options.extraOptions = server_->sshOptions();
        ReachOverSftpForTest(std::filesystem::temp_directory_path().string() + "/tandemfold-test-",
                             {"root", "127.0.0.1", server_->port(), false, "/"}, options);
    }
    void TearDown() override {
        // The settings that name the server's port are replaced while the server still exists;
        // only then is it destroyed.
        ReachOverSftpForTest("", {}, {});
        server_.reset();
    }

  private:
    std::unique_ptr<SshServer> server_;
};

const bool kRemoteSides = [] {
    const char *remote = std::getenv("TANDEMFOLD_TEST_REMOTE_SIDES");
    const bool on = remote && std::string(remote) == "1";
    // GoogleTest takes ownership of the environment and deletes it. It has to be registered before
    // RUN_ALL_TESTS, which static initialisation ensures.
    if (on)
        ::testing::AddGlobalTestEnvironment(new RemoteSidesEnvironment);
    return on;
}();

} // namespace

int CopyPoolWorkersForTests() {
    const char *workers = std::getenv("TANDEMFOLD_TEST_COPY_POOL");
    // atoi gives 0 for text that is no number, the same as an unset variable.
    return workers ? std::atoi(workers) : 0;
}

std::vector<std::string> EngineHarness::lines() const {
    std::vector<std::string> out;
    for (const StatusItem &item : host.items)
        out.push_back(WithoutTimeStamp(item.caption) + "|" + std::to_string(item.image));
    return out;
}

bool EngineHarness::statusShowed(const std::string &text) const {
    // Matches a whole text set at any time in the run; it says nothing about order.
    return std::find(host.statusTexts.begin(), host.statusTexts.end(), text) !=
           host.statusTexts.end();
}

std::string InChild(const std::function<std::string()> &body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "no pipe to a child";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // Failures recorded by GoogleTest in the child are lost with its memory, so body has to
        // put what went wrong into the string.
        const std::string report = body();
        if (write(pipeFds[1], report.data(), report.size()) < 0)
            _exit(2);
        // _exit skips the exit handlers and stream buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    // The parent must close its own write end, or read would never see the end of the pipe. It
    // reads before it waits, because a child with a report larger than the pipe's buffer blocks
    // until someone reads.
    close(pipeFds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash before the report is written would leave it empty, which means success, so the exit
    // status decides first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally: " + report;
    return report;
}

const WalkCase kWalks[6] = {
    {"[Syn]", kModeSynchronize, ""},
    {"[Syn][Rem]", kModeSynchronizeRemove, "[Rem]"},
    {"[Mut]", kModeMutualSynchronize, ""},
    {"[Mut][Mem]", kModeMutualSynchronize, "[Mem]"},
    {"[Cop]", kModeCopy, ""},
    {"[Mov]", kModeMove, ""},
};

// The case's mode selects the function but is not put into h.state: the caller makes the harness
// with walk.mode. The option text is compared whole, so memory is used just for a row whose
// options are exactly "[Mem]".
void Walk(EngineHarness &h, const WalkCase &walk, const std::string &source,
          const std::string &target, const std::string &memory) {
    const TaskFilters filters = TaskFiltersFromOptions(walk.options);
    if (walk.mode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else if (std::string(walk.options) == "[Mem]")
        SyncRemembering(h.ctx, source, target, filters, memory);
    else
        SyncFolder(h.ctx, source, target, filters);
}

} // namespace tf::test
