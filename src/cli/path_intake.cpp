#include "cli/path_intake.h"

#include "platform/file_system.h"
#include "util/encoding.h"

#include <filesystem>
#include <system_error>

namespace {

/// A relative path joined to the current folder. The move log records the paths of a run, and a restore started
/// from another folder must find them; a bare file name would otherwise also be its own parent folder.
std::wstring Absolute(const std::wstring& path) {
    if (path.empty() || path.front() == L'/')
        return path;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    std::wstring folder;
    if (error || !Utf8ToWide(current.native(), folder))
        return path;
    std::wstring_view rest = path;
    while (rest.starts_with(L"./"))
        rest.remove_prefix(2);
    if (rest == L".")
        rest = {};
    if (!folder.ends_with(L'/') && !rest.empty())
        folder += L'/';
    return folder + std::wstring(rest);
}

} // namespace

PathIntake SortIntoFields(const std::vector<std::string>& arguments) {
    PathIntake intake;
    for (const std::string& argument : arguments) {
        std::wstring path;
        if (!Utf8ToWide(argument, path)) {
            intake.skipped.emplace_back(argument, "the name is not valid UTF-8");
            continue;
        }
        // The run splits the fields at '|', so such a path would be read as other paths, which may exist.
        if (path.find(L'|') != std::wstring::npos) {
            intake.skipped.emplace_back(argument, "the name holds '|', which the path lists cannot carry");
            continue;
        }
        path = Absolute(path);
        if (!PathExists(path)) {
            intake.skipped.emplace_back(argument, "it does not exist, or its name has no code-page-936 (GBK) form");
            continue;
        }
        if (FileExists(path)) {
            intake.fileText += path + L'|';
            ++intake.fileCount;
        } else {
            intake.folderText += path + L'|';
            ++intake.folderCount;
        }
    }
    if (intake.fileCount == 1)
        intake.fileText = TrimBars(intake.fileText);
    if (intake.folderCount == 1)
        intake.folderText = TrimBars(intake.folderText);
    return intake;
}

std::wstring TrimBars(const std::wstring& text) {
    std::size_t first = text.find_first_not_of(L'|');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L'|') - first + 1);
}
