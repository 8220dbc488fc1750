/*
 * Checks that CommonParentFolder finds the deepest folder shared by a list of file paths. The
 * cases run through one parameterised test, which passes the files and a separator and compares
 * the resulting folder.
 */
#include "run/common_parent.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ParentCase {
    std::vector<std::wstring> files;
    std::wstring parent;
    // Left out in the cases with "/"; those with drive letters set a backslash.
    wchar_t separator = L'/';
};

void PrintTo(const ParentCase& parentCase, std::ostream* out) {
    for (const auto& file : parentCase.files)
        *out << FromWide(file).string() << ' ';
    *out << "-> " << FromWide(parentCase.parent).string();
}

class CommonParent : public ::testing::TestWithParam<ParentCase> {};

TEST_P(CommonParent, ComparesWholePiecesWithCase) {
    EXPECT_EQ(CommonParentFolder(GetParam().files, GetParam().separator), GetParam().parent);
}

// /v/a1 and /v/a10 share the characters "/v/a1", yet the answer is /v, because pieces have to
// match whole. The root keeps its separator, while a drive alone comes back as "D:". In a
// draw-like case with different drives the first file's drive is given, and a single name without
// a separator comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommonParent,
    ::testing::Values(
        ParentCase{{L"/v/a/1.mp4"}, L"/v/a"}, ParentCase{{L"/v/a/1.mp4", L"/v/a/b/2.mp4"}, L"/v/a"},
        ParentCase{{L"/v/a/b/2.mp4", L"/v/a/1.mp4"}, L"/v/a"}, ParentCase{{L"/v/a/1.mp4", L"/v/b/2.mp4"}, L"/v"},
        // A sibling whose name merely begins with the folder's name is not inside it.
        ParentCase{{L"/v/a1/x.mp4", L"/v/a10/y.mp4"}, L"/v"}, ParentCase{{L"/v/ab/1.mp4", L"/v/a/2.mp4"}, L"/v"},
        ParentCase{{L"/v/a/1.mp4", L"/v/a.mp4"}, L"/v"},
        // Letter case makes different folders.
        ParentCase{{L"/A/m.mp4", L"/a/n.mp4"}, L"/"}, ParentCase{{L"/v/A/1.mp4", L"/v/a/2.mp4"}, L"/v"},
        // Blanks are part of names: "a " is neither "a" nor a folder of it.
        ParentCase{{L"/v/a /1.mp4", L"/v/a /b/2.mp4"}, L"/v/a "}, ParentCase{{L"/v/a/1.mp4", L"/v/a "}, L"/v"},
        ParentCase{{L"/x/1.mp4", L"/y/2.mp4"}, L"/"}, ParentCase{{L"/1.mp4", L"/2.mp4"}, L"/"},
        ParentCase{{L"/1.mp4"}, L"/"}, ParentCase{{L"1.mp4"}, L"1.mp4"},
        ParentCase{{L"D:\\v\\a\\1.mp4", L"D:\\v\\b\\2.mp4"}, L"D:\\v", L'\\'},
        ParentCase{{L"D:\\v\\a1\\1.mp4", L"D:\\v\\a10\\2.mp4"}, L"D:\\v", L'\\'},
        ParentCase{{L"D:\\x\\1.mp4", L"E:\\y\\2.mp4"}, L"D:", L'\\'}));

} // namespace
