#include "dialogue.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "line_reader.h"
#include "masked_reader.h"
#include "terminal.h"
#include "word_reader.h"

namespace quenvale {
namespace {

constexpr std::string_view originPrompt = "请输入原始密码(origin password):";
constexpr std::string_view originAgainPrompt = "读取失败，请重新输入原始密码(origin password again):";
constexpr std::string_view scenePrompt = "请输入场景代码(scene code): ";
constexpr std::string_view menu =
    "==============\n"
    "d:数字(digit)\n"
    "l:小写字母(lower letter)\n"
    "u:大写字母(upper letter)\n"
    "p:符号(punctuation)\n"
    "==============\n";
constexpr std::string_view selectionPrompt =
    "请输入包含的字符代号，比如包含字母数字[dul]，直接回车使用默认值[dulp]: ";
constexpr std::string_view selectedHeading = "您选择了(selected):";
constexpr std::string_view noClassNotice =
    "未选择任何字符类型，请重新输入(no character class selected, try again)\n";

constexpr std::string_view tooLongNotice =
    "输入超过终端一行的长度，请重新输入(longer than a terminal line holds, type it again)\n";
constexpr std::string_view foreignNotice =
    "终端属于另一个会话，不从中读取密码(the terminal belongs to another session: nothing is read from it)\n";

// Ends the terminal's session on every way out of the dialogue: what was
// typed and not read (the rest of a paste) must not run in the shell.
class SessionEnd {
public:
    explicit SessionEnd(TerminalSession* terminal) noexcept : terminal_(terminal) {}
    ~SessionEnd() {
        if (terminal_ != nullptr) terminal_->end();
    }
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    TerminalSession* terminal_;
};

// The first word of a line read whole.
void takeFirstWord(const Secret& line, Secret& value) {
    MemoryByteSource words(line.bytes());
    readWord(words, value);
}

// Shows `prompt` and reads the first word of the answer's line into
// `value`. At a terminal, in `mode`, which the read asks for first; a line
// longer than the terminal holds is asked for again. False when the
// terminal is lost.
bool ask(ByteSource& in, ByteSink& out, TerminalMode mode, std::string_view prompt, Secret& value) {
    TerminalSession* terminal = in.terminal();
    if (terminal == nullptr) {
        out.write(prompt);
        readWord(in, value);
        return true;
    }
    for (;;) {
        const Lending lent = terminal->beginRead(mode, prompt);
        if (lent == Lending::Lost) return false;
        if (lent != Lending::Lent) out.write(prompt);  // in whatever mode the terminal is
        Secret line;
        const LineRead read = lent == Lending::Lent && mode == TerminalMode::NoEcho && terminal->readerEdits()
                                  ? readEditedLine(in, terminal->keys(), line)
                                  : readTerminalLine(in, terminal->lineLimit(), line);
        // A hidden answer's line is ended here, as after the masked read.
        if (lent == Lending::Lent) {
            terminal->endRead(mode == TerminalMode::NoEcho);
        } else if (mode == TerminalMode::NoEcho) {
            out.write("\n");
        }
        switch (read) {
            case LineRead::Line:
                takeFirstWord(line, value);
                return true;
            case LineRead::End:
                return true;
            case LineRead::Lost:
                return false;
            case LineRead::TooLong:
                out.write(tooLongNotice);
                break;
        }
    }
}

struct ClassLetter {
    std::uint8_t letter;
    bool ClassChoice::*flag;
    std::string_view label;  // echoed when the letter is recognised
};

constexpr std::array<ClassLetter, 4> classLetters = {{
    {'d', &ClassChoice::useDigit, "数字(digit) "},
    {'l', &ClassChoice::useLower, "小写字母(lower) "},
    {'u', &ClassChoice::useUpper, "大写字母(upper) "},
    {'p', &ClassChoice::usePunct, "字符(punctuaton) "},
}};

// Applies a non-empty selection; false when it names no class.
bool applySelection(const Secret& selection, ByteSink& out, ClassChoice& choice) {
    out.write(selectedHeading);
    choice = {false, false, false, false};
    for (std::uint8_t letter : selection.bytes()) {
        for (const ClassLetter& c : classLetters) {
            if (letter == c.letter) {
                choice.*c.flag = true;
                out.write(c.label);
            }
        }
    }
    return choice.useDigit || choice.useLower || choice.useUpper || choice.usePunct;
}

}  // namespace

bool runDialogue(ByteSource& in, ByteSink& out, Secret& originPassword, Secret& sceneCode,
                 ClassChoice& classChoice) {
    TerminalSession* terminal = in.terminal();
    if (terminal != nullptr && terminal->take(out) == Lending::Foreign) {
        out.write(foreignNotice);
        return false;
    }
    const SessionEnd ends(terminal);
    ByteSink& shown = terminal != nullptr ? terminal->screen() : out;

    switch (readMasked(in, shown, originPrompt, originPassword)) {
        case MaskedRead::Line:
            break;
        case MaskedRead::Failed:
            // The fallback: the first word typed, with echo off and one line
            // feed after it, as after the masked reader. Where the terminal
            // hands the bytes over as they are typed, the line is edited
            // here; what was typed before its prompt goes. If echo cannot be
            // switched off, it goes ahead with echo.
            if (!ask(in, shown, TerminalMode::NoEcho, originAgainPrompt, originPassword)) return false;
            break;
        case MaskedRead::Lost:
            return false;
    }

    if (!ask(in, shown, TerminalMode::Line, scenePrompt, sceneCode)) return false;

    shown.write(menu);
    const ClassChoice defaults = classChoice;
    for (;;) {
        Secret selection;
        if (!ask(in, shown, TerminalMode::Line, selectionPrompt, selection)) return false;
        if (selection.empty()) {
            classChoice = defaults;
            return true;
        }
        if (applySelection(selection, shown, classChoice)) {
            return true;
        }
        shown.write("\n");
        shown.write(noClassNotice);
    }
}

}  // namespace quenvale
