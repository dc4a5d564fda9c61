/*
 * Reads one line in two ways. readTerminalLine takes bytes as the terminal's own line editing
 * delivers them, splitting at LF and capping the length. readEditedLine feeds each raw byte to a
 * LineEditor that applies the terminal's editing keys itself. Both clear `line` first, start over
 * on Discarded, and return Lost at once.
 */
#include "line_reader.h"

#include <utility>

namespace quenvale {

LineRead readTerminalLine(ByteSource& in, std::size_t limit, Secret& line) {
    line.clear();
    bool tooLong = false;
    std::uint8_t b;
    for (;;) {
        switch (in.next(b)) {
            case Input::Byte:
                if (b == '\n') {
                    return tooLong ? LineRead::TooLong : LineRead::Line;
                }
                if (!tooLong) line.push_back(b);
                // After limit bytes the line is marked too long, and later bytes are dropped until
                // LF; a limit of 0 means no cap. For example, limit 3 with "abcd\n" keeps "abc"
                // and returns TooLong.
                tooLong = tooLong || (limit != 0 && line.size() >= limit);
                break;
            case Input::Discarded:
                line.clear();
                tooLong = false;
                break;
            case Input::End:
                // At end of input, a partial line without LF still counts as a Line; only an empty
                // one gives End.
                return tooLong ? LineRead::TooLong : line.empty() ? LineRead::End : LineRead::Line;
            case Input::Lost:
                return LineRead::Lost;
        }
    }
}

LineRead readEditedLine(ByteSource& in, const LineKeys& keys, Secret& line) {
    line.clear();
    LineEditor editor(keys);
    std::uint8_t b;
    for (;;) {
        switch (in.next(b)) {
            case Input::Byte:
                switch (editor.take(b)) {
                    case LineEditor::Step::More:
                        continue;
                    case LineEditor::Step::LineEnd:
                        // The LF of a CR LF belongs to this line.
                        if (b == '\r') in.skipLineFeedOnce();
                        break;
                    case LineEditor::Step::Delimited:
                        break;
                    case LineEditor::Step::EndOfInput:
                        return LineRead::End;
                }
                // Leaving the inner switch after a finished line falls through to the return
                // below.
                break;
            case Input::Discarded:
                editor.discard();
                continue;
            case Input::End:
                // An unfinished line at end of input is returned as if ended. A line that
                // overflowed and was then erased to empty still reports TooLong.
                if (editor.line().empty() && !editor.tooLong()) return LineRead::End;
                break;
            case Input::Lost:
                return LineRead::Lost;
        }
        line = std::move(editor.line());
        return editor.tooLong() ? LineRead::TooLong : LineRead::Line;
    }
}

}  // namespace quenvale
