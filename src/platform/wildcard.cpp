#include "platform/wildcard.h"

#include <locale.h>
#include <wctype.h>

namespace {

/// Windows compares names through its upper-case table, for every letter, not only ASCII. A locale object of our
/// own gives the same for Unicode letters without touching the process-wide locale.
wchar_t Fold(wchar_t c) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c < 0x80 || unicode == locale_t{})
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
}

bool Match(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::wstring_view::npos) {
            // Let the last star swallow one more character and try again from there.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

} // namespace

wchar_t WildcardFold(wchar_t c) {
    return Fold(c);
}

bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
    if (pattern == L"*.*" || Match(pattern, name))
        return true;
    // As on Windows, a final ".*" also matches a name that has no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
        name.find(L'.') == std::wstring_view::npos)
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}
