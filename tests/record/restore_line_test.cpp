/*
 * Checks the verdicts that CheckRestoreLine gives for a folder and an "old->present" line, and the
 * piece rules of IsNormalisedPath. Two tables drive parameterised tests, one row per test, while a
 * separate test covers the two paths written to the output strings. The tests pass only strings
 * and create no files or folders, so the paths in the rows are plain text.
 */
#include "record/restore_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using V = RestoreLineVerdict;

struct LineCase {
    // One trailing slash is tolerated here: "/srv/shared/" is accepted as a folder, although a
    // path ending in a slash within the line is NotNormalised.
    std::string folder;
    // The text left of "->" is the old path and the text right of it the present one. Exactly one
    // "->" is expected, so "/srv/shared/a->b.mp4->/srv/shared/c.mp4" is Malformed.
    std::string line;
    V verdict;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as LineCase.
void PrintTo(const LineCase& lineCase, std::ostream* out) {
    *out << lineCase.folder << " | " << lineCase.line << " -> " << RestoreLineReason(lineCase.verdict);
}

class RestoreLine : public ::testing::TestWithParam<LineCase> {};

// Compares the verdict alone; what lands in the two output strings is left to RestoreLineSplit.
TEST_P(RestoreLine, JudgesTheLineByItsText) {
    std::string old;
    std::string present;
    EXPECT_EQ(CheckRestoreLine(GetParam().folder, GetParam().line, old, present), GetParam().verdict);
}

// Several rows fix which verdict wins when more than one could apply. "srv/shared" with relative
// paths gives FolderUnusable, not NotAbsolute, and "/srv/shared/../victim/x" gives NotNormalised
// although it leads out of the folder. Containment goes by whole, case-sensitive pieces:
// "/srv/sharedx/a.mp4" and "/srv/Shared/a.mp4" are outside, and so is the folder itself.
// "merrowin" is refused only directly beneath the folder, so "sub/merrowin" and "merrowinx" pass.
// The row with \0 states its length, 31, because a plain literal would end at the NUL and lose its
// "->".
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLine,
    ::testing::Values(
        LineCase{"/srv/shared", "/srv/shared/a/x.mp4->/srv/shared/640_360/x.mp4", V::Accepted},
        LineCase{"/srv/shared/", "/srv/shared/x.mp4->/srv/shared/640_360/x.mp4", V::Accepted},
        LineCase{"/srv/shared", "/srv/shared/x.mp4->/srv/shared/x.mp4", V::Accepted},
        LineCase{"/srv/shared", "/srv/shared/new/deep/x.mp4->/srv/shared/x.mp4", V::Accepted},
        LineCase{"/srv/shared", "/srv/shared/sub/merrowin/log.log->/srv/shared/x", V::Accepted},
        LineCase{"/srv/shared", "/srv/shared/merrowinx/a->/srv/shared/x", V::Accepted},
        LineCase{"/", "/a/x.mp4->/b/x.mp4", V::Accepted},
        // The hostile lines: a secret taken out, a file planted elsewhere, a directory carried in.
        LineCase{"/srv/shared", "/srv/shared/stolen.txt->/srv/victim/secret.txt", V::OutsideFolder},
        LineCase{"/srv/shared", "/srv/victim/new/deep/ld.so.preload->/srv/shared/payload", V::OutsideFolder},
        LineCase{"/srv/shared", "/srv/shared/grabbed-dir->/srv/victim/sub", V::OutsideFolder},
        LineCase{"/srv/shared", "/etc/ld.so.preload->/srv/shared/payload", V::OutsideFolder},
        LineCase{"/srv/shared", "/srv/sharedx/a.mp4->/srv/shared/a.mp4", V::OutsideFolder},
        LineCase{"/srv/shared", "/srv/shared->/srv/shared/a.mp4", V::OutsideFolder},
        LineCase{"/srv/shared", "/srv/shared/a.mp4->/srv/Shared/a.mp4", V::OutsideFolder},
        LineCase{"/", "/->/a.mp4", V::OutsideFolder},
        LineCase{"/srv/shared", "a/x.mp4->/srv/shared/x.mp4", V::NotAbsolute},
        LineCase{"/srv/shared", "/srv/shared/x.mp4->x.mp4", V::NotAbsolute},
        LineCase{"/srv/shared", "->/srv/shared/x.mp4", V::NotAbsolute},
        LineCase{"/srv/shared", " /srv/shared/x.mp4->/srv/shared/y.mp4", V::NotAbsolute},
        LineCase{"/srv/shared", "/srv/shared/../victim/x->/srv/shared/x", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared/x->/srv/shared/a/../../victim/x", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared/./x->/srv/shared/x", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared//x->/srv/shared/x", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared/x/->/srv/shared/x", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared/x->/srv/shared/..", V::NotNormalised},
        LineCase{"/srv/shared", "/srv/shared/merrowin/log.log->/srv/shared/x", V::InMoveLogFolder},
        LineCase{"/srv/shared", "/srv/shared/x->/srv/shared/merrowin/log.log", V::InMoveLogFolder},
        LineCase{"/srv/shared", "/srv/shared/merrowin->/srv/shared/x", V::InMoveLogFolder},
        LineCase{"/srv/shared", "/srv/shared/a\r.mp4->/srv/shared/x", V::UnusableCharacter},
        LineCase{"/srv/shared", std::string("/srv/shared/a\0/x->/srv/shared/x", 31), V::UnusableCharacter},
        LineCase{"/srv/shared", "/srv/shared/x.mp4", V::Malformed},
        LineCase{"/srv/shared", "/srv/shared/a->b.mp4->/srv/shared/c.mp4", V::Malformed},
        LineCase{"/srv/shared", "", V::Malformed},
        LineCase{"srv/shared", "srv/shared/x->srv/shared/y", V::FolderUnusable},
        LineCase{"/srv/../shared", "/shared/x->/shared/y", V::FolderUnusable},
        LineCase{"", "/x->/y", V::FolderUnusable}));

TEST(RestoreLineSplit, GivesBothPathsOfAnAcceptedLine) {
    std::string old;
    std::string present;
    // ASSERT ends the test on a refusal, so the comparisons below run only on the output of an
    // accepted line.
    ASSERT_EQ(CheckRestoreLine("/v", "/v/a.mp4->/v/640_360/a.mp4", old, present), V::Accepted);
    EXPECT_EQ(old, "/v/a.mp4");
    EXPECT_EQ(present, "/v/640_360/a.mp4");
}

struct NormalCase {
    std::string path;
    bool normalised;
};

void PrintTo(const NormalCase& normalCase, std::ostream* out) {
    *out << '"' << normalCase.path << '"';
}

class NormalisedPath : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalisedPath, RefusesEmptyDotAndDotDotPieces) {
    EXPECT_EQ(IsNormalisedPath(GetParam().path), GetParam().normalised);
}

// "/" is the one path allowed to end in a slash; "//", "/a/" and "a/" each contain an empty piece.
// Only pieces that are exactly "." or ".." are refused, so ".b", "..c" and "..." pass. "a/b" is
// true because being absolute is a separate question, which CheckRestoreLine answers with
// NotAbsolute.
INSTANTIATE_TEST_SUITE_P(Cases, NormalisedPath,
                         ::testing::Values(NormalCase{"/", true}, NormalCase{"/a", true}, NormalCase{"/a/b.mp4", true},
                                           NormalCase{"a/b", true}, NormalCase{"/a/.b/..c/...", true},
                                           NormalCase{"", false}, NormalCase{"//", false}, NormalCase{"/a/", false},
                                           NormalCase{"/a//b", false}, NormalCase{"/./a", false},
                                           NormalCase{"/a/.", false}, NormalCase{"/a/../b", false},
                                           NormalCase{"..", false}, NormalCase{"a/", false}));

} // namespace
