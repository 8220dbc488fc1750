#include "run/common_parent.h"

#include <string_view>

namespace {

/// True when folder is path itself or a folder above it, piece by piece. The empty folder is above everything.
bool IsAtOrBelow(std::wstring_view path, std::wstring_view folder, wchar_t separator) {
    if (folder.empty())
        return true;
    if (!path.starts_with(folder))
        return false;
    // A text prefix is not enough: "/v/a1" begins "/v/a10/y.mp4" but is not its folder.
    return path.size() == folder.size() || folder.back() == separator || path[folder.size()] == separator;
}

bool AllBelow(const std::vector<std::wstring>& files, std::wstring_view candidate, wchar_t separator) {
    for (const std::wstring& file : files) {
        if (!IsAtOrBelow(file, candidate, separator))
            return false;
    }
    return true;
}

} // namespace

std::wstring CommonParentFolder(const std::vector<std::wstring>& files, wchar_t separator) {
    if (files.empty())
        return {};
    std::wstring candidate = files.front();
    for (;;) {
        std::wstring parent = ParentPath(candidate, separator);
        if (parent == candidate)
            break;
        candidate = parent;
        if (AllBelow(files, candidate, separator))
            break;
    }
    // Files that share nothing above the root would otherwise get the empty text, which means the current
    // folder to every file operation.
    if (candidate.empty() && !files.front().empty() && files.front().front() == separator)
        return std::wstring(1, separator);
    return candidate;
}
