#pragma once

// The steps of a dialogue at a pseudo-terminal (PtySession) that the
// terminal tests share: where the run is, what to answer, and how it must
// have ended.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "pty_session.h"

namespace quenvale::testing {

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
bool isMaskedMode(const termios& t);

// The fallback's mode: nothing echoed, and not the line editor's mode of
// the shell (no echo either, but CR not read as NL).
bool isFallbackMode(const termios& t);

// The bytes that the job has read so far (read(2) of any file), or -1
// where that is not to be seen (/proc/PID/io of a non-dumpable process
// needs privilege).
long bytesRead(pid_t job);

// Types `keys` and waits until the program has read them: false when it
// has not within the time (in a line mode, it reads nothing before the
// line's end). Without a count to watch, waits a little.
bool typeAndWaitUntilRead(PtySession& s, const std::string& keys, int timeoutMs = 2000);

// The masked prompt is on the screen and the terminal is in raw mode.
bool atMaskedPrompt(PtySession& s);

// Answers the scene code and the classes, once the scene code prompt is on
// the screen, and checks the result and the terminal's mode (by default the
// one it started in) once the program has ended.
void answerTheRest(PtySession& s, const std::string& expectedNote, const termios* endMode = nullptr);

// The same, once the scene code prompt has come.
void finishWith(PtySession& s, const std::string& expectedNote, const termios* endMode = nullptr);

// Brings the fallback prompt.
void atTheFallback(PtySession& s);

// Brings the fallback prompt and types half a master password there, which
// the program reads as it is typed (in a line mode, it would wait in the
// terminal's line).
void halfTypedAtTheFallback(PtySession& s);

// The run ended by `sig`, with the terminal as it was and the prompt's line
// ended.
void expectEndedBy(PtySession& s, int sig);

// A signal, named for the test's name.
struct SignalCase {
    const char* name;
    int sig;
};

// Its name, not its bytes, wherever GoogleTest prints the parameter.
inline void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

inline std::string signalName(const ::testing::TestParamInfo<SignalCase>& p) { return p.param.name; }

// One of the two reads that hide what is typed.
struct ReadCase {
    const char* name;
    bool fallback;
};

inline std::string readName(const ::testing::TestParamInfo<ReadCase>& p) { return p.param.name; }

inline const ReadCase bothReads[] = {{"Masked", false}, {"Fallback", true}};

// Brings the read of `c` and types a part of a master password there.
void halfTypedAt(PtySession& s, const ReadCase& c);

}  // namespace quenvale::testing
