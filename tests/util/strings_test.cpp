/*
 * Pins how text is split at a separator and how trailing characters are trimmed from a path. The
 * splitting table fixes what happens to empty pieces. The trimming table runs for both separators,
 * and each row holds two results because a blank at the end is dropped with the backslash but
 * belongs to the name with '/'.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using Pieces = std::vector<std::wstring>;

TEST(SplitString, Table) {
    struct Case {
        std::wstring text;
        std::wstring separator;
        Pieces pieces;
    };
    // Each separator found adds a piece, even an empty one: "x->y->" has two and gives three
    // pieces. Empty text still gives one empty piece, and an empty separator leaves the text
    // whole.
    const Case cases[] = {
        {L"a|b|c", L"|", {L"a", L"b", L"c"}},
        {L"", L"|", {L""}},
        {L"a|", L"|", {L"a", L""}},
        {L"|a", L"|", {L"", L"a"}},
        {L"a||b", L"|", {L"a", L"", L"b"}},
        {L"C:\\d\\x.mkv->C:\\d\\640_480\\x.mkv", L"->", {L"C:\\d\\x.mkv", L"C:\\d\\640_480\\x.mkv"}},
        {L"x->y->", L"->", {L"x", L"y", L""}},
        {L"a-b>c", L"->", {L"a-b>c"}},
        {L"a|b", L"", {L"a|b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(c.text) << " at "
                                        << testing::PrintToString(c.separator));
        EXPECT_EQ(SplitString(c.text, c.separator), c.pieces);
    }
}

class TrimTrailingTest : public testing::TestWithParam<wchar_t> {};

TEST_P(TrimTrailingTest, Table) {
    const wchar_t separator = GetParam();
    struct Case {
        std::wstring text;
        std::wstring trimmed;      ///< with the backslash, a Windows path
        std::wstring slashTrimmed; ///< with '/', where blanks, tabs, CR and LF are characters of a name
    };
    // With the backslash, "ab\r\n \\" loses both separators, the blank, LF and CR and ends as
    // "ab"; with '/' only the two separators go. The first character always stays, so a lone
    // separator remains a root and " \t" becomes " ".
    const Case cases[] = {
        {L"C:\\", L"C:", L"C:"},
        {L"\\", L"\\", L"\\"},
        {L"a \\\t", L"a", L"a \\\t"},
        {L"ab\r\n \\\\", L"ab", L"ab\r\n "},
        {L"\\\\ ", L"\\", L"\\\\ "},
        {L" \t", L" ", L" \t"},
        {L"a", L"a", L"a"},
        {L"", L"", L""},
        {L"a\\b", L"a\\b", L"a\\b"},
        {L"a\\ b ", L"a\\ b", L"a\\ b "},
        {L"a\\   \\", L"a", L"a\\   "},
    };
    // Taken by value, because the table is const and the loop rewrites both the text and the
    // expected result.
    for (Case c : cases) {
        std::wstring& trimmed = separator == L'/' ? c.slashTrimmed : c.trimmed;
        std::replace(c.text.begin(), c.text.end(), L'\\', separator);
        // The expected result needs the same replacement as the input, or rows that keep a
        // separator would fail with '/'.
        std::replace(trimmed.begin(), trimmed.end(), L'\\', separator);
        EXPECT_EQ(TrimTrailing(c.text, separator), trimmed) << testing::PrintToString(c.text);
    }
}

static std::string SeparatorName(const testing::TestParamInfo<wchar_t>& param) {
    return param.param == L'/' ? "Slash" : "Backslash";
}

INSTANTIATE_TEST_SUITE_P(Separators, TrimTrailingTest, testing::Values(L'\\', L'/'), SeparatorName);

TEST(TrimTrailing, OnlyTheGivenSeparatorIsTrimmed) {
    // On Linux a backslash is an ordinary character of a name.
    EXPECT_EQ(TrimTrailing(L"/a/b\\", L'/'), L"/a/b\\");
}
