// Copy mode where the output is a terminal: the terminal's own clipboard
// escape (OSC 52), when no tool is there or the tool fails, and only where
// the output, not the input, is the terminal.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "clipboard_fixture.h"
#include "process.h"
#include "pty_session.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace std::chrono_literals;
using testing::contents;
using testing::Environment;
using testing::FileClipboard;
using testing::frozenPassword;

using testing::typicalInput;

// The terminal's clipboard escape for the typical password, as OpenSSL
// encodes it.
std::string typicalEscape() {
    const std::string password = frozenPassword("typical");
    unsigned char encoded[64] = {};
    const int n = EVP_EncodeBlock(encoded, static_cast<const unsigned char*>(static_cast<const void*>(password.data())),
                                  static_cast<int>(password.size()));
    return "\x1b]52;c;" + std::string(encoded, encoded + n) + "\x07";
}

// Every 4-byte piece of the typical password found in `text`.
std::vector<std::string> piecesOfThePassword(const std::string& text) {
    const std::string password = frozenPassword("typical");
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
        if (text.find(password.substr(i, 4)) != std::string::npos) found.push_back(password.substr(i, 4));
    }
    return found;
}

// A pseudo-terminal of the test's own; the test holds its master side.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) std::abort();
    }
    ~Terminal() {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int slave() const { return slave_; }
    // Once the program has it: the test keeps no slave side open, so that
    // the master reads the end when the program's side closes.
    void handedOver() {
        ::close(slave_);
        slave_ = -1;
    }
    void type(const std::string& keys) const {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
    }
    // What the terminal has shown, read until `until` (or the end) is seen.
    std::string read(std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p = {master_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // EIO once the program's side is closed
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        return screen_;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string screen_;
};

// Starts `quenvale --copy` with the given standard input and output, in a
// session of its own whose controlling terminal is `terminal`.
pid_t startCopy(const Terminal& terminal, int in, int out) {
    std::vector<std::string> words = testing::programWords();
    words.push_back("--copy");
    return testing::startChild(std::move(words), {in, out, testing::nullStream}, [&terminal] {
        ::setsid();
        ::ioctl(terminal.slave(), TIOCSCTTY, 0);
    });
}

struct TerminalCopy {
    std::string screen;
    int status = -1;
};

// `quenvale --copy` with the typical answers piped in and its output on a
// terminal of its own: what the terminal showed, and how the run ended.
TerminalCopy copyToATerminal() {
    Terminal terminal;
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = startCopy(terminal, in[0], terminal.slave());
    ::close(in[0]);
    terminal.handedOver();
    EXPECT_EQ(::write(in[1], typicalInput.data(), typicalInput.size()), static_cast<ssize_t>(typicalInput.size()));
    ::close(in[1]);
    TerminalCopy run;
    run.screen = terminal.read();
    run.status = testing::waitForChild(pid);
    return run;
}

const std::string terminalSentLine =
    "密码已经由终端复制到剪贴板，取决于终端是否支持，不会自动清除"
    "(password sent to the clipboard through the terminal, if the terminal allows it; not cleared)";

// On a terminal with no clipboard tool: the terminal's escape, OSC 52, with
// the password in base64, and nothing of it in plain text.
TEST(ClipboardTerminal, SendsTheEscapeAndShowsNoPassword) {
    Environment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    testing::PtySession s(testing::PtySession::Start::Foreground, nullptr, {"--copy"});
    ASSERT_TRUE(s.waitFor(testing::originPrompt));
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor(testing::scenePrompt));
    s.type("github.com\r");
    ASSERT_TRUE(s.waitFor(testing::selectionPrompt));
    s.type("\r");
    ASSERT_TRUE(s.waitFor(terminalSentLine + "\r\n"));
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), testing::PtySession::Event::Ended);
    EXPECT_EQ(status, 0);
    EXPECT_NE(s.screen().find(typicalEscape()), std::string::npos) << s.screen();
    EXPECT_EQ(piecesOfThePassword(s.screen()), std::vector<std::string>{}) << s.screen();
}

// The escape is for the terminal that shows the output: the answers piped
// in do not keep it from the terminal, and a terminal that only types the
// answers does not get it written into a file.
TEST(ClipboardTerminal, TheEscapeGoesWhereTheOutputIsATerminal) {
    Environment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    {
        SCOPED_TRACE("answers from a pipe, the output on a terminal");
        const auto [screen, status] = copyToATerminal();
        EXPECT_EQ(status, 0);
        EXPECT_NE(screen.find(typicalEscape()), std::string::npos) << screen;
        EXPECT_NE(screen.find(terminalSentLine), std::string::npos) << screen;
        EXPECT_EQ(piecesOfThePassword(screen), std::vector<std::string>{}) << screen;
    }
    {
        SCOPED_TRACE("answers typed at a terminal, the output into a file");
        Terminal terminal;
        testing::TemporaryFolder folder;
        const std::string file = folder.path + "/out";
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        const pid_t pid = startCopy(terminal, terminal.slave(), out);
        ::close(out);
        terminal.handedOver();
        // Each answer once its question is out and the program waits for it.
        for (const auto& [question, answer] : {std::pair{testing::originPrompt, "my master password\r"},
                                                {testing::scenePrompt, "github.com\r"},
                                                {testing::selectionPrompt, "\r"}}) {
            ASSERT_TRUE(testing::waitUntil([&, q = question] { return contents(file).find(q) != std::string::npos; }))
                << contents(file);
            ASSERT_TRUE(testing::waitUntilAsleep(pid));
            terminal.type(answer);
        }
        terminal.read();
        EXPECT_EQ(testing::waitForChild(pid), 0);
        const std::string written = contents(file);
        const std::string shown = "未找到剪贴板，密码显示如下(no clipboard found, the password is shown below)\n" +
                                  testing::heading + frozenPassword("typical") + "\n";
        ASSERT_GE(written.size(), shown.size()) << written;
        EXPECT_EQ(written.substr(written.size() - shown.size()), shown) << written;
        EXPECT_EQ(written.find("\x1b]52"), std::string::npos) << written;
    }
}

// A tool that fails (a DISPLAY left from a session that has ended) on a
// terminal: the terminal's clipboard takes the password, as when there is
// no tool at all, and the line says why it went there.
TEST(ClipboardTerminal, AFailingToolGivesWayToTheTerminal) {
    FileClipboard clipboard;
    clipboard.tools.script("xclip", "exit 1\n");
    const auto [screen, status] = copyToATerminal();
    EXPECT_EQ(status, 0);
    EXPECT_NE(screen.find(typicalEscape() + testing::heading.substr(0, testing::heading.size() - 1) + "\r\n" +
                          "复制到剪贴板失败，密码已经由终端复制到剪贴板，取决于终端是否支持，不会自动清除"
                          "(copying to the clipboard failed: xclip ended with status 1; password sent to the "
                          "clipboard through the terminal instead, if the terminal allows it; not cleared)\r\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(piecesOfThePassword(screen), std::vector<std::string>{}) << screen;
}

}  // namespace
}  // namespace quenvale
