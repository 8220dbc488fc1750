#include "fuzz_support.h"

#include "util/encoding.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = Bytes(data, size);

    // Code page 936 (extended by GB18030): what decodes encodes back to the same bytes (up to the first NUL).
    const std::string_view narrow = bytes.substr(0, bytes.find('\0'));
    const std::wstring fromNarrow = NarrowToWide(bytes);
    if (!fromNarrow.empty())
        Require(WideToNarrow(fromNarrow) == narrow, "code page 936 round trip");

    std::wstring fromUtf8;
    if (Utf8ToWide(bytes, fromUtf8)) {
        std::string back;
        Require(WideToUtf8(fromUtf8, back) && back == bytes, "UTF-8 round trip");
        Require(Utf8ToWide(bytes) == fromUtf8, "both UTF-8 forms agree");
        // The narrow form made from UTF-8 is the one made through wide text.
        if (bytes.find('\0') == std::string_view::npos)
            Require(Utf8ToNarrow(bytes) == WideToNarrow(fromUtf8), "UTF-8 to code page 936 as through wide text");
    } else {
        Require(Utf8ToNarrow(bytes).empty(), "no narrow form for bytes that are not UTF-8");
    }
    if (!fromNarrow.empty() && narrow.size() == bytes.size())
        Require(NarrowToUtf8(bytes) == WideToUtf8(fromNarrow), "code page 936 to UTF-8 as through wide text");

    // The same bytes taken as wide characters, any value at all.
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    if (!wide.empty())
        std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
    const std::wstring upToNul = wide.substr(0, wide.find(L'\0'));
    const std::string gbk = WideToNarrow(wide);
    if (!gbk.empty())
        Require(NarrowToWide(gbk) == upToNul, "wide to code page 936 and back");
    std::string utf8;
    if (WideToUtf8(wide, utf8)) {
        std::wstring back;
        Require(Utf8ToWide(utf8, back) && back == wide, "wide to UTF-8 and back");
    }
    return 0;
}
