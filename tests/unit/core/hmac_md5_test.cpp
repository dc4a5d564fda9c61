/*
 * Checks hmacMd5 against rows of a table file holding key hex, message hex and the expected digest
 * text. It also pins the argument order, message first and key second, with one known pair, and
 * checks that the digest text is 32 lower-case hex digits.
 */
#include "hmac_md5.h"

#include <gtest/gtest.h>

#include "vectors.h"

namespace quenvale {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::textOf;

TEST(HmacMd5, Rfc2202TestCases) {
    for (const auto& row : testing::readTable("hmac_md5_rfc2202.tsv")) {
        const Bytes key = testing::fromHex(row[0]);
        const Bytes message = testing::fromHex(row[1]);
        EXPECT_EQ(textOf(hmacMd5(message, key)), row[2]) << "key " << row[0];
    }
}

TEST(HmacMd5, MessageComesFirstAndKeySecond) {
    // RFC 2202 case 2: key "Jefe".
    EXPECT_EQ(textOf(hmacMd5(bytesOf("what do ya want for nothing?"), bytesOf("Jefe"))),
              "750c783e6ab0b503eaa86e310a5db738");
    // With the two strings' roles swapped the digest must differ, so a call that ignored the order
    // would match and fail here.
    EXPECT_NE(textOf(hmacMd5(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
              "750c783e6ab0b503eaa86e310a5db738");
}

TEST(HmacMd5, OutputIsLowerCaseHex) {
    const std::string text = textOf(hmacMd5({}, {}));
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
}

}  // namespace
}  // namespace quenvale
