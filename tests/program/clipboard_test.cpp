// Copy mode against real clipboards: an X server (Xvfb) with xclip or xsel,
// and a Wayland compositor (weston) with wl-clipboard. Each test starts its
// own servers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clipboard_fixture.h"
#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::frozenPassword;
using testing::runQuenvale;

using testing::typicalDialogue;
using testing::typicalInput;

std::string copiedLine(int seconds) {
    const std::string n = std::to_string(seconds);
    return "密码已复制到剪贴板，" + n + " 秒后清除(password copied to the clipboard, cleared in " + n +
           " seconds)\n";
}

struct ToolResult {
    std::string out;
    int status = -1;
};

// Runs a tool with this process's variables; its output only when
// `capture` (a clipboard owner that stays behind must not hold a pipe).
ToolResult runTool(std::vector<std::string> argv, const std::string& input = "", bool capture = true) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    const pid_t pid = testing::startChild(std::move(argv), {in[0], capture ? out[1] : testing::nullStream,
                                                           testing::nullStream});
    ::close(in[0]);
    ::close(out[1]);
    // A tool that ends without reading must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0 && errno != EPIPE) std::abort();
    ::close(in[1]);
    ToolResult r;
    testing::readAll(out[0], r.out);
    ::close(out[0]);
    r.status = testing::waitForChild(pid);
    return r;
}

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A process of the test's own, ended with it.
class Server {
public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

protected:
    // Starts `argv` with /dev/null for its standard streams and, when
    // `ready` is given, that descriptor as its 3; `setup` runs in it before the program.
    void start(std::vector<std::string> argv, int ready = -1, const std::function<void()>& setup = nullptr) {
        using testing::nullStream;
        pid_ = testing::startChild(std::move(argv), {nullStream, nullStream, nullStream, ready}, setup);
    }

    pid_t pid_ = -1;
};

// Xvfb on a display that it picks itself among the free ones.
class XServer : public Server {
public:
    XServer() {
        int ready[2];
        if (pipe(ready) != 0) std::abort();
        start({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, ready[1]);
        ::close(ready[1]);
        // It writes the display's number once it takes connections.
        std::string number;
        pollfd p = {ready[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 30000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        if (!number.empty()) display = ":" + number;
    }
    std::string display;  // empty when it did not start
};

// weston on its X11 back end (its headless one has no seat, and
// wl-clipboard needs one), its socket in a runtime folder of its own.
class WaylandServer : public Server {
public:
    explicit WaylandServer(const std::string& xDisplay) {
        char folder[] = "/tmp/quenvale-wayland-XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        runtimeDir = folder;
        start({"/usr/bin/weston", "--backend=x11-backend.so", "--socket=" + socket, "--idle-time=0", "--no-config"},
              -1, [&] {
                  ::setenv("DISPLAY", xDisplay.c_str(), 1);
                  ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
                  ::unsetenv("WAYLAND_DISPLAY");
              });
    }
    ~WaylandServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
    }
    std::string runtimeDir;
    // Its own name: the pending clear is named after it, and tests run side by side.
    const std::string socket = "quenvale-test-" + std::to_string(::getpid());
};

// How a test reaches one kind of clipboard: its servers, its variables,
// and how the test itself reads and writes it.
struct Way {
    const char* name;
    std::vector<std::string> tools;  // what the program, and wl-copy, may find on PATH
    bool wayland;
};

void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class Clipboard : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        const Way& way = GetParam();
        for (const std::string& tool : way.tools) {
            if (!executable("/usr/bin/" + tool)) {
                GTEST_SKIP() << "/usr/bin/" << tool << " is not installed (Debian packages: xvfb xclip xsel "
                             << "weston wl-clipboard; .ci/run installs them)";
            }
            tools_.link(tool);
        }
        for (const char* needed : {"/usr/bin/Xvfb", "/usr/bin/xclip"}) {
            if (!executable(needed)) GTEST_SKIP() << needed << " is not installed (Debian packages xvfb, xclip)";
        }
        if (way.wayland && !executable("/usr/bin/weston")) {
            GTEST_SKIP() << "/usr/bin/weston is not installed (Debian package weston)";
        }
        x_ = std::make_unique<XServer>();
        ASSERT_FALSE(x_->display.empty()) << "Xvfb did not start";
        environment_.set("PATH", tools_.path);
        environment_.unset("XAUTHORITY");
        environment_.set("XDG_RUNTIME_DIR", runtime_.path);
        if (way.wayland) {
            wayland_ = std::make_unique<WaylandServer>(x_->display);
            environment_.unset("DISPLAY");
            environment_.set("WAYLAND_DISPLAY", wayland_->socket);
            environment_.set("XDG_RUNTIME_DIR", wayland_->runtimeDir);
            // Up when a copy can be read back.
            const bool up = testing::waitUntil([&] {
                write("probe");
                return read() == "probe";
            });
            ASSERT_TRUE(up) << "weston did not come up with a clipboard";
        } else {
            environment_.set("DISPLAY", x_->display);
            environment_.unset("WAYLAND_DISPLAY");
        }
    }
    void TearDown() override { testing::endPendingClears(); }

    std::string read() {
        return GetParam().wayland ? runTool({"/usr/bin/wl-paste", "--no-newline"}).out
                                  : runTool({"/usr/bin/xclip", "-selection", "clipboard", "-out"}).out;
    }
    // Whether the clipboard comes to hold `text`: a tool may end before the
    // process it leaves to own the selection has taken it (xsel does).
    bool holds(const std::string& text) {
        return testing::waitUntil([&] { return read() == text; }, 10s);
    }
    void write(const std::string& text) {
        if (GetParam().wayland) {
            runTool({"/usr/bin/wl-copy"}, text, false);
        } else {
            runTool({"/usr/bin/xclip", "-selection", "clipboard", "-in"}, text, false);
        }
    }

    testing::AdoptingOrphans adopting_;
    testing::ToolFolder tools_;
    testing::TemporaryFolder runtime_{"quenvale-runtime"};
    testing::Environment environment_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<WaylandServer> wayland_;
};

// The clear is held (stopped) while the test looks at the clipboard, so that
// the time the test takes does not matter; that it comes no earlier than
// its time is seen from the time it ends.
TEST_P(Clipboard, HoldsThePasswordUntilTheTimeThenNoMore) {
    environment_.set("QUENVALE_CLEAR_SECONDS", "4");
    const auto start = Clock::now();
    const auto r = runQuenvale({"--copy"}, typicalInput);
    const pid_t clear = testing::onlyPendingClear();
    ASSERT_GT(clear, 0) << "no clear pending after the run";
    ::kill(clear, SIGSTOP);
    const std::string password = frozenPassword("typical");
    EXPECT_EQ(r.out, typicalDialogue + testing::heading + copiedLine(4));
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
        EXPECT_EQ(r.out.find(password.substr(i, 4)), std::string::npos) << password.substr(i, 4);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(holds(password)) << read();

    ::kill(clear, SIGCONT);
    ASSERT_TRUE(testing::waitForEnd(clear)) << "the clear never ended";
    EXPECT_GE(Clock::now() - start, 4s) << "cleared before its time";
    EXPECT_TRUE(holds("")) << read();
}

TEST_P(Clipboard, AClipboardChangedMeanwhileIsLeftAlone) {
    environment_.set("QUENVALE_CLEAR_SECONDS", "4");
    EXPECT_EQ(runQuenvale({"--copy"}, typicalInput).status, 0);
    const pid_t clear = testing::onlyPendingClear();
    ASSERT_GT(clear, 0);
    ::kill(clear, SIGSTOP);
    EXPECT_TRUE(holds(frozenPassword("typical"))) << read();
    write("copied since");
    ASSERT_TRUE(holds("copied since")) << read();
    ::kill(clear, SIGCONT);
    ASSERT_TRUE(testing::waitForEnd(clear)) << "the clear never ended";
    EXPECT_EQ(read(), "copied since");
}

// The same password copied again: the first copy's clear must not cut the
// second copy's time short. It ends at once, without a clear, and the
// second copy's clear is pending in its place.
TEST_P(Clipboard, ASecondCopyReplacesTheFirstsClear) {
    environment_.set("QUENVALE_CLEAR_SECONDS", "60");
    EXPECT_EQ(runQuenvale({"--copy"}, typicalInput).status, 0);
    const pid_t first = testing::onlyPendingClear();
    ASSERT_GT(first, 0);
    EXPECT_EQ(runQuenvale({"--copy"}, typicalInput).out.substr(typicalDialogue.size()),
              testing::heading + copiedLine(60));
    ASSERT_TRUE(testing::waitForEnd(first, 20s)) << "the second copy's clear did not take over";
    const std::vector<pid_t> now = testing::pendingClears();
    EXPECT_EQ(now.size(), 1u);
    EXPECT_TRUE(holds(frozenPassword("typical"))) << read();
}

INSTANTIATE_TEST_SUITE_P(Ways, Clipboard,
                         ::testing::Values(Way{"Xclip", {"xclip"}, false}, Way{"Xsel", {"xsel"}, false},
                                           Way{"WlCopy", {"wl-copy", "wl-paste", "cat"}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quenvale
