/*
 * Checks conversions between wide text, UTF-8, UTF-16 and a narrow encoding that joins code page
 * 936 with GB18030. A table of known characters and their bytes serves both the wide and the UTF-8
 * routes, and a sweep over the scalar values compares those two routes with each other. Code page
 * 936 text is also measured against iconv as an independent decoder. Other tests fix what
 * malformed input, embedded NULs and plain ASCII give. Rejected input mostly shows as an empty
 * result, so many failure cases put valid characters first to expose partial output.
 */
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The narrow bytes are written by hand rather than computed, so an error shared by both directions
// can't hide. Literals are split where a hex digit follows an escape: without the split, \x38
// followed by e would be read as one longer escape.
struct NarrowCase {
    const char* label;
    std::wstring wide;
    std::string narrow;
};

// Code page 936 where it has the character, GB18030 (four bytes, second one a digit) where it has not.
const NarrowCase kNarrowCases[] = {
    {"ascii", L"C:\\d\\x.mkv", "C:\\d\\x.mkv"},
    {"chinese", L"\u4e2d\u6587", "\xd6\xd0\xce\xc4"},
    {"euro sign at 0x80", L"\u20ac", "\x80"},
    {"latin", L"se\u00f1or.mp4", "se\x81\x30\x8a\x39or.mp4"},
    {"sharp s", L"stra\u00dfe.mkv",
     "stra\x81\x30\x89\x38"
     "e.mkv"},
    {"greek, one letter outside code page 936", L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1",
     "\xa6\xa5\xa6\xcb\xa6\xcb\x81\x30\xcb\x34\xa6\xc4\xa6\xc1"},
    {"korean", L"\ud55c\uad6d\uc5b4", "\x83\x36\x84\x33\x82\x37\xf4\x30\x83\x32\xeb\x35"},
    {"thai", L"\u0e44\u0e17\u0e22", "\x81\x32\xd5\x36\x81\x32\xd1\x31\x81\x32\xd2\x32"},
    {"emoji", L"emo\U0001F3AC", "emo\x94\x39\xc1\x30"},
    {"U+0080, not the euro sign", L"\u0080", "\x81\x30\x81\x30"},
    {"last scalar value", L"\U0010FFFF", "\xe3\x32\x9a\x35"},
    // The C library's CP936 drops these tag characters without an error.
    {"tag character", L"a\U000E0041", "a\xd3\x36\x9c\x33"},
    // A few characters code page 936 lacks have two-byte GB18030 forms, in the area code page 936 leaves free.
    {"two-byte GB18030 form", L"\u01f9", "\xa8\xbf"},
    {"mixed", L"a\u4e2db\u20ac\U0001F600",
     "a\xd6\xd0"
     "b\x80\x94\x39\xfc\x36"},
};

// Turns bytes into text that stays readable in a failure message, for example "\xd6\xd0" into
// "d6d0". The loop variable is unsigned because a negative char shifted right would give a
// negative index into the digits.
std::string Hex(std::string_view bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

} // namespace

TEST(Encoding, NarrowFormsAreByteExactBothWays) {
    for (const NarrowCase& c : kNarrowCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hex(WideToNarrow(c.wide)), Hex(c.narrow));
        EXPECT_EQ(NarrowToWide(c.narrow), c.wide);
    }
}

// The leading "abc" in the failing cases is convertible by itself, so a converter that stopped at
// the bad character and kept its output would return "abc" and fail here. Empty input gives the
// same empty result as a rejection.
TEST(Encoding, TextWithoutNarrowFormGivesEmptyNeverPartial) {
    EXPECT_EQ(WideToNarrow(L""), "");
    EXPECT_EQ(WideToNarrow(L"abc" + std::wstring(1, static_cast<wchar_t>(0xD800))), "") << "lone surrogate";
    EXPECT_EQ(WideToNarrow(L"abc" + std::wstring(1, static_cast<wchar_t>(0x110000))), "") << "above U+10FFFF";
    // Where wchar_t is signed this value is negative, so a check against the upper bound alone
    // would let it through.
    EXPECT_EQ(WideToNarrow(L"abc" + std::wstring(1, static_cast<wchar_t>(-1))), "");
}

// Each sequence is tried at the end of the text and again with more text behind it. The space that
// starts " tail" is no valid continuation, so a cut sequence such as 81 30 must stay invalid
// instead of taking in the next byte.
TEST(Encoding, InvalidOrTruncatedBytesAreRejectedNeverGuessed) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"lone lead byte at the end", "abc\x81"},
        {"lead byte without a valid trail byte", "\x81\x20"},
        {"0xff", "a\xff"},
        {"four-byte sequence cut after two", "a\x81\x30"},
        {"four-byte sequence cut after three", "a\x81\x30\x81"},
        {"fourth byte not a digit", "\x81\x30\x81\x20"},
        {"third byte not a lead byte", "\x81\x30\x20\x30"},
        {"four bytes past the last character", "\xe3\x32\x9a\x36"},
        {"four bytes in the unassigned area", "\x84\x31\xa5\x30"},
        {"GB18030's euro sign, which is 0x80 here", "\xa2\xe3"},
    };
    EXPECT_EQ(NarrowToWide(""), L"");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NarrowToWide(c.bytes), L"");
        EXPECT_EQ(NarrowToWide(c.bytes + " tail"), L"") << "nothing after it is read as its end";
    }
}

TEST(Encoding, EmbeddedNulEndsTheText) {
    // The explicit length of 4 carries the NUL and the character after it into the string; built
    // from the pointer alone, the string would already end at "ab" and test nothing.
    EXPECT_EQ(WideToNarrow(std::wstring(L"ab\0\u4e2d", 4)), "ab");
    EXPECT_EQ(WideToNarrow(std::wstring(L"ab\0\xD800", 4)), "ab") << "what follows the NUL is never looked at";
    EXPECT_EQ(NarrowToWide(std::string("ab\0\x81", 4)), L"ab");
}

// Four threads share the scalar values, so the per-thread converters are exercised at once.
TEST(Encoding, EveryScalarValueRoundTripsOnFourThreadsAtOnce) {
    constexpr unsigned kThreads = 4;
    constexpr char32_t kEnd = 0x110000;
    // Each thread writes only to its own tally, so no lock is needed, and the totals are added up
    // after the joins.
    struct Tally {
        std::vector<char32_t> failed;
        std::vector<char32_t> misshapen;
        std::vector<char32_t> utf8Differs;
        unsigned shortForms = 0;
    };
    // Given its full size before a thread starts, because the threads keep references to elements
    // and growth would move them.
    std::vector<Tally> tallies(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &tallies] {
            Tally& tally = tallies[t];
            // The threads interleave: thread 0 takes 1, 5, 9 and so on, thread 1 takes 2, 6, 10.
            // Counting starts at 1 because a NUL ends the text and could not round-trip.
            for (char32_t c = 1 + t; c < kEnd; c += kThreads) {
                // Surrogates are not scalar values and have no narrow form, so they would be
                // counted as failures.
                if (c >= 0xD800 && c <= 0xDFFF)
                    continue;
                const std::wstring text(1, static_cast<wchar_t>(c));
                const std::string narrow = WideToNarrow(text);
                // The forms made from UTF-8 and read into it are those made through wide text.
                const std::string utf8 = WideToUtf8(text);
                // A character without a narrow form must come out empty by both routes. The way
                // back is tried only when there are bytes to read.
                if (Utf8ToNarrow(utf8) != narrow || (!narrow.empty() && NarrowToUtf8(narrow) != utf8))
                    tally.utf8Differs.push_back(c);
                if (narrow.empty() || NarrowToWide(narrow) != text) {
                    tally.failed.push_back(c);
                    continue;
                }
                // One byte below 0x81, two bytes, or four whose second is a digit: never a form that overlaps.
                const auto second = narrow.size() > 1 ? static_cast<unsigned char>(narrow[1]) : 0u;
                // The second byte alone separates the longer forms: D6 D0 has 0xD0 and is two
                // bytes long, 81 30 81 30 has 0x30 and is four.
                const bool shaped = narrow.size() == 1   ? static_cast<unsigned char>(narrow[0]) <= 0x80
                                    : narrow.size() == 2 ? second >= 0x40
                                                         : narrow.size() == 4 && second >= 0x30 && second <= 0x39;
                if (!shaped)
                    tally.misshapen.push_back(c);
                if (narrow.size() <= 2)
                    ++tally.shortForms;
            }
        });
    }
    // The joins must come before the tallies are read, as they make the threads' writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<char32_t> failed;
    std::vector<char32_t> misshapen;
    std::vector<char32_t> utf8Differs;
    unsigned shortForms = 0;
    for (const Tally& tally : tallies) {
        failed.insert(failed.end(), tally.failed.begin(), tally.failed.end());
        misshapen.insert(misshapen.end(), tally.misshapen.begin(), tally.misshapen.end());
        utf8Differs.insert(utf8Differs.end(), tally.utf8Differs.begin(), tally.utf8Differs.end());
        shortForms += tally.shortForms;
    }
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(misshapen.empty()) << "first: U+" << std::hex << static_cast<unsigned>(misshapen.front());
    EXPECT_TRUE(utf8Differs.empty()) << "first: U+" << std::hex << static_cast<unsigned>(utf8Differs.front());
    // The only characters without a narrow form are the few private-use points the C library's GB18030 table
    // maps no longer.
    EXPECT_LE(failed.size(), 24u);
    for (char32_t c : failed)
        EXPECT_TRUE(c >= 0xE000 && c <= 0xF8FF) << "U+" << std::hex << static_cast<unsigned>(c);
    // Code page 936 holds 21,791 two-byte characters; GB18030 adds some 2,000 two-byte forms.
    EXPECT_GT(shortForms, 21791u + 128u);
}

// Every file written with plain code page 936 reads back as it always did: each of its characters, in one text,
// decodes as the C library's CP936 decodes it and encodes back to the same bytes.
TEST(Encoding, PureCodePage936TextReadsAsBefore) {
    std::string bytes;
    for (int c = 1; c <= 0x80; ++c)
        bytes += static_cast<char>(c);
    // Gives 126 lead bytes times 190 trail bytes, 23,940 candidate pairs. Unassigned ones are
    // among them and are dropped by the iconv loop below.
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        for (int trail = 0x40; trail <= 0xfe; ++trail) {
            if (trail != 0x7f)
                bytes += {static_cast<char>(lead), static_cast<char>(trail)};
        }
    }
    iconv_t cp936 = iconv_open("WCHAR_T", "CP936");
    ASSERT_NE(cp936, reinterpret_cast<iconv_t>(-1));
    std::string text;
    std::wstring expected;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = static_cast<unsigned char>(bytes[i]) <= 0x80 ? 1 : 2;
        wchar_t character = 0;
        // iconv moves these pointers and lowers the counts as it works, so each character gets
        // fresh ones.
        char* in = bytes.data() + i;
        std::size_t inLeft = length;
        char* out = reinterpret_cast<char*>(&character);
        std::size_t outLeft = sizeof character;
        // Puts the descriptor back in its initial state, so that a pair that failed can't affect
        // the next one.
        iconv(cp936, nullptr, nullptr, nullptr, nullptr);
        // A pair counts as assigned only if iconv reports no error and no inexact conversion,
        // consumes the whole input and fills exactly one wchar_t. The last condition excludes
        // characters dropped silently.
        if (iconv(cp936, &in, &inLeft, &out, &outLeft) == 0 && inLeft == 0 && outLeft == 0) {
            text.append(bytes, i, length);
            expected += character;
        }
        i += length;
    }
    iconv_close(cp936);
    ASSERT_GT(expected.size(), 21791u + 127u);
    // Byte values start at 1, so byte 0x80 lands at index 0x7f, provided that no ASCII byte before
    // it was left out.
    ASSERT_EQ(expected[0x7f], L'\u20ac');
    const std::wstring wide = NarrowToWide(text);
    ASSERT_EQ(wide.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print more than twenty thousand
    // characters.
    EXPECT_TRUE(wide == expected);
    EXPECT_TRUE(WideToNarrow(wide) == text);
}

TEST(Encoding, Utf8FormOfFileNames) {
    const std::wstring text = L"\u4e2d\u0e01\U0001F600.mkv";
    const std::string utf8 = "\xe4\xb8\xad\xe0\xb8\x81\xf0\x9f\x98\x80.mkv";
    EXPECT_EQ(WideToUtf8(text), utf8);
    EXPECT_EQ(Utf8ToWide(utf8), text);
    std::string narrow = "untouched";
    // The form with an output argument reports failure by its return value, which tells a
    // rejection from empty text; the form that returns the text can't.
    EXPECT_FALSE(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00)), narrow));
    std::wstring wide;
    EXPECT_FALSE(Utf8ToWide("a\xff.mkv", wide));
    EXPECT_EQ(Utf8ToWide("a\xff.mkv"), L"");
}

TEST(Encoding, NarrowFormsOfUtf8AreThoseOfItsWideText) {
    for (const NarrowCase& c : kNarrowCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hex(Utf8ToNarrow(WideToUtf8(c.wide))), Hex(c.narrow));
        EXPECT_EQ(NarrowToUtf8(c.narrow), WideToUtf8(c.wide));
    }
    // In order: a byte UTF-8 never uses, a sequence cut short, an overlong slash, an encoded
    // surrogate (U+D800) and a value one past the end (U+110000).
    for (const char* bytes : {"a\xff.mp4", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        SCOPED_TRACE(Hex(bytes));
        EXPECT_EQ(Utf8ToNarrow(bytes), "") << "not UTF-8: no narrow form";
    }
    EXPECT_EQ(Utf8ToNarrow("\xee\x9e\x8d"), "") << "U+E78D, which the C library's GB18030 maps no longer";
    // A NUL inside the text makes these two conversions give nothing, whereas WideToNarrow and
    // NarrowToWide keep what precedes it.
    EXPECT_EQ(Utf8ToNarrow(std::string("a\0b", 3)), "");
    EXPECT_EQ(NarrowToUtf8(std::string("a\0b", 3)), "");
    EXPECT_EQ(NarrowToUtf8("\xa2\xe3"), "") << "GB18030's euro sign";
}

// ASCII is never handed to a converter: it must be what every converter makes of it, next to a character that is
// converted.
TEST(Encoding, AsciiIsItsOwnFormInEveryConverter) {
    for (int c = 1; c < 0x80; ++c) {
        SCOPED_TRACE(c);
        const std::wstring wide = std::wstring(L"\u4e2d") + static_cast<wchar_t>(c);
        const std::string utf8 = std::string("\xe4\xb8\xad") + static_cast<char>(c);
        const std::string narrow = std::string("\xd6\xd0") + static_cast<char>(c);
        EXPECT_EQ(WideToNarrow(wide), narrow);
        EXPECT_EQ(NarrowToWide(narrow), wide);
        EXPECT_EQ(Utf8ToNarrow(utf8), narrow);
        EXPECT_EQ(NarrowToUtf8(narrow), utf8);
        EXPECT_EQ(WideToUtf8(wide), utf8);
        EXPECT_EQ(Utf8ToWide(utf8), wide);
    }
}

TEST(Encoding, ConversionsAreCountedAndAsciiCostsNone) {
    // Counts are compared with this starting value because earlier tests in the same process may
    // have made conversions.
    const std::uint64_t before = ConversionCount();
    EXPECT_EQ(Utf8ToNarrow("/videos/a.mp4"), "/videos/a.mp4");
    EXPECT_EQ(Utf8ToWide("/videos/a.mp4"), L"/videos/a.mp4");
    EXPECT_EQ(ConversionCount(), before);
    EXPECT_EQ(Utf8ToNarrow("/\xe4\xb8\xad.mp4"), "/\xd6\xd0.mp4");
    EXPECT_EQ(ConversionCount(), before + 2) << "made, and checked by reading it back";
}

TEST(Encoding, NamesThatAreNotUtf8ShowEachBadByteAsAReplacement) {
    EXPECT_EQ(Utf8ToWideReplacing("\xff\xfe.mp4"), L"\ufffd\ufffd.mp4");
    // Replacement goes byte by byte: FF gives one mark and the unfinished E4 B8 gives two, not one
    // for the sequence.
    EXPECT_EQ(Utf8ToWideReplacing("\xe4\xb8\xad\xff\xe4\xb8"), L"\u4e2d\ufffd\ufffd\ufffd") << "cut short";
    EXPECT_EQ(Utf8ToWideReplacing("ok"), L"ok");
}

TEST(Encoding, Utf16KeepsEveryCharacterAndLoneSurrogates) {
    const std::wstring text = L"a\u4e2d\U0001F600" + std::wstring(1, static_cast<wchar_t>(0xDC00));
    const std::u16string utf16 = WideToUtf16(text);
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. The DC00 behind the finished pair has no partner and passes through
    // unchanged.
    EXPECT_EQ(utf16, (std::u16string{u'a', u'\u4e2d', 0xD83D, 0xDE00, 0xDC00}));
    EXPECT_EQ(Utf16ToWide(utf16.c_str()), text);
    // A value above U+10FFFF has no UTF-16 form, so it becomes one replacement character instead
    // of emptying the result.
    EXPECT_EQ(WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))), u"\ufffd");
}
