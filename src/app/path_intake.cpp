/*
 * Turns dropped or command-line paths into the texts of the two path fields, joined by bars. Both
 * intakes share one sorting pass and differ in how they test existence and which final bars they
 * trim. The process's own arguments are read separately, in the form the command-line intake
 * expects.
 */
#include "app/path_intake.h"

#include "platform/file_system.h"
#include "util/encoding.h"

#include <fstream>
#include <iterator>

CollectedPaths CollectPaths(const std::vector<std::wstring>& paths, bool (*exists)(std::wstring_view)) {
    CollectedPaths collected;
    for (const std::wstring& path : paths) {
        // Must come before the file test: whatever is not a file counts as a folder, so a missing
        // path would end up there.
        if (!exists(path))
            continue;
        if (FileExists(path)) {
            collected.files += path + L'|';
            ++collected.fileCount;
        } else {
            collected.folders += path + L'|';
            ++collected.folderCount;
        }
    }
    return collected;
}

std::wstring TrimBars(std::wstring_view text) {
    std::size_t first = text.find_first_not_of(L'|');
    if (first == std::wstring_view::npos)
        return {};
    // Cannot fail, as a character other than a bar was found above. For "||a|b|" first is 2 and
    // last is 4, which gives "a|b"; inner bars stay.
    std::size_t last = text.find_last_not_of(L'|');
    return std::wstring(text.substr(first, last - first + 1));
}

CollectedPaths DroppedPaths(const std::vector<std::wstring>& paths) {
    CollectedPaths collected = CollectPaths(paths, &PathFileExistsW);
    collected.files = TrimBars(collected.files);
    collected.folders = TrimBars(collected.folders);
    return collected;
}

CollectedPaths CommandLinePaths(const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> paths;
    // The list is empty when the command line could not be read, and begin() + 1 would then be out
    // of range.
    if (arguments.size() > 1)
        paths.assign(arguments.begin() + 1, arguments.end());
    CollectedPaths collected = CollectPaths(paths, &PathExists);
    // One file gives "/a", while two give "/a|/b|".
    if (collected.fileCount == 1)
        collected.files = TrimBars(collected.files);
    if (collected.folderCount == 1)
        collected.folders = TrimBars(collected.folders);
    return collected;
}

std::vector<std::wstring> ProcessArguments() {
    // The kernel's copy of the command line: untouched by the toolkit, which takes its own options out of argv.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::wstring argument;
        // The entry keeps its place, so the program stays first even if its own name cannot be
        // decoded.
        if (!Utf8ToWide(std::string_view(bytes).substr(start, end - start), argument))
            argument.clear();
        arguments.push_back(argument);
        // Steps over the zero byte that ends each argument; after the last one start equals the
        // size, so no extra empty argument is added.
        start = end + 1;
    }
    return arguments;
}
