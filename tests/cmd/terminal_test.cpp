// The dialogue at a real (pseudo-)terminal: masking, erasing, the keys and
// signals that end a read, and the terminal's mode on every way out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "process.h"
#include "pty_session.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;
using Event = PtySession::Event;

// Waits until the terminal's mode satisfies `holds`.
template <typename Holds>
bool waitForMode(const PtySession& s, Holds holds, int timeoutMs = 5000) {
    for (int waited = 0; !holds(s.mode()); waited += 2) {
        if (waited >= timeoutMs) return false;
        usleep(2000);
    }
    return true;
}

// The masked read's mode: raw, the interrupt key a byte.
bool isMaskedMode(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && t.c_cc[VINTR] == _POSIX_VDISABLE;
}

// The fallback's mode: nothing echoed, and not the line editor's mode of
// the shell (no echo either, but CR not read as NL).
bool isFallbackMode(const termios& t) { return (t.c_lflag & ECHO) == 0 && (t.c_iflag & ICRNL) != 0; }

// The bytes that the job has read so far (read(2) of any file), or -1
// where that is not to be seen (/proc/PID/io of a non-dumpable process
// needs privilege).
long bytesRead(pid_t job) {
    std::ifstream io("/proc/" + std::to_string(job) + "/io");
    std::string key;
    long value = -1;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// Types `keys` and waits until the program has read them: false when it
// has not within the time (in a line mode, it reads nothing before the
// line's end). Without a count to watch, waits a little.
bool typeAndWaitUntilRead(PtySession& s, const std::string& keys, int timeoutMs = 2000) {
    const long before = bytesRead(s.job());
    s.type(keys);
    if (before < 0) {
        usleep(100000);
        return true;
    }
    for (int waited = 0; bytesRead(s.job()) < before + static_cast<long>(keys.size()); waited += 2) {
        if (waited >= timeoutMs) return false;
        usleep(2000);
    }
    return true;
}

// Answers the scene code and the classes, once the scene code prompt is on
// the screen, and checks the result and the terminal's mode (by default the
// one it started in) once the program has ended.
void answerTheRest(PtySession& s, const std::string& expectedNote, const termios* endMode = nullptr) {
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    // The terminal turns each line feed into CR LF.
    EXPECT_TRUE(s.waitFor("生成的分发密码为:\r\n" + frozenPassword(expectedNote) + "\r\n")) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), endMode != nullptr ? *endMode : s.initialMode()));
}

// The masked prompt is on the screen and the terminal is in raw mode.
bool atMaskedPrompt(PtySession& s) { return s.waitFor(originPrompt) && s.waitForCanonical(false); }

void finishWith(PtySession& s, const std::string& expectedNote, const termios* endMode = nullptr) {
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    answerTheRest(s, expectedNote, endMode);
}

// Brings the fallback prompt.
void atTheFallback(PtySession& s) {
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x03");
    ASSERT_TRUE(s.waitFor(originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
}

// Brings the fallback prompt and types half a master password there, which
// the program reads as it is typed (in a line mode, it would wait in the
// terminal's line).
void halfTypedAtTheFallback(PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    EXPECT_TRUE(typeAndWaitUntilRead(s, "hunter2"));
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

TEST(Terminal, InterruptKeyFallsBackToAnUnechoedWord) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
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
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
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
        // The prompt comes back at the start of the next line, with no
        // empty line before it.
        ASSERT_TRUE(s.waitFor("\r" + originPrompt + std::string(10, '*'))) << stop << s.screen();
        EXPECT_EQ(s.screen().find("\r\n\r\n"), std::string::npos) << stop << s.screen();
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
    ASSERT_TRUE(s.waitFor("\r" + originPrompt + std::string(10, '*'))) << s.screen();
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
        ASSERT_TRUE(s.waitFor("\r\n\r" + scenePrompt)) << s.screen();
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
            ASSERT_TRUE(waitForMode(s, isFallbackMode));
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

// qemu-user 7.2 has no host signal left for the guest's last real-time
// signals, so it never delivers SIGRTMAX to the program it runs.
bool emulatorDropsSignal(int sig) { return runsEmulated() && sig >= SIGRTMAX - 1; }

// A signal from outside while the fallback read holds half a typed master
// password: the run ends, the terminal is as it was, and nothing of what was
// typed is left for the shell to read as its next command.
class SignalAtTheFallback : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheFallback, EndsTheRunAndLeavesNothingTyped) {
    if (emulatorDropsSignal(GetParam().sig)) GTEST_SKIP() << "qemu-user cannot deliver this signal";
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
    if (emulatorDropsSignal(GetParam().sig)) GTEST_SKIP() << "qemu-user cannot deliver this signal";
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
    ASSERT_TRUE(s.waitFor("\r" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\n");
    finishWith(s, "first word only");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtTheFallback,
                         ::testing::Values(SignalCase{"TSTP", SIGTSTP}, SignalCase{"TTIN", SIGTTIN},
                                           SignalCase{"TTOU", SIGTTOU}),
                         signalName);

// A second stop while the prompt is being drawn again after the first: the
// terminal's output is held, so that the redraw waits in its first write
// and the Ctrl-Z lands inside it every time. However many stops, the read
// goes on in its own mode, and nothing typed is echoed.
struct ReadCase {
    const char* name;
    bool fallback;
};

std::string readName(const ::testing::TestParamInfo<ReadCase>& p) { return p.param.name; }

const ReadCase bothReads[] = {{"Masked", false}, {"Fallback", true}};

class StopDuringTheRedraw : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StopDuringTheRedraw, LeavesTheReadInItsOwnMode) {
    const bool fallback = GetParam().fallback;
    const auto ownMode = fallback ? isFallbackMode : isMaskedMode;
    PtySession s;
    if (fallback) {
        ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    } else {
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
    }
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.holdOutput(true);
    s.foreground();
    // The mode is taken again; the redraw now waits for the output.
    ASSERT_TRUE(waitForMode(s, ownMode)) << s.screen();
    s.type("\x1a");
    // The handler gives the mode back first, then ends the prompt's line,
    // which waits for the output too.
    ASSERT_TRUE(waitForMode(s, [&](const termios& t) { return !ownMode(t); }));
    s.holdOutput(false);
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGTSTP);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    s.foreground();
    ASSERT_TRUE(waitForMode(s, ownMode)) << s.screen();
    ASSERT_TRUE(s.waitFor(fallback ? originAgainPrompt : originPrompt + "******")) << s.screen();
    s.type(fallback ? "my master password\r" : "ter password\r");
    finishWith(s, fallback ? "first word only" : "typical");
    EXPECT_EQ(s.screen().find(fallback ? "master password" : "ter password"), std::string::npos) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Reads, StopDuringTheRedraw, ::testing::ValuesIn(bothReads), readName);

// SIGSTOP cannot be caught: the mode stays as the read left it, and the
// shell gives the terminal back in its own. After fg the read takes its
// mode again and shows the prompt again, as after Ctrl-Z. At the fallback,
// the half-typed word has left the terminal already: the shell reads
// nothing of it.
class UncatchableStop : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UncatchableStop, TheReadTakesItsModeAgainAndTheShellReadsNothing) {
    const bool fallback = GetParam().fallback;
    PtySession s;
    if (fallback) {
        ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    } else {
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
    }
    s.signal(SIGSTOP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGSTOP);
    EXPECT_EQ(s.shellRead(), "");
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r" + (fallback ? originAgainPrompt : originPrompt + "******"))) << s.screen();
    ASSERT_TRUE(waitForMode(s, fallback ? isFallbackMode : isMaskedMode)) << s.screen();
    s.type(fallback ? "my master password\r" : "ter password\r");
    finishWith(s, fallback ? "first word only" : "typical");
    EXPECT_EQ(s.screen().find(fallback ? "master password" : "ter password"), std::string::npos) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Reads, UncatchableStop, ::testing::ValuesIn(bothReads), readName);

// The fallback edits its line itself, with the terminal's own keys, as the
// terminal would: every case below leaves "my" as the first word.
TEST(Terminal, TheFallbackEditsItsLineWithTheTerminalsKeys) {
    const struct {
        const char* name;
        std::function<void(termios&)> setup;
        const char* keys;
    } cases[] = {
        {"kill, then Backspace twice", nullptr, "zz\x15" "ab\x08\x08my master password\r"},
        {"erase takes a whole UTF-8 character", [](termios& t) { t.c_iflag |= IUTF8; },
         "my\xc3\xa9\x7f master\r"},
        {"erase and kill remapped",
         [](termios& t) {
             t.c_cc[VERASE] = 0x18;
             t.c_cc[VKILL] = 0x0b;
         },
         "abc\x0bmz\x18y master\r"},
    };
    for (const auto& c : cases) {
        PtySession s(PtySession::Start::Foreground, c.setup);
        ASSERT_NO_FATAL_FAILURE(atTheFallback(s)) << c.name;
        s.type(c.keys);
        ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << c.name << s.screen();
        answerTheRest(s, "first word only");
    }
}

// `stty igncr`: the terminal drops CR, but the fallback takes its bytes as
// they are typed, so Enter must still end its answer there.
TEST(Terminal, EnterEndsTheFallbackAnswerOnATerminalThatIgnoresCarriageReturns) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_iflag |= IGNCR; });
    ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << s.screen();
    answerTheRest(s, "first word only");
}

// What is typed while the program is stopped was not typed at its prompt:
// whether it is continued by `fg` at once or first behind the shell (`bg`,
// or a `kill -CONT`), the read takes its mode again without those bytes.
TEST(Terminal, WhatIsTypedWhileStoppedIsThrownAwayWhenContinued) {
    for (const bool continuedBehindFirst : {false, true}) {
        PtySession s;
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
        s.signal(SIGSTOP);
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
        s.type("xyz");  // after the shell has read what was waiting
        ASSERT_TRUE(s.waitForWaiting(3));
        if (continuedBehindFirst) {
            s.background();
            ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
            EXPECT_EQ(status, SIGTTIN);
        }
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r" + originPrompt + "******")) << continuedBehindFirst << s.screen();
        ASSERT_TRUE(waitForMode(s, isMaskedMode));
        s.type("ter password\r");
        finishWith(s, "typical");
    }
}

// A paste that runs past Ctrl-C at the masked prompt: its rest was typed
// before the fallback's prompt appeared, and is no answer to it.
TEST(Terminal, WhatWasTypedBeforeTheFallbackPromptIsThrownAway) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03typed-ahead\r");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\r");
    finishWith(s, "first word only");
}

// Typed during a `sleep 1` before the program: the terminal showed it in
// clear, so it must not become the master password.
TEST(Terminal, InputTypedBeforeTheMaskedPromptIsThrownAway) {
    PtySession s(PtySession::Start::Held);
    s.type("hunter2\r");
    ASSERT_TRUE(s.waitFor("hunter2"));  // the terminal's own echo
    s.start();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\r");
    finishWith(s, "typical");
}

// A paste at the masked prompt: its lines answer the prompts, and what is
// left when the dialogue ends does not reach the shell.
TEST(Terminal, WhatIsLeftOfAPasteDoesNotReachTheShell) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\rgithub.com\r\recho LEAKED\rmore\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_EQ(s.shellRead(), "");
}

// O_NONBLOCK left on the terminal's open file: each read waits all the
// same, and the flag is left as it was found.
TEST(Terminal, ANonBlockingTerminalIsWaitedFor) {
    PtySession s(PtySession::Start::Held);
    const int flags = fcntl(s.terminal(), F_GETFL);
    ASSERT_EQ(fcntl(s.terminal(), F_SETFL, flags | O_NONBLOCK), 0);
    s.start();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    EXPECT_FALSE(s.waitFor(scenePrompt, 300)) << s.screen();
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    EXPECT_FALSE(s.waitFor(selectionPrompt, 300)) << s.screen();
    s.type("github.com\r");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_NE(fcntl(s.terminal(), F_GETFL) & O_NONBLOCK, 0);
}

// The same for a pipe left non-blocking: the answers come late, and are
// waited for.
TEST(Terminal, ANonBlockingPipeIsWaitedFor) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    std::vector<std::string> words = programWords();
    std::vector<char*> argv = argvOf(words);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd = 3; fd < 256; ++fd) close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Nothing is written until the masked prompt is out.
    std::string shown;
    while (shown.find(originPrompt) == std::string::npos) {
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << shown;
        shown.append(buf, static_cast<std::size_t>(n));
    }
    usleep(100000);  // the program waits, rather than taking an empty answer
    const std::string answers = "my master password\ngithub.com\n\n";
    // A program that ran through has closed the pipe: EPIPE, not SIGPIPE.
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const ssize_t written = write(in[1], answers.data(), answers.size());
    sigaction(SIGPIPE, &previous, nullptr);
    close(in[1]);
    EXPECT_EQ(written, static_cast<ssize_t>(answers.size()));
    readAll(out[0], shown);
    close(out[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(shown.find(heading + frozenPassword("typical") + "\n"), std::string::npos) << shown;
}

// Continued in the background time after time (as some shells do): the
// program waits for the foreground however long it takes, and only there
// saves the mode, so the shell's line editing mode is not the one it gives
// back.
TEST(Terminal, ContinuedBehindManyTimesItStillWaitsForTheForeground) {
    PtySession s(PtySession::Start::Background);
    int status = -1;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << i << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode())) << i;
        s.background();
    }
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.foreground();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    answerTheRest(s, "typical");
}

// `stty -ixon` while the program is stopped: that is the mode to give back
// at the end, and the masked read after fg is made from it.
TEST(Terminal, AModeChangedWhileStoppedIsTheOneGivenBack) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    termios changed = s.initialMode();
    changed.c_iflag &= static_cast<tcflag_t>(~IXON);
    s.stty(changed);
    s.foreground();
    ASSERT_TRUE(s.waitFor(originPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isMaskedMode));
    EXPECT_EQ(s.mode().c_iflag & IXON, 0u);
    s.type("my master password\r");
    finishWith(s, "typical", &changed);
}

// After `stty intr ^X`, Ctrl-X is the interrupt key: it fails the masked
// read as Ctrl-C does, and is no byte of the password.
TEST(Terminal, ARemappedInterruptKeyFailsTheMaskedRead) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_cc[VINTR] = 0x18; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab\x18");
    ASSERT_TRUE(s.waitFor("**\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\r");
    finishWith(s, "first word only");
}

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
