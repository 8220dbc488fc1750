#include "util/file_path.h"

#include "util/encoding.h"

std::optional<FilePath> FilePath::From(std::wstring wide) {
    FilePath path;
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos || !WideToUtf8(wide, path.system))
        return std::nullopt;
    path.narrow = WideToNarrow(wide);
    if (path.narrow.empty())
        return std::nullopt;
    path.wide = std::move(wide);
    return path;
}

std::string SystemForm(std::wstring_view path) {
    std::string utf8;
    if (path.find(L'\0') != std::wstring_view::npos || !WideToUtf8(path, utf8))
        utf8.clear();
    return utf8;
}
