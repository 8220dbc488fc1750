/*
 * Checks the steps from a folder name template such as {class}/{width}x{height} to a finished
 * name. SizeClass picks a class from two numbers, CheckFolderName tells which problem a template
 * has, and FolderNameFor fills a template from a width and height given as text. The first two are
 * driven by tables whose rows each become a test of their own; the last is called directly. The
 * tests share no state.
 */
#include "pass/folder_name.h"

#include "util/encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ClassCase {
    std::uint64_t width;
    std::uint64_t height;
    const wchar_t* expected;
};

// GoogleTest finds this overload through the namespace of ClassCase, so it has to stay beside the
// type.
void PrintTo(const ClassCase& c, std::ostream* out) {
    *out << c.width << 'x' << c.height;
}

class SizeClassTable : public testing::TestWithParam<ClassCase> {};

// The expected values follow one rule: v is the larger of the shorter side and 9/16 of the longer,
// and the class is the largest S with 1.05 v >= S. For 1916 x 1076, v = 1077.75 and 1.05 v =
// 1131.6, which reaches 1080 but not 1440.
TEST_P(SizeClassTable, IsTheLargestClassWithinFivePercent) {
    EXPECT_EQ(SizeClass(GetParam().width, GetParam().height), GetParam().expected)
        << GetParam().width << "x" << GetParam().height;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SizeClassTable,
    testing::Values(ClassCase{1920, 1080, L"1080p"}, ClassCase{1080, 1920, L"1080p"}, // portrait: the shorter side
                    ClassCase{1920, 800, L"1080p"},                                   // wide screen: 1920 x 9/16
                    ClassCase{1916, 1076, L"1080p"},                                  // a few pixels short
                    ClassCase{1829, 1028, L"1080p"},                                  // 1.05 v = 1080.25
                    ClassCase{1828, 1028, L"720p"},                                   // 1.05 v = 1079.66
                    ClassCase{1029, 1029, L"1080p"}, ClassCase{1028, 1028, L"720p"},  // square: v = S
                    ClassCase{3840, 2160, L"2160p"}, ClassCase{7680, 4320, L"4320p"}, ClassCase{15360, 8640, L"4320p"},
                    ClassCase{2560, 1440, L"1440p"}, ClassCase{1280, 720, L"720p"}, ClassCase{720, 576, L"576p"},
                    ClassCase{720, 480, L"480p"}, ClassCase{640, 360, L"360p"}, ClassCase{320, 240, L"240p"},
                    ClassCase{304, 229, L"240p"},                               // 1.05 x 229 = 240.45
                    ClassCase{304, 228, L"228p"}, ClassCase{256, 144, L"144p"}, // below 240: v rounded down
                    ClassCase{160, 90, L"90p"}, ClassCase{161, 90, L"90p"},     // 161 x 9/16 = 90.56
                    ClassCase{0, 0, L"0p"}),
    [](const testing::TestParamInfo<ClassCase>& param) {
        // Test names must be unique and hold only letters, digits and underscores, so the same
        // size cannot be listed twice.
        return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
    });

struct TemplateCase {
    const char* name;
    // Owns its text, because the length rows build theirs at run time.
    std::wstring folderName;
    FolderNameProblem problem;
};

void PrintTo(const TemplateCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderNameCheck : public testing::TestWithParam<TemplateCase> {};

// One problem is reported per template, so the rows also fix an order: /tmp/{class} begins with an
// empty piece, yet the answer is Absolute, not Empty.
TEST_P(FolderNameCheck, RefusesWhatWouldLeaveTheFolderOrReachTheRecord) {
    EXPECT_EQ(CheckFolderName(GetParam().folderName), GetParam().problem);
}

// The record folder is matched on the first piece alone, ignoring case and trailing dots and
// blanks. Length counts bytes: 86 characters of three UTF-8 bytes make 258 and are refused, while
// 245 plain letters and a field pass. The literal with \xDC80 is split because a b right after it
// would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderNameCheck,
    testing::Values(TemplateCase{"Default", kDefaultFolderName, FolderNameProblem::None},
                    TemplateCase{"Nested", L"{class}/{width}x{height}", FolderNameProblem::None},
                    TemplateCase{"Chinese", L"视频 {class}", FolderNameProblem::None},
                    TemplateCase{"LeadingDots", L"..{class}", FolderNameProblem::None}, // a name, not a step up
                    TemplateCase{"Empty", L"", FolderNameProblem::Empty},
                    TemplateCase{"EmptyLastPiece", L"{class}/", FolderNameProblem::Empty},
                    TemplateCase{"EmptyMiddlePiece", L"a//b", FolderNameProblem::Empty},
                    TemplateCase{"Absolute", L"/tmp/{class}", FolderNameProblem::Absolute},
                    TemplateCase{"StepUp", L"../x", FolderNameProblem::DotPiece},
                    TemplateCase{"StepUpLast", L"{class}/..", FolderNameProblem::DotPiece},
                    TemplateCase{"Dot", L"./{class}", FolderNameProblem::DotPiece},
                    TemplateCase{"UnknownField", L"{size}", FolderNameProblem::UnknownField},
                    TemplateCase{"UnclosedField", L"{width", FolderNameProblem::UnknownField},
                    TemplateCase{"UnopenedField", L"width}", FolderNameProblem::UnknownField},
                    TemplateCase{"RecordFolder", L"merrowin", FolderNameProblem::RecordFolder},
                    TemplateCase{"RecordFolderNested", L"merrowin/{class}", FolderNameProblem::RecordFolder},
                    TemplateCase{"RecordFolderUpperCase", L"MerroWIN", FolderNameProblem::RecordFolder},
                    TemplateCase{"RecordFolderTrailingDotAndBlank", L"merrowin. /x", FolderNameProblem::RecordFolder},
                    TemplateCase{"RecordFolderNameBelowTop", L"{class}/merrowin", FolderNameProblem::None},
                    TemplateCase{"RecordFolderNameLonger", L"merrowin2", FolderNameProblem::None},
                    TemplateCase{"LogSeparator", L"{width}->{height}", FolderNameProblem::NotLoggable},
                    TemplateCase{"LineBreak", L"{width}\n{height}", FolderNameProblem::NotLoggable},
                    TemplateCase{"CarriageReturn", L"a\rb", FolderNameProblem::NotLoggable},
                    TemplateCase{"NoNarrowForm",
                                 L"a\xDC80"
                                 L"b",
                                 FolderNameProblem::NotLoggable},
                    TemplateCase{"LongestName", std::wstring(245, L'x') + L"{width}", FolderNameProblem::None},
                    TemplateCase{"NameTooLong", std::wstring(246, L'x') + L"{width}", FolderNameProblem::TooLong},
                    TemplateCase{"WideNameTooLong", std::wstring(86, L'视'), FolderNameProblem::TooLong}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FolderNameFor, FillsEveryFieldAndKeepsTheDefaultByteForByte) {
    EXPECT_EQ(FolderNameFor(kDefaultFolderName, L"1920", L"1080"), L"1920_1080");
    EXPECT_EQ(FolderNameFor(L"{class}/{width}x{height}", L"1080", L"1920"), L"1080p/1080x1920");
    EXPECT_EQ(FolderNameFor(L"{class}-{class} {height}", L"3840", L"2160"), L"2160p-2160p 2160");
    EXPECT_EQ(FolderNameFor(L"fixed", L"1", L"2"), L"fixed");
    // The default passes the measured texts on as they are; a class needs numbers.
    EXPECT_EQ(FolderNameFor(kDefaultFolderName, L"1 920", L"x"), L"1 920_x");
    // The blank keeps "1 920" from being a number, so there is no class and the whole name comes
    // back empty.
    EXPECT_EQ(FolderNameFor(L"{class}", L"1 920", L"1080"), L"");
}

} // namespace
