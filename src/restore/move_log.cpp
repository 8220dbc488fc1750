/*
 * Writes and reads the move log, turning wide lines into narrow CR LF text and back. WriteMoveLog
 * formats the table, makes sure the log folder exists and leaves the file itself to WriteLines;
 * ReadLines loads the whole file and passes it to SplitLines. Writing reports error numbers, while
 * reading reports only a line count.
 */
#include "restore/move_log.h"

#include "platform/file_operations.h"
#include "util/encoding.h"
#include "util/path.h"

#include <cerrno>

std::wstring MoveLogPath(const std::wstring& folder) {
    std::wstring path = AppendSeparator(folder);
    path += L"merrowin";
    path += kSeparator;
    path += L"log.log";
    return path;
}

int WriteMoveLog(const std::wstring& folder, const MoveMap& table, CFileOperations& files) {
    std::vector<std::wstring> lines;
    lines.reserve(table.size());
    for (const auto& [from, to] : table)
        lines.push_back(from + L"->" + to + L"\n");
    std::string logFolder;
    // Must name the same folder as MoveLogPath, or the log would be written where no folder was
    // made.
    if (!WideToUtf8(AppendSeparator(folder) + L"merrowin", logFolder))
        return EILSEQ;
    if (files.Lookup(logFolder) != EntryKind::Folder) {
        if (int error = files.CreateFolder(logFolder); error != 0)
            return error;
    }
    return WriteLines(files, MoveLogPath(folder), lines);
}

int WriteLines(CFileOperations& files, const std::wstring& path, const std::vector<std::wstring>& lines) {
    std::string target;
    if (path.empty() || !WideToUtf8(path, target))
        return EINVAL;
    std::string content;
    for (const std::wstring& line : lines) {
        // A line without a narrow form converts to nothing and is left out whole.
        for (char byte : WideToNarrow(line)) {
            // "a->b\n" is stored as "a->b\r\n". A line that already ends in CR LF would gain a
            // second CR, so callers pass LF alone.
            if (byte == '\n')
                content += '\r';
            content += byte;
        }
    }
    return files.ReplaceFile(target, content);
}

// Blank lines are kept as empty entries: "a\r\n\nb" gives "a", "" and "b". A CR at the very end
// without an LF stays part of its line.
std::vector<std::wstring> SplitLines(std::string_view content) {
    std::vector<std::wstring> lines;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(NarrowToWide(line));
        // A last line without its line end still counts.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    return lines;
}

// An empty file also gives 0, so the count alone does not tell it from a failed read.
std::size_t ReadLines(CFileOperations& files, const std::wstring& path, std::vector<std::wstring>& lines) {
    lines.clear();
    std::string source;
    std::string content;
    if (path.empty() || !WideToUtf8(path, source) || files.ReadFile(source, content) != 0)
        return 0;
    lines = SplitLines(content);
    return lines.size();
}
