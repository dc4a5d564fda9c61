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
    EXPECT_EQ(c.waitExit(), 0) << c.screen();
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
        std::vector<char*> argv = argvOf(words);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            ::close(out[0]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(out[1]);
        std::string shown;
        readAll(out[0], shown);
        ::close(out[0]);
        int status = -1;
        waitpid(pid, &status, 0);
        const std::string line = shown.substr(0, shown.find('\n'));
        EXPECT_NE(line.find("quenvale.exe"), std::string::npos) << shown;
        for (const char* arg : {"master", "github", "extra"}) {
            EXPECT_EQ(line.find(arg), std::string::npos) << args.size() << " arguments: " << line;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(Console, ChineseArgumentsOnTheConsole) {
    WineConsole c(QUENVALE_BINARY, {"原始密码", "场景"});
    ASSERT_TRUE(c.waitFor(banner.substr(0, banner.size() - 1) + "\n" + heading + frozenPassword(cjkNote)))
        << c.screen();
    EXPECT_EQ(c.waitExit(), 0);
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

}  // namespace
}  // namespace quenvale
