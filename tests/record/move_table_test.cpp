#include "record/move_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct OrderCase {
    const char* what;
    std::wstring smaller;
    std::wstring larger;
};

class Utf16Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Utf16Order, SmallerComesFirst) {
    const OrderCase& c = GetParam();
    Utf16Less less;
    EXPECT_TRUE(less(c.smaller, c.larger));
    EXPECT_FALSE(less(c.larger, c.smaller));
    EXPECT_FALSE(less(c.smaller, c.smaller));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Order,
    testing::Values(OrderCase{"UpperCaseFirst", L"/v/B.mkv", L"/v/a.mkv"},
                    OrderCase{"PrefixFirst", L"/v/clip", L"/v/clip.mp4"},
                    OrderCase{"ChineseAfterAscii", L"/v/z.mp4", L"/v/\u526a.mp4"},
                    // Above U+FFFF a character is a surrogate pair in UTF-16: after U+D7FF, before U+E000.
                    OrderCase{"SupplementaryAfterD7FF", L"/v/\uD7FF", L"/v/\U0001F3AC"},
                    OrderCase{"SupplementaryBeforeE000", L"/v/\U0001F3AC", L"/v/\uE000"},
                    OrderCase{"SupplementaryBeforeFFFD", L"/v/\U0010FFFF", L"/v/\uFFFD"},
                    OrderCase{"ComparesUnsigned", L"/v/\u007F", L"/v/\u0080"}),
    [](const testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.what); });

TEST(Utf16Less, SortsPathsInUtf16Order) {
    std::vector<std::wstring> paths{L"/v/a.mkv", L"/v/\uE000.mkv", L"/v/\U0001F3AC.mkv", L"/v/B.mkv"};
    std::sort(paths.begin(), paths.end(), Utf16Less{});
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/v/B.mkv", L"/v/a.mkv", L"/v/\U0001F3AC.mkv", L"/v/\uE000.mkv"}));
}

} // namespace
