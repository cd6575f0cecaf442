/*
 * Copies whole files over SFTP by keeping several READs or WRITEs of one handle in flight. Each
 * transfer is an object that fills its window of requests, and every answer comes back into
 * answered, which refills the window and checks whether all is done. Answers to READs may need
 * sorting before they reach the sink, while a WRITE carries its own offset and needs none. The
 * pending callbacks hold shared pointers to the object, so it lives until the last answer. After
 * the first error nothing new is sent, and done runs once the requests in flight are answered.
 */
#include "remote/sftp_file_transfer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace tf {

namespace {

// At least 4 requests, so that large pieces still overlap, and at most 64, so that small ones do
// not flood the queue. The inner max keeps a length of 0 from dividing by zero.
std::size_t PiecesInFlight(std::size_t pieceLength) {
    return std::clamp<std::size_t>(kBytesInFlightPerFile / std::max<std::size_t>(pieceLength, 1), 4,
                                   64);
}

// A request on a connection that dropped is answered before it returns, on
// the sending thread: hence the recursive mutexes below.

class PipelinedRead : public std::enable_shared_from_this<PipelinedRead> {
  public:
    PipelinedRead(SftpClient &client, std::string handle,
                  std::function<bool(std::string_view)> sink, SftpClient::Then<std::uint64_t> done,
                  std::uint64_t expectedSize)
        : client_(client), handle_(std::move(handle)), sink_(std::move(sink)),
          done_(std::move(done)), expectedSize_(expectedSize),
          pieceLength_(client.connection().limits().maxRead), depth_(PiecesInFlight(pieceLength_)) {
    }

    // Locked because the first answers may arrive on the reader thread while fill is still
    // sending.
    void start() {
        std::lock_guard lock(mutex_);
        fill();
        finishIfDone();
    }

  private:
    // Holds mutex_: keeps depth_ READs in flight until the end is known.
    void fill() {
        // With an expected size of 100000 and pieces of 32768, the lengths are three times 32768,
        // then 1696. Untrimmed, the last READ would come back short and cost another request. An
        // expected size that is wrong does no harm, as only an empty answer sets the end.
        while (error_.ok() && inFlight_ < depth_ && nextOffset_ < end_) {
            // Up to the expected end in pieces that fill exactly; from there
            // on (the end's own answer, or a file that grew) whole pieces.
            const std::uint32_t length = nextOffset_ < expectedSize_
                                             ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                   pieceLength_, expectedSize_ - nextOffset_))
                                             : pieceLength_;
            ask(nextOffset_, length);
            nextOffset_ += length;
        }
    }

    void ask(std::uint64_t offset, std::uint32_t length) {
        // Counted before the call, because on a dropped connection the answer comes inside read
        // and counts down again.
        ++inFlight_;
        client_.read(handle_, offset, length,
                     [self = shared_from_this(), offset, length](SftpResult<std::string> answer) {
                         self->answered(offset, length, std::move(answer));
                     });
    }

    void answered(std::uint64_t offset, std::uint32_t length, SftpResult<std::string> answer) {
        std::lock_guard lock(mutex_);
        --inFlight_;
        if (!answer.ok()) {
            // The first error is kept; later ones are often only its consequence.
            if (error_.ok())
                error_ = answer.error;
        } else if (answer.value.empty()) {
            // The file ends at offset: nothing beyond is asked for.
            end_ = std::min(end_, offset);
        } else {
            // Taken before the value is moved away. If 32768 bytes were asked at 0 and 20000 came,
            // the next READ is for 12768 at 20000; should the file end there, its empty answer
            // sets end_ to 20000.
            const std::size_t got = answer.value.size();
            pieces_.emplace(offset, std::move(answer.value));
            // A short answer before the end: the rest of the piece is asked again.
            if (got < length && error_.ok())
                ask(offset + got, static_cast<std::uint32_t>(length - got));
        }
        deliver();
        fill();
        finishIfDone();
    }

    // Holds mutex_: hands the sink what is complete from delivered_ on.
    void deliver() {
        // Stops at the first gap: a piece at 32768 waits until the one at 0 has been delivered.
        // The sink thus sees the bytes in order, and it runs with mutex_ held.
        while (error_.ok() && !pieces_.empty() && pieces_.begin()->first == delivered_) {
            auto piece = pieces_.extract(pieces_.begin());
            if (delivered_ >= end_)
                break;
            std::string_view data = piece.mapped();
            // Data beyond the known end is cut off, which can happen when the file shrinks during
            // the read.
            if (delivered_ + data.size() > end_)
                data = data.substr(0, end_ - delivered_);
            if (!sink_(data)) {
                error_ = {ECANCELED, "the read was stopped", false};
                break;
            }
            delivered_ += data.size();
        }
    }

    // Waits for the READs in flight even after an error, so none is outstanding on the handle when
    // done_ runs. finished_ keeps nested calls from reporting twice. On failure the value still
    // tells how many bytes the sink accepted.
    void finishIfDone() {
        if (inFlight_ > 0 || finished_)
            return;
        if (error_.ok() && delivered_ < end_)
            return; // cannot happen: every offset before the end was asked
        finished_ = true;
        SftpResult<std::uint64_t> result;
        result.error = error_;
        result.value = delivered_;
        done_(std::move(result));
    }

    SftpClient &client_;
    const std::string handle_;
    std::function<bool(std::string_view)> sink_;
    SftpClient::Then<std::uint64_t> done_;
    const std::uint64_t expectedSize_;
    const std::uint32_t pieceLength_;
    const std::size_t depth_;
    std::recursive_mutex mutex_;
    std::map<std::uint64_t, std::string> pieces_; // arrived, not yet delivered
    std::uint64_t nextOffset_ = 0, delivered_ = 0;
    std::uint64_t end_ = UINT64_MAX; // where the file ends, once an answer said so
    std::size_t inFlight_ = 0;
    bool finished_ = false;
    SftpError error_;
};

class PipelinedWrite : public std::enable_shared_from_this<PipelinedWrite> {
  public:
    PipelinedWrite(SftpClient &client, std::string handle, std::uint64_t size, WriteSource source,
                   SftpClient::Done done, std::function<void()> lastSent)
        : client_(client), handle_(std::move(handle)), size_(size), source_(std::move(source)),
          done_(std::move(done)), lastSent_(std::move(lastSent)),
          pieceLength_(client.connection().limits().maxWrite),
          depth_(PiecesInFlight(pieceLength_)) {}

    // A size of 0 sends no WRITE at all: fill only calls lastSent_, and finishIfDone reports
    // success right here.
    void start() {
        std::lock_guard lock(mutex_);
        fill();
        finishIfDone();
    }

  private:
    // Holds mutex_.
    void fill() {
        while (error_.ok() && inFlight_ < depth_ && nextOffset_ < size_) {
            const std::size_t length = static_cast<std::size_t>(
                std::min<std::uint64_t>(pieceLength_, size_ - nextOffset_));
            std::string piece;
            // Called with rising offsets while mutex_ is held, and must give exactly length bytes.
            // A shorter piece ends the transfer with EIO, so that no gap is written.
            if (const int failed = source_(nextOffset_, length, piece); failed != 0) {
                error_ = {failed, "the data to write could not be read", false};
                break;
            }
            if (piece.size() != length) {
                error_ = {EIO, "the data to write ended early", false};
                break;
            }
            const std::uint64_t offset = nextOffset_;
            // Both are moved on before the write, since its answer may re-enter this object before
            // the call returns.
            nextOffset_ += length;
            ++inFlight_;
            client_.write(handle_, offset, piece, [self = shared_from_this()](SftpError answer) {
                self->answered(std::move(answer));
            });
        }
        // Runs once, after the last WRITE was handed over or after an error, and before done_. No
        // WRITE follows it, but earlier ones may still be unanswered.
        if (!lastSentCalled_ && (nextOffset_ >= size_ || !error_.ok())) {
            lastSentCalled_ = true;
            if (lastSent_)
                lastSent_();
        }
    }

    void answered(SftpError answer) {
        std::lock_guard lock(mutex_);
        --inFlight_;
        if (!answer.ok() && error_.ok())
            error_ = std::move(answer);
        fill();
        finishIfDone();
    }

    void finishIfDone() {
        // Without an error, the whole size must have been sent and answered; with one, it is
        // enough that nothing is in flight.
        if (inFlight_ > 0 || finished_ || (error_.ok() && nextOffset_ < size_))
            return;
        finished_ = true;
        done_(error_);
    }

    SftpClient &client_;
    const std::string handle_;
    const std::uint64_t size_;
    WriteSource source_;
    SftpClient::Done done_;
    std::function<void()> lastSent_;
    const std::uint32_t pieceLength_;
    const std::size_t depth_;
    std::recursive_mutex mutex_;
    std::uint64_t nextOffset_ = 0;
    std::size_t inFlight_ = 0;
    bool lastSentCalled_ = false, finished_ = false;
    SftpError error_;
};

} // namespace

// Returns without waiting for the transfer. The client is held by reference and must outlive it;
// the handle is copied and is not closed here.
void ReadFile(SftpClient &client, const std::string &handle,
              std::function<bool(std::string_view piece)> sink,
              SftpClient::Then<std::uint64_t> done, std::uint64_t expectedSize) {
    std::make_shared<PipelinedRead>(client, handle, std::move(sink), std::move(done), expectedSize)
        ->start();
}

// The same lifetime rules hold as for ReadFile. The source may be called on this thread as well as
// on the reader thread.
void WriteFile(SftpClient &client, const std::string &handle, std::uint64_t size,
               WriteSource source, SftpClient::Done done, std::function<void()> lastSent) {
    std::make_shared<PipelinedWrite>(client, handle, size, std::move(source), std::move(done),
                                     std::move(lastSent))
        ->start();
}

} // namespace tf
