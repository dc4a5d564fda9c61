// Whose terminal it is: one that another session holds is not read, and a
// window opened for the run alone is kept until the password has been read.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "pty_session.h"
#include "terminal_dialogue.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

// `setsid quenvale` from a shell: the shell's session holds the terminal
// and reads it too, so a master password typed there would reach it. The
// run says why in one line and ends, nothing read, the mode untouched.
TEST(Terminal, ATerminalThatAnotherSessionHoldsIsNotRead) {
    PtySession::Options options;
    options.start = PtySession::Start::Held;
    options.job = Job::OwnSession;
    PtySession s(options);
    s.type("hunter2\r");
    ASSERT_TRUE(s.waitForWaiting(8));
    s.start();
    std::string notice = foreignNotice;
    notice.replace(notice.size() - 1, 1, "\r\n");
    ASSERT_TRUE(s.waitFor(notice)) << s.screen();
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    EXPECT_EQ(s.shellRead(), "hunter2\n");
    EXPECT_EQ(s.screen().find(originPrompt), std::string::npos) << s.screen();
}

// Its window's only program (`xterm -e quenvale`, `exec quenvale`, a new
// tmux window): the window would close with the run, so after the password
// it waits for Enter, and then blanks the password's line. Over `ssh -t`
// the person's own terminal keeps the screen, and it does not wait.
TEST(Terminal, AsItsWindowsOnlyProgramItWaitsForEnterAndBlanksThePassword) {
    const std::string password = frozenPassword("typical");
    for (const bool dialogue : {true, false}) {
        PtySession::Options options;
        options.job = Job::Leader;
        if (!dialogue) options.args = {"my master password", "github.com"};
        PtySession s(options);
        if (dialogue) {
            ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
            s.type("my master password\r");
            ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
            s.type("github.com\r");
            ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
            s.type("\r");
        }
        ASSERT_TRUE(s.waitFor(password + "\r\n" + closeNotice)) << dialogue << s.screen();
        int status = -1;
        EXPECT_EQ(s.waitEvent(status, 300), Event::None) << "closed without waiting for Enter";
        s.type("\r");
        ASSERT_EQ(s.waitEvent(status), Event::Ended) << dialogue << s.screen();
        EXPECT_EQ(status, 0);
        // Up from the notice's line to the password's (a new terminal has no
        // width: 80 columns are assumed), and the screen cleared from there.
        EXPECT_TRUE(s.waitFor("\r\x1b[1A\x1b[J")) << dialogue << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    }
    PtySession::Options overSsh;
    overSsh.job = Job::Leader;
    overSsh.sshTerminal = true;
    overSsh.args = {"my master password", "github.com"};
    PtySession s(overSsh);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_TRUE(s.waitFor(password)) << s.screen();
    EXPECT_EQ(s.screen().find(closeNotice), std::string::npos) << s.screen();
}

}  // namespace
}  // namespace quenvale
