/*
 * Checks that Utf16Less orders paths by their UTF-16 code units, whether it is given wide strings
 * or UTF-8. One table of pairs, smaller text first, runs through two parameterised tests: the
 * first compares the wide strings as they are, the second turns both into UTF-8 with WideToUtf8,
 * so the two forms must give the same answers. Two more tests use the comparison in std::sort.
 */
#include "record/move_table.h"

#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct OrderCase {
    const char* what;
    std::wstring smaller;
    std::wstring larger;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of OrderCase.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.what;
}

class Utf16Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Utf16Order, SmallerComesFirst) {
    const OrderCase& c = GetParam();
    Utf16Less less;
    EXPECT_TRUE(less(c.smaller, c.larger));
    EXPECT_FALSE(less(c.larger, c.smaller));
    // A text is not less than itself: std::sort needs a strict order and has undefined behaviour
    // without one.
    EXPECT_FALSE(less(c.smaller, c.smaller));
}

TEST_P(Utf16Order, HoldsForUtf8Text) {
    const OrderCase& c = GetParam();
    const std::string smaller = WideToUtf8(c.smaller);
    const std::string larger = WideToUtf8(c.larger);
    Utf16Less less;
    EXPECT_TRUE(less(smaller, larger));
    EXPECT_FALSE(less(larger, smaller));
    EXPECT_FALSE(less(smaller, smaller));
}

// U+1F3AC is D83C DFAC in UTF-16, so it belongs before E000 though its code point is higher.
// U+1F3AD is D83C DFAD: the second unit decides, and the ".mp4" after the smaller character does
// not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Order,
    testing::Values(OrderCase{"UpperCaseFirst", L"/v/B.mkv", L"/v/a.mkv"},
                    OrderCase{"PrefixFirst", L"/v/clip", L"/v/clip.mp4"},
                    OrderCase{"ChineseAfterAscii", L"/v/z.mp4", L"/v/\u526a.mp4"},
                    // Above U+FFFF a character is a surrogate pair in UTF-16: after U+D7FF, before U+E000.
                    OrderCase{"SupplementaryAfterD7FF", L"/v/\uD7FF", L"/v/\U0001F3AC"},
                    OrderCase{"SupplementaryBeforeE000", L"/v/\U0001F3AC", L"/v/\uE000"},
                    OrderCase{"SupplementaryBeforeFFFD", L"/v/\U0010FFFF", L"/v/\uFFFD"},
                    OrderCase{"ComparesUnsigned", L"/v/\u007F", L"/v/\u0080"},
                    // In UTF-8 the texts below first differ inside a character, not at its first byte.
                    OrderCase{"SupplementaryBeforeFFFF", L"/v/\U00010000", L"/v/\uFFFF"},
                    OrderCase{"WithinSupplementary", L"/v/\U0001F3AC.mp4", L"/v/\U0001F3AD"},
                    OrderCase{"WithinPrivateUse", L"/v/\uE000z", L"/v/\uE001"},
                    OrderCase{"WithinTwoBytes", L"/v/\u00E9", L"/v/\u00EA"},
                    OrderCase{"SupplementaryAfterLongerD7FF", L"/v/\uD7FF\uFFFF", L"/v/\U00010000"}),
    [](const testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.what); });

TEST(Utf16Less, SortsUtf8PathsInUtf16Order) {
    // Plain byte order would put U+1F3AC last, as its UTF-8 starts with F0, against EE for U+E000
    // and EF for U+FFFD.
    std::vector<std::string> paths{"/v/a.mkv", "/v/\uE000.mkv", "/v/\U0001F3AC.mkv", "/v/\uFFFD.mkv", "/v/B.mkv"};
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return Utf16Less{}(a, b); });
    EXPECT_EQ(paths, (std::vector<std::string>{"/v/B.mkv", "/v/a.mkv", "/v/\U0001F3AC.mkv", "/v/\uE000.mkv",
                                               "/v/\uFFFD.mkv"}));
}

TEST(Utf16Less, SortsPathsInUtf16Order) {
    std::vector<std::wstring> paths{L"/v/a.mkv", L"/v/\uE000.mkv", L"/v/\U0001F3AC.mkv", L"/v/B.mkv"};
    std::sort(paths.begin(), paths.end(), Utf16Less{});
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/v/B.mkv", L"/v/a.mkv", L"/v/\U0001F3AC.mkv", L"/v/\uE000.mkv"}));
}

} // namespace
