/*
 * Compares WildcardMatch with a slow reference that works out the answer for every pair of
 * prefixes. The input gives a pattern and a name in UTF-8, one per line. The simple properties are
 * tested on names of any length and script, the reference only on short ASCII texts.
 */
#include "fuzz_support.h"

#include "platform/wildcard.h"
#include "util/encoding.h"

namespace {

wchar_t FoldAscii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool IsAscii(std::wstring_view text) {
    for (wchar_t c : text) {
        if (c < 0 || c >= 0x80)
            return false;
    }
    return true;
}

/// The same matching worked out as a table: matches[i][j] is whether the first i pattern characters match the
/// first j name characters.
bool ReferenceMatch(std::wstring_view pattern, std::wstring_view name) {
    // The extra row and column stand for the empty prefixes; an empty pattern matches only an
    // empty name.
    std::vector<std::vector<bool>> matches(pattern.size() + 1, std::vector<bool>(name.size() + 1, false));
    matches[0][0] = true;
    for (std::size_t i = 1; i <= pattern.size(); ++i) {
        const wchar_t p = pattern[i - 1];
        for (std::size_t j = 0; j <= name.size(); ++j) {
            // A star stands for nothing (the row above) or takes one more character (the cell to
            // the left). For "*a" and "ba" the star's row is all true, so the a matches after "b".
            if (p == L'*')
                matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
            else if (j > 0 && (p == L'?' || FoldAscii(p) == FoldAscii(name[j - 1])))
                matches[i][j] = matches[i - 1][j - 1];
        }
    }
    return matches[pattern.size()][name.size()];
}

bool ReferenceWildcard(std::wstring_view pattern, std::wstring_view name) {
    if (pattern == L"*.*" || ReferenceMatch(pattern, name))
        return true;
    // A final ".*" also accepts a name without a dot: "readme.*" matches "readme", but "read.*"
    // does not.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
           name.find(L'.') == std::wstring_view::npos && ReferenceMatch(pattern.substr(0, pattern.size() - 2), name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the pattern, the second the name.
    const std::vector<std::string_view> pieces = Pieces(Bytes(data, size));
    if (pieces.size() < 2)
        return 0;
    std::wstring pattern;
    std::wstring name;
    if (!Utf8ToWide(pieces[0], pattern) || !Utf8ToWide(pieces[1], name))
        return 0;
    const bool matched = WildcardMatch(pattern, name);
    Require(WildcardMatch(L"*", name), "a star matches every name");
    if (name.find_first_of(L"*?") == std::wstring::npos)
        Require(WildcardMatch(name, name), "a name matches itself");
    // FoldAscii folds only a to z, so the reference judges no other letters; the length limit
    // keeps the table within 65 by 65 cells.
    if (IsAscii(pattern) && IsAscii(name) && pattern.size() <= 64 && name.size() <= 64)
        Require(matched == ReferenceWildcard(pattern, name), "the matcher agrees with the table");
    return 0;
}
