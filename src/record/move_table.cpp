#include "record/move_table.h"

#include <algorithm>

namespace {

/// A sort key that puts characters in the order of their UTF-16 code units: characters above U+FFFF (stored as
/// surrogates D800..DFFF in UTF-16) come between U+D7FF and U+E000.
std::uint32_t Utf16Key(wchar_t c) {
    auto value = static_cast<std::uint32_t>(c);
    if (value >= 0xE000 && value <= 0xFFFF)
        return value + 0x200000;
    if (value >= 0x10000)
        return 0xD800 + (value - 0x10000);
    return value;
}

} // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return Utf16Key(x) < Utf16Key(y); });
}
