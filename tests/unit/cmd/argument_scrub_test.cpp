#include "argument_scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvale {
namespace {

TEST(ScrubArguments, NoByteOfTheArgumentsRemainsAndTheNameIsIntact) {
    // One contiguous block, as the kernel lays out argv: "name\0pw\0scene\0".
    std::string block("quenvale\0my master password\0github.com\0", 39);
    std::vector<char*> argv = {&block[0], &block[9], &block[28], nullptr};

    scrubArguments({argv.data() + 1, 2});

    EXPECT_STREQ(argv[0], "quenvale");
    EXPECT_EQ(block.substr(0, 9), std::string("quenvale\0", 9));
    EXPECT_EQ(block.substr(9), std::string(30, '\0'));
    EXPECT_STREQ(argv[1], "");
    EXPECT_STREQ(argv[2], "");
}

}  // namespace
}  // namespace quenvale
