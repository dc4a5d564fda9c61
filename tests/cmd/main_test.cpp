/*
 * Runs the built program as a child through runQuenvale with the master password and the scene
 * code as two arguments, and compares its stdout, stderr and exit status against the shared
 * banner, heading and frozen password vectors.
 */
#include <gtest/gtest.h>

#include "process.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::banner;
using testing::frozenPassword;
using testing::heading;
using testing::runQuenvale;

// Output must be exactly the banner, the heading and the frozen vector plus one newline, with
// stderr empty.
TEST(Program, TwoArgumentsPrintExactlyThreeLines) {
    const auto r = runQuenvale({"my master password", "github.com"});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("typical") + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Program, EmptySecondArgumentIsAnEmptySceneCode) {
    const auto r = runQuenvale({"my master password", ""});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("empty scene code") + "\n");
    EXPECT_EQ(r.status, 0);
}

// Invalid UTF-8 and runs of spaces or tabs are passed through as given, each case matching its own
// frozen vector.
TEST(Program, ArgumentBytesAreTakenUnchanged) {
    const auto r = runQuenvale({"\xff\xfe\x80pass", "\xc3\x28scene"});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("invalid UTF-8 bytes") + "\n");
    const auto spaced = runQuenvale({"with  spaces\t and tab", "a b"});
    EXPECT_EQ(spaced.out, banner + heading + frozenPassword("white space inside") + "\n");
}

TEST(Program, AFailedOutputDoesNotChangeTheStatus) {
    // The mode is streamed into each failure message so that a failure names the stdout case it
    // came from.
    for (auto mode : {testing::Stdout::Closed, testing::Stdout::BrokenPipe}) {
        const auto r = runQuenvale({"my master password", "github.com"}, "", mode);
        EXPECT_EQ(r.status, 0) << static_cast<int>(mode);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace quenvale
