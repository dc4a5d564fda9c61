// One name per clipboard server, however the display's variable spells it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard_fixture.h"
#include "clipboard_place.h"
#include "process.h"
#include "vectors.h"

namespace quenvale {
namespace {

struct Spellings {
    const char* server;
    std::vector<const char*> displays;  // all of them that server, no other's
};

TEST(ClipboardPlace, IsTheServerNotItsSpelling) {
    const std::vector<Spellings> servers = {
        {"the local server 7", {":7", ":7.0", ":7.1", ":07", "unix:7", "unix:7.0", "unix/:7", "unix/unix:7"}},
        {"the local server 0", {":0", ":0.0", "unix:0", ":00"}},
        {"server 7 of localhost by TCP", {"localhost:7", "localhost:7.0", "LocalHost:7"}},
        {"server 7 of another host", {"example.net:7", "example.net:7.2"}},
        {"server 7 by TCP alone", {"tcp/localhost:7", "tcp/localhost:7.0"}},
        {"what is no display's form", {"quenvale"}},
        {"nor this", {":7x"}},
    };
    std::vector<std::string> names;
    for (const Spellings& server : servers) {
        const std::string name = x11Place(server.displays[0]);
        for (const char* display : server.displays) {
            EXPECT_EQ(x11Place(display), name) << server.server << ": " << display;
        }
        for (const std::string& other : names) EXPECT_NE(name, other) << server.server;
        names.push_back(name);
    }
}

TEST(ClipboardPlace, IsTheWaylandSocketInTheRuntimeFolderByNameOrPath) {
    EXPECT_EQ(waylandPlace("wayland-1", "/run/user/1000"), waylandPlace("/run/user/1000/wayland-1", "/run/user/1000"));
    EXPECT_EQ(waylandPlace("wayland-1", "/run/user/1000"), waylandPlace("/run/user/1000/wayland-1", "/run/user/1000/"));
    EXPECT_NE(waylandPlace("wayland-1", "/run/user/1000"), waylandPlace("wayland-0", "/run/user/1000"));
    EXPECT_NE(waylandPlace("/tmp/wayland-1", "/run/user/1000"), waylandPlace("wayland-1", "/run/user/1000"));
    EXPECT_NE(waylandPlace("/tmp/wayland-1", nullptr), waylandPlace("wayland-1", nullptr));
}

// Copies one after the other to one server, each spelling it another way:
// each ends the clear that the one before left; a copy to another server
// leaves it pending.
TEST(ClipboardPlace, ACopyReplacesTheClearOfItsServerAloneHoweverItIsSpelled) {
    testing::FileClipboard clipboard;
    testing::TemporaryFolder runtime("quenvale-runtime");
    testing::Environment environment;
    environment.set("XDG_RUNTIME_DIR", runtime.path);
    environment.set("QUENVALE_CLEAR_SECONDS", "60");
    const std::string n = clipboard.number;
    pid_t earlier = -1;
    for (const std::string& display : {":" + n, ":" + n + ".0", "unix:" + n, "unix:" + n + ".0"}) {
        environment.set("DISPLAY", display);
        ASSERT_EQ(testing::runQuenvale({"--copy"}, "my master password\ngithub.com\n\n").status, 0) << display;
        if (earlier > 0) {
            EXPECT_TRUE(testing::waitForEnd(earlier, std::chrono::seconds(20)))
                << "DISPLAY=" << display << " did not replace the clear before it";
        }
        const std::vector<pid_t> clears = testing::pendingClears();
        ASSERT_EQ(clears.size(), 1u) << display;
        earlier = clears[0];
        EXPECT_EQ(clipboard.text(), testing::frozenPassword("typical"));
    }
    // Another server's copy (the stand-in's text is the same file) waits
    // for no earlier clear: once it has ended, the earlier one still runs.
    environment.set("DISPLAY", ":" + std::to_string(std::stoul(n) + 1));
    ASSERT_EQ(testing::runQuenvale({"--copy"}, "my master password\ngithub.com\n\n").status, 0);
    EXPECT_EQ(testing::pendingClears().size(), 2u) << "the clear of another server was ended";
}

}  // namespace
}  // namespace quenvale
