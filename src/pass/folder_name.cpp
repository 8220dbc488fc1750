#include "pass/folder_name.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::wstring_view kFields[] = {L"{width}", L"{height}", L"{class}"};

/// The number a measured text holds; false when it holds anything else, or too large a number.
bool ParseSide(const std::wstring& text, std::uint64_t& side) {
    if (text.empty() || text.size() > 9)
        return false;
    side = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        side = side * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return true;
}

} // namespace

FolderNameProblem CheckFolderName(std::wstring_view folderName) {
    if (folderName.empty())
        return FolderNameProblem::Empty;
    if (folderName.front() == L'/')
        return FolderNameProblem::Absolute;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = folderName.find(L'/', start);
        const std::wstring_view piece = folderName.substr(start, slash - start);
        if (piece.empty())
            return FolderNameProblem::Empty;
        if (piece == L"." || piece == L"..")
            return FolderNameProblem::DotPiece;
        for (std::size_t at = 0; at < piece.size(); ++at) {
            if (piece[at] == L'}')
                return FolderNameProblem::UnknownField;
            if (piece[at] != L'{')
                continue;
            const auto field = std::find_if(std::begin(kFields), std::end(kFields), [&](std::wstring_view known) {
                return piece.substr(at).starts_with(known);
            });
            if (field == std::end(kFields))
                return FolderNameProblem::UnknownField;
            at += field->size() - 1;
        }
        if (slash == std::wstring_view::npos)
            return FolderNameProblem::None;
        start = slash + 1;
    }
}

std::wstring SizeClass(std::uint64_t width, std::uint64_t height) {
    static constexpr std::array<std::uint64_t, 9> kClasses = {240, 360, 480, 576, 720, 1080, 1440, 2160, 4320};
    const std::uint64_t longer = std::max(width, height);
    const std::uint64_t shorter = std::min(width, height);
    // In sixteenths, so that the comparisons are exact: 16 v = max(16 S, 9 L), and c <= 1.05 v is
    // 100 * 16 c <= 105 * 16 v.
    const std::uint64_t v16 = std::max(16 * shorter, 9 * longer);
    std::uint64_t found = 0;
    for (std::uint64_t size : kClasses) {
        if (100 * 16 * size <= 105 * v16)
            found = size;
    }
    return std::to_wstring(found != 0 ? found : v16 / 16) + L"p";
}

std::wstring FolderNameFor(std::wstring_view folderName, const std::wstring& width, const std::wstring& height) {
    std::wstring name;
    for (std::size_t at = 0; at < folderName.size(); ++at) {
        const std::wstring_view rest = folderName.substr(at);
        if (rest.starts_with(kFields[0])) {
            name += width;
        } else if (rest.starts_with(kFields[1])) {
            name += height;
        } else if (rest.starts_with(kFields[2])) {
            std::uint64_t w = 0;
            std::uint64_t h = 0;
            if (!ParseSide(width, w) || !ParseSide(height, h))
                return {};
            name += SizeClass(w, h);
        } else {
            name += folderName[at];
            continue;
        }
        at = folderName.find(L'}', at);
    }
    return name;
}
