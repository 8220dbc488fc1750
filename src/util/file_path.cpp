/*
 * Refuses an embedded NUL, which would cut the path short in system calls, and discards partial
 * output when conversion fails.
 */
#include "util/file_path.h"

#include "util/encoding.h"

std::string SystemForm(std::wstring_view path) {
    std::string utf8;
    if (path.find(L'\0') != std::wstring_view::npos || !WideToUtf8(path, utf8))
        utf8.clear();
    return utf8;
}
