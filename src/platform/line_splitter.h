#pragma once
// Cuts text that arrives in pieces into lines. CR LF, LF and CR each end a
// line, also when a CR LF is split across two pieces; a final line break adds
// no empty line.
//
// A sink has text(std::string_view), called with the parts of a line in order
// (never with a line break), and lineEnd(), called once after each line.

#include <string_view>

namespace tf {

class LineSplitter {
  public:
    template <typename Sink> void feed(std::string_view piece, Sink &sink) {
        std::size_t start = 0;
        if (afterCr_ && !piece.empty()) {
            afterCr_ = false;
            if (piece[0] == '\n')
                start = 1;
        }
        for (std::size_t i = start; i < piece.size(); ++i) {
            const char c = piece[i];
            if (c != '\r' && c != '\n')
                continue;
            if (i > start)
                sink.text(piece.substr(start, i - start));
            sink.lineEnd();
            lineOpen_ = false;
            if (c == '\r') {
                if (i + 1 == piece.size()) {
                    afterCr_ = true;
                } else if (piece[i + 1] == '\n') {
                    ++i;
                }
            }
            start = i + 1;
        }
        if (start < piece.size()) {
            sink.text(piece.substr(start));
            lineOpen_ = true;
        }
    }

    // Ends a last line that has no line break of its own.
    template <typename Sink> void finish(Sink &sink) {
        if (lineOpen_)
            sink.lineEnd();
        lineOpen_ = false;
        afterCr_ = false;
    }

  private:
    bool afterCr_ = false;  // the last piece ended in CR: an LF next belongs to it
    bool lineOpen_ = false; // text has come since the last line end
};

} // namespace tf
