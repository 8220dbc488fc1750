#include "pass/folder_name.h"

#include "util/encoding.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr std::wstring_view kFields[] = {L"{width}", L"{height}", L"{class}"};

/// The most bytes a field can put into a name: a side as measured, or a class such as "4320p".
constexpr std::size_t kLongestField = 10;

/// True when a first piece names the record folder on some file system: letter case ignored (FAT, exFAT, NTFS,
/// case-folding ext4), trailing dots and blanks dropped (as FAT drops them).
bool IsRecordFolderName(std::wstring_view piece) {
    while (!piece.empty() && (piece.back() == L'.' || piece.back() == L' '))
        piece.remove_suffix(1);
    constexpr std::wstring_view kRecordFolder = L"merrowin";
    return std::equal(piece.begin(), piece.end(), kRecordFolder.begin(), kRecordFolder.end(),
                      [](wchar_t a, wchar_t b) { return (a >= L'A' && a <= L'Z' ? a - L'A' + L'a' : a) == b; });
}

/// True when a template holds something no line of the move log can: its separator, a line break or another
/// control character, or a character without a narrow form.
bool LogCannotHold(std::wstring_view folderName) {
    const bool control =
        std::any_of(folderName.begin(), folderName.end(), [](wchar_t c) { return c < L' ' || c == L'\x7f'; });
    return control || folderName.find(L"->") != std::wstring_view::npos || WideToNarrow(folderName).empty();
}

/// The bytes of a character's UTF-8 form; one that has none was refused as no text the log can hold.
std::size_t Utf8Length(wchar_t c) {
    const auto value = static_cast<char32_t>(c);
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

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
    if (LogCannotHold(folderName))
        return FolderNameProblem::NotLoggable;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = folderName.find(L'/', start);
        const std::wstring_view piece = folderName.substr(start, slash - start);
        if (piece.empty())
            return FolderNameProblem::Empty;
        if (piece == L"." || piece == L"..")
            return FolderNameProblem::DotPiece;
        // Whatever a sort moves into the record folder would be taken for the record, or refused by the restore.
        if (start == 0 && IsRecordFolderName(piece))
            return FolderNameProblem::RecordFolder;
        std::size_t longest = 0;
        for (std::size_t at = 0; at < piece.size(); ++at) {
            if (piece[at] == L'}')
                return FolderNameProblem::UnknownField;
            if (piece[at] != L'{') {
                longest += Utf8Length(piece[at]);
                continue;
            }
            const auto field = std::find_if(std::begin(kFields), std::end(kFields), [&](std::wstring_view known) {
                return piece.substr(at).starts_with(known);
            });
            if (field == std::end(kFields))
                return FolderNameProblem::UnknownField;
            at += field->size() - 1;
            longest += kLongestField;
        }
        if (longest > NAME_MAX)
            return FolderNameProblem::TooLong;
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
