#include "cli/path_intake.h"

#include "platform/file_system.h"
#include "util/encoding.h"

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
