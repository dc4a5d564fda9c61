#include <gtest/gtest.h>

#include "process.h"
#include "vectors.h"

namespace quenvale {
namespace {

using testing::runQuenvale;

const std::string banner = "Quenvalev0.1.0 by the Quenvale developers\n";
const std::string heading = "生成的分发密码为:\n";

// The expected password of a frozen row, by its note.
std::string frozenPassword(const std::string& note) {
    for (const auto& row : testing::readTable("password_vectors.tsv")) {
        if (row.size() > 4 && row[4] == note) return row[3];
    }
    ADD_FAILURE() << "no frozen row " << note;
    return {};
}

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

TEST(Program, ArgumentBytesAreTakenUnchanged) {
    const auto r = runQuenvale({"\xff\xfe\x80pass", "\xc3\x28scene"});
    EXPECT_EQ(r.out, banner + heading + frozenPassword("invalid UTF-8 bytes") + "\n");
    const auto spaced = runQuenvale({"with  spaces\t and tab", "a b"});
    EXPECT_EQ(spaced.out, banner + heading + frozenPassword("white space inside") + "\n");
}

TEST(Program, AFailedOutputDoesNotChangeTheStatus) {
    for (auto mode : {testing::Stdout::Closed, testing::Stdout::BrokenPipe}) {
        const auto r = runQuenvale({"my master password", "github.com"}, "", mode);
        EXPECT_EQ(r.status, 0) << static_cast<int>(mode);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace quenvale
