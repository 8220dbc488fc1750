#include "record/move_table.h"

#include <algorithm>
#include <cstdint>

namespace {

/// A sort key that puts characters in the order of their UTF-16 code units: characters above U+FFFF (stored as
/// surrogates D800..DFFF in UTF-16) come between U+D7FF and U+E000.
std::uint32_t Utf16Key(std::uint32_t value) {
    if (value >= 0xE000 && value <= 0xFFFF)
        return value + 0x200000;
    if (value >= 0x10000)
        return 0xD800 + (value - 0x10000);
    return value;
}

/// The character of valid UTF-8 text that starts at the byte at.
std::uint32_t CharacterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t next = at + 1; next < at + length && next < text.size(); ++next)
        value = (value << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
    return value;
}

} // namespace

bool Utf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return Utf16Key(static_cast<std::uint32_t>(x)) < Utf16Key(static_cast<std::uint32_t>(y));
    });
}

bool Utf16Less::operator()(std::string_view a, std::string_view b) const {
    // UTF-8 bytes sort as their characters do: only the first character that differs is looked at, for the two
    // ranges that UTF-16 puts the other way round.
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (inB == b.end())
        return false;
    if (inA == a.end())
        return true;
    // The texts agree up to the differing byte, so the character holding it starts at the same place in both.
    auto at = static_cast<std::size_t>(inA - a.begin());
    while (at > 0 && (static_cast<unsigned char>(a[at]) & 0xC0) == 0x80)
        --at;
    return Utf16Key(CharacterAt(a, at)) < Utf16Key(CharacterAt(b, at));
}
