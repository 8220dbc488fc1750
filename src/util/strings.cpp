#include "util/strings.h"

std::vector<std::wstring> SplitString(std::wstring_view text, std::wstring_view separator) {
    std::vector<std::wstring> pieces;
    // An empty separator would match everywhere without ever moving on: the text stays whole.
    if (separator.empty())
        return {std::wstring(text)};
    std::size_t position = 0;
    for (;;) {
        std::size_t found = text.find(separator, position);
        if (found == std::wstring_view::npos) {
            // The text is read as if one more separator followed it.
            pieces.emplace_back(text.substr(position));
            return pieces;
        }
        pieces.emplace_back(text.substr(position, found - position));
        position = found + separator.size();
    }
}

std::wstring TrimTrailing(std::wstring_view text, wchar_t separator) {
    if (text.size() <= 1)
        return std::wstring(text);
    // Windows drops blanks at the end of a name; a POSIX name may end in them, or be nothing else.
    const bool blanksEndNames = separator != L'/';
    const auto trimmed = [&](wchar_t c) {
        return c == separator || (blanksEndNames && (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'));
    };
    std::size_t end = text.size();
    while (end > 1 && trimmed(text[end - 1]))
        --end;
    return std::wstring(text.substr(0, end));
}
