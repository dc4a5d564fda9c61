// Copy mode against real clipboards: an X server (Xvfb) with xclip or xsel,
// a Wayland compositor (weston) with wl-clipboard, and the terminal's
// escape on a pseudo-terminal. Each test starts its own servers.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "pty_session.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::frozenPassword;
using testing::runQuenvale;

const std::string typicalInput = "my master password\ngithub.com\n\n";
const std::string dialogueText = testing::banner + testing::originPrompt + std::string(18, '*') +
                                 testing::scenePrompt + testing::menu + testing::selectionPrompt;

std::string copiedLine(int seconds) {
    const std::string n = std::to_string(seconds);
    return "密码已复制到剪贴板，" + n + " 秒后清除(password copied to the clipboard, cleared in " + n +
           " seconds)\n";
}

// Sets and unsets variables for the scope; puts them back after.
class Environment {
public:
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct ToolResult {
    std::string out;
    int status = -1;
};

// Runs a tool with this process's variables; its output only when
// `capture` (a clipboard owner that stays behind must not hold a pipe).
ToolResult runTool(std::vector<std::string> argv, const std::string& input = "", bool capture = true) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(in[0], 0);
        dup2(capture ? out[1] : null, 1);
        dup2(null, 2);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        execv(argv[0].c_str(), testing::argvOf(argv).data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // A tool that ends without reading must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0 && errno != EPIPE) std::abort();
    ::close(in[1]);
    ToolResult r;
    testing::readAll(out[0], r.out);
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Waits until `done` holds; false when it has not within the time.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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
    // `ready` is given, that descriptor as its 3; `setup` runs first.
    void start(std::vector<std::string> argv, int ready = -1, const std::function<void()>& setup = nullptr) {
        pid_ = fork();
        if (pid_ == 0) {
            if (setup) setup();
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (ready >= 0) dup2(ready, 3);
            for (int fd = ready >= 0 ? 4 : 3; fd < 256; ++fd) ::close(fd);
            execv(argv[0].c_str(), testing::argvOf(argv).data());
            _exit(127);
        }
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

// A folder that holds only the named tools, for PATH: which clipboard
// tool the program finds is then the test's choice.
class ToolFolder {
public:
    ToolFolder() {
        char folder[] = "/tmp/quenvale-tools-XXXXXX";
        if (::mkdtemp(folder) == nullptr) std::abort();
        path = folder;
    }
    ~ToolFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    void link(const std::string& tool) { std::filesystem::create_symlink("/usr/bin/" + tool, path + "/" + tool); }
    // A stand-in tool: a shell script.
    void script(const std::string& tool, const std::string& body) {
        const std::string file = path + "/" + tool;
        std::ofstream(file) << "#!/bin/sh\n" << body;
        ::chmod(file.c_str(), 0755);
    }
    std::string path;
};

// The pending clear of this user on `place` ("x11-:5", "wayland-NAME"), as
// /proc/net/unix lists its socket: the socket's inode, or "" when none is
// pending.
std::string pendingClear(const std::string& place) {
    std::ifstream table("/proc/net/unix");
    const std::string name = "@quenvale-clear-" + std::to_string(::getuid()) + "-" + place;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.size() == 8 && f[7] == name) return f[6];
    }
    return "";
}

// Asks the pending clear on `place` to stand down, as a later copy does.
void endPendingClear(const std::string& place) {
    const std::string name = "quenvale-clear-" + std::to_string(::getuid()) + "-" + place;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // connect(2) takes the address as bytes.
    std::vector<char> bytes(size);
    std::memcpy(bytes.data(), &address, size);
    if (::connect(s, static_cast<const sockaddr*>(static_cast<const void*>(bytes.data())), size) == 0) {
        waitUntil([&] { return pendingClear(place).empty(); }, 10s);
    }
    ::close(s);
}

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
        if (way.wayland) {
            wayland_ = std::make_unique<WaylandServer>(x_->display);
            environment_.unset("DISPLAY");
            environment_.set("WAYLAND_DISPLAY", wayland_->socket);
            environment_.set("XDG_RUNTIME_DIR", wayland_->runtimeDir);
            place_ = "wayland-" + wayland_->socket;
            // Up when a copy can be read back.
            const bool up = waitUntil([&] {
                write("probe");
                return read() == "probe";
            });
            ASSERT_TRUE(up) << "weston did not come up with a clipboard";
        } else {
            environment_.set("DISPLAY", x_->display);
            environment_.unset("WAYLAND_DISPLAY");
            place_ = "x11-" + x_->display;
        }
    }
    void TearDown() override {
        if (!place_.empty() && !pendingClear(place_).empty()) endPendingClear(place_);
    }

    std::string read() {
        return GetParam().wayland ? runTool({"/usr/bin/wl-paste", "--no-newline"}).out
                                  : runTool({"/usr/bin/xclip", "-selection", "clipboard", "-out"}).out;
    }
    void write(const std::string& text) {
        if (GetParam().wayland) {
            runTool({"/usr/bin/wl-copy"}, text, false);
        } else {
            runTool({"/usr/bin/xclip", "-selection", "clipboard", "-in"}, text, false);
        }
    }

    ToolFolder tools_;
    Environment environment_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<WaylandServer> wayland_;
    std::string place_;
};

TEST_P(Clipboard, HoldsThePasswordUntilTheTimeThenNoMore) {
    environment_.set("QUENVALE_CLEAR_SECONDS", "3");
    const auto r = runQuenvale({"--copy"}, typicalInput);
    // The run has not waited for the clear, which it left pending.
    EXPECT_NE(pendingClear(place_), "") << "no clear pending after the run";
    const std::string password = frozenPassword("typical");
    EXPECT_EQ(r.out, dialogueText + testing::heading + copiedLine(3));
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
        EXPECT_EQ(r.out.find(password.substr(i, 4)), std::string::npos) << password.substr(i, 4);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read(), password);

    ASSERT_TRUE(waitUntil([&] { return pendingClear(place_).empty(); })) << "the clear never ended";
    EXPECT_EQ(read(), "");
}

TEST_P(Clipboard, AClipboardChangedMeanwhileIsLeftAlone) {
    environment_.set("QUENVALE_CLEAR_SECONDS", "2");
    const auto r = runQuenvale({"--copy"}, typicalInput);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read(), frozenPassword("typical"));
    write("copied since");
    ASSERT_NE(pendingClear(place_), "");
    ASSERT_TRUE(waitUntil([&] { return pendingClear(place_).empty(); })) << "the clear never ended";
    EXPECT_EQ(read(), "copied since");
}

// The same password copied again: the first copy's clear must not cut the
// second copy's time short.
TEST_P(Clipboard, ASecondCopyReplacesTheFirstsClear) {
    const auto start = Clock::now();
    environment_.set("QUENVALE_CLEAR_SECONDS", "2");
    EXPECT_EQ(runQuenvale({"--copy"}, typicalInput).status, 0);
    const std::string first = pendingClear(place_);
    ASSERT_NE(first, "");
    environment_.set("QUENVALE_CLEAR_SECONDS", "60");
    EXPECT_EQ(runQuenvale({"--copy"}, typicalInput).out.substr(dialogueText.size()),
              testing::heading + copiedLine(60));
    ASSERT_TRUE(waitUntil([&] {
        const std::string now = pendingClear(place_);
        return !now.empty() && now != first;
    })) << "the second copy's clear did not take over";
    // Past the first one's time.
    std::this_thread::sleep_until(start + 3s);
    EXPECT_EQ(read(), frozenPassword("typical"));
}

INSTANTIATE_TEST_SUITE_P(Ways, Clipboard,
                         ::testing::Values(Way{"Xclip", {"xclip"}, false}, Way{"Xsel", {"xsel"}, false},
                                           Way{"WlCopy", {"wl-copy", "wl-paste", "cat"}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A clipboard that does not take the password: the password is shown as
// usual after one line that says why, and the run ends well.
TEST(ClipboardFailure, ShowsThePasswordWithTheReason) {
    struct Case {
        const char* name;
        const char* script;  // the stand-in xclip
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"fails", "exit 3\n", "xclip ended with status 3"},
        {"hangs", "exec /bin/sleep 60\n", "xclip did not finish within 5 seconds"},
    };
    for (const Case& c : cases) {
        ToolFolder tools;
        tools.script("xclip", c.script);
        Environment environment;
        environment.set("PATH", tools.path);
        environment.set("DISPLAY", ":quenvale-test");
        environment.unset("WAYLAND_DISPLAY");
        const auto start = Clock::now();
        const auto r = runQuenvale({"--copy"}, typicalInput);
        EXPECT_LT(Clock::now() - start, 20s) << c.name;
        EXPECT_EQ(r.out, dialogueText + "复制到剪贴板失败，密码显示如下(copying to the clipboard failed: " +
                             c.reason + "; the password is shown below)\n" + testing::heading +
                             frozenPassword("typical") + "\n")
            << c.name;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// What the tool is given: the password on standard input only, never in
// its arguments, and none of the caller's variables but the display's.
TEST(ClipboardFailure, TheToolGetsThePasswordOnItsInputAndAMinimalEnvironment) {
    ToolFolder tools;
    const std::string seen = tools.path + "/seen";
    tools.script("xclip", "printf '%s\\n' \"$0\" \"$@\" > " + seen + ".args\n/usr/bin/env > " + seen +
                              ".env\n/bin/cat > " + seen + ".in\n");
    Environment environment;
    environment.set("PATH", tools.path);
    environment.set("DISPLAY", ":quenvale-test");
    environment.set("QUENVALE_CLEAR_SECONDS", "0");
    environment.set("QUENVALE_TEST_SECRET_VARIABLE", "leak");
    environment.unset("WAYLAND_DISPLAY");
    const auto r = runQuenvale({"--copy"}, typicalInput);
    EXPECT_EQ(r.out, dialogueText + testing::heading +
                         "密码已复制到剪贴板，不会自动清除(password copied to the clipboard, not cleared)\n");
    const auto contents = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents(seen + ".args"), tools.path + "/xclip\n-selection\nclipboard\n-in\n");
    EXPECT_EQ(contents(seen + ".in"), frozenPassword("typical"));
    const std::string env = contents(seen + ".env");
    EXPECT_NE(env.find("DISPLAY=:quenvale-test\n"), std::string::npos) << env;
    for (const char* absent : {"PATH=", "QUENVALE_", "LD_"}) {
        EXPECT_EQ(env.find(absent), std::string::npos) << absent << " in\n" << env;
    }
}

TEST(ClipboardFailure, NoClipboardShowsThePasswordAfterSayingSo) {
    Environment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    const auto r = runQuenvale({"-c"}, typicalInput);
    EXPECT_EQ(r.out, dialogueText + "未找到剪贴板，密码显示如下(no clipboard found, the password is shown below)\n" +
                         testing::heading + frozenPassword("typical") + "\n");
    EXPECT_EQ(r.status, 0);
}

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
    ASSERT_TRUE(s.waitFor("(password sent to the clipboard through the terminal, if the terminal allows it; "
                          "not cleared)\r\n"));
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), testing::PtySession::Event::Ended);
    EXPECT_EQ(status, 0);

    const std::string password = frozenPassword("typical");
    unsigned char encoded[64] = {};
    const int n = EVP_EncodeBlock(encoded, static_cast<const unsigned char*>(static_cast<const void*>(password.data())),
                                  static_cast<int>(password.size()));
    const std::string escape = "\x1b]52;c;" + std::string(encoded, encoded + n) + "\x07";
    EXPECT_NE(s.screen().find(escape), std::string::npos) << s.screen();
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
        EXPECT_EQ(s.screen().find(password.substr(i, 4)), std::string::npos) << password.substr(i, 4);
    }
}

}  // namespace
}  // namespace quenvale
