// quenvale.exe at a console: wine on a pseudo-terminal. The screen is
// compared as it shows, since wine's console re-renders the output.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process.h"
#include "transcript.h"
#include "vectors.h"
#include "wine_console.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

// The frozen row for the master password 原始密码 and the scene code 场景.
const std::string cjkNote = "multi-byte UTF-8";

// Run straight from wine on a pseudo-terminal, the program is alone in its
// console, as after a double-click: it shows the password, then waits for
// Enter before the window would close.
void closeOwnWindow(WineConsole& c, const std::string& password) {
    ASSERT_TRUE(c.waitFor(password + "\n" + closeNotice)) << c.screen();
    EXPECT_EQ(c.waitExit(1000), -1) << "closed without waiting for Enter\n" << c.screen();
    c.type("\r");
    EXPECT_EQ(c.waitExit(), 0) << c.screen();
}

// Answers the scene code 场景 and Enter at the selection, and checks the
// password of the row `note` and the exit status.
void finishWithChineseScene(WineConsole& c, const std::string& note) {
    ASSERT_TRUE(c.waitFor(scenePrompt.substr(0, scenePrompt.size() - 1))) << c.screen();
    c.type("场景\r");
    // The scene code is shown as typed: the console echoes it.
    ASSERT_TRUE(c.waitFor("(scene code): 场景")) << c.screen();
    ASSERT_TRUE(c.waitFor("[dulp]:")) << c.screen();
    c.type("\r");
    ASSERT_TRUE(c.waitFor(heading + frozenPassword(note))) << c.screen();
    closeOwnWindow(c, frozenPassword(note));
}

// The screen without the program's prompts, which name the master
// password (原始密码) themselves.
std::string typedText(std::string screen) {
    for (const std::string& prompt : {originAgainPrompt, originPrompt}) {
        for (std::size_t at; (at = screen.find(prompt)) != std::string::npos;) screen.erase(at, prompt.size());
    }
    return screen;
}

TEST(Console, MasksKeyByKeyErasesAndTakesAChineseMasterPassword) {
    WineConsole c(QUENVALE_BINARY);
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    // One key at a time, each a three-byte character but the x; the
    // Backspace key (DEL from the terminal) takes one byte off.
    const struct {
        const char* key;
        std::size_t stars;
    } keys[] = {{"原", 3}, {"始", 6}, {"x", 7}, {"\x7f", 6}, {"密", 9}, {"码", 12}};
    for (const auto& k : keys) {
        c.type(k.key);
        ASSERT_TRUE(c.waitForLine(originPrompt + std::string(k.stars, '*'))) << k.key << "\n" << c.screen();
    }
    c.type("\r");
    finishWithChineseScene(c, cjkNote);
    EXPECT_EQ(typedText(c.screen()).find("原始"), std::string::npos) << c.screen();
}

TEST(Console, InterruptKeyFallsBackToAWordShownNowhere) {
    WineConsole c(QUENVALE_BINARY);
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    c.type("abc");
    ASSERT_TRUE(c.waitFor(originPrompt + "***")) << c.screen();
    c.type("\x03");
    ASSERT_TRUE(c.waitFor(originAgainPrompt)) << c.screen();
    c.type("原始密码 further words\r");
    finishWithChineseScene(c, cjkNote);
    for (const char* typed : {"原始", "further", "abc"}) {
        EXPECT_EQ(typedText(c.screen()).find(typed), std::string::npos) << typed << "\n" << c.screen();
    }
}

// Windows passes arguments as UTF-16 text: what arrives is the UTF-8 of
// that text, whole, spaces and tabs inside included.
TEST(Arguments, ChineseAndAsciiArgumentsByteExact) {
    const struct {
        std::vector<std::string> args;
        std::string note;
    } cases[] = {
        {{"my master password", "github.com"}, "typical"},
        {{"原始密码", "场景"}, cjkNote},
        {{"with  spaces\t and tab", "a b"}, "white space inside"},
        {{"my master password", ""}, "empty scene code"},
    };
    for (const auto& c : cases) {
        const RunResult r = runQuenvale(c.args);
        EXPECT_EQ(r.out, banner + heading + frozenPassword(c.note) + "\n") << c.note;
        EXPECT_EQ(r.err, "") << c.note;
        EXPECT_EQ(r.status, 0) << c.note;
    }
}

// What another process reads as the program's command line while the
// program waits at its first prompt: its name, and none of its arguments,
// whatever their number (one: the master password alone, a likely slip).
TEST(Arguments, CommandLineReadFromOutsideHoldsNoArgument) {
    const char* wine = std::getenv("QUENVALE_WINE64");
    ASSERT_NE(wine, nullptr) << "QUENVALE_WINE64 names wine64";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"my master password"}, {"my master password", "github.com", "extra"}}) {
        std::vector<std::string> words{wine, QUENVALE_COMMAND_LINE_PROBE, QUENVALE_BINARY_WINDOWS};
        words.insert(words.end(), args.begin(), args.end());
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = startChild(std::move(words), {sameStream, out[1]});
        ::close(out[1]);
        std::string shown;
        readAll(out[0], shown);
        ::close(out[0]);
        const int status = waitForChild(pid);
        const std::string line = shown.substr(0, shown.find('\n'));
        EXPECT_NE(line.find("quenvale.exe"), std::string::npos) << shown;
        for (const char* arg : {"master", "github", "extra"}) {
            EXPECT_EQ(line.find(arg), std::string::npos) << args.size() << " arguments: " << line;
        }
        EXPECT_EQ(status, 0);
    }
}

TEST(Console, ChineseArgumentsOnTheConsole) {
    WineConsole c(QUENVALE_BINARY, {"原始密码", "场景"});
    ASSERT_TRUE(c.waitFor(banner.substr(0, banner.size() - 1) + "\n" + heading + frozenPassword(cjkNote)))
        << c.screen();
    closeOwnWindow(c, frozenPassword(cjkNote));
}

// Piped text from cmd: `echo` writes the console's code page, GBK here,
// and the password is that of the same text typed. Known answer: derive()
// of tests/data/make_password_vectors.py (Python's hmac) for 原始密码 and
// an empty scene code, the pipe ending after the first line.
TEST(Console, EchoInCmdUnderTheChineseCodePageGivesTheTypedPassword) {
    WineConsole c("cmd", {"/c", "chcp 936 >nul & echo 原始密码| " QUENVALE_BINARY_WINDOWS});
    ASSERT_TRUE(c.waitFor(heading + "nQ4~wKzK@L5Lo1#@")) << c.screen();
    EXPECT_EQ(c.waitExit(), 0) << c.screen();
}

// Files as Windows programs write them (Notepad, Out-File): what the
// password is derived from is the text, not its encoding.
TEST(Piped, TextInAnyWindowsEncodingGivesTheTypedPassword) {
    const struct {
        const char* name;
        std::string input;
        const char* ansiLocale;  // sets wine's ANSI code page, there being no console
    } cases[] = {
        {"UTF-8", "原始密码\n场景\n\n", "C.UTF-8"},
        {"UTF-8 with its mark", "\xef\xbb\xbf原始密码\r\n场景\r\n\r\n", "C.UTF-8"},
        // Python: "\ufeff原始密码\r\n场景\r\n\r\n".encode("utf-16-le")
        {"UTF-16LE with its mark",
         std::string("\xff\xfe\x9f\x53\xcb\x59\xc6\x5b\x01\x78\x0d\x00\x0a\x00\x3a\x57\x6f\x66\x0d\x00\x0a\x00"
                     "\x0d\x00\x0a\x00",
                     28),
         "C.UTF-8"},
        // Python: "原始密码\n场景\n\n".encode("gbk"), in the ANSI code page 936
        {"GBK", "\xd4\xad\xca\xbc\xc3\xdc\xc2\xeb\n\xb3\xa1\xbe\xb0\n\n", "zh_CN.UTF-8"},
    };
    for (const auto& k : cases) {
        setenv("LC_ALL", k.ansiLocale, 1);
        const RunResult r = runQuenvale({}, k.input);
        unsetenv("LC_ALL");
        EXPECT_TRUE(r.out.ends_with(heading + frozenPassword(cjkNote) + "\n")) << k.name << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << k.name;
    }
}

// A paste longer than one console read (256 units) that puts the two
// halves of an emoji into two reads. Known answer: derive() of
// tests/data/make_password_vectors.py (Python's hmac) for 255 times "a"
// and U+1F600, scene code "s".
TEST(Console, AnEmojiSplitBetweenTwoConsoleReadsStaysWhole) {
    WineConsole c(QUENVALE_BINARY);
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    c.type(std::string(255, 'a') + "😀\r");
    ASSERT_TRUE(c.waitFor(scenePrompt.substr(0, scenePrompt.size() - 1))) << c.screen();
    c.type("s\r");
    ASSERT_TRUE(c.waitFor("[dulp]:")) << c.screen();
    c.type("\r");
    ASSERT_TRUE(c.waitFor(heading + "Bs7$c0)W~c*aHHjx")) << c.screen();
    closeOwnWindow(c, "Bs7$c0)W~c*aHHjx");
}

// The line that the probe printed `when`: "when mode=... in=... out=...".
std::string probeLine(const std::string& screen, const std::string& when) {
    const std::size_t at = screen.find(when + " mode=");
    if (at == std::string::npos) return "";
    return screen.substr(at + when.size(), screen.find('\n', at) - at - when.size());
}

TEST(Console, ModeAndCodePagesComeBackAfterTheRun) {
    WineConsole c(QUENVALE_PROBE, {QUENVALE_BINARY_WINDOWS});
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    // Through the raw read, the interrupt key, and the unechoed fallback.
    c.type("ab");
    ASSERT_TRUE(c.waitFor("**")) << c.screen();
    c.type("\x03");
    ASSERT_TRUE(c.waitFor(originAgainPrompt)) << c.screen();
    c.type("pw\r");
    ASSERT_TRUE(c.waitFor(scenePrompt.substr(0, scenePrompt.size() - 1))) << c.screen();
    c.type("s\r");
    ASSERT_TRUE(c.waitFor("[dulp]:")) << c.screen();
    c.type("\r");
    ASSERT_TRUE(c.waitFor("after mode=")) << c.screen();
    EXPECT_EQ(c.waitExit(), 0) << c.screen();
    // A console that the program shares closes with the last one in it.
    EXPECT_EQ(c.screen().find(closeNotice), std::string::npos) << c.screen();
    const std::string before = probeLine(c.screen(), "before");
    const std::string after = probeLine(c.screen(), "after");
    ASSERT_NE(before, "") << c.screen();
    EXPECT_EQ(after, before) << c.screen();
    // A console in line mode with echo to begin with: the run changed it.
    unsigned mode = 0;
    ASSERT_EQ(std::sscanf(before.c_str(), " mode=%x", &mode), 1);
    EXPECT_NE(mode & 0x6u, 0u) << before;  // ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT
}

TEST(Console, InterruptAtTheUnechoedFallbackEndsWithTheModeBack) {
    WineConsole c(QUENVALE_PROBE, {QUENVALE_BINARY_WINDOWS});
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    c.type("\x03");
    ASSERT_TRUE(c.waitFor(originAgainPrompt)) << c.screen();
    c.type("\x03");  // with echo off: the run ends, and echo must come back
    ASSERT_TRUE(c.waitFor("after mode=")) << c.screen();
    c.waitExit();
    EXPECT_EQ(c.screen().find("(scene code)"), std::string::npos) << c.screen();
    const std::string before = probeLine(c.screen(), "before");
    ASSERT_NE(before, "") << c.screen();
    EXPECT_EQ(probeLine(c.screen(), "after"), before) << c.screen();
}

// A console that the user set to edit lines without echo keeps it: the
// scene code is not shown either. Known answer: derive() of
// tests/data/make_password_vectors.py for "pw" and "scène".
TEST(Console, ALineModeWithoutEchoStaysWithoutEcho) {
    // ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT, no ENABLE_ECHO_INPUT
    WineConsole c(QUENVALE_PROBE, {"/mode", "3", QUENVALE_BINARY_WINDOWS});
    ASSERT_TRUE(c.waitFor(originPrompt)) << c.screen();
    c.type("pw\r");
    ASSERT_TRUE(c.waitFor(scenePrompt.substr(0, scenePrompt.size() - 1))) << c.screen();
    c.type("scène\r");
    ASSERT_TRUE(c.waitFor("[dulp]:")) << c.screen();
    c.type("\r");
    ASSERT_TRUE(c.waitFor(heading + "2N~Yk)WhRIA~r89h")) << c.screen();
    ASSERT_TRUE(c.waitFor("after mode=")) << c.screen();
    EXPECT_EQ(c.waitExit(), 0) << c.screen();
    EXPECT_EQ(c.screen().find("scène"), std::string::npos) << c.screen();
    EXPECT_EQ(probeLine(c.screen(), "after"), probeLine(c.screen(), "before")) << c.screen();
}

}  // namespace
}  // namespace quenvale
