// The process that a copy leaves to clear the clipboard holds the password
// for its whole wait, and reads it back to compare: memory images of it,
// taken by the tracer at each of its waits and reads and at its exit, show
// where the password lies.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clipboard_fixture.h"
#include "exit_image.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::ExitImage;
using testing::ImageRegion;

constexpr std::size_t pieceSize = 8;
const std::string master = "my master password";
const std::string scene = "github.com";

struct Found {
    const ImageRegion* region;
    std::string secret;
};

// Every region that holds an 8-byte piece of the master password, the scene
// code or the password, with the secret it holds.
std::vector<Found> piecesIn(const std::vector<ImageRegion>& regions) {
    const std::map<std::string, std::string> secrets = {
        {"master password", master}, {"scene code", scene}, {"password", testing::frozenPassword("typical")}};
    std::vector<Found> found;
    for (const ImageRegion& region : regions) {
        const std::string bytes(region.bytes.begin(), region.bytes.end());
        for (const auto& [name, secret] : secrets) {
            for (std::size_t i = 0; i + pieceSize <= secret.size(); ++i) {
                if (bytes.find(secret.substr(i, pieceSize)) != std::string::npos) {
                    found.push_back({&region, name});
                    break;
                }
            }
        }
    }
    return found;
}

class ClipboardPendingClearMemory : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "under AddressSanitizer the image holds its shadow memory and quarantine";
#endif
        environment_.set("XDG_RUNTIME_DIR", runtime_.path);
        environment_.set("QUENVALE_CLEAR_SECONDS", "1");
        image_ = testing::runFollowingForks({"--copy"}, "my master password\ngithub.com\n\n");
        if (!image_.refused.empty()) GTEST_SKIP() << "no memory image: " << image_.refused;
        ASSERT_EQ(image_.status, 0);
        ASSERT_EQ(clipboard_.text(), "") << "the clear did not clear";
        // The clear is the process that waits; the one between forks it and ends.
        for (const ExitImage& forked : image_.forked) {
            if (!forked.waits.empty()) clear_ = &forked;
        }
        ASSERT_NE(clear_, nullptr) << "no pending clear was followed";
        EXPECT_TRUE(clear_->unreadable.empty()) << clear_->unreadable.front();
    }

    testing::FileClipboard clipboard_;
    testing::TemporaryFolder runtime_{"quenvale-runtime"};
    testing::Environment environment_;
    ExitImage image_;
    const ExitImage* clear_ = nullptr;
};

// A fork does not inherit memory locks: wherever the clear holds the
// password (the copy it was forked with, what it reads back), while it
// waits and while it compares, the page is locked again, out of swap.
TEST_F(ClipboardPendingClearMemory, HoldsThePasswordInLockedMemoryOnly) {
    std::size_t held = 0;
    for (const testing::WaitImage& wait : clear_->waits) {
        for (const Found& found : piecesIn(wait.regions)) {
            if (found.region->name == "[registers]") continue;
            ++held;
            EXPECT_TRUE(found.region->locked) << "at " << wait.at << ": the " << found.secret << " in "
                                              << found.region->name << ", not locked";
        }
    }
    // The image at its long wait shows the password: or this would see nothing.
    EXPECT_GT(held, 0u);
}

// Once compared, the password is in no register (the C library's memcmp
// leaves it in a vector register), and at exit nowhere.
TEST_F(ClipboardPendingClearMemory, LeavesNoPieceInTheRegistersNorAtExit) {
    for (const testing::WaitImage& wait : clear_->waits) {
        for (const Found& found : piecesIn(wait.regions)) {
            EXPECT_NE(found.region->name, "[registers]") << "at " << wait.at << ": the " << found.secret;
        }
    }
    for (const Found& found : piecesIn(clear_->regions)) {
        ADD_FAILURE() << "at exit: the " << found.secret << " in " << found.region->name;
    }
}

}  // namespace
}  // namespace quenvale
