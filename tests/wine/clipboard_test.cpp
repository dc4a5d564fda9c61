// quenvale.exe --copy under wine: the clipboard is read back by a second
// process (wine keeps the clipboard in its server), with the formats that
// keep it out of the clipboard history and cloud sync.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clipboard_fixture.h"
#include "process.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::typicalInput;

// clipboard_probe.exe with `args`; its output.
std::string probe(std::vector<std::string> args) {
    args.insert(args.begin(), {std::getenv("QUENVALE_WINE64"), QUENVALE_CLIPBOARD_PROBE});
    int out[2];
    if (pipe(out) != 0) std::abort();
    const pid_t pid = testing::startChild(std::move(args), {testing::nullStream, out[1], testing::nullStream});
    ::close(out[1]);
    std::string text;
    testing::readAll(out[0], text);
    ::close(out[0]);
    testing::waitForChild(pid);
    return text;
}

// quenvale.exe --copy fed `input`, its output in a file: under wine the
// detached clear keeps the run's Unix descriptors (not so on Windows, where
// it inherits only its pipe), so a pipe would not end before the clear.
struct CopyRun {
    std::string out;
    int status = -1;
};
CopyRun runCopy(const std::string& input) {
    char file[] = "/tmp/quenvale-wine-copy-XXXXXX";
    const int outFd = ::mkstemp(file);
    int in[2];
    if (outFd < 0 || pipe(in) != 0) std::abort();
    std::vector<std::string> args = {std::getenv("QUENVALE_WINE64"), QUENVALE_BINARY, "--copy"};
    const pid_t pid = testing::startChild(std::move(args), {in[0], outFd, testing::nullStream});
    ::close(in[0]);
    if (::write(in[1], input.data(), input.size()) < 0) std::abort();
    ::close(in[1]);
    CopyRun r;
    r.status = testing::waitForChild(pid);
    ::lseek(outFd, 0, SEEK_SET);
    testing::readAll(outFd, r.out);
    ::close(outFd);
    ::unlink(file);
    return r;
}

// The detached clear that the last run left: a child of the test, which
// adopts orphans, named by wine as the Windows program it runs.
pid_t pendingClear() {
    const std::vector<pid_t> clears = testing::adoptedProcesses("quenvale.exe");
    EXPECT_EQ(clears.size(), 1u) << "pending clears";
    return clears.size() == 1 ? clears[0] : -1;
}

class WindowsClipboard : public ::testing::Test {
protected:
    void SetUp() override { environment_.set("QUENVALE_CLEAR_SECONDS", "5"); }
    void TearDown() override {
        for (const pid_t pid : testing::adoptedProcesses("quenvale.exe")) {
            ::kill(pid, SIGKILL);
            testing::waitForEnd(pid);
        }
    }

    testing::AdoptingOrphans adopting_;
    testing::Environment environment_;
};

// The clear is held (stopped) while the test looks at the clipboard, so
// that the time the test takes under load does not matter.
TEST_F(WindowsClipboard, HoldsThePasswordOutOfHistoryThenIsCleared) {
    const CopyRun r = runCopy(typicalInput);
    const pid_t clear = pendingClear();
    ASSERT_GT(clear, 0);
    ::kill(clear, SIGSTOP);
    const std::string password = testing::frozenPassword("typical");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(password.substr(0, 4)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(password copied to the clipboard, cleared in 5 seconds)\n"), std::string::npos)
        << r.out;

    const std::string seen = probe({"read"});
    EXPECT_NE(seen.find("text=" + password + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ExcludeClipboardContentFromMonitorProcessing size="), std::string::npos) << seen;
    EXPECT_NE(seen.find("CanIncludeInClipboardHistory size=4 first=0\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("CanUploadToCloudClipboard size=4 first=0\n"), std::string::npos) << seen;

    ::kill(clear, SIGCONT);
    ASSERT_TRUE(testing::waitForEnd(clear)) << "the clear never ended";
    EXPECT_EQ(probe({"read"}).rfind("no text\n", 0), 0u) << "still there: " << probe({"read"});
}

TEST_F(WindowsClipboard, AClipboardChangedMeanwhileIsLeftAlone) {
    EXPECT_EQ(runCopy(typicalInput).status, 0);
    const pid_t clear = pendingClear();
    ASSERT_GT(clear, 0);
    ::kill(clear, SIGSTOP);
    probe({"write", "copied-since"});
    ASSERT_EQ(probe({"read"}).rfind("text=copied-since\n", 0), 0u);
    ::kill(clear, SIGCONT);
    ASSERT_TRUE(testing::waitForEnd(clear)) << "the clear never ended";
    EXPECT_EQ(probe({"read"}).rfind("text=copied-since\n", 0), 0u);
}

}  // namespace
}  // namespace quenvale
