// The dialogue at a real (pseudo-)terminal: masking, erasing, the keys and
// signals that end a read, and the terminal's mode on every way out.

#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "process.h"
#include "pty_session.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;
using Event = PtySession::Event;

// Answers the scene code and the classes, once the scene code prompt is on
// the screen, and checks the result and the terminal's mode once the
// program has ended.
void answerTheRest(PtySession& s, const std::string& expectedNote) {
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    // The terminal turns each line feed into CR LF.
    EXPECT_TRUE(s.waitFor("生成的分发密码为:\r\n" + frozenPassword(expectedNote) + "\r\n")) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
}

// The masked prompt is on the screen and the terminal is in raw mode.
bool atMaskedPrompt(PtySession& s) { return s.waitFor(originPrompt) && s.waitForCanonical(false); }

void finishWith(PtySession& s, const std::string& expectedNote) {
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    answerTheRest(s, expectedNote);
}

// Brings the fallback prompt and types half a master password there: the
// bytes are in the terminal's line, not yet a line the program has read.
void halfTypedAtTheFallback(PtySession& s) {
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x03");
    ASSERT_TRUE(s.waitFor(originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("hunter2");
    usleep(20000);
}

// The run ended by `sig`, with the terminal as it was and the prompt's line
// ended.
void expectEndedBy(PtySession& s, int sig) {
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 128 + sig);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    EXPECT_TRUE(s.waitFor("\r\n")) << s.screen();
}

TEST(Terminal, MasksEachByteAndErases) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x7fmy master passwordx\x7f\r");
    ASSERT_TRUE(s.waitFor(std::string(19, '*') + "\b \b\r\n")) << s.screen();
    EXPECT_EQ(s.screen().find("master password"), std::string::npos) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, InputTypedAheadOfThePromptIsKept) {
    PtySession s;
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(originPrompt)) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, InterruptKeyFallsBackToAnUnechoedWord) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    EXPECT_EQ(s.mode().c_lflag & ECHO, 0u);
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << s.screen();
    EXPECT_EQ(s.screen().find("master password"), std::string::npos) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended);
    EXPECT_TRUE(s.waitFor(frozenPassword("first word only"))) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
}

TEST(Terminal, EndOfInputKeyFallsBack) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab\x04");
    ASSERT_TRUE(s.waitFor("**\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("\x04");  // end of input again: the master password stays empty
    finishWith(s, "empty master password");
}

// Every stop at one prompt, not only the first, gives the terminal back and
// ends the prompt's line, the redrawn one too; every fg shows it again with
// the bytes typed so far.
TEST(Terminal, StopAndForegroundShowTheMaskedPromptAgainAndKeepTheBytes) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master ");
    ASSERT_TRUE(s.waitFor(std::string(10, '*')));
    for (int stop = 1; stop <= 2; ++stop) {
        s.type("\x1a");  // Ctrl-Z: a stop, not a password byte
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << stop << s.screen();
        EXPECT_EQ(status, SIGTSTP) << stop;
        EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode())) << stop;
        EXPECT_EQ(s.shellRead(), "") << stop;
        // Nothing is written while stopped: the line end is there already.
        EXPECT_TRUE(s.waitFor("\r\n", 1000)) << stop << s.screen();
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r\n" + originPrompt + std::string(10, '*'))) << stop << s.screen();
        ASSERT_TRUE(s.waitForCanonical(false)) << stop;
        // Back in its read: the next stop finds the redrawn line whole.
        ASSERT_TRUE(waitUntilAsleep(s.job())) << stop;
    }
    s.type("password\r");
    finishWith(s, "typical");
}

TEST(Terminal, InTheBackgroundTheShellsModeIsLeftAlone) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master ");
    ASSERT_TRUE(s.waitFor(std::string(10, '*')));
    s.signal(SIGTSTP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    // bg: the job reads from behind and is stopped by the terminal, while
    // the shell's line editor keeps its mode.
    s.background();
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGTTIN);
    EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode()));
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r\n" + originPrompt + std::string(10, '*'))) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(false));
    s.type("password\r");
    finishWith(s, "typical");
}

TEST(Terminal, KillingTheStoppedJobLeavesTheShellsTerminalAlone) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.type("ls");  // typed at the shell, not yet read by it
    s.kill(SIGTERM);
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode()));
    EXPECT_EQ(s.shellRead(), "ls");
}

// Half a scene code, still the terminal's or, after Ctrl-D, handed to the
// program already: a stop throws it away, and the answer is what is typed
// after fg alone.
TEST(Terminal, StopAtTheScenePromptDiscardsTheHalfLineAndAsksAgain) {
    for (const char* typed : {"gitlab", "gitlab\x04"}) {
        PtySession s;
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my master password\r");
        ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true));
        s.type(typed);
        // Echoed: the terminal has the bytes; none waiting: the program has
        // all of them that the terminal gives it.
        ASSERT_TRUE(s.waitFor("gitlab")) << s.screen();
        ASSERT_TRUE(s.waitForAllRead());
        s.signal(SIGTSTP);
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
        EXPECT_EQ(s.shellRead(), "");
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << s.screen();
        answerTheRest(s, "typical");
    }
}

TEST(Terminal, ControlVAndControlOAreMaskedBytes) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    // Neither quotes nor discards anything in raw input: six bytes, six stars.
    s.type("ab\x16\x0f" "cd\r");
    ASSERT_TRUE(s.waitFor(std::string(6, '*') + "\r\n" + scenePrompt)) << s.screen();
}

TEST(Terminal, ControlBackslashQuitsWithTheModeRestored) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab");
    ASSERT_TRUE(s.waitFor("**"));
    s.type("\x1c");
    expectEndedBy(s, SIGQUIT);
}

// A full line pasted, or more, and then Ctrl-C or Ctrl-D: the fallback comes
// at once, not after the next Enter.
TEST(Terminal, InterruptOrEndOfInputAfterALongPasteBringsTheFallbackAtOnce) {
    for (const char* key : {"\x03", "\x04"}) {
        for (std::size_t length : {512, 600}) {
            PtySession s;
            ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
            s.type(std::string(length, 'z'));
            ASSERT_TRUE(s.waitFor(std::string(std::min<std::size_t>(length, 513), '*'))) << length;
            s.type(key);
            ASSERT_TRUE(s.waitFor("\r\n" + originAgainPrompt, 2000))
                << int{key[0]} << " after " << length << s.screen();
            ASSERT_TRUE(s.waitForCanonical(true));
            s.type("my master password\r");
            finishWith(s, "first word only");
        }
    }
}

// `stty igncr`: the terminal drops CR, so Enter ends an answer only in the
// line mode that the word reads take for themselves.
TEST(Terminal, EnterEndsTheAnswersOnATerminalThatIgnoresCarriageReturns) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_iflag |= IGNCR; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("github.com\r");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
}

// `stty eof undef`: no key ends the input, and NUL (the disabled value) is
// the ignored byte it always is at the masked prompt.
TEST(Terminal, WithNoEndOfInputKeyNulIsIgnoredAtTheMaskedPrompt) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_cc[VEOF] = _POSIX_VDISABLE; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type(std::string("my master\0 password\r", 20));
    ASSERT_TRUE(s.waitFor(std::string(18, '*') + "\r\n" + scenePrompt)) << s.screen();
    answerTheRest(s, "typical");
}

// Modes that are not line modes: the word reads get one for their read, and
// the exact mode of before is put back at the end.
TEST(Terminal, AnswersAreReadWholeFromARawOrNonBlockingTerminal) {
    const std::pair<const char*, std::function<void(termios&)>> starts[] = {
        {"stty -icanon min 0", [](termios& t) {
             t.c_lflag &= static_cast<tcflag_t>(~ICANON);
             t.c_cc[VMIN] = 0;
         }},
        {"stty raw", [](termios& t) { cfmakeraw(&t); }},
    };
    for (const auto& [name, setup] : starts) {
        PtySession s(PtySession::Start::Foreground, setup);
        ASSERT_TRUE(s.waitFor(originPrompt)) << name << s.screen();
        s.type("my master password\r");
        ASSERT_TRUE(s.waitFor(scenePrompt)) << name << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true)) << name;
        s.type("github.com\r");
        ASSERT_TRUE(s.waitFor(selectionPrompt)) << name << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true)) << name;
        s.type("\r");
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Ended) << name << s.screen();
        EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << name << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode())) << name;
    }
}

struct SignalCase {
    const char* name;
    int sig;
};

const SignalCase endingSignals[] = {
    {"HUP", SIGHUP},     {"INT", SIGINT},       {"QUIT", SIGQUIT},   {"ILL", SIGILL},
    {"TRAP", SIGTRAP},   {"ABRT", SIGABRT},     {"BUS", SIGBUS},     {"FPE", SIGFPE},
    {"USR1", SIGUSR1},   {"SEGV", SIGSEGV},     {"USR2", SIGUSR2},   {"ALRM", SIGALRM},
    {"TERM", SIGTERM},   {"STKFLT", SIGSTKFLT}, {"XCPU", SIGXCPU},   {"XFSZ", SIGXFSZ},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},   {"IO", SIGIO},       {"PWR", SIGPWR},
    {"SYS", SIGSYS},     {"RTMIN", SIGRTMIN},   {"RTMAX", SIGRTMAX},
};

// Its name, not its bytes, wherever GoogleTest prints the parameter.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

std::string signalName(const ::testing::TestParamInfo<SignalCase>& p) { return p.param.name; }

// A signal from outside while the fallback read holds half a typed master
// password: the run ends, the terminal is as it was, and nothing of what was
// typed is left for the shell to read as its next command.
class SignalAtTheFallback : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheFallback, EndsTheRunAndLeavesNothingTyped) {
    PtySession s;
    ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    s.signal(GetParam().sig);
    ASSERT_NO_FATAL_FAILURE(expectEndedBy(s, GetParam().sig));
    EXPECT_EQ(s.shellRead(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheFallback, ::testing::ValuesIn(endingSignals), signalName);

// The same at the masked prompt, where the terminal is in raw mode.
class SignalAtTheMaskedPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheMaskedPrompt, RestoresTheModeAndEndsTheLine) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("half");
    ASSERT_TRUE(s.waitFor("****"));
    s.signal(GetParam().sig);
    expectEndedBy(s, GetParam().sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheMaskedPrompt, ::testing::ValuesIn(endingSignals), signalName);

// A stop sent from outside at the fallback prompt: what was typed does not
// reach the shell; after fg the prompt is shown again and what is typed then
// is the answer.
class StopAtTheFallback : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopAtTheFallback, NothingReachesTheShellAndFgAsksAgain) {
    PtySession s;
    ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    s.signal(GetParam().sig);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, GetParam().sig);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    EXPECT_EQ(s.shellRead(), "");
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("my master password\n");
    finishWith(s, "first word only");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtTheFallback,
                         ::testing::Values(SignalCase{"TSTP", SIGTSTP}, SignalCase{"TTIN", SIGTTIN},
                                           SignalCase{"TTOU", SIGTTOU}),
                         signalName);

TEST(Terminal, StartedInTheBackgroundItWaitsForTheForeground) {
    PtySession s(PtySession::Start::Background);
    int status = -1;
    // Stopped by SIGTTOU as a background job that needs the terminal.
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.foreground();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    // The mode put back is the one it was given in the foreground, not the
    // shell's line-editing mode of before.
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    answerTheRest(s, "typical");
}

TEST(Terminal, HangUpDuringTheMaskedReadEndsTheProgram) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    const auto start = std::chrono::steady_clock::now();
    s.hangUp();
    int status = -1;
    ASSERT_EQ(s.waitEvent(status, 2000), Event::Ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace quenvale
