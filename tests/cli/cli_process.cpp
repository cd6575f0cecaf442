/*
 * Forks and executes the command-line program with its standard streams redirected, then collects
 * its exit status and output. RunCli reads the two output files only after the wait, when nothing
 * more is written to them.
 */
#include "cli_process.h"

#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf::test {

pid_t StartCli(const std::vector<std::string> &args, const CliStreams &streams,
               std::optional<uid_t> user) {
    // Built before the fork, since allocating in the child may deadlock; argv points into these
    // strings, so the vector must not change afterwards.
    std::vector<std::string> all{TANDEMFOLD_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0)
        return child;
    // In the child: only calls that are safe after fork.
    const int in = open(streams.inputPath.c_str(), O_RDWR | O_NOCTTY);
    const int out = open(streams.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing the input descriptor for errors is why it is opened for writing too.
    const int err = streams.errorPath.empty()
                        ? in
                        : open(streams.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(126);
    // The group goes first: after setuid gives up root, setgid would be refused. The streams are
    // already open, so the user needs no rights to their paths.
    if (user && (setgid(*user) != 0 || setuid(*user) != 0))
        _exit(126);
    execv(TANDEMFOLD_CLI, argv.data());
    // Reached only when execv fails; the caller then sees status 127 from WaitForCli, not a pid of
    // -1.
    _exit(127);
}

int WaitForCli(pid_t pid) {
    int status = 0;
    // A failed fork's -1 must not reach waitpid, which would take it as any child.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> CliResult::lines() const {
    return DecodeTextBytes(out).lines;
}

std::vector<std::string> CliResult::errorLines() const {
    return DecodeTextBytes(err).lines;
}

CliResult RunCli(const std::vector<std::string> &args, const TempDir &scratch,
                 std::optional<uid_t> user) {
    const CliStreams streams{"/dev/null", scratch / "cli.out", scratch / "cli.err"};
    CliResult r;
    r.status = WaitForCli(StartCli(args, streams, user));
    r.out = ReadFile(streams.outputPath);
    r.err = ReadFile(streams.errorPath);
    return r;
}

} // namespace tf::test
