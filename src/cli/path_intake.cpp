#include "cli/path_intake.h"

#include "cli/messages.h"
#include "platform/file_system.h"
#include "util/encoding.h"

#include <filesystem>
#include <istream>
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

PathIntake SortPaths(const std::vector<std::string>& arguments) {
    PathIntake intake;
    for (const std::string& argument : arguments) {
        std::wstring path;
        if (!Utf8ToWide(argument, path)) {
            intake.skipped.emplace_back(argument, TrNoop("the name is not valid UTF-8"));
            continue;
        }
        path = Absolute(path);
        if (!PathExists(path)) {
            intake.skipped.emplace_back(argument, TrNoop("it does not exist"));
            continue;
        }
        // A folder (or a link to one) is a folder; anything else is named as a file, and the run says what it is
        // when it is no regular file.
        std::error_code error;
        (std::filesystem::is_directory(WideToUtf8(path), error) ? intake.folders : intake.files)
            .push_back(std::move(path));
    }
    return intake;
}

bool ReadPathList(std::istream& list, bool nulSeparated, std::vector<std::string>& paths) {
    for (std::string name; std::getline(list, name, nulSeparated ? '\0' : '\n');) {
        if (!name.empty())
            paths.push_back(std::move(name));
    }
    return !list.bad();
}
