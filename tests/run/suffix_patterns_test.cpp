/*
 * Checks that a list of endings and wildcard patterns yields the position of the first entry
 * matching a file name. The parameterised test runs a table of names, asking for the match by wide
 * string and by UTF-8 bytes, and compares the answer with a plain scan of the same list by
 * WildcardMatch. Separate tests cover names that are not valid UTF-8, the callback form that
 * reports the matching positions, and a list of 200001 entries.
 */
#include "run/suffix_patterns.h"

#include "platform/wildcard.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct FirstCase {
    const char* name;
    std::vector<std::wstring> suffixes;
    std::wstring file;
    // Counts positions in patterns(), not in suffixes: empty entries and repeats are dropped
    // first. With mkv, .mkv, mkv, mp4 the answer for a.mp4 is 1, not 3.
    std::size_t first;
};

void PrintTo(const FirstCase& c, std::ostream* out) {
    *out << c.name;
}

class SuffixPatternsFirst : public testing::TestWithParam<FirstCase> {};

// The table of endings finds what the patterns themselves find, and the first of them.
TEST_P(SuffixPatternsFirst, IsTheFirstPatternThatMatches) {
    const CSuffixPatterns patterns(GetParam().suffixes);
    EXPECT_EQ(patterns.FirstMatch(GetParam().file), GetParam().first);
    std::size_t expected = CSuffixPatterns::kNone;
    // Walks from the last pattern to the first, so the lowest matching position is written last
    // and stays. The test comes before the decrement, so an empty list skips the body and leaves
    // kNone.
    for (std::size_t at = patterns.patterns().size(); at-- > 0;) {
        if (WildcardMatch(patterns.patterns()[at], GetParam().file))
            expected = at;
    }
    EXPECT_EQ(patterns.FirstMatch(GetParam().file), expected) << "as WildcardMatch says";
    EXPECT_EQ(patterns.FirstMatch(std::string_view(WideToUtf8(GetParam().file))), GetParam().first)
        << "from the name's bytes";
}

// A name in bytes is matched as it shows, each byte that starts no UTF-8 sequence a replacement character.
TEST(SuffixPatterns, NamesThatAreNotUtf8MatchAsTheyShow) {
    const CSuffixPatterns endings({L"mp4", L"\ufffd"});
    EXPECT_EQ(endings.FirstMatch(std::string_view("bad\xff.mp4")), 0u);
    EXPECT_EQ(endings.FirstMatch(std::string_view("a.\xff")), 1u);
    EXPECT_EQ(endings.FirstMatch(std::string_view("a.\xffmp4")), CSuffixPatterns::kNone);
    const CSuffixPatterns general({L"avi", L"*\ufffd?.mp4"});
    EXPECT_EQ(general.FirstMatch(std::string_view("a\xe4\xb8\xad"
                                                  "b\xff\xe4.mp4")),
              1u);
}

constexpr std::size_t kNone = CSuffixPatterns::kNone;

INSTANTIATE_TEST_SUITE_P(
    Table, SuffixPatternsFirst,
    testing::Values(FirstCase{"Ending", {L"mkv", L"mp4"}, L"a.mp4", 1},
                    FirstCase{"EndingWithDot", {L".mp4"}, L"a.mp4", 0}, FirstCase{"AnyCase", {L"MP4"}, L"a.Mp4", 0},
                    FirstCase{"UnicodeCase", {L"ÉTÉ"}, L"a.été", 0},
                    FirstCase{"TwoDotEnding", {L"gz", L"tar.gz"}, L"a.tar.gz", 0},
                    FirstCase{"TwoDotEndingFirst", {L"tar.gz", L"gz"}, L"a.tar.gz", 0},
                    FirstCase{"OnlyAnEnding", {L"mp4"}, L".mp4", 0}, FirstCase{"NoEnding", {L"mp4"}, L"mp4", kNone},
                    FirstCase{"LongerName", {L"mp4"}, L"a.mp4x", kNone},
                    FirstCase{"WildcardBeforeEnding", {L"*clip*", L"mp4"}, L"my clip.mp4", 0},
                    FirstCase{"EndingBeforeWildcard", {L"mp4", L"*clip*"}, L"my clip.mp4", 0},
                    FirstCase{"WildcardOnly", {L"avi", L"*clip*"}, L"my clip.mp4", 1},
                    FirstCase{"QuestionMark", {L"*.mp?"}, L"a.mp4", 0}, FirstCase{"Every", {L"mkv", L"*"}, L"a", 0},
                    FirstCase{"DuplicatesKeptOnce", {L"mkv", L".mkv", L"mkv", L"mp4"}, L"a.mp4", 1},
                    FirstCase{"EmptyEntries", {L"", L"mp4", L""}, L"a.mp4", 0},
                    FirstCase{"NoEntries", {}, L"a.mp4", kNone}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SuffixPatterns, EveryMatchNamesEachMatchingPatternOnce) {
    const CSuffixPatterns patterns({L"gz", L"*.tar.*", L"tar.gz", L"avi", L"*a*"});
    std::vector<std::size_t> found;
    // The order of the calls is not part of the contract, hence the sort before comparing.
    patterns.EveryMatch(L"a.tar.gz", [&](std::size_t at) {
        found.push_back(at);
        return true;
    });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 1, 2, 4}));

    std::size_t calls = 0;
    // Returns true on the first call and false on the second, so two of the four matches are
    // reported.
    patterns.EveryMatch(L"a.tar.gz", [&](std::size_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2u) << "stops when asked";
}

// A list of many thousands of entries, as a settings file may hold, is one table: the entry that matters is found.
TEST(SuffixPatterns, AVeryLongListFindsItsEntry) {
    std::vector<std::wstring> suffixes;
    for (int entry = 0; entry < 200000; ++entry)
        suffixes.push_back(L"x" + std::to_wstring(entry));
    // Follows x0 to x199999, so its position is 200000.
    suffixes.push_back(L"mp4");
    const CSuffixPatterns patterns(suffixes);
    EXPECT_EQ(patterns.FirstMatch(L"a.mp4"), 200000u);
    EXPECT_EQ(patterns.FirstMatch(L"a.X17"), 17u);
    EXPECT_EQ(patterns.FirstMatch(L"a.avi"), CSuffixPatterns::kNone);
}

} // namespace
