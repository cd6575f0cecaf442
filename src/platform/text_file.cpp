/*
 * Reads text files into lines of UTF-8 and writes lines back in a chosen encoding. A reader's open
 * settles the encoding and goes back to just after the mark; read then pulls blocks through the
 * decoder until the file ends or fails. ReadTextFile feeds those pieces to a line splitter, which
 * hands them to a collector. Decoding bytes already in memory takes the same steps without a
 * reader, and writing runs each line through one encoder into an atomic writer.
 */
#include "platform/text_file.h"

#include "platform/atomic_file.h"
#include "platform/line_splitter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;

// Gathers the lines of a LineSplitter.
struct LineCollector {
    std::vector<std::string> lines;
    std::string current;

    // A line that spans several pieces arrives in several calls, so the text is appended until
    // lineEnd.
    void text(std::string_view piece) { current.append(piece); }
    void lineEnd() {
        lines.push_back(std::move(current));
        // A moved-from string has no specified content, so it is emptied before the next line
        // starts.
        current.clear();
    }
};

} // namespace

TextFileReader::~TextFileReader() {
    if (fd_ >= 0)
        close(fd_);
}

ReadResult TextFileReader::open(const std::string &path, std::uint64_t maxBytes,
                                const std::function<void()> &betweenBlocks) {
    // O_NONBLOCK matters before the type is known: opening a FIFO for reading would otherwise wait
    // for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return ReadResult::Unreadable;
    if (std::uint64_t(st.st_size) > maxBytes)
        return ReadResult::TooLarge;
    maxBytes_ = maxBytes;

    std::string start;
    if (!readBlock(start))
        return status_;
    std::size_t markLength = 0;
    encoding_ = EncodingOfMark(start, markLength);
    if (encoding_ == TextEncoding::Utf8 || encoding_ == TextEncoding::Utf8Bom) {
        // Whether the whole file is valid UTF-8 decides how all of it reads.
        Utf8Validator validator;
        // The block already read is checked first, without its mark. An empty block means the end
        // of the file.
        for (std::string block = start.substr(markLength); !block.empty();) {
            validator.add(block);
            if (betweenBlocks)
                betweenBlocks();
            if (!readBlock(block))
                return status_;
        }
        if (!validator.valid())
            encoding_ = TextEncoding::Windows1252;
    }
    // Finding the encoding has used up at least the first block, so decoding starts over behind
    // the mark.
    if (lseek(fd_, off_t(markLength), SEEK_SET) < 0)
        return ReadResult::Unreadable;
    // Counting starts again too. Otherwise a 100-byte file under a limit of 150 would count as 200
    // after two passes and be refused.
    readBytes_ = markLength;
    decoder_ = TextDecoder(encoding_);
    return ReadResult::Ok;
}

bool TextFileReader::readBlock(std::string &bytes) {
    bytes.resize(kReadBlockBytes);
    for (;;) {
        const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            status_ = ReadResult::Unreadable;
            return false;
        }
        // A short read is not the end; only zero bytes are, and they leave the block empty.
        bytes.resize(std::size_t(n));
        readBytes_ += std::uint64_t(n);
        // The file may have grown since it was measured.
        if (readBytes_ > maxBytes_) {
            status_ = ReadResult::TooLarge;
            return false;
        }
        return true;
    }
}

bool TextFileReader::read(std::string &text) {
    text.clear();
    std::string block;
    // A block may decode to nothing yet, such as a single byte of UTF-16, so reading goes on until
    // there is text to return.
    while (!finished_ && text.empty()) {
        if (!readBlock(block)) {
            finished_ = true;
            return false;
        }
        if (block.empty()) {
            decoder_.finish(text);
            finished_ = true;
        } else {
            decoder_.decode(block, text);
        }
    }
    return !text.empty();
}

ReadResult ReadTextFile(const std::string &path, TextFile &out, std::uint64_t maxBytes) {
    TextFileReader reader;
    const ReadResult opened = reader.open(path, maxBytes);
    if (opened != ReadResult::Ok)
        return opened;
    LineSplitter splitter;
    LineCollector collector;
    std::string text;
    while (reader.read(text))
        splitter.feed(text, collector);
    if (reader.status() != ReadResult::Ok)
        return reader.status();
    splitter.finish(collector);
    // The result is filled only here, so a failed read leaves the caller's lines and encoding as
    // they were.
    out.lines = std::move(collector.lines);
    out.encoding = reader.encoding();
    return ReadResult::Ok;
}

TextFile DecodeTextBytes(const std::string &bytes) {
    TextFile out;
    std::size_t markLength = 0;
    out.encoding = EncodingOfMark(bytes, markLength);
    const bool utf8 = out.encoding == TextEncoding::Utf8 || out.encoding == TextEncoding::Utf8Bom;
    if (utf8 && !IsValidUtf8(std::string_view(bytes).substr(markLength)))
        out.encoding = TextEncoding::Windows1252;
    TextDecoder decoder(out.encoding);
    std::string text;
    decoder.decode(std::string_view(bytes).substr(markLength), text);
    decoder.finish(text);
    LineSplitter splitter;
    LineCollector collector;
    splitter.feed(text, collector);
    splitter.finish(collector);
    out.lines = std::move(collector.lines);
    return out;
}

bool WriteTextFile(const std::string &path, const std::vector<std::string> &lines,
                   TextEncoding encoding) {
    AtomicFileWriter file;
    if (!file.open(path))
        return false;
    TextEncoder encoder(encoding);
    std::string bytes = encoder.mark();
    for (const std::string &line : lines) {
        encoder.encode(line, bytes);
        encoder.encode("\r\n", bytes);
        // Each line is handed over at once, so the buffer holds one line at a time, the first with
        // the mark before it. Without lines, the last write carries the mark.
        file.write(bytes);
        bytes.clear();
    }
    encoder.finish(bytes);
    file.write(bytes);
    return file.commit();
}

} // namespace tf
