// The decoding of the program's line files: any bytes decode, the decoding in
// pieces equals the decoding of the whole, and the lines written back in the
// encoding they were read in read back the same.

#include "fuzz_support.h"
#include "platform/line_splitter.h"
#include "platform/text_file.h"

using namespace tf;

namespace {

struct Lines {
    std::vector<std::string> lines;
    std::string current;
    void text(std::string_view piece) { current.append(piece); }
    void lineEnd() {
        lines.push_back(current);
        current.clear();
    }
};

// The text after the mark, decoded and split in pieces of the given size.
std::vector<std::string> LinesInPieces(std::string_view text, TextEncoding encoding,
                                       std::size_t pieceSize) {
    TextDecoder decoder(encoding);
    LineSplitter splitter;
    Lines sink;
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        decoded.clear();
        decoder.decode(text.substr(at, pieceSize), decoded);
        // The decoded text goes on in pieces of its own size too.
        for (std::size_t d = 0; d < decoded.size(); d += pieceSize)
            splitter.feed(std::string_view(decoded).substr(d, pieceSize), sink);
    }
    decoded.clear();
    decoder.finish(decoded);
    splitter.feed(decoded, sink);
    splitter.finish(sink);
    return sink.lines;
}

std::string Encoded(const std::vector<std::string> &lines, TextEncoding encoding,
                    std::size_t pieceSize) {
    TextEncoder encoder(encoding);
    std::string bytes = encoder.mark();
    for (const std::string &line : lines) {
        const std::string_view text = line;
        for (std::size_t at = 0; at < text.size(); at += pieceSize)
            encoder.encode(text.substr(at, pieceSize), bytes);
        encoder.encode("\r\n", bytes);
    }
    encoder.finish(bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(fuzz::Bytes(data, size));
    const TextFile whole = DecodeTextBytes(bytes);

    std::size_t markLength = 0;
    EncodingOfMark(bytes, markLength);
    const std::string_view text = std::string_view(bytes).substr(markLength);
    Utf8Validator validator;
    for (std::size_t at = 0; at < text.size(); at += 3)
        validator.add(text.substr(at, 3));
    fuzz::Check(markLength > 0 || validator.valid() == (whole.encoding == TextEncoding::Utf8),
                "validating in pieces tells UTF-8 as the whole does");

    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[size / 2] % 7;
    fuzz::Check(LinesInPieces(text, whole.encoding, pieceSize) == whole.lines,
                "decoding in pieces gives the lines of the whole");

    const std::string written = Encoded(whole.lines, whole.encoding, pieceSize);
    const TextFile back = DecodeTextBytes(written);
    fuzz::Check(back.lines == whole.lines, "lines written back read back the same");
    const TextEncoding expected =
        whole.encoding == TextEncoding::Windows1252 ? TextEncoding::Utf8 : whole.encoding;
    fuzz::Check(back.encoding == expected, "lines written back keep their encoding");
    return 0;
}
