/*
 * Runs WildcardMatch over one table of patterns and names, covering letter case beyond ASCII,
 * stars that must back up, and the dot rules.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

TEST(WildcardMatch, Table) {
    struct Case {
        std::wstring pattern;
        std::wstring name;
        bool matches;
    };
    // A final ".*" also matches a name without a dot, so "clip.*" takes "clip" but not "clipx".
    // For "*ab" on "aab" the star must give up its first try at "a" and take one more character.
    const Case cases[] = {
        {L"*.mkv", L"a.MKV", true},
        {L"*.MKV", L"a.mkv", true},
        {L"*.mkv", L"a.mkv.bak", false},
        {L"*.mkv", L"a.b.mkv", true},
        {L"*.mkv", L"mkv", false},
        {L"*.*", L"noext", true},
        {L"*.*", L".hidden", true},
        {L"*", L"anything at all", true},
        {L"clip*", L"Clip01.mp4", true},
        {L"clip*", L"aclip.mp4", false},
        {L"*.?", L"a.b", true},
        {L"*.?", L"a.bc", false},
        {L"*.?", L"a", false},
        {L"a?c", L"abc", true},
        {L"a?c", L"ac", false},
        {L"?", L"ab", false},
        {L"*ab", L"aab", true},
        {L"*a*a*a", L"aaa", true},
        {L"*a*a*a", L"aa", false},
        {L"clip.*", L"clip", true},
        {L"clip.*", L"clipx", false},
        {L"*.mp4", L"\u00c9T\u00c9.MP4", true},
        {L"\u00e9*", L"\u00c9t\u00e9.mkv", true},
        {L"\u4e2d*.mkv", L"\u4e2d\u6587.MKV", true},
        {L"*.mkv", L"\u4e2d.mp4", false},
    };
    // EXPECT lets the remaining rows run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches)
            << testing::PrintToString(c.pattern) << " on " << testing::PrintToString(c.name);
}
