/*
 * Pins how paths are extended with a separator, cut to their parent and split into name and
 * extension. The PathTest cases run once for each separator, with P rewriting inputs and, where
 * they can hold a separator, expected results. Blanks in names under '/' have a plain test of
 * their own, because there they differ from the backslash rules.
 */
#include "util/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

/// The cases are written with the backslash; each runs again with '/' in its place.
class PathTest : public testing::TestWithParam<wchar_t> {
protected:
    wchar_t separator() const { return GetParam(); }
    std::wstring P(std::wstring text) const {
        std::replace(text.begin(), text.end(), L'\\', separator());
        return text;
    }
};

struct Case {
    std::wstring path;
    std::wstring result;
};

} // namespace

TEST_P(PathTest, AppendSeparator) {
    // An empty path stays empty, since a separator alone would turn it into the root, and an
    // existing separator is not doubled.
    const Case cases[] = {{L"", L""}, {L"C:", L"C:\\"}, {L"C:\\a\\", L"C:\\a\\"}, {L"C:\\a", L"C:\\a\\"}};
    for (const Case& c : cases)
        EXPECT_EQ(AppendSeparator(P(c.path), separator()), P(c.result)) << testing::PrintToString(P(c.path));
}

TEST_P(PathTest, ParentPath) {
    // A path without a separator is its own parent, as "C:" and "b.mkv" show. A trailing separator
    // is dropped before the last part is cut, so "C:\a\b\" gives "C:\a", not "C:\a\b".
    const Case cases[] = {
        {L"C:\\a\\b.mkv", L"C:\\a"},
        {L"C:\\a\\b\\", L"C:\\a"},
        {L"C:\\a", L"C:"},
        {L"C:\\", L"C:"},
        {L"C:", L"C:"},
        {L"b.mkv", L"b.mkv"},
        {L"\\a", L""},
        {L"", L""},
        {L"\\a.d\\b \\", L"\\a.d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentPath(P(c.path), separator()), P(c.result)) << testing::PrintToString(P(c.path));
}

// In "/v/   //" both end slashes go, the three blanks remain as a name, and cutting that name
// leaves "/v".
TEST(ParentPathOfAPosixPath, BlanksAreCharactersOfTheName) {
    const Case cases[] = {
        {L"/v/320_240/   ", L"/v/320_240"}, {L"/v/   ", L"/v"},   {L"/v/a \t", L"/v"},
        {L"/v/dir /a.mp4", L"/v/dir "},     {L"/v/dir /", L"/v"}, {L"/v/   //", L"/v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentPath(c.path, L'/'), c.result) << testing::PrintToString(c.path);
}

// The three steps go through C:\a\b and C:\a to C:, where a further call changes nothing; a caller
// that climbs can stop once the path stays the same.
TEST_P(PathTest, ParentPathClimbsToAFixedPoint) {
    std::wstring path = P(L"C:\\a\\b\\c.mkv");
    for (int step = 0; step < 3; ++step)
        path = ParentPath(path, separator());
    EXPECT_EQ(path, L"C:");
    EXPECT_EQ(ParentPath(path, separator()), L"C:");
}

TEST_P(PathTest, FileNamePart) {
    struct NameCase {
        std::wstring path;
        bool keepExtension;
        std::wstring name;
    };
    // Only a dot after the last separator starts an extension, so the dot in "a.d" does not
    // shorten "file". A name that is all extension, ".mkv", becomes empty without it.
    const NameCase cases[] = {
        {L"C:\\a\\b.c.mkv", true, L"b.c.mkv"},
        {L"C:\\a\\b.c.mkv", false, L"b.c"},
        {L"C:\\a.d\\file", false, L"file"},
        {L"C:\\a\\", true, L""},
        {L".mkv", false, L""},
        {L"b", false, L"b"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(FileNamePart(P(c.path), c.keepExtension, separator()), c.name)
            << testing::PrintToString(P(c.path)) << " keep " << c.keepExtension;
}

TEST_P(PathTest, ExtensionPart) {
    const Case cases[] = {{L"C:\\a\\b.mkv", L".mkv"}, {L"C:\\a.d\\file", L""}, {L"C:\\a\\b.", L"."}};
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionPart(P(c.path), separator()), c.result) << testing::PrintToString(P(c.path));
}

// GoogleTest allows only letters, digits and underscores in these names, so the separator itself
// cannot serve.
static std::string SeparatorName(const testing::TestParamInfo<wchar_t>& param) {
    return param.param == L'/' ? "Slash" : "Backslash";
}

INSTANTIATE_TEST_SUITE_P(Separators, PathTest, testing::Values(L'\\', L'/'), SeparatorName);
