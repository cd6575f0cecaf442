/*
 * Opens a new file and, from the OPEN's answer, sends its data, its final attributes and the CLOSE
 * without waiting in between. The answers come back through one shared counter, which calls done
 * once, when the last of them is in. The blocking overload waits on a promise for that call.
 */
#include "remote/sftp_new_file.h"

#include <future>
#include <memory>
#include <mutex>

namespace tf {

namespace {

// The answers a new file waits for after its OPEN: the WRITEs together, the
// FSETSTAT and the CLOSE. The first error is the one reported.
class NewFileAnswers {
  public:
    explicit NewFileAnswers(SftpClient::Done done) : done_(std::move(done)) {}

    // Must run before the request it counts is sent: a request may be answered before it returns,
    // and done would then come too early.
    void expect() {
        std::lock_guard lock(mutex_);
        ++awaited_;
    }

    void answered(const SftpError &error) {
        SftpError result;
        {
            std::lock_guard lock(mutex_);
            // A full disk reported by a WRITE thus still reaches done when the CLOSE succeeds.
            if (!error.ok() && error_.ok())
                error_ = error;
            // With final attributes the count goes 3, 2, 1, 0; without them 2, 1, 0.
            if (--awaited_ > 0)
                return;
            result = error_;
        }
        // Called outside the lock, so done may take its time or drop the last reference to this
        // object.
        done_(result);
    }

  private:
    SftpClient::Done done_;
    std::mutex mutex_;
    int awaited_ = 0;
    SftpError error_;
};

} // namespace

void PutNewFile(SftpClient &client, NewRemoteFile file, SftpClient::Done done) {
    SftpAttributes made;
    made.flags = sftp::kAttrPermissions;
    // Drops the file type bits: 0100644 becomes 0644.
    made.permissions = file.mode & 07777;
    // A copy, because the callback below takes file by move in the same call.
    const std::string path = file.path;
    client.open(
        path, sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenExclusive, made,
        [&client, file = std::move(file), done = std::move(done)](SftpResult<std::string> opened) {
            if (!opened.ok()) {
                done(opened.error);
                return;
            }
            auto answers = std::make_shared<NewFileAnswers>(done);
            const std::string handle = opened.value;
            // Held until the end: the WRITEs' answers and the CLOSE's each
            // take one off.
            answers->expect();
            answers->expect();
            auto sendRest = [&client, handle, answers, finalAttributes = file.finalAttributes] {
                if (finalAttributes) {
                    answers->expect();
                    client.fsetstat(handle, *finalAttributes,
                                    [answers](SftpError e) { answers->answered(e); });
                }
                client.close(handle, [answers](SftpError e) { answers->answered(e); });
            };
            WriteFile(
                client, handle, file.size, file.source,
                [answers](SftpError e) { answers->answered(e); }, sendRest);
        });
}

SftpError PutNewFile(SftpClient &client, NewRemoteFile file) {
    if (client.connection().onReaderThread())
        return {EDEADLK, "a new file waited on the thread that delivers its answers"};
    std::promise<SftpError> answered;
    auto answer = answered.get_future();
    PutNewFile(client, std::move(file), [&answered](SftpError e) { answered.set_value(e); });
    return answer.get();
}

} // namespace tf
