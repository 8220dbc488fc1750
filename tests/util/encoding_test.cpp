#include "util/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Cp936Case {
    const wchar_t* label;
    std::wstring wide;
    std::string narrow;
};

const Cp936Case kCp936Cases[] = {
    {L"ascii", L"C:\\d\\x.mkv", "C:\\d\\x.mkv"},
    {L"chinese", L"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},
    {L"euro sign at 0x80", L"\u20ac", "\x80"},
    {L"mixed", L"a\u4e2db\u20ac",
     "a\xd6\xd0"
     "b\x80"},
};

} // namespace

TEST(Encoding, Cp936CasesConvertBothWays) {
    for (const Cp936Case& c : kCp936Cases) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(c.label));
        EXPECT_EQ(WideToNarrow(c.wide), c.narrow);
        EXPECT_EQ(NarrowToWide(c.narrow), c.wide);
    }
}

TEST(Encoding, TextWithoutCp936FormGivesEmptyNeverPartial) {
    EXPECT_EQ(WideToNarrow(L""), "");
    EXPECT_EQ(WideToNarrow(L"abc\U0001F600"), "") << "outside the BMP";
    EXPECT_EQ(WideToNarrow(L"abc\u0e01"), "") << "Thai has no CP936 form";
    EXPECT_EQ(WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "") << "lone surrogate";
}

TEST(Encoding, InvalidCp936BytesGiveEmpty) {
    EXPECT_EQ(NarrowToWide(""), L"");
    EXPECT_EQ(NarrowToWide("abc\x81"), L"") << "lone lead byte at the end";
    EXPECT_EQ(NarrowToWide("\x81\x20"), L"") << "lead byte without a valid trail byte";
    EXPECT_EQ(NarrowToWide("\xff"), L"");
}

TEST(Encoding, EmbeddedNulEndsTheText) {
    EXPECT_EQ(WideToNarrow(std::wstring(L"ab\0\u4e2d", 4)), "ab");
    EXPECT_EQ(WideToNarrow(std::wstring(L"ab\0\U0001F600", 4)), "ab") << "what follows the NUL is never looked at";
    EXPECT_EQ(NarrowToWide(std::string("ab\0\x81", 4)), L"ab");
    EXPECT_EQ(CStringToWString(std::wstring(L"ab\0cd", 5)), L"ab");
}

TEST(Encoding, EveryBmpCharacterWithCp936FormRoundTrips) {
    int encodable = 0;
    for (wchar_t c = 1; c < 0x10000; ++c) {
        const std::wstring text(1, c);
        const std::string narrow = WideToNarrow(text);
        if (narrow.empty())
            continue;
        ++encodable;
        ASSERT_LE(narrow.size(), 2u) << "U+" << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(NarrowToWide(narrow), text) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // GBK holds some 21,000 characters; far fewer means the converter is not CP936 at all.
    EXPECT_GT(encodable, 21000);
}

TEST(Encoding, ConversionsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                const Cp936Case& c = kCp936Cases[(t + i) % std::size(kCp936Cases)];
                if (WideToNarrow(c.wide) != c.narrow || NarrowToWide(c.narrow) != c.wide ||
                    !WideToNarrow(L"x\U0001F600").empty() || !NarrowToWide("x\x81").empty())
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Encoding, Utf8FormOfFileNames) {
    const std::wstring text = L"\u4e2d\u0e01\U0001F600.mkv";
    const std::string utf8 = "\xe4\xb8\xad\xe0\xb8\x81\xf0\x9f\x98\x80.mkv";
    EXPECT_EQ(WideToUtf8(text), utf8);
    EXPECT_EQ(Utf8ToWide(utf8), text);
    std::string narrow = "untouched";
    EXPECT_FALSE(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00)), narrow));
    std::wstring wide;
    EXPECT_FALSE(Utf8ToWide("a\xff.mkv", wide));
    EXPECT_EQ(Utf8ToWide("a\xff.mkv"), L"");
}
