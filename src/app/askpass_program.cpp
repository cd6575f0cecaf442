#include "app/askpass_program.h"

#include "app/application.h"
#include "app/askpass_dialog.h"

#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace tf {

namespace {

bool WriteAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int RunAskpass(char *programName, const std::string &question,
               const std::function<void(AskpassDialog &)> &whenShown) {
    // Qt reads options from the arguments; ssh's question is none of them.
    static int qtArgc = 1;
    static char *qtArgv[] = {programName, nullptr};
    Application app(qtArgc, qtArgv);
    AskpassDialog dialog(question, KindOfQuestion(question, std::getenv("SSH_ASKPASS_PROMPT")));
    // The window that waits for the login belongs to another process: the
    // question must not open behind it.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (whenShown)
        QTimer::singleShot(0, &dialog, [&dialog, &whenShown] { whenShown(dialog); });
    dialog.exec();
    AskpassReply reply = dialog.reply();
    const bool written = WriteAll(STDOUT_FILENO, reply.printed);
    reply.printed.assign(reply.printed.size(), '\0');
    return written ? reply.exitStatus : 1;
}

} // namespace tf
