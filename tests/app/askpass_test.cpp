// The program as ssh's askpass: run as ssh runs it, and run by a real ssh
// that logs in to a server of the test's own through its dialog.
#include "remote/sftp_client.h"
#include "remote/sftp_connection.h"
#include "remote/ssh_login.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tf {
namespace {

// Carries the "(yes/no" by which the first test tells a yes/no question from one for a secret, and
// ends in a space, which the dialog is expected to drop.
constexpr const char *kHostKeyQuestion =
    "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
    "ED25519 key fingerprint is SHA256:Qm3b0gWmZ1zN2j9kq4b7tY0u8xVdZ5c3e2f1a0b9c8d.\n"
    "This key is not known by any other names.\n"
    "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";

// One run of the driver: the question it gets as its argument, the answer set through its
// environment, and what ssh would then see.
struct Asked {
    const char *what;
    std::string question;
    // Added to the variables that each run gets. SSH_ASKPASS_PROMPT must be the first pair where
    // it is used, as the test looks for it only there.
    std::vector<std::pair<QString, QString>> environment;
    // The whole standard output. ssh reads the answer as a line, so an answer ends in "\n"; a
    // cancelled dialog prints nothing.
    std::string printed;
    int exitStatus;
};

// A file that is missing or empty gives "", so a driver that logged no question shows up as a
// failed comparison.
std::string Read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Passwords and host key answers are printed, and a refused host key is still an answer: "no" with
// status 0. An agent confirmation prints nothing and answers by its exit status alone, 0 for
// allowed and 1 for denied. The first password holds a space, "%" and a quote, to show that it is
// passed on unchanged.
TEST(AskpassProgram, PrintsTheAnswerAsSshReadsItAndEnds) {
    const std::vector<Asked> cases = {
        {"password",
         "bob@nas's password: ",
         {{"TF_TEST_ASKPASS_SECRET", "s3cr et%\"x"}},
         "s3cr et%\"x\n",
         0},
        {"passphrase",
         "Enter passphrase for key '/home/bob/.ssh/id_ed25519': ",
         {{"TF_TEST_ASKPASS_SECRET", "pass"}},
         "pass\n",
         0},
        {"cancelled password", "bob@nas's password: ", {{"TF_TEST_ASKPASS_CANCEL", "1"}}, "", 1},
        {"host key trusted", kHostKeyQuestion, {{"TF_TEST_ASKPASS_YES", "1"}}, "yes\n", 0},
        {"host key refused", kHostKeyQuestion, {{"TF_TEST_ASKPASS_YES", "0"}}, "no\n", 0},
        {"host key cancelled", kHostKeyQuestion, {{"TF_TEST_ASKPASS_CANCEL", "1"}}, "", 1},
        {"agent confirmation allowed",
         "Allow use of key bob@nas?",
         {{"SSH_ASKPASS_PROMPT", "confirm"}, {"TF_TEST_ASKPASS_YES", "1"}},
         "",
         0},
        {"agent confirmation denied",
         "Allow use of key bob@nas?",
         {{"SSH_ASKPASS_PROMPT", "confirm"}, {"TF_TEST_ASKPASS_YES", "0"}},
         "",
         1},
    };
    for (const Asked &c : cases) {
        SCOPED_TRACE(c.what);
        // The driver appends to its log, so each case needs a folder of its own for "asked" to
        // hold one question.
        test::TempDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this variable the driver does not take itself for an askpass and ends with 3.
        environment.insert(kAskpassVariable, "1");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TF_TEST_ASKPASS_LOG", QString::fromStdString(dir / "asked"));
        for (const auto &[name, value] : c.environment)
            environment.insert(name, value);
        QProcess askpass;
        askpass.setProcessEnvironment(environment);
        // The question goes as one argument, spaces and line breaks included, because no shell
        // splits it.
        askpass.start(ASKPASS_DRIVER, {QString::fromStdString(c.question)});
        // Waits up to a minute. A dialog that is never answered fails here instead of hanging the
        // test.
        ASSERT_TRUE(askpass.waitForFinished(60000));
        EXPECT_EQ(askpass.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(askpass.exitCode(), c.exitStatus);
        EXPECT_EQ(askpass.readAllStandardOutput().toStdString(), c.printed);
        // The dialog showed ssh's own question, with the field for a secret
        // only where ssh asks for one.
        const std::string asked = Read(dir / "asked");
        // Two kinds of question have no field: those with "(yes/no" in their text, and agent
        // confirmations, whose text does not tell and which are known by their variable.
        const bool secret = c.question.find("(yes/no") == std::string::npos &&
                            c.environment.front().first != "SSH_ASKPASS_PROMPT";
        std::string shown = c.question;
        // The dialog shows the question without the spaces at its end: "bob@nas's password: " is
        // logged as "secret: bob@nas's password:".
        while (shown.ends_with(' '))
            shown.pop_back();
        EXPECT_EQ(asked, (secret ? "secret: " : "yes/no: ") + shown + "\n");
    }
}

TEST(AskpassProgram, IsAskedOnlyWithOurVariableAndOneQuestion) {
    // Arrays, not literals, because argv points to characters that may be written. Each list ends
    // in nullptr, which the count leaves out, as in main.
    char program[] = "tandemfold", question[] = "password: ", other[] = "--minimized";
    char *one[] = {program, question, nullptr};
    char *two[] = {program, question, other, nullptr};
    char *none[] = {program, nullptr};
    unsetenv(kAskpassVariable);
    EXPECT_FALSE(StartedAsAskpass(2, one));
    // Being set is not enough: "0" must count as not asked.
    setenv(kAskpassVariable, "0", 1);
    EXPECT_FALSE(StartedAsAskpass(2, one));
    setenv(kAskpassVariable, "1", 1);
    EXPECT_TRUE(StartedAsAskpass(2, one));
    EXPECT_FALSE(StartedAsAskpass(3, two));
    EXPECT_FALSE(StartedAsAskpass(1, none));
    // The environment belongs to the whole process, so the variable must not stay for later tests.
    unsetenv(kAskpassVariable);
}

// ssh of this machine, to a server of the test's own, asks through the
// program's dialog as the window program has it ask.
class LoginThroughTheDialog : public ::testing::Test {
  protected:
    void start(bool passwordUser) {
        server_ = std::make_unique<test::SshServer>(0, passwordUser);
        if (!server_->ok())
            GTEST_SKIP() << "needs an sshd of the test's own: " << server_->whyNot();
    }
    // The window program's choice, answered by the driver as given.
    SshOptions options(std::vector<std::string> answers, std::vector<std::string> sshOptions) {
        AskThroughProgram(ASKPASS_DRIVER);
        SshOptions options = SshOptionsForThisProgram();
        // The answers are "NAME=value" entries of ssh's environment, and the driver that ssh
        // starts inherits them. The log lies in dir_, so the questions of all connections in one
        // test add up in one file.
        answers.push_back("TF_TEST_ASKPASS_LOG=" + std::string(dir_ / "asked"));
        answers.push_back("QT_QPA_PLATFORM=offscreen");
        options.environment.insert(options.environment.end(), answers.begin(), answers.end());
        // Assigning replaces the whole list, so the entry below has to be added afterwards.
        options.extraOptions = std::move(sshOptions);
        // Keeps host keys known to the whole machine from deciding whether ssh asks.
        options.extraOptions.push_back("GlobalKnownHostsFile=/dev/null");
        return options;
    }
    // Leaves the password as the only way in, so that no key of the user logs in without a
    // question. With a single prompt a wrong password ends the login at once, and the server's own
    // known hosts file keeps the host key question away.
    std::vector<std::string> passwordOnly() const {
        return {"PubkeyAuthentication=no", "PreferredAuthentications=password",
                "NumberOfPasswordPrompts=1", "UserKnownHostsFile=" + server_->knownHosts()};
    }
    SftpAddress passwordUserAddress() const {
        return {server_->passwordUser(), "127.0.0.1", server_->port(), true, ""};
    }
    std::string asked() const { return Read(dir_ / "asked"); }

    // Holds the log and, in the host key test, the known hosts file. It is new for each test, as
    // googletest builds the fixture anew.
    test::TempDir dir_;
    std::unique_ptr<test::SshServer> server_;
};

TEST_F(LoginThroughTheDialog, APasswordTypedInTheDialogLogsIn) {
    start(true);
    SftpError error;
    auto connection = SftpConnection::Open(
        passwordUserAddress(),
        options({"TF_TEST_ASKPASS_SECRET=" + server_->password()}, passwordOnly()), error);
    ASSERT_NE(connection, nullptr) << error.message << "; sshd: " << server_->logTail();
    // Resolving "." needs a working session, so this shows more than that ssh started.
    const SftpResult<std::string> home = SftpClient(*connection).realpath(".");
    ASSERT_TRUE(home.ok()) << home.error.message;
    EXPECT_TRUE(home.value.ends_with("/home")) << home.value;
    const std::string question = asked();
    // The log starts with the first question asked, so this also shows that no host key question
    // came before the password.
    EXPECT_TRUE(question.starts_with("secret: ")) << question;
    EXPECT_NE(question.find("password"), std::string::npos) << question;
    // The password went to ssh only.
    EXPECT_EQ(question.find(server_->password()), std::string::npos);
}

TEST_F(LoginThroughTheDialog, AWrongOrCancelledPasswordFailsWithWhatToDo) {
    start(true);
    // A wrong password and a cancelled dialog must end alike: no connection, and a message that
    // holds both ssh's "Permission denied" and a plain explanation.
    for (const char *answer : {"TF_TEST_ASKPASS_SECRET=wrong", "TF_TEST_ASKPASS_CANCEL=1"}) {
        SCOPED_TRACE(answer);
        SftpError error;
        auto connection =
            SftpConnection::Open(passwordUserAddress(), options({answer}, passwordOnly()), error);
        EXPECT_EQ(connection, nullptr);
        EXPECT_NE(error.message.find("Permission denied"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("the server refused the login"), std::string::npos)
            << error.message;
        EXPECT_EQ(error.message.find(server_->password()), std::string::npos);
    }
}

// The order matters: No is answered first, while the key is unknown. After Yes the key is in the
// known hosts file, and ssh would have no reason to ask again.
TEST_F(LoginThroughTheDialog, AnUnknownHostKeyIsTrustedOnlyOnYes) {
    start(false);
    const SftpAddress address{"root", "127.0.0.1", server_->port(), false, server_->folder()};
    const std::string knownHosts = dir_ / "known_hosts";
    test::WriteFile(knownHosts, "");
    // Logs in with the test's own key and offers no others, not even those of an agent, so the
    // host key is the only thing left to ask about.
    const std::vector<std::string> keyLogin = {"IdentityFile=" + server_->userKey(),
                                               "IdentitiesOnly=yes",
                                               "UserKnownHostsFile=" + knownHosts};
    SftpError error;
    EXPECT_EQ(SftpConnection::Open(address, options({"TF_TEST_ASKPASS_YES=0"}, keyLogin), error),
              nullptr);
    EXPECT_NE(error.message.find("Host key verification failed"), std::string::npos)
        << error.message;
    EXPECT_NE(error.message.find("check the key it shows"), std::string::npos) << error.message;
    // A refused key must not be remembered, or the second connection would open without a
    // question.
    EXPECT_EQ(Read(knownHosts), "");

    auto connection =
        SftpConnection::Open(address, options({"TF_TEST_ASKPASS_YES=1"}, keyLogin), error);
    ASSERT_NE(connection, nullptr) << error.message;
    // Reading the served folder shows that the login went through after the key was accepted.
    EXPECT_TRUE(SftpClient(*connection).stat(server_->folder()).ok());
    // Remembered as the user's configuration says (hashed or not).
    EXPECT_NE(Read(knownHosts).find("ssh-ed25519 "), std::string::npos) << Read(knownHosts);
    // Both times the dialog showed ssh's question with the fingerprint.
    const std::string questions = asked();
    EXPECT_NE(questions.find("yes/no: The authenticity of host"), std::string::npos) << questions;
    EXPECT_NE(questions.find("SHA256:"), std::string::npos) << questions;
}

} // namespace
} // namespace tf
