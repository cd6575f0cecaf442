/*
 * Turns a folder's path into its entries through a chain of callbacks around one shared object.
 * OPENDIR's answer starts a few READDIRs, each good answer asks for one more until the end or an
 * error shows, and the last answer in flight sends CLOSE and passes the batches on in the order
 * asked. Each OPENDIR and READDIR callback holds a shared_ptr to the object, which so lives until
 * the last of them is answered. The blocking overload waits on a promise for the same chain.
 */
#include "remote/sftp_folder_listing.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace tf {

namespace {

// READDIRs in flight at once: most folders end within the first answers.
constexpr int kReaddirsAhead = 3;

class Listing : public std::enable_shared_from_this<Listing> {
  public:
    Listing(SftpClient &client, SftpClient::Then<std::vector<SftpDirEntry>> done)
        : client_(client), done_(std::move(done)) {}

    // shared_from_this needs an owning shared_ptr, so ListFolder makes the object with make_shared
    // before it calls this.
    void start(const std::string &path) {
        client_.opendir(path, [self = shared_from_this()](SftpResult<std::string> opened) {
            if (!opened.ok()) {
                // No handle was opened, so there is none to close.
                self->finish(opened.error);
                return;
            }
            std::lock_guard lock(self->mutex_);
            self->handle_ = std::move(opened.value);
            for (int i = 0; i < kReaddirsAhead && self->error_.ok(); ++i)
                self->askNext();
        });
    }

  private:
    // Holds mutex_. A request on a connection that dropped is answered
    // before it returns, on this thread: hence the recursive mutex.
    void askNext() {
        const int index = asked_++;
        ++inFlight_;
        client_.readdir(handle_, [self = shared_from_this(),
                                  index](SftpResult<std::vector<SftpDirEntry>> answer) {
            self->answered(index, std::move(answer));
        });
    }

    void answered(int index, SftpResult<std::vector<SftpDirEntry>> answer) {
        std::unique_lock lock(mutex_);
        --inFlight_;
        // The first error is kept and stops further asking; answers still in flight are only
        // counted down.
        if (!answer.ok() && error_.ok())
            error_ = answer.error;
        if (answer.ok() && answer.value.empty())
            ended_ = true;
        else if (answer.ok())
            batches_.emplace(index, std::move(answer.value));
        // One answer in, one request out: three stay in flight until the end or an error.
        if (error_.ok() && !ended_)
            askNext();
        // finished_ is already set here when askNext was answered on this thread and that inner
        // call finished the listing.
        if (inFlight_ > 0 || finished_)
            return;
        finished_ = true;
        // Nothing more to come: the handle goes, and its answer does not
        // matter to the listing.
        client_.close(handle_, [](SftpError) {});
        lock.unlock();
        finish(error_);
    }

    void finish(const SftpError &error) {
        SftpResult<std::vector<SftpDirEntry>> result;
        result.error = error;
        if (result.ok()) {
            // The map sorts by index: batch 0 comes before batch 1 even when 1 was answered first.
            for (auto &[index, batch] : batches_) {
                for (SftpDirEntry &entry : batch) {
                    if (entry.name == "." || entry.name == "..")
                        continue;
                    // The explicit length 2 keeps the NUL in the set; a plain literal would end
                    // before it.
                    if (entry.name.empty() ||
                        entry.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
                        result.error = SftpError::Protocol(
                            "the server listed a name that is empty or holds \"/\" or a NUL byte");
                        result.value.clear();
                        break;
                    }
                    result.value.push_back(std::move(entry));
                }
                if (!result.ok())
                    break;
            }
        }
        done_(std::move(result));
    }

    SftpClient &client_;
    SftpClient::Then<std::vector<SftpDirEntry>> done_;
    std::recursive_mutex mutex_;
    std::string handle_;
    std::map<int, std::vector<SftpDirEntry>> batches_; // by the order asked
    int asked_ = 0, inFlight_ = 0;
    bool ended_ = false, finished_ = false;
    SftpError error_;
};

} // namespace

void ListFolder(SftpClient &client, const std::string &path,
                SftpClient::Then<std::vector<SftpDirEntry>> done) {
    std::make_shared<Listing>(client, std::move(done))->start(path);
}

SftpResult<std::vector<SftpDirEntry>> ListFolder(SftpClient &client, const std::string &path) {
    using Result = SftpResult<std::vector<SftpDirEntry>>;
    // The answer arrives on the reader thread, so waiting there would block forever.
    if (client.connection().onReaderThread()) {
        Result result;
        result.error = {EDEADLK, "a folder listing waited on the thread that delivers it"};
        return result;
    }
    std::promise<Result> answered;
    auto answer = answered.get_future();
    ListFolder(client, path, [&answered](Result r) { answered.set_value(std::move(r)); });
    return answer.get();
}

} // namespace tf
