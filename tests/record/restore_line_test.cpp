/*
 * Checks the verdicts on single "old->present" lines of a log, which CheckRestoreLine reaches for
 * a given folder. The main table pairs a folder and a line with the expected verdict, and a
 * separate test looks at the two paths handed back for an accepted line. IsNormalisedPath, which
 * tells whether a path has empty, "." or ".." pieces, has a table of its own. No file is created
 * here: the paths are plain text.
 */
#include "record/restore_line.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using V = RestoreLineVerdict;

struct LineCase {
    std::wstring folder;
    std::wstring line;
    V verdict;
};

// Shows the reason as text beside the folder and line, since the case has no name of its own to
// identify it in a failure.
void PrintTo(const LineCase& lineCase, std::ostream* out) {
    *out << FromWide(lineCase.folder).string() << " | " << FromWide(lineCase.line).string() << " -> "
         << RestoreLineReason(lineCase.verdict);
}

class RestoreLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RestoreLine, JudgesTheLineByItsText) {
    // Needed as output arguments, but not looked at here: RestoreLineSplit checks their contents.
    std::wstring old;
    std::wstring present;
    EXPECT_EQ(CheckRestoreLine(GetParam().folder, GetParam().line, old, present), GetParam().verdict);
}

// Being inside the folder is decided by whole pieces and with letter case: /srv/sharedx and
// /srv/Shared are outside /srv/shared, and so is the folder itself. The name merrowin is refused
// just below the folder, while sub/merrowin and merrowinx pass. A path with ".." is NotNormalised
// even if it starts with the folder's text. Two arrows make a line Malformed, as the split would
// be ambiguous. The length 31 keeps the text after the embedded null; without it the string would
// end after 13 characters. A relative folder gives FolderUnusable even though the paths are
// relative too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLine,
    ::testing::Values(
        LineCase{L"/srv/shared", L"/srv/shared/a/x.mp4->/srv/shared/640_360/x.mp4", V::Accepted},
        LineCase{L"/srv/shared/", L"/srv/shared/x.mp4->/srv/shared/640_360/x.mp4", V::Accepted},
        LineCase{L"/srv/shared", L"/srv/shared/x.mp4->/srv/shared/x.mp4", V::Accepted},
        LineCase{L"/srv/shared", L"/srv/shared/new/deep/x.mp4->/srv/shared/x.mp4", V::Accepted},
        LineCase{L"/srv/shared", L"/srv/shared/sub/merrowin/log.log->/srv/shared/x", V::Accepted},
        LineCase{L"/srv/shared", L"/srv/shared/merrowinx/a->/srv/shared/x", V::Accepted},
        LineCase{L"/", L"/a/x.mp4->/b/x.mp4", V::Accepted},
        // The hostile lines: a secret taken out, a file planted elsewhere, a directory carried in.
        LineCase{L"/srv/shared", L"/srv/shared/stolen.txt->/srv/victim/secret.txt", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/srv/victim/new/deep/ld.so.preload->/srv/shared/payload", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/srv/shared/grabbed-dir->/srv/victim/sub", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/etc/ld.so.preload->/srv/shared/payload", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/srv/sharedx/a.mp4->/srv/shared/a.mp4", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/srv/shared->/srv/shared/a.mp4", V::OutsideFolder},
        LineCase{L"/srv/shared", L"/srv/shared/a.mp4->/srv/Shared/a.mp4", V::OutsideFolder},
        LineCase{L"/", L"/->/a.mp4", V::OutsideFolder},
        LineCase{L"/srv/shared", L"a/x.mp4->/srv/shared/x.mp4", V::NotAbsolute},
        LineCase{L"/srv/shared", L"/srv/shared/x.mp4->x.mp4", V::NotAbsolute},
        LineCase{L"/srv/shared", L"->/srv/shared/x.mp4", V::NotAbsolute},
        LineCase{L"/srv/shared", L" /srv/shared/x.mp4->/srv/shared/y.mp4", V::NotAbsolute},
        LineCase{L"/srv/shared", L"/srv/shared/../victim/x->/srv/shared/x", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared/x->/srv/shared/a/../../victim/x", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared/./x->/srv/shared/x", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared//x->/srv/shared/x", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared/x/->/srv/shared/x", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared/x->/srv/shared/..", V::NotNormalised},
        LineCase{L"/srv/shared", L"/srv/shared/merrowin/log.log->/srv/shared/x", V::InMoveLogFolder},
        LineCase{L"/srv/shared", L"/srv/shared/x->/srv/shared/merrowin/log.log", V::InMoveLogFolder},
        LineCase{L"/srv/shared", L"/srv/shared/merrowin->/srv/shared/x", V::InMoveLogFolder},
        LineCase{L"/srv/shared", L"/srv/shared/a\r.mp4->/srv/shared/x", V::UnusableCharacter},
        LineCase{L"/srv/shared", std::wstring(L"/srv/shared/a\0/x->/srv/shared/x", 31), V::UnusableCharacter},
        LineCase{L"/srv/shared", L"/srv/shared/x.mp4", V::Malformed},
        LineCase{L"/srv/shared", L"/srv/shared/a->b.mp4->/srv/shared/c.mp4", V::Malformed},
        LineCase{L"/srv/shared", L"", V::Malformed},
        LineCase{L"srv/shared", L"srv/shared/x->srv/shared/y", V::FolderUnusable},
        LineCase{L"/srv/../shared", L"/shared/x->/shared/y", V::FolderUnusable},
        LineCase{L"", L"/x->/y", V::FolderUnusable}));

TEST(RestoreLineSplit, GivesBothPathsOfAnAcceptedLine) {
    std::wstring old;
    std::wstring present;
    // An ASSERT, because the two outputs are worth comparing only once the line is accepted.
    ASSERT_EQ(CheckRestoreLine(L"/v", L"/v/a.mp4->/v/640_360/a.mp4", old, present), V::Accepted);
    EXPECT_EQ(old, L"/v/a.mp4");
    EXPECT_EQ(present, L"/v/640_360/a.mp4");
}

// Says nothing about absolute or relative: "a/b" counts as normalised, and CheckRestoreLine has
// the separate verdict NotAbsolute for that.
struct NormalCase {
    std::wstring path;
    bool normalised;
};

void PrintTo(const NormalCase& normalCase, std::ostream* out) {
    *out << '"' << FromWide(normalCase.path).string() << '"';
}

class NormalisedPath : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalisedPath, RefusesEmptyDotAndDotDotPieces) {
    EXPECT_EQ(IsNormalisedPath(GetParam().path), GetParam().normalised);
}

// Only whole pieces "." and ".." are refused, so ".b", "..c" and "..." are ordinary names. A
// trailing separator leaves an empty last piece, which makes "/a/" and "a/" fail, while "/" alone
// is the one path that may end in a separator. The empty path fails too.
INSTANTIATE_TEST_SUITE_P(Cases, NormalisedPath,
                         ::testing::Values(NormalCase{L"/", true}, NormalCase{L"/a", true},
                                           NormalCase{L"/a/b.mp4", true}, NormalCase{L"a/b", true},
                                           NormalCase{L"/a/.b/..c/...", true}, NormalCase{L"", false},
                                           NormalCase{L"//", false}, NormalCase{L"/a/", false},
                                           NormalCase{L"/a//b", false}, NormalCase{L"/./a", false},
                                           NormalCase{L"/a/.", false}, NormalCase{L"/a/../b", false},
                                           NormalCase{L"..", false}, NormalCase{L"a/", false}));

} // namespace
