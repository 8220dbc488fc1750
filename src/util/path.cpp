/*
 * Takes paths apart and joins them purely as text, without asking the disk whether they exist.
 */
#include "util/path.h"

#include "util/strings.h"

std::wstring AppendSeparator(std::wstring_view path, wchar_t separator) {
    std::wstring result(path);
    if (!result.empty() && result.back() != separator)
        result += separator;
    return result;
}

std::wstring ParentPath(std::wstring_view path, wchar_t separator) {
    // Trailing separators go first, so /v/a/ and /v/a both give /v.
    std::wstring trimmed = TrimTrailing(path, separator);
    std::size_t last = trimmed.rfind(separator);
    if (last == std::wstring::npos)
        return trimmed;
    return trimmed.substr(0, last);
}

std::wstring FileNamePart(std::wstring_view path, bool keepExtension, wchar_t separator) {
    std::size_t last = path.rfind(separator);
    std::wstring_view name = last == std::wstring_view::npos ? path : path.substr(last + 1);
    if (!keepExtension) {
        // Only the last dot counts: a.tar.gz becomes a.tar, and .mp4 becomes empty.
        std::size_t dot = name.rfind(L'.');
        if (dot != std::wstring_view::npos)
            name = name.substr(0, dot);
    }
    return std::wstring(name);
}

std::wstring ExtensionPart(std::wstring_view path, wchar_t separator) {
    // Searching the name alone keeps a dot in a folder from counting: /v.1/clip has no extension.
    std::wstring name = FileNamePart(path, true, separator);
    std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}
