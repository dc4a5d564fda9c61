#include "dialogue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

// The fallback after a failed masked read: the first word typed. On a
// terminal the caller holds echo off, and one line feed follows the read,
// as after the masked reader. Where the terminal hands the bytes over as
// they are typed, the line is edited here and its first word taken from it;
// taking the terminal again throws away what was typed before the prompt.
void readFallbackWord(ByteSource& in, ByteSink& out, Secret& value) {
    const TerminalHandle* t = in.terminal();
    std::optional<TerminalGuard> again;
    if (t != nullptr) {
        again.emplace(*t, TerminalMode::NoEcho);
    }
    terminalShows(originAgainPrompt);
    out.write(originAgainPrompt);
    if (again && again->active() && again->readerEdits()) {
        Secret line;
        readUnechoedLine(in, again->keys(), line);
        MemoryByteSource words(line.bytes());
        readWord(words, value);
    } else {
        readWord(in, value);
    }
    if (t != nullptr) {
        out.write("\n");
        terminalLineClosed();
    }
}

// One answer that the terminal shows as it is typed, read in line mode.
void askWord(ByteSource& in, ByteSink& out, std::string_view prompt, Secret& value) {
    std::optional<TerminalGuard> line;
    if (const TerminalHandle* t = in.terminal()) {
        line.emplace(*t, TerminalMode::Line);
    }
    terminalShows(prompt);
    out.write(prompt);
    readWord(in, value);
    terminalLineClosed();
}

// At a terminal, what was typed but not read when the dialogue ends (the
// rest of a paste) must not run as commands in the shell. From a pipe,
// nothing beyond the answers is read.
void discardTypedAhead(ByteSource& in) {
    if (const TerminalHandle* t = in.terminal()) {
        TerminalGuard done(*t, TerminalMode::Line);
        done.discardUnreadWhenDone();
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

void runDialogue(ByteSource& in, ByteSink& out, Secret& originPassword, Secret& sceneCode,
                 ClassChoice& classChoice) {
    {
        // Echo goes off before the first prompt and stays off through the
        // fallback, so that the terminal never echoes the master password,
        // not even between the two reads. If echo cannot be switched off,
        // the fallback read goes ahead with echo.
        std::optional<TerminalGuard> hidden;
        if (const TerminalHandle* t = in.terminal()) {
            hidden.emplace(*t, TerminalMode::NoEcho);
        }
        if (!readMasked(in, out, originPrompt, originPassword)) {
            readFallbackWord(in, out, originPassword);
        }
    }

    askWord(in, out, scenePrompt, sceneCode);

    out.write(menu);
    const ClassChoice defaults = classChoice;
    for (;;) {
        Secret selection;
        askWord(in, out, selectionPrompt, selection);
        if (selection.empty()) {
            classChoice = defaults;
            break;
        }
        if (applySelection(selection, out, classChoice)) {
            break;
        }
        out.write("\n");
        out.write(noClassNotice);
    }
    discardTypedAhead(in);
}

}  // namespace quenvale
