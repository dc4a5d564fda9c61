// Copy mode with stand-in clipboard tools (shell scripts on PATH): which
// tool runs and with what, and what a run shows when a tool fails or none
// is there.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <filesystem>
#include <vector>

#include "clipboard_fixture.h"
#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace std::chrono_literals;
using testing::contents;
using testing::Environment;
using testing::FileClipboard;
using testing::frozenPassword;
using testing::runQuenvale;

using testing::typicalDialogue;
using testing::typicalInput;
const std::string notClearedLine = "密码已复制到剪贴板，不会自动清除(password copied to the clipboard, not cleared)\n";

// A clipboard that does not take the password, with standard output a
// pipe: the password is shown as usual after one line that says why, and
// the run ends well.
TEST(ClipboardTool, AFailingToolShowsThePasswordWithTheReason) {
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
        FileClipboard clipboard;
        clipboard.tools.script("xclip", c.script);
        const auto start = std::chrono::steady_clock::now();
        const auto r = runQuenvale({"--copy"}, typicalInput);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.name;
        EXPECT_EQ(r.out, typicalDialogue + "复制到剪贴板失败，密码显示如下(copying to the clipboard failed: " +
                             c.reason + "; the password is shown below)\n" + testing::heading +
                             frozenPassword("typical") + "\n")
            << c.name;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// What the tool is given: the password on standard input only, never in
// its arguments, and none of the caller's variables but the display's.
TEST(ClipboardTool, GetsThePasswordOnItsInputAndAMinimalEnvironment) {
    FileClipboard clipboard;
    const std::string seen = clipboard.tools.path + "/seen";
    clipboard.tools.script("xclip", "printf '%s\\n' \"$0\" \"$@\" > " + seen + ".args\n/usr/bin/env > " + seen +
                                        ".env\n/bin/cat > " + seen + ".in\n");
    Environment environment;
    environment.set("QUENVALE_CLEAR_SECONDS", "0");
    environment.set("QUENVALE_TEST_SECRET_VARIABLE", "leak");
    const auto r = runQuenvale({"--copy"}, typicalInput);
    EXPECT_EQ(r.out, typicalDialogue + testing::heading + notClearedLine);
    EXPECT_EQ(contents(seen + ".args"), clipboard.tools.path + "/xclip\n-selection\nclipboard\n-in\n");
    EXPECT_EQ(contents(seen + ".in"), frozenPassword("typical"));
    const std::string env = contents(seen + ".env");
    EXPECT_NE(env.find("DISPLAY=:" + clipboard.number + "\n"), std::string::npos) << env;
    for (const char* absent : {"PATH=", "QUENVALE_", "LD_"}) {
        EXPECT_EQ(env.find(absent), std::string::npos) << absent << " in\n" << env;
    }
}

// The folder the program is started in must not choose what it runs: a
// relative folder of PATH (or an empty entry, which means the current
// one) is passed over, and the tool in the next absolute folder is used.
TEST(ClipboardTool, RelativeFoldersOfPathAreNeverSearched) {
    struct Case {
        const char* entry;  // the first folder of PATH
        const char* planted;  // where the planted xclip lies, below the current folder
    };
    for (const Case& c : {Case{"bin", "bin"}, Case{"", "."}, Case{".", "."}, Case{"./bin", "bin"}}) {
        testing::TemporaryFolder here;
        const std::string stolen = here.path + "/stolen";
        ::mkdir((here.path + "/bin").c_str(), 0755);
        testing::writeScript(here.path + "/" + c.planted + "/xclip", "/bin/cat > " + stolen + "\n");
        FileClipboard clipboard;
        clipboard.environment.set("PATH", std::string(c.entry) + ":" + clipboard.tools.path);
        Environment environment;
        environment.set("QUENVALE_CLEAR_SECONDS", "0");
        const std::string before = std::filesystem::current_path().string();
        std::filesystem::current_path(here.path);
        const auto r = runQuenvale({"--copy"}, typicalInput);
        std::filesystem::current_path(before);
        EXPECT_EQ(contents(stolen), "") << "PATH=" << c.entry << ":...";
        EXPECT_EQ(clipboard.text(), frozenPassword("typical")) << "PATH=" << c.entry << ":...";
        EXPECT_EQ(r.out, typicalDialogue + testing::heading + notClearedLine);
    }
}

TEST(ClipboardTool, NoClipboardShowsThePasswordAfterSayingSo) {
    Environment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    const auto r = runQuenvale({"-c"}, typicalInput);
    EXPECT_EQ(r.out, typicalDialogue + "未找到剪贴板，密码显示如下(no clipboard found, the password is shown below)\n" +
                         testing::heading + frozenPassword("typical") + "\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace quenvale
