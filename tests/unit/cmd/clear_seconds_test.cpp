/*
 * Checks clearSecondsFrom against one table of text values: only plain decimal digits from 0 up to
 * 86400 give their own number, and every other value gives 45. That covers unset, empty, signed,
 * spaced, suffixed, fractional, hex, too large, or wrapping a 32-bit count.
 */
#include <gtest/gtest.h>

#include <string>

#include "result.h"

namespace quenvale {
namespace {

// One row of the table: the text handed to clearSecondsFrom and the seconds it must return.
struct ClearCase {
    const char* name;
    const char* value;  // nullptr: unset
    unsigned seconds;
};

// GoogleTest prints the case's name, not its value, wherever it shows the parameter.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearSeconds : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearSeconds, AreWholeDecimalSecondsOrTheDefault) {
    EXPECT_EQ(clearSecondsFrom(GetParam().value), GetParam().seconds) << GetParam().value;
}

// Leading zeros are accepted ("0010" gives 10), while "86401", one past the largest accepted
// value, falls back to 45; each row's name becomes its test's suffix.
INSTANTIATE_TEST_SUITE_P(Values, ClearSeconds,
                         ::testing::Values(ClearCase{"Unset", nullptr, 45}, ClearCase{"Empty", "", 45},
                                           ClearCase{"Zero", "0", 0}, ClearCase{"Two", "2", 2},
                                           ClearCase{"LeadingZeros", "0010", 10},
                                           ClearCase{"ADay", "86400", 86400},
                                           ClearCase{"MoreThanADay", "86401", 45},
                                           ClearCase{"Huge", "99999999999999999999", 45},
                                           // 2^32 and 2^32 + 60, which a 32-bit count wraps to 0 and 60.
                                           ClearCase{"WrapsToZero", "4294967296", 45},
                                           ClearCase{"WrapsToAMinute", "4294967356", 45},
                                           ClearCase{"Negative", "-5", 45}, ClearCase{"Plus", "+5", 45},
                                           ClearCase{"Space", " 5", 45}, ClearCase{"TrailingSpace", "5 ", 45},
                                           ClearCase{"Suffix", "5s", 45}, ClearCase{"Fraction", "1.5", 45},
                                           ClearCase{"Hex", "0x10", 45}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quenvale
