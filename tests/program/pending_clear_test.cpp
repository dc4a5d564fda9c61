// The process that a copy leaves to clear the clipboard, as another local
// user meets it: whatever that user does to its name, the run ends and the
// clear happens.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "clipboard_fixture.h"
#include "other_user.h"
#include "process.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace std::chrono_literals;
using testing::Environment;
using testing::FileClipboard;
using testing::frozenPassword;
using testing::runQuenvale;

using testing::typicalInput;

// Where the user's runtime folder ($XDG_RUNTIME_DIR) stands.
enum class RuntimeFolder { None, Own, OpenToAll };

struct Runtime {
    const char* name;
    RuntimeFolder folder;
};

// Sets XDG_RUNTIME_DIR as `runtime` says, for the scope.
class RuntimeSetting {
public:
    explicit RuntimeSetting(RuntimeFolder folder) {
        if (folder == RuntimeFolder::None) {
            environment_.unset("XDG_RUNTIME_DIR");
            return;
        }
        // Made 0700 by mkdtemp.
        if (folder == RuntimeFolder::OpenToAll) ::chmod(folder_.path.c_str(), 0777);
        environment_.set("XDG_RUNTIME_DIR", folder_.path);
    }

private:
    testing::TemporaryFolder folder_{"quenvale-runtime"};
    Environment environment_;
};

class ClipboardPendingClear : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = testing::otherUserSkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    }
    void TearDown() override { testing::endPendingClears(); }
};

// Another user that connects to the pending clear, as a later copy of the
// user's own does to have it clear at once and end, is not obeyed: the
// clear comes at its time, neither earlier nor never.
TEST_F(ClipboardPendingClear, AnotherUserCannotCallItOff) {
    constexpr auto due = std::chrono::seconds(5);
    for (const Runtime runtime : {Runtime{"no runtime folder", RuntimeFolder::None},
                                  Runtime{"the user's own runtime folder", RuntimeFolder::Own}}) {
        SCOPED_TRACE(runtime.name);
        FileClipboard clipboard;
        const RuntimeSetting setting(runtime.folder);
        Environment environment;
        environment.set("QUENVALE_CLEAR_SECONDS", "5");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(runQuenvale({"--copy"}, typicalInput).status, 0);
        ASSERT_EQ(clipboard.text(), frozenPassword("typical"));
        const pid_t clear = testing::onlyPendingClear();
        const std::vector<std::string> addresses = testing::listeningAddresses(clear);
        ASSERT_EQ(addresses.size(), 1u);
        // It can reach the socket only where the name is no file in the
        // user's private folder; once there, it waits to be sent away.
        const int reached = testing::runAsOtherUser([&] {
            const int s = testing::connectTo(addresses[0]);
            if (s < 0) return errno == EACCES ? 2 : 3;
            pollfd p = {s, POLLIN, 0};
            return ::poll(&p, 1, 10000) == 1 ? 0 : 1;
        });
        EXPECT_TRUE(reached == 0 || reached == 2) << "the other user's connection: " << reached;
        // Sent away before the time (else the machine was too slow to tell).
        if (reached == 0 && std::chrono::steady_clock::now() - start < due) {
            EXPECT_EQ(clipboard.text(), frozenPassword("typical")) << "cleared early at another user's call";
        }
        ASSERT_TRUE(testing::waitForEnd(clear)) << "the clear never ended";
        EXPECT_EQ(clipboard.text(), "") << "not cleared";
        EXPECT_GE(std::chrono::steady_clock::now() - start, due);
    }
}

// A local socket bound to `address` ("@" and an abstract name) and
// listening with no room for a caller, its room taken by callers of its
// own: whoever connects next waits, or is refused if it does not wait.
bool holdAbstractName(const std::string& address) {
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    if (address.size() < 2 || address[0] != '@' || address.size() >= sizeof local.sun_path) return false;
    std::memcpy(local.sun_path + 1, address.data() + 1, address.size() - 1);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::vector<char> bytes(size);
    std::memcpy(bytes.data(), &local, size);
    if (::bind(s, static_cast<const sockaddr*>(static_cast<const void*>(bytes.data())), size) != 0 ||
        ::listen(s, 0) != 0) {
        return false;
    }
    for (int i = 0; i < 4 && testing::connectTo(address) >= 0; ++i) {
    }
    return true;
}

// Another user that took the name first, listens and never answers, while
// its backlog is full: the copy ends all the same, and its clear happens.
TEST_F(ClipboardPendingClear, AnotherUserHoldingTheNameHoldsNothingUp) {
    FileClipboard clipboard;
    // The name that the clear takes where there is no runtime folder, as
    // the other user would learn it (from /proc/net/unix).
    std::string name;
    {
        const RuntimeSetting setting(RuntimeFolder::None);
        Environment environment;
        environment.set("QUENVALE_CLEAR_SECONDS", "60");
        ASSERT_EQ(runQuenvale({"--copy"}, typicalInput).status, 0);
        const pid_t clear = testing::onlyPendingClear();
        const std::vector<std::string> addresses = testing::listeningAddresses(clear);
        ASSERT_EQ(addresses.size(), 1u);
        name = addresses[0];
        ASSERT_EQ(name[0], '@') << name;
        testing::endPendingClears();
    }
    const testing::OtherUserProcess squatter([&](int ready) {
        if (::write(ready, holdAbstractName(name) ? "1" : "0", 1) != 1) _exit(1);
    });
    ASSERT_TRUE(squatter.ready()) << "the other user could not take " << name;

    for (const Runtime runtime : {Runtime{"no runtime folder", RuntimeFolder::None},
                                  Runtime{"the user's own runtime folder", RuntimeFolder::Own},
                                  Runtime{"a runtime folder open to all", RuntimeFolder::OpenToAll}}) {
        SCOPED_TRACE(runtime.name);
        const RuntimeSetting setting(runtime.folder);
        Environment environment;
        environment.set("QUENVALE_CLEAR_SECONDS", "2");
        const int ran = testing::statusOfChild(
            [] {
                const auto r = runQuenvale({"--copy"}, typicalInput);
                return r.status == 0 && r.out.find("cleared in 2 seconds") != std::string::npos ? 0 : 1;
            },
            nullptr, 30000);
        ASSERT_EQ(ran, 0) << (ran < 0 ? "the copy did not end" : "the copy failed");
        EXPECT_EQ(clipboard.text(), frozenPassword("typical"));
        ASSERT_TRUE(testing::waitForEnd(testing::onlyPendingClear())) << "the clear never ended";
        EXPECT_EQ(clipboard.text(), "") << "not cleared";
    }
}

}  // namespace
}  // namespace quenvale
